/*
 * Shows a movable part of content larger than the pane, and pages through that content for
 * printing. Bounds and position are kept in scroll units, frame, aperture and origin in pixels,
 * and the two scales give the pixels per unit. Keys, automatic scrolling and printing move the
 * content through Scroll, which shifts both sets together; wheel and page keys go through the
 * scroll pane. When a scroll pane is attached, it is told of changes to bounds, scales and
 * position. Printing runs from Paginate through AboutToPrint and PrintPage to DonePrinting, which
 * puts the position back.
 */
#include "framework/views/CPanorama.h"

#include "core/LException.h"
#include "framework/views/CScrollPane.h"
#include "framework/views/CWindow.h"
#include "platform/ByteStream.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

CPanorama::CPanorama()
{
    fPrintClip = kPrintClipPage;
}

CPanorama::CPanorama(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                     int16_t vEncl, SizingOption hSizing, SizingOption vSizing)
{
    fPrintClip = kPrintClipPage;
    IPanorama(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
}

void CPanorama::IPanorama(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                          int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing)
{
    IPane(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
    // The content starts exactly as large as the pane, placed at the frame's top-left, until
    // SetBounds says otherwise.
    fBounds = fFrame;
    fPosition = LongPt{fFrame.top, fFrame.left};
}

void CPanorama::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    // The pane's 22 bytes are followed by eight 16-bit values, 22 + 16 = 38. The length is checked
    // before the base call, so a short template fails with nothing set.
    if (length < 38)
        throw LException(-50);
    CPane::IViewTemp(enclosure, supervisor, data, length);
    platform::BigEndianReader reader(std::span<const uint8_t>(data, length));
    reader.Skip(22);
    fBounds.top = reader.S16();
    fBounds.left = reader.S16();
    fBounds.bottom = reader.S16();
    fBounds.right = reader.S16();
    fHScale = reader.S16();
    fVScale = reader.S16();
    fPosition.v = reader.S16();
    fPosition.h = reader.S16();
}

void CPanorama::GetExtent(int32_t* h, int32_t* v) const
{
    *h = fBounds.right - fBounds.left;
    *v = fBounds.bottom - fBounds.top;
}

// The distance scrolled from the top-left of the bounds, in units; it equals the position only
// when the bounds start at 0.
void CPanorama::GetFramePosition(int32_t* h, int32_t* v) const
{
    *h = fPosition.h - fBounds.left;
    *v = fPosition.v - fBounds.top;
}

// How many whole units fit in the pane: a width of 100 at 16 pixels per unit gives 6. A scale
// below 1 counts as 1.
void CPanorama::GetFrameSpan(int16_t* h, int16_t* v) const
{
    *h = static_cast<int16_t>(fWidth / std::max<int16_t>(fHScale, 1));
    *v = static_cast<int16_t>(fHeight / std::max<int16_t>(fVScale, 1));
}

void CPanorama::GetPixelExtent(int32_t* h, int32_t* v) const
{
    int32_t eh = 0;
    int32_t ev = 0;
    GetExtent(&eh, &ev);
    *h = eh * fHScale;
    *v = ev * fVScale;
}

// The position is neither clamped to the new bounds nor redrawn here; the scroll pane just adjusts
// its maximum.
void CPanorama::SetBounds(const LongRect* bounds)
{
    fBounds = *bounds;
    if (fScrollPane != nullptr)
        fScrollPane->AdjustScrollMax();
}

void CPanorama::GetBounds(LongRect* bounds) const
{
    *bounds = fBounds;
}

// Records the position without moving frame, origin or subpanes. To move the content as well, use
// ScrollTo.
void CPanorama::SetPosition(const LongPt* position)
{
    fPosition = *position;
    if (fScrollPane != nullptr)
        fScrollPane->Calibrate();
}

void CPanorama::GetPosition(LongPt* position) const
{
    *position = fPosition;
}

// Scales below 1 are raised to 1 because they are used as divisors.
void CPanorama::SetScales(int16_t h, int16_t v)
{
    fHScale = std::max<int16_t>(h, 1);
    fVScale = std::max<int16_t>(v, 1);
    if (fScrollPane != nullptr)
        fScrollPane->AdjustScrollMax();
}

void CPanorama::GetScales(int16_t* h, int16_t* v) const
{
    *h = fHScale;
    *v = fVScale;
}

void CPanorama::GetSteps(int16_t* h, int16_t* v) const
{
    if (fScrollPane != nullptr) {
        fScrollPane->GetSteps(h, v);
    } else {
        *h = 1;
        *v = 1;
    }
}

void CPanorama::GetHomePosition(LongPt* home) const
{
    *home = LongPt{fBounds.top, fBounds.left};
}

// Moves by units without checking the bounds, so limits are up to the caller. Two units at 16
// pixels add 32 to both frame and origin: the pane stays put in its window, since window = frame -
// origin, while content drawn at 40 moves from window position 40 to 8.
void CPanorama::Scroll(int32_t hUnits, int32_t vUnits, bool redraw)
{
    const int32_t ph = hUnits * fHScale;
    const int32_t pv = vUnits * fVScale;
    if (redraw)
        Refresh();
    OffsetLongRect(&fFrame, ph, pv);
    OffsetLongRect(&fAperture, ph, pv);
    fPosition.h += hUnits;
    fPosition.v += vUnits;
    fHOrigin += ph;
    fVOrigin += pv;
    ForceNextPrepare();
    // The loop runs over a copy, so it stays valid if a subpane changes the list while it is being
    // told. Subviews that are not panes are passed over.
    for (CView* subview : std::vector<CView*>(fSubviews)) {
        if (auto* pane = dynamic_cast<CPane*>(subview))
            pane->EnclosureScrolled(ph, pv);
    }
    // A window that is not compositing is updated at once; otherwise the refresh waits for the
    // normal update.
    if (redraw) {
        if (CWindow* window = GetWindow(); window != nullptr && !window->IsCompositing())
            window->Update();
    }
}

// Turns the target into a distance from the current position. The scroll pane is brought up to
// date even when that distance is zero.
void CPanorama::ScrollTo(const LongPt* position, bool redraw)
{
    Scroll(position->h - fPosition.h, position->v - fPosition.v, redraw);
    if (fScrollPane != nullptr) {
        fScrollPane->AdjustScrollMax();
        fScrollPane->Calibrate();
    }
}

// Moves at most one step towards a point outside the frame, given in frame coordinates, and
// returns false when nothing moved, so a drag can call it repeatedly.
bool CPanorama::AutoScroll(const LongPt* p)
{
    int16_t hSpan = 0;
    int16_t vSpan = 0;
    GetFrameSpan(&hSpan, &vSpan);
    int16_t hStep = 1;
    int16_t vStep = 1;
    GetSteps(&hStep, &vStep);
    int32_t h = 0;
    int32_t v = 0;
    // The step is cut to what remains: with position 90, span 20, right bound 115 and step 10, the
    // move is 115 - 90 - 20 = 5. The outer limit of 0 prevents a move backwards when the position
    // is already past the bound.
    if (p->h < fFrame.left)
        h = std::min<int32_t>(0, std::max<int32_t>(fBounds.left - fPosition.h, -hStep));
    else if (p->h >= fFrame.right)
        h = std::max<int32_t>(0, std::min<int32_t>(hStep, fBounds.right - fPosition.h - hSpan));
    if (p->v < fFrame.top)
        v = std::min<int32_t>(0, std::max<int32_t>(fBounds.top - fPosition.v, -vStep));
    else if (p->v >= fFrame.bottom)
        v = std::max<int32_t>(0, std::min<int32_t>(vStep, fBounds.bottom - fPosition.v - vSpan));
    if (h == 0 && v == 0)
        return false;
    Scroll(h, v, true);
    if (fScrollPane != nullptr)
        fScrollPane->Calibrate();
    // Scroll has asked for a fresh Prepare, so it is done here for a caller that goes on drawing.
    Prepare();
    return true;
}

void CPanorama::ResizeFrame(Rect* delta)
{
    // The delta holds edge movements: left -10 and right 5 widen the pane by 15.
    fWidth = static_cast<int16_t>(fWidth + delta->right - delta->left);
    fHeight = static_cast<int16_t>(fHeight + delta->bottom - delta->top);
    fFrame.left += delta->left;
    fFrame.top += delta->top;
    fFrame.right += delta->right;
    fFrame.bottom += delta->bottom;
    // Edges move in pixels but the position is in units: a left edge moved by -32 at scale 16
    // shifts the position by -2.
    fPosition.h += delta->left / fHScale;
    fPosition.v += delta->top / fVScale;
    ForceNextPrepare();
}

void CPanorama::DoKeyDown(char character, uint8_t keyCode, const EventRecord& event)
{
    const bool ours =
        keyCode == kHomeKey || keyCode == kEndKey || keyCode == kPageUpKey || keyCode == kPageDownKey;
    if (!ours)
        return CPane::DoKeyDown(character, keyCode, event);
    // Without a scroll pane these four keys are swallowed, not passed on to the base.
    if (fScrollPane == nullptr)
        return;
    switch (keyCode) {
    case kHomeKey: {
        LongPt home;
        GetHomePosition(&home);
        ScrollTo(&home, true);
        break;
    }
    case kEndKey: {
        int32_t eh = 0;
        int32_t ev = 0;
        GetExtent(&eh, &ev);
        int16_t sh = 0;
        int16_t sv = 0;
        GetFrameSpan(&sh, &sv);
        const LongPt end{std::max<int32_t>(0, ev - sv), std::max<int32_t>(0, eh - sh)};
        ScrollTo(&end, true);
        break;
    }
    case kPageUpKey:
    case kPageDownKey:
        fScrollPane->DoVertScroll(keyCode == kPageUpKey ? kControlPageUpPart : kControlPageDownPart);
        fScrollPane->AdjustScrollMax();
        break;
    default: break;
    }
}

void CPanorama::DoWheel(double columns, double lines)
{
    if (fScrollPane == nullptr)
        return;
    int16_t hStep = 1;
    int16_t vStep = 1;
    GetSteps(&hStep, &vStep);
    // One wheel line counts as three steps. lround rounds halves away from zero, so half a line at
    // step 1 becomes 2 units.
    fScrollPane->PinnedScrollBy(static_cast<int32_t>(std::lround(columns * 3 * hStep)),
                                static_cast<int32_t>(std::lround(lines * 3 * vStep)));
}

void CPanorama::Paginate(int32_t pageWidth, int32_t pageHeight, int16_t* pages)
{
    int32_t ph = 0;
    int32_t pv = 0;
    GetPixelExtent(&ph, &pv);
    fPageWidth = std::max<int32_t>(pageWidth, 1);
    fPageHeight = std::max<int32_t>(pageHeight, 1);
    // Rounds up without adding a page for an exact fit: at page height 700, content of 1400 gives
    // 1399 / 700 + 1 = 2 rows and 1401 gives 3. Empty content still gives one page.
    const int32_t rows = std::max<int32_t>(pv - 1, 0) / fPageHeight + 1;
    fPageColumns = std::max<int32_t>(ph - 1, 0) / fPageWidth + 1;
    *pages = static_cast<int16_t>(std::min<int32_t>(rows * fPageColumns, 32767));
}

void CPanorama::AboutToPrint(int16_t* firstPage, int16_t* lastPage)
{
    // DonePrinting scrolls back to this position, so the two calls must be paired.
    fSavedPosition = fPosition;
    CPane::AboutToPrint(firstPage, lastPage);
}

void CPanorama::PrintPage(int16_t pageNum, int16_t pageWidth, int16_t pageHeight, QPainter* painter)
{
    // Pages go row by row; each shows the content under its own area.
    const int32_t index = std::max<int32_t>(pageNum, 1) - 1;
    // The sizes kept by Paginate go first, so the areas match the page count; the arguments serve
    // when none are stored.
    const int32_t width = fPageWidth > 0 ? fPageWidth : pageWidth;
    const int32_t height = fPageHeight > 0 ? fPageHeight : pageHeight;
    // With 3 columns and pages of 500 by 700, page 5 has index 4, which is row 1, column 1: top
    // 700, left 500.
    const int32_t top = index / std::max<int32_t>(fPageColumns, 1) * height;
    const int32_t left = index % std::max<int32_t>(fPageColumns, 1) * width;
    PrintArea(LongRect{top, left, top + height, left + width}, pageNum, pageWidth, pageHeight, painter);
}

void CPanorama::PrintArea(const LongRect& area, int16_t pageNum, int16_t pageWidth, int16_t pageHeight,
                          QPainter* painter)
{
    const int32_t width = area.right - area.left;
    const int32_t height = area.bottom - area.top;
    // The area is in pixels from the content's top-left, so it is divided by the scale to get
    // units: top 700 at scale 10 is 70 units below the upper bound.
    const LongPt target{fBounds.top + area.top / fVScale, fBounds.left + area.left / fHScale};
    Scroll(target.h - fPosition.h, target.v - fPosition.v, false);
    const int16_t savedWidth = fWidth;
    const int16_t savedHeight = fHeight;
    // Saved after the scroll on purpose: restoring an earlier frame would put it out of step with
    // the origin and position that Scroll has moved.
    const LongRect savedFrame = fFrame;
    // The page shows a page's worth of content, whatever the pane's size on screen.
    fFrame.right = fFrame.left + width;
    fFrame.bottom = fFrame.top + height;
    fWidth = static_cast<int16_t>(width);
    fHeight = static_cast<int16_t>(height);
    CPane::PrintPage(pageNum, pageWidth, pageHeight, painter);
    // Only the size is undone here. The scrolled position stays, and the next page measures its
    // move from it.
    fFrame = savedFrame;
    fWidth = savedWidth;
    fHeight = savedHeight;
}

void CPanorama::DonePrinting()
{
    CPane::DonePrinting();
    // Scrolls back by the difference without redrawing, which returns frame, origin and subpanes
    // together with the position.
    if (!EqualLongPt(&fSavedPosition, &fPosition))
        Scroll(fSavedPosition.h - fPosition.h, fSavedPosition.v - fPosition.v, false);
}
