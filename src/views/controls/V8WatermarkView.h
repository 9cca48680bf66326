#pragma once

#include "views/hiview/TViewRegistrar.h"

#include <functional>

class CDirector;

// The area behind the content of the document window, showing a large faint picture of the kind of
// job the window is set up for: one for the DVD kinds (formats tab 1), one for the device kinds (tab 2).
class V8WatermarkView : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.belka.vesko.V8WatermarkView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("WMrk"))};
    static constexpr float kFaintAlpha = 0.2f;
    static constexpr float kPlainAlpha = 0.6f;

    // The formats tab of a disc subtype. The main window's disc-subtype table answers it; until that
    // is installed every subtype has tab 0, which shows no watermark.
    using TabOfSubtype = std::function<int32_t(int16_t discSubtype)>;
    static void SetTabLookup(TabOfSubtype lookup);
    static int32_t TabFromDiscSubType(int16_t discSubtype);

    explicit V8WatermarkView(QWidget* view) : TViewPlus(view, false) {}

    virtual void SetDocumentDirector(CDirector* director) { fDocumentDirector = director; }
    CDirector* GetDocumentDirector() const { return fDocumentDirector; }
    virtual void UpdateWatermark(int16_t discSubtype, bool faint);
    // The same for a formats tab.
    void UpdateWatermarkForTab(int32_t tab, bool faint);

    // The background the watermark is.
    void SetHasBackground(bool has) { fHasBackground = has; }
    bool HasBackground() const { return fHasBackground; }
    void SetBackgroundImage(const TCGImage& image) { fBackgroundImage = image; }
    const TCGImage& GetBackgroundImage() const { return fBackgroundImage; }
    void SetBackgroundImageAlpha(float alpha) { fBackgroundAlpha = alpha; }
    float GetBackgroundImageAlpha() const { return fBackgroundAlpha; }
    void InvalidateScrollingView() const { Invalidate(); }

    void Draw(const QRegion& region, CGContext* context) override;

private:
    CDirector* fDocumentDirector = nullptr;
    bool fHasBackground = false;
    TCGImage fBackgroundImage;
    float fBackgroundAlpha = 1.0f;
};
