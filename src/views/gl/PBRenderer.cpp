/*
 * Draws a composition off screen with QPainter and offers the result as a texture or as an image.
 * PBRenderer is a thin shell over CGLPBufferRenderer: Make delivers a working renderer or null,
 * and the shell's methods test for null before they forward. A change of size or scale replaces
 * the surface in MakeSurface, so the frame has to be drawn again with UpdateTextureForTime.
 * Whether the on-screen context has an OpenGL context decides once, in Make, between a framebuffer
 * object and a QImage; after that the presence of fGL selects the branch.
 */
#include "views/gl/PBRenderer.h"

#include "views/gl/TComposition.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QtDebug>

#include <atomic>

namespace {

constexpr uint32_t kMinimumSide = 16;
constexpr uint32_t kGLLinear = 0x2601;
constexpr uint32_t kGLRepeat = 0x2901;
constexpr uint32_t kGLClampToEdge = 0x812F;
constexpr uint32_t kGLTextureMinFilter = 0x2801;
constexpr uint32_t kGLTextureMagFilter = 0x2800;
constexpr uint32_t kGLTextureWrapS = 0x2802;
constexpr uint32_t kGLTextureWrapT = 0x2803;

// Texture names of image surfaces: unique in the process, never 0.
uint32_t NextImageTextureName()
{
    // Atomic, so renderers made on different threads still draw different names; counting starts
    // at 1 because 0 means no texture.
    static std::atomic<uint32_t> next{1};
    return next++;
}

}  // namespace

// The surface one composition is rendered into, and its texture in the on-screen context. With
// OpenGL the surface is a framebuffer object of a context of its own that shares textures with the
// on-screen one, and the texture is a 2D texture; without OpenGL it is an image.
class CGLPBufferRenderer {
public:
    // Null for bad arguments, or when the surface, its context or the composition cannot be had; the
    // reason goes to the log.
    static std::unique_ptr<CGLPBufferRenderer> Make(const QString& path, uint32_t target, uint32_t width,
                                                    uint32_t height, AVGLContext* context)
    {
        if (path.isEmpty() || (target != gl::kTexture2D && target != gl::kTextureRectangle) ||
            width < kMinimumSide || height < kMinimumSide || context == nullptr)
            return nullptr;
        StGLClient client(context);
        // The constructor is private, which rules out std::make_unique. An early return from here
        // on destroys a half-built renderer, so the destructor has to cope with missing parts.
        std::unique_ptr<CGLPBufferRenderer> renderer(new CGLPBufferRenderer(context, target));
        // The context comes before the surface because MakeSurface chooses the framebuffer or the
        // image by fGL.
        if (context->GetCGLContext() != nullptr && !renderer->MakeGLContext())
            return nullptr;
        if (!renderer->MakeSurface(QSize(int(width), int(height)))) {
            qWarning("Cannot create OpenGL pixel buffer");
            return nullptr;
        }
        renderer->fComposition = UCompositions::Load(path);
        if (!renderer->fComposition) {
            qWarning("Cannot create the composition renderer for %s", qPrintable(path));
            return nullptr;
        }
        renderer->UpdateTextureForTime(0.0);
        return renderer;
    }

    ~CGLPBufferRenderer()
    {
        StGLClient client(fTextureContext);
        // The framebuffer is an OpenGL object of fGL, so it is released while that context is
        // current.
        if (fGL && fGL->makeCurrent(fGLSurface.get())) {
            fFramebuffer.reset();
            fGL->doneCurrent();
        }
    }

    // The scene is given its size in points: 400 by 200 pixels at fScale 2 are 200 by 100 points,
    // and the device's pixel ratio scales the drawing back up. False without a surface or when the
    // scene reports that it could not draw.
    bool UpdateTextureForTime(double seconds)
    {
        if (fSize.isEmpty())
            return false;
        if (fGL) {
            if (!fFramebuffer || !fGL->makeCurrent(fGLSurface.get()))
                return false;
            fFramebuffer->bind();
            QOpenGLFunctions* functions = fGL->functions();
            functions->glClearColor(0, 0, 0, 0);
            functions->glClear(0x4100);
            QOpenGLPaintDevice device(fFramebuffer->size());
            device.setDevicePixelRatio(fScale);
            bool drawn = false;
            {
                // The block ends the painter before the flush, so that its buffered drawing has
                // reached the framebuffer by then.
                QPainter painter(&device);
                drawn = fComposition->Render(painter, QSizeF(fSize) / fScale, seconds);
            }
            // The on-screen context shares this texture; flushing submits the commands of fGL
            // before the other context uses it.
            functions->glFlush();
            fFramebuffer->release();
            SetUpTexture();
            return drawn;
        }
        fSurface.fill(Qt::transparent);
        QPainter painter(&fSurface);
        return fComposition->Render(painter, QSizeF(fSize) / fScale, seconds);
    }

    // Top row first, without alpha.
    QImage GetImage()
    {
        QImage frame;
        if (fGL) {
            // toImage flips OpenGL's bottom-up rows, which puts the top row first.
            if (fFramebuffer && fGL->makeCurrent(fGLSurface.get()))
                frame = fFramebuffer->toImage();
        } else {
            // Shares its pixels with fSurface until the conversion below makes a separate RGB32
            // image, so a later frame does not alter the result.
            frame = fSurface;
        }
        if (frame.isNull())
            return frame;
        frame = frame.convertToFormat(QImage::Format_RGB32);
        frame.setDevicePixelRatio(fScale);
        return frame;
    }

    // The size in points; not held to the minimum.
    bool Resize(const QSize& points)
    {
        // Points become rounded pixels: 101 points at scale 1.5 are 151.5, so 152 pixels. An
        // unchanged pixel size keeps the surface and its current frame.
        const QSize size = (QSizeF(points) * fScale).toSize();
        if (size == fSize)
            return true;
        StGLClient client(fTextureContext);
        if (!MakeSurface(size)) {
            qWarning("Cannot create OpenGL pixel buffer");
            return false;
        }
        UpdateTextureForTime(0.0);
        return true;
    }

    void SetScale(double scale, double now)
    {
        if (scale <= 0 || scale == fScale)
            return;
        // The points are worked out with the old scale, before fScale changes: 200 pixels at scale
        // 1 become 400 at scale 2. fScale must be set before MakeSurface, which stamps it on the
        // image.
        const QSize points = (QSizeF(fSize) / fScale).toSize();
        fScale = scale;
        StGLClient client(fTextureContext);
        if (!MakeSurface((QSizeF(points) * scale).toSize()))
            qWarning("Cannot create OpenGL pixel buffer");
        UpdateTextureForTime(now);
    }

    // Without OpenGL the texture carries a pointer to fSurface itself, so it is valid only while
    // this renderer lives.
    AVTexture Texture() const
    {
        return AVTexture{TextureTarget(), fTextureName, fSize, fGL ? nullptr : &fSurface};
    }
    // A framebuffer texture is a 2D texture whatever target was asked for; fTarget counts only for
    // the image.
    uint32_t TextureTarget() const { return fGL ? gl::kTexture2D : fTarget; }
    uint32_t TextureName() const { return fTextureName; }
    uint32_t Width() const { return uint32_t(fSize.width()); }
    uint32_t Height() const { return uint32_t(fSize.height()); }
    bool IsRectangle() const { return TextureTarget() == gl::kTextureRectangle; }
    TComposition& Composition() { return *fComposition; }

private:
    CGLPBufferRenderer(AVGLContext* context, uint32_t target) : fTextureContext(context), fTarget(target) {}

    bool MakeGLContext()
    {
        fGL = std::make_unique<QOpenGLContext>();
        // Sharing takes effect at create, so the partner is set first; it makes the framebuffer's
        // texture usable in the on-screen context.
        fGL->setShareContext(fTextureContext->GetCGLContext());
        if (!fGL->create()) {
            qWarning("Cannot create OpenGL context");
            return false;
        }
        fGLSurface = std::make_unique<QOffscreenSurface>();
        fGLSurface->setFormat(fGL->format());
        fGLSurface->create();
        if (!fGLSurface->isValid()) {
            qWarning("Cannot create OpenGL context");
            return false;
        }
        return true;
    }

    // Replaces the surface; on failure the renderer has none and its size reads 0.
    bool MakeSurface(const QSize& size)
    {
        // Cleared first, so that each failing return below leaves fSize empty, which is what stops
        // UpdateTextureForTime from drawing.
        fSize = QSize();
        fTextureName = 0;
        if (size.isEmpty())
            return false;
        if (fGL) {
            fFramebuffer.reset();
            if (!fGL->makeCurrent(fGLSurface.get()))
                return false;
            fFramebuffer = std::make_unique<QOpenGLFramebufferObject>(size);
            if (!fFramebuffer->isValid()) {
                fFramebuffer.reset();
                return false;
            }
            fSize = size;
            fTextureName = fFramebuffer->texture();
            SetUpTexture();
            return true;
        }
        fSurface = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (fSurface.isNull())
            return false;
        fSurface.setDevicePixelRatio(fScale);
        fSize = size;
        fTextureName = NextImageTextureName();
        return true;
    }

    // Filters and wrap modes of the texture as the on-screen context samples it.
    void SetUpTexture()
    {
        // The parameters are set through the on-screen context, so that one has to be current
        // first. UpdateTextureForTime and GetImage therefore make fGL current themselves each
        // time.
        if (!fGL || fTextureName == 0 || !fTextureContext->Set())
            return;
        QOpenGLFunctions* functions = fTextureContext->GetCGLContext()->functions();
        const uint32_t target = TextureTarget();
        const uint32_t wrap = IsRectangle() ? kGLClampToEdge : kGLRepeat;
        functions->glBindTexture(target, fTextureName);
        functions->glTexParameteri(target, kGLTextureMinFilter, int(kGLLinear));
        functions->glTexParameteri(target, kGLTextureMagFilter, int(kGLLinear));
        functions->glTexParameteri(target, kGLTextureWrapS, int(wrap));
        functions->glTexParameteri(target, kGLTextureWrapT, int(wrap));
        functions->glBindTexture(target, 0);
    }

    // Not owned; the destructor still uses it, so it must outlive the renderer.
    AVGLContext* fTextureContext = nullptr;
    uint32_t fTarget = gl::kTextureRectangle;
    std::unique_ptr<TComposition> fComposition;
    QSize fSize;  // in pixels
    double fScale = 1.0;
    // 0 while there is no surface; a new surface can bring another name.
    uint32_t fTextureName = 0;
    QImage fSurface;
    // Members are destroyed in reverse order: the framebuffer before its surface and context.
    std::unique_ptr<QOpenGLContext> fGL;
    std::unique_ptr<QOffscreenSurface> fGLSurface;
    std::unique_ptr<QOpenGLFramebufferObject> fFramebuffer;
};

namespace UQuartzComposer {

namespace {

QString Key(const TCFString& key)
{
    return key.Ref();
}

}  // namespace

PBRenderer::PBRenderer(const TFSSpec& composition, uint32_t width, uint32_t height, AVGLContext* context)
    : PBRenderer(composition.GetFullPath().Ref(), width, height, context)
{
}

PBRenderer::PBRenderer(const QString& compositionPath, uint32_t width, uint32_t height, AVGLContext* context)
    : fRenderer(CGLPBufferRenderer::Make(compositionPath, gl::kTextureRectangle, width, height, context))
{
}

// Defined here, where CGLPBufferRenderer is complete, as the unique_ptr in the header needs the
// whole type to delete it.
PBRenderer::~PBRenderer() = default;

// Takes points, while GetTextureWidth and GetTextureHeight answer pixels: 100 by 50 at scale 2
// read back as 200 by 100.
void PBRenderer::Resize(uint32_t width, uint32_t height)
{
    if (fRenderer)
        fRenderer->Resize(QSize(int(width), int(height)));
}

bool PBRenderer::UpdateTextureForTime(double seconds)
{
    return fRenderer && fRenderer->UpdateTextureForTime(seconds);
}

TCGImage PBRenderer::GetImage()
{
    if (!fRenderer)
        return TCGImage();
    QImage frame = fRenderer->GetImage();
    if (frame.isNull())
        return TCGImage();
    // Read before the frame is moved into the shared image.
    const double scale = frame.devicePixelRatio();
    return TCGImage(std::make_shared<const QImage>(std::move(frame)), scale);
}

uint32_t PBRenderer::GetTextureTarget()
{
    return fRenderer ? fRenderer->TextureTarget() : 0;
}

uint32_t PBRenderer::GetTextureName()
{
    return fRenderer ? fRenderer->TextureName() : 0;
}

uint32_t PBRenderer::GetTextureWidth()
{
    return fRenderer ? fRenderer->Width() : 0;
}

uint32_t PBRenderer::GetTextureHeight()
{
    return fRenderer ? fRenderer->Height() : 0;
}

float PBRenderer::GetTextureCoordSMin()
{
    return 0;
}

// Rectangle textures are addressed in pixels and 2D textures from 0 to 1, so a surface 640 pixels
// wide gives 640 or 1.
float PBRenderer::GetTextureCoordSMax()
{
    if (!fRenderer)
        return 0;
    return fRenderer->IsRectangle() ? float(fRenderer->Width()) : 1.0f;
}

float PBRenderer::GetTextureCoordTMin()
{
    return 0;
}

float PBRenderer::GetTextureCoordTMax()
{
    if (!fRenderer)
        return 0;
    return fRenderer->IsRectangle() ? float(fRenderer->Height()) : 1.0f;
}

void PBRenderer::SetStringValueForInputKey(const TCFString& value, const TCFString& key)
{
    if (fRenderer)
        fRenderer->Composition().SetInput(Key(key), value.Ref());
}

// Writes nothing without a renderer or a target, and the key is then not looked up; the same holds
// for the other getters by key.
void PBRenderer::GetStringValueForInputKey(const TCFString& key, TCFString* value)
{
    if (fRenderer && value != nullptr)
        *value = fRenderer->Composition().InputText(Key(key));
}

void PBRenderer::SetNumberValueForInputKey(const TCFNumber& value, const TCFString& key)
{
    if (!fRenderer)
        return;
    // Starts at 0, the number sent if GetValueAs writes nothing.
    double number = 0;
    value.GetValueAs(kCFNumberFloat64Type, &number);
    fRenderer->Composition().SetInput(Key(key), number);
}

namespace {

// A text counts as a number only when all of it parses: "2.5" gives 2.5 and "2.5 px" an empty
// TCFNumber, where TComposition::InputNumber would give 0.
TCFNumber AsNumber(const CompositionValue& value)
{
    if (const double* number = std::get_if<double>(&value))
        return TCFNumber(*number);
    if (const QString* text = std::get_if<QString>(&value)) {
        bool isNumber = false;
        const double number = text->toDouble(&isNumber);
        if (isNumber)
            return TCFNumber(number);
    }
    return TCFNumber();
}

// QString::number keeps six significant digits, so 1234567 turns into "1.23457e+06".
TCFString AsString(const CompositionValue& value)
{
    if (const QString* text = std::get_if<QString>(&value))
        return *text;
    if (const double* number = std::get_if<double>(&value))
        return QString::number(*number);
    return TCFString();
}

}  // namespace

void PBRenderer::GetNumberValueForInputKey(const TCFString& key, TCFNumber* value)
{
    if (fRenderer && value != nullptr)
        *value = AsNumber(fRenderer->Composition().GetInput(Key(key)));
}

void PBRenderer::SetCGImageValueForInputKey(const TCGImage& value, const TCFString& key)
{
    if (fRenderer && value)
        fRenderer->Composition().SetInput(Key(key), value);
}

void PBRenderer::GetCGImageValueForInputKey(const TCFString& key, TCGImage* value)
{
    if (!fRenderer || value == nullptr)
        return;
    // An unknown key throws here; a port that holds a text, a number or nothing gives an empty
    // image.
    const CompositionValue& port = fRenderer->Composition().GetInput(Key(key));
    const TCGImage* image = std::get_if<TCGImage>(&port);
    *value = image != nullptr ? *image : TCGImage();
}

void PBRenderer::GetStringValueForOutputKey(const TCFString& key, TCFString* value)
{
    if (fRenderer && value != nullptr)
        *value = AsString(fRenderer->Composition().GetOutput(Key(key)));
}

void PBRenderer::GetNumberValueForOutputKey(const TCFString& key, TCFNumber* value)
{
    if (fRenderer && value != nullptr)
        *value = AsNumber(fRenderer->Composition().GetOutput(Key(key)));
}

AVTexture PBRenderer::GetTexture()
{
    return fRenderer ? fRenderer->Texture() : AVTexture{};
}

void PBRenderer::SetScale(double scale, double seconds)
{
    if (fRenderer)
        fRenderer->SetScale(scale, seconds);
}

void PBRenderer::SetPalette(const QPalette& palette)
{
    if (fRenderer)
        fRenderer->Composition().SetPalette(palette);
}

}  // namespace UQuartzComposer
