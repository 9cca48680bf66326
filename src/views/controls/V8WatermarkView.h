#pragma once

#include "views/scroll/TScrollingView.h"

class CDirector;

// The scrolling area behind the content of the document window, showing a large faint picture of the
// kind of job the window is set up for: one for the DVD kinds (formats tab 1), one for the device kinds
// (tab 2). The picture is the scrolling view's background image.
class V8WatermarkView : public TScrollingView {
public:
    static constexpr const char* kClassID = "com.belka.vesko.V8WatermarkView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("WMrk"))};
    static constexpr float kFaintAlpha = 0.2f;
    static constexpr float kPlainAlpha = 0.6f;

    V8WatermarkView(QWidget* view, bool dragAndDrop) : TScrollingView(view, dragAndDrop) {}

    virtual void SetDocumentDirector(CDirector* director) { fDocumentDirector = director; }
    CDirector* GetDocumentDirector() const { return fDocumentDirector; }
    // The tab comes from the application's disc-subtype table; before one is installed no subtype has a
    // tab, and none a watermark.
    virtual void UpdateWatermark(int16_t discSubtype, bool faint);
    void UpdateWatermarkForTab(int32_t tab, bool faint);

private:
    CDirector* fDocumentDirector = nullptr;
};
