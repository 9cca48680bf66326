#pragma once

#include "framework/views/CPane.h"

class CScrollPane;

// A pane whose content, its bounds, is larger than its frame shows; scrolling moves the frame over the
// content. Positions and extents are in units of scale pixels.
class CPanorama : public CPane {
public:
    CPanorama();
    CPanorama(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
              int16_t vEncl, SizingOption hSizing, SizingOption vSizing);
    void IPanorama(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                   int16_t vEncl, SizingOption hSizing, SizingOption vSizing);
    // The pane template, then bounds (top, left, bottom, right), scales (h, v) and position (v, h).
    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;

    virtual void GetExtent(int32_t* h, int32_t* v) const;
    virtual void GetFramePosition(int32_t* h, int32_t* v) const;
    virtual void GetFrameSpan(int16_t* h, int16_t* v) const;
    virtual void SetBounds(const LongRect* bounds);
    virtual void GetBounds(LongRect* bounds) const;
    virtual void SetPosition(const LongPt* position);
    virtual void GetPosition(LongPt* position) const;
    virtual void SetScales(int16_t h, int16_t v);
    virtual void GetScales(int16_t* h, int16_t* v) const;
    virtual void SetScrollPane(CScrollPane* scrollPane) { fScrollPane = scrollPane; }
    CScrollPane* GetScrollPane() const { return fScrollPane; }
    virtual void GetSteps(int16_t* h, int16_t* v) const;
    virtual void GetHomePosition(LongPt* home) const;
    virtual void Scroll(int32_t hUnits, int32_t vUnits, bool redraw);
    virtual void ScrollTo(const LongPt* position, bool redraw);
    virtual void ScrollToSelection() {}
    // p in frame coordinates, during a drag; true when it scrolled.
    virtual bool AutoScroll(const LongPt* p);
    // Home, End, Page Up and Page Down scroll with a scroll pane and are swallowed without one; other
    // keys belong to the supervisor.
    void DoKeyDown(char character, uint8_t keyCode, const EventRecord& event) override;
    // A wheel turn in lines (down and right positive): pinned scrolling of three steps a line.
    virtual void DoWheel(double columns, double lines);

    void GetPixelExtent(int32_t* h, int32_t* v) const override;
    void ResizeFrame(Rect* delta) override;
    void Paginate(int32_t pageWidth, int32_t pageHeight, int16_t* pages) override;
    void AboutToPrint(int16_t* firstPage, int16_t* lastPage) override;
    void PrintPage(int16_t pageNum, int16_t pageWidth, int16_t pageHeight, QPainter* painter) override;
    void DonePrinting() override;

    // Virtual key codes of the keys the panorama takes.
    static constexpr uint8_t kHomeKey = 115;
    static constexpr uint8_t kEndKey = 119;
    static constexpr uint8_t kPageUpKey = 116;
    static constexpr uint8_t kPageDownKey = 121;

protected:
    // Prints the part `area` of the content (pixels from the bounds' top-left) as the page.
    void PrintArea(const LongRect& area, int16_t pageNum, int16_t pageWidth, int16_t pageHeight,
                   QPainter* painter);

    LongRect fBounds;
    int16_t fHScale = 1;
    int16_t fVScale = 1;
    LongPt fPosition;
    LongPt fSavedPosition;
    CScrollPane* fScrollPane = nullptr;
    int32_t fPageColumns = 1;
    int32_t fPageWidth = 0;
    int32_t fPageHeight = 0;
};
