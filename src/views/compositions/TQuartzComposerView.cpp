#include "views/compositions/TQuartzComposerView.h"

#include "core/Log.h"
#include "core/prefs/CPreferences.h"
#include "views/compositions/ZivaProgressComposition.h"

#include <algorithm>
#include <chrono>

bool TQuartzComposerView::sIsQCSupported = false;

namespace {

constexpr float kMinimumTextureSide = 16;

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The scenes the program's compositions name; made known before the first composition loads.
void RegisterScenes()
{
    static const bool registered = [] {
        ZivaProgressComposition::Register();
        return true;
    }();
    (void)registered;
}

}  // namespace

TQuartzComposerView::TQuartzComposerView(QWidget* view) : TOpenGLView(view) {}

TQuartzComposerView::~TQuartzComposerView()
{
    StopRepeating();
    fRenderer.reset();
}

double TQuartzComposerView::CompositionTime() const
{
    return Now() - fStartTime;
}

bool TQuartzComposerView::LoadComposition(const TFSSpec& file)
{
    return LoadFromPath(file.GetFullPath().Ref());
}

bool TQuartzComposerView::LoadCompositionResource(const QString& fileName)
{
    // A name, never a path into other folders.
    if (fileName.contains(u'/'))
        return LoadFromPath(QString());
    return LoadFromPath(UCompositions::ResourcePath(fileName));
}

bool TQuartzComposerView::LoadFromPath(const QString& path)
{
    RegisterScenes();
    StopRepeating();
    fRenderer.reset();
    {
        StGLClient client(GetContext());
        if (client.IsExisting()) {
            GetContext()->Clear();
            const CGSize size = ClipTextureSize(Frame().Size());
            fRenderer = std::make_unique<UQuartzComposer::PBRenderer>(path, uint32_t(size.width),
                                                                      uint32_t(size.height), GetContext());
            fRenderer->SetScale(GetContext()->GetBackingScale(), 0.0);
            fStartTime = Now();
        }
    }
    SetupRepeating();
    return fRenderer != nullptr;
}

void TQuartzComposerView::SetFrameRate(int32_t rate)
{
    StopRepeating();
    fFrameRate = rate;
    SetupRepeating();
}

void TQuartzComposerView::SetupRepeating()
{
    if (fRenderer && IsVisible() && fFrameRate > 0)
        StartRepeating(1.0 / fFrameRate);
    else
        StopRepeating();
}

void TQuartzComposerView::SpendTime(const EventRecord&)
{
    RenderAndDraw();
}

void TQuartzComposerView::VisibilityChanged()
{
    TOpenGLView::VisibilityChanged();
    SetupRepeating();
}

void TQuartzComposerView::BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after)
{
    TOpenGLView::BoundsChanged(attributes, before, after);
    if (!fRenderer)
        return;
    StGLClient client(GetContext());
    if (client.IsExisting()) {
        const CGSize size = ClipTextureSize(after.Size());
        fRenderer->Resize(uint32_t(size.width), uint32_t(size.height));
    }
}

void TQuartzComposerView::BackingScaleChanged()
{
    if (!fRenderer)
        return;
    fRenderer->SetScale(GetContext()->GetBackingScale(), CompositionTime());
    RenderAndDraw();
}

void TQuartzComposerView::RenderQC()
{
    if (!fRenderer)
        return;
    StGLClient client(GetContext());
    fRenderer->SetPalette(GetView()->palette());
    if (client.IsExisting())
        fRenderer->UpdateTextureForTime(CompositionTime());
}

void TQuartzComposerView::RenderAndDraw()
{
    if (!fRenderer)
        return;
    AVMovableAGLContext* context = GetContext();
    StGLClient client(context);
    fRenderer->SetPalette(GetView()->palette());
    if (client.IsExisting() && fRenderer->UpdateTextureForTime(CompositionTime())) {
        const AVTexture texture = fRenderer->GetTexture();
        const QRectF texels(0, 0, fRenderer->GetTextureWidth(), fRenderer->GetTextureHeight());
        context->Clear();
        context->DrawTexture(texture, texels, Bounds().ToQRectF());
    } else if (context != nullptr) {
        context->Clear();
    }
    client.SwapBuffers();
}

TCGImage TQuartzComposerView::GetImage()
{
    return fRenderer ? fRenderer->GetImage() : TCGImage();
}

void TQuartzComposerView::SetStringValueForInputKey(const TCFString& value, const TCFString& key)
{
    if (fRenderer)
        fRenderer->SetStringValueForInputKey(value, key);
}

void TQuartzComposerView::GetStringValueForInputKey(const TCFString& key, TCFString* value)
{
    if (fRenderer)
        fRenderer->GetStringValueForInputKey(key, value);
}

void TQuartzComposerView::SetNumberValueForInputKey(const TCFNumber& value, const TCFString& key)
{
    if (fRenderer)
        fRenderer->SetNumberValueForInputKey(value, key);
}

void TQuartzComposerView::GetNumberValueForInputKey(const TCFString& key, TCFNumber* value)
{
    if (fRenderer)
        fRenderer->GetNumberValueForInputKey(key, value);
}

void TQuartzComposerView::SetCGImageValueForInputKey(const TCGImage& value, const TCFString& key)
{
    if (fRenderer)
        fRenderer->SetCGImageValueForInputKey(value, key);
}

void TQuartzComposerView::GetCGImageValueForInputKey(const TCFString& key, TCGImage* value)
{
    if (fRenderer)
        fRenderer->GetCGImageValueForInputKey(key, value);
}

void TQuartzComposerView::GetStringValueForOutputKey(const TCFString& key, TCFString* value)
{
    if (fRenderer)
        fRenderer->GetStringValueForOutputKey(key, value);
}

void TQuartzComposerView::GetNumberValueForOutputKey(const TCFString& key, TCFNumber* value)
{
    if (fRenderer)
        fRenderer->GetNumberValueForOutputKey(key, value);
}

CGSize TQuartzComposerView::ClipTextureSize(const CGSize& size)
{
    float width = std::max(float(int(size.width)), kMinimumTextureSide);
    float height = std::max(float(int(size.height)), kMinimumTextureSide);
    int32_t largest[2] = {0, 0};
    if (GetContext() != nullptr && GetContext()->GetMaximumTextureSize(largest)) {
        width = std::min(width, float(largest[0]));
        height = std::min(height, float(largest[1]));
    }
    return CGSize{width, height};
}

bool TQuartzComposerView::CheckQCSupported()
{
    try {
        bool avoid = false;
        if (CPreferences::RestoreNamedBoolean(avoid, TCFString("AvoidQTZ")) && avoid)
            return false;
        AVAGLContext context(AVDeviceList{}, nullptr, false);
        StGLClient client(&context);
        return client.IsExisting() && context.CheckCapabilities();
    } catch (...) {
        LogCaught();
        return false;
    }
}

void TQuartzComposerView::InitializeQuartzComposer()
{
    RegisterScenes();
    sIsQCSupported = CheckQCSupported();
}

bool TQuartzComposerView::IsQuartzComposerSupported()
{
    return sIsQCSupported;
}
