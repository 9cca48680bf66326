#pragma once

#include "framework/views/CPanorama.h"

class CScrollBar;
class CSizeBox;
class QScrollBar;

enum Orientation : int16_t { kOrientHorizontal = 0, kOrientVertical = 1 };

// Scroll-bar parts handed to DoHorizScroll and DoVertScroll.
constexpr int16_t kControlUpButtonPart = 20;
constexpr int16_t kControlDownButtonPart = 21;
constexpr int16_t kControlPageUpPart = 22;
constexpr int16_t kControlPageDownPart = 23;
constexpr int16_t kControlIndicatorPart = 129;

// Surrounds a panorama with scroll bars and an optional size box and keeps them in step with it.
class CScrollPane : public CPane {
public:
    CScrollPane();
    CScrollPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                int16_t vEncl, SizingOption hSizing, SizingOption vSizing, bool hasHoriz, bool hasVert,
                bool hasSizeBox);
    ~CScrollPane() override;
    void IScrollPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                     int16_t vEncl, SizingOption hSizing, SizingOption vSizing, bool hasHoriz, bool hasVert,
                     bool hasSizeBox);
    // The pane template, then steps (h, v), overlaps (h, v) and has horizontal bar, vertical bar, size box.
    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;

    virtual void InstallPanorama(CPanorama* panorama);
    CPanorama* GetPanorama() const { return fPanorama; }
    virtual void SetSteps(int16_t h, int16_t v);
    virtual void GetSteps(int16_t* h, int16_t* v) const;
    virtual void SetOverlaps(int16_t h, int16_t v);
    virtual void AdjustScrollMax();
    virtual void Calibrate();
    virtual void DoHorizScroll(int16_t part);
    virtual void DoVertScroll(int16_t part);
    virtual void DoThumbDrag(int16_t hDelta, int16_t vDelta);
    virtual void DoScroll(int32_t h, int32_t v);
    virtual void PinnedScrollBy(int32_t h, int32_t v);

    CScrollBar* GetHScrollBar() const { return fHBar; }
    CScrollBar* GetVScrollBar() const { return fVBar; }
    CSizeBox* GetSizeBox() const { return fSizeBox; }

    void ChangeSize(Rect* delta, bool redraw) override;
    void GetInterior(LongRect* interior) const override;

private:
    void IScrollPaneX(bool hasHoriz, bool hasVert, bool hasSizeBox);
    void ScrollAxis(CScrollBar* bar, int16_t part, bool horizontal);

    CPanorama* fPanorama = nullptr;
    CScrollBar* fHBar = nullptr;
    CScrollBar* fVBar = nullptr;
    CSizeBox* fSizeBox = nullptr;
    int32_t fHExtent = 0;
    int32_t fVExtent = 0;
    int16_t fHBarScale = 1;
    int16_t fVBarScale = 1;
    int16_t fHSpan = 0;
    int16_t fVSpan = 0;
    int16_t fHStep = 1;
    int16_t fVStep = 1;
    int16_t fHOverlap = 1;
    int16_t fVOverlap = 1;
};

// A scroll bar pane backed by a real scroll bar widget; its parts reach the supervisor scroll pane.
class CScrollBar : public CPane {
public:
    using ThumbFunc = void (*)(CScrollBar*, int16_t delta);

    CScrollBar();
    ~CScrollBar() override;
    void IScrollBar(CView* enclosure, CBureaucrat* supervisor, Orientation orientation, int16_t length,
                    int16_t hEncl, int16_t vEncl);
    void SetThumbFunc(ThumbFunc func) { fThumbFunc = func; }
    void DoThumbDragged(int16_t delta);
    void SetViewSize(int32_t size);
    Orientation GetOrientation() const { return fOrientation; }
    // The scroll pane the bar reports to (its supervisor scroll pane).
    void SetScrollPane(CScrollPane* pane) { fScrollPane = pane; }

    int16_t GetValue() const;
    void SetValue(int16_t value);
    int16_t GetMinValue() const { return 0; }
    int16_t GetMaxValue() const;
    void SetMaxValue(int16_t value);

    void Activate() override;
    void Deactivate() override;

protected:
    QWidget* MakeWidget(QWidget* parent) override;

private:
    void Action(int action);
    Orientation fOrientation = kOrientVertical;
    ThumbFunc fThumbFunc = nullptr;
    CScrollPane* fScrollPane = nullptr;
    QScrollBar* fBar = nullptr;
    int16_t fMax = 0;
    int16_t fValue = 0;
    int32_t fViewSize = 0;
    bool fSetting = false;
};

// The 16 x 16 corner of a scroll pane; resizing itself belongs to the window manager.
class CSizeBox : public CPane {
public:
    CSizeBox();
    void ISizeBox(CView* enclosure, CBureaucrat* supervisor);
    void Draw(Rect* area) override;
    void Activate() override;
    void Deactivate() override;
};
