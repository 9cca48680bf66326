#pragma once

#include "core/threads/LPeriodical.h"
#include "core/types/TFSSpec.h"
#include "views/gl/PBRenderer.h"
#include "views/gl/TOpenGLView.h"
#include "views/hiview/TViewRegistrar.h"

#include <memory>

// A view that plays a composition: rendered off screen at the view's size and drawn over its bounds
// at a steady frame rate while it is visible. Owners set inputs and read outputs by key.
class TQuartzComposerView : public TOpenGLView, public LPeriodical {
public:
    static constexpr const char* kClassID = "com.marvok.hif.TQuartzComposerView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Marv")),
                                              uint32_t(platform::FourCharCode("QzCo"))};
    static constexpr int32_t kDefaultFrameRate = 30;

    explicit TQuartzComposerView(QWidget* view);
    ~TQuartzComposerView() override;

    void BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after) override;
    void VisibilityChanged() override;

    // True when a renderer exists afterwards, even one whose composition could not be opened.
    virtual bool LoadComposition(const TFSSpec& file);
    // A compiled-in composition by file name ("ZivaProgress.qtz").
    bool LoadCompositionResource(const QString& fileName);
    virtual void SetFrameRate(int32_t rate);
    int32_t GetFrameRate() const { return fFrameRate; }
    // The current frame; empty without a composition.
    virtual TCGImage GetImage();
    // The periodic task: renders and draws one frame.
    void SpendTime(const EventRecord& event) override;
    virtual void SetStringValueForInputKey(const TCFString& value, const TCFString& key);
    virtual void GetStringValueForInputKey(const TCFString& key, TCFString* value);
    virtual void SetNumberValueForInputKey(const TCFNumber& value, const TCFString& key);
    virtual void GetNumberValueForInputKey(const TCFString& key, TCFNumber* value);
    virtual void SetCGImageValueForInputKey(const TCGImage& value, const TCFString& key);
    virtual void GetCGImageValueForInputKey(const TCFString& key, TCGImage* value);
    virtual void GetStringValueForOutputKey(const TCFString& key, TCFString* value);
    virtual void GetNumberValueForOutputKey(const TCFString& key, TCFNumber* value);
    // Brings the outputs up to date without drawing on screen.
    virtual void RenderQC();
    virtual void SetupRepeating();
    virtual void RenderAndDraw();
    // At least 16 on each side, at most the context's largest texture.
    virtual CGSize ClipTextureSize(const CGSize& size);

    UQuartzComposer::PBRenderer* GetRenderer() const { return fRenderer.get(); }
    // Composition time now, in seconds from loading.
    double CompositionTime() const;

    // Decided once at start-up: false when the preference "AvoidQTZ" is set or no context capable of
    // the drawing can be made. Without OpenGL compositions draw with QPainter, so this answers true
    // there; it never throws.
    static bool CheckQCSupported();
    static void InitializeQuartzComposer();
    static bool IsQuartzComposerSupported();

protected:
    void BackingScaleChanged() override;

private:
    bool LoadFromPath(const QString& path);

    std::unique_ptr<UQuartzComposer::PBRenderer> fRenderer;
    double fStartTime = 0;
    int32_t fFrameRate = kDefaultFrameRate;

    static bool sIsQCSupported;
};
