#pragma once

#include "framework/views/CView.h"

#include <memory>

class CWindow;
class CPaneBorder;
class CEnvirons;
class CPaneMouseTracker;
class QPainter;
class QRect;

// How a pane follows its enclosure. 0 and 1 act only horizontally, 2 and 3 only vertically.
enum SizingOption : int16_t {
    kSizingKeepLeft = 0,
    kSizingKeepRight = 1,
    kSizingKeepTop = 2,
    kSizingKeepBottom = 3,
    kSizingScrollWithContent = 4,
    kSizingStretch = 5,
};

enum ClipOption : int16_t {
    kPrintClipAperture = 0,
    kPrintClipFrame = 1,
    kPrintClipPage = 2,
};

// The rectangular node of the view tree, backed by a child widget of its enclosure's widget.
//
// Coordinates: the frame is the pane's own 32-bit drawing space, (0, 0, height, width) after CalcFrame;
// window = frame - origin; the enclosure position is where the pane's top-left lies in the enclosure's
// frame coordinates. The widget is kept at the pane's window position relative to its parent widget,
// so Qt clips it to the enclosure, which is what the aperture says.
class CPane : public CView {
public:
    CPane();
    CPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
          int16_t vEncl, SizingOption hSizing, SizingOption vSizing);
    ~CPane() override;

    void IPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
               int16_t vEncl, SizingOption hSizing, SizingOption vSizing);
    // The pane template: the view's six bytes, then width, height, horizontal and vertical enclosure
    // position, horizontal and vertical sizing, auto-refresh and print clip, each 16 bits big-endian.
    // Fails with -50 when the template is shorter than its 22 bytes.
    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;

    virtual void SetFrameOrigin(int32_t h, int32_t v);
    virtual void GetLengths(int16_t* width, int16_t* height) const;
    virtual void GetPixelExtent(int32_t* h, int32_t* v) const;
    virtual void SetPrintClip(ClipOption clip) { fPrintClip = clip; }
    ClipOption GetPrintClip() const { return fPrintClip; }
    // The window that holds this pane, or null.
    virtual CWindow* GetWindow() const;
    // The pane takes the border; null removes it.
    virtual void SetBorder(CPaneBorder* border);
    // A border from a 'PBrd' resource.
    virtual void SetResBorder(int16_t borderId);
    virtual CPaneBorder* GetBorder() const { return fBorder.get(); }
    virtual void SetEnabled(bool enabled) { fEnabled = enabled; }
    virtual bool GetEnabled() const { return fEnabled; }
    bool WindowIsCompositing() const;
    // 1 when active, else 0.
    int16_t GetCurrentThemeDrawState() const { return IsActive() ? 1 : 0; }
    void SetAutoRefresh(bool autoRefresh) { fAutoRefresh = autoRefresh; }
    void SetRefreshOnActivation(bool refresh) { fRefreshOnActivation = refresh; }
    SizingOption GetHSizing() const { return fHSizing; }
    SizingOption GetVSizing() const { return fVSizing; }
    void GetEnclosurePosition(int32_t* h, int32_t* v) const;

    virtual void Place(int16_t hEncl, int16_t vEncl, bool redraw);
    virtual void Offset(int32_t h, int32_t v, bool redraw);
    // delta holds the change of each edge.
    virtual void ChangeSize(Rect* delta, bool redraw);
    virtual void AdjustToEnclosure(Rect* delta);
    virtual void EnclosureScrolled(int32_t h, int32_t v);
    virtual void FitToEnclosure(bool horiz, bool vert);
    virtual void FitToEnclFrame(bool horiz, bool vert);
    virtual void CenterWithinEnclosure(bool horiz, bool vert);

    // Drawing. Draw paints the area, in frame coordinates, with the current port (GetPort), whose
    // painter is translated so that frame coordinates draw in place; the base draws nothing.
    virtual void Draw(Rect* area);
    // Paints this pane and its subpanes into the current painter, as an update does.
    virtual void DrawAll(Rect* area);
    virtual void Refresh();
    virtual void RefreshRect(Rect* area);
    virtual void RefreshLongRect(LongRect* area);
    virtual void RefreshBorder();
    // Validates an area so that the next update does not redraw it.
    virtual void ValidRect(Rect* area);
    virtual void EraseBackgroundRect(Rect* area);

    // Printing: the pane is drawn into the printer's painter page by page.
    virtual void Paginate(int32_t pageWidth, int32_t pageHeight, int16_t* pages);
    virtual void AboutToPrint(int16_t* firstPage, int16_t* lastPage);
    virtual void PrintPage(int16_t pageNum, int16_t pageWidth, int16_t pageHeight, QPainter* painter);
    virtual void DonePrinting();
    bool IsPrinting() const { return fPrinting; }

    // The pane owns its chain of drawing environments, which it puts around Draw.
    virtual void AppendEnvirons(CEnvirons* environs);
    virtual void PrependEnvirons(CEnvirons* environs);
    CEnvirons* GetEnvirons() const { return fEnvirons; }

    virtual void CalcFrame();
    virtual void ResizeFrame(Rect* delta);
    virtual void CalcAperture();
    // Follows a drag while the button is held, driving the task in frame coordinates pinned to `pin`,
    // and records where the button came up in gLastMouseUp.
    virtual void TrackMouse(CPaneMouseTracker* task, LongPt* start, LongRect* pin);

    virtual void WindToFrame(Point windPt, LongPt* framePt) const;
    virtual void WindToFrameR(const Rect* windRect, LongRect* frameRect) const;
    virtual void FrameToWind(const LongPt* framePt, Point* windPt) const;
    virtual void FrameToWindR(const LongRect* frameRect, Rect* windRect) const;
    virtual void EnclToFrame(LongPt* point) const;
    virtual void EnclToFrameR(LongRect* rect) const;
    virtual void FrameToEncl(LongPt* point) const;
    virtual void FrameToEnclR(LongRect* rect) const;
    virtual void QDToFrame(Point qdPt, LongPt* framePt);
    virtual void QDToFrameR(const Rect* qdRect, LongRect* frameRect);
    virtual void FrameToQD(const LongPt* framePt, Point* qdPt);
    virtual void FrameToQDR(const LongRect* frameRect, Rect* qdRect);
    virtual bool SectAperture(const LongRect* rect, Rect* out);

    void IViewRes(uint32_t type, int16_t id, CView* enclosure, CBureaucrat* supervisor) override;
    bool ReallyVisible() const override;
    void GetOrigin(int32_t* h, int32_t* v) const override;
    void GetFrame(LongRect* frame) const override;
    void GetAperture(LongRect* aperture) const override;
    bool Contains(Point where) const override;
    void Show() override;
    void Hide() override;
    void Activate() override;
    void Deactivate() override;
    void Prepare() override;
    void FrameToGlobalR(const LongRect* frame, Rect* global) const override;
    void EraseBackgroundLongRect(const LongRect* area) override;
    bool FindViewTooltipsSelf(Point where, Rect* hot, TCFString& tip, TCFString& text) const override;
    void AddSubview(CView* subview) override;
    QWidget* GetWidget() const override;

    // Paints the pane from its widget's paint event; area is in widget coordinates.
    void PaintWidget(QPainter& painter, const QRect& area);

    // The window position of this pane relative to its enclosure's widget.
    void WidgetPosition(int32_t* x, int32_t* y) const;

    // The painter of the current paint event or print page, or null outside drawing.
    static QPainter* CurrentPainter();

    // The undoable task editing this pane.
    void* GetCurrentTask() const { return fCurrentTask; }
    void SetCurrentTask(void* task) { fCurrentTask = task; }

protected:
    // Brings the backing widget to the pane's window position and size and shows or hides it.
    virtual void SyncWidget();
    // Made on first use; panes that are real Qt widgets (buttons, text) give theirs.
    virtual QWidget* MakeWidget(QWidget* parent);

    int16_t fWidth = 0;
    int16_t fHeight = 0;
    int32_t fHEncl = 0;
    int32_t fVEncl = 0;
    SizingOption fHSizing = kSizingScrollWithContent;
    SizingOption fVSizing = kSizingScrollWithContent;
    bool fAutoRefresh = true;
    bool fRefreshOnActivation = false;
    LongRect fFrame;
    LongRect fAperture;
    int32_t fHOrigin = 0;
    int32_t fVOrigin = 0;
    CEnvirons* fEnvirons = nullptr;
    ClipOption fPrintClip = kPrintClipFrame;
    bool fPrinting = false;
    std::unique_ptr<CPaneBorder> fBorder;
    bool fEnabled = true;
    void* fCurrentTask = nullptr;

private:
    // Prepares and draws the area with the environments set up around it.
    void DrawWithEnvirons(Rect* area);
    void PaneX();
    void EnclosureToFrameDelta(int32_t* dh, int32_t* dv) const;
    void IPaneX();
    friend class PaneWidget;
    mutable QWidget* fWidget = nullptr;
};

// Greys an area of the current port: every other pixel becomes white.
void GrayOut(const Rect* area);

// Draws the borders of a view's subpanes with the painter of the view's widget.
void DrawSubpaneBorders(const CView& enclosure, QPainter& painter);

// Scoped hiding: a visible pane is hidden for the scope and shown again after it.
class StFWKHidePane {
public:
    explicit StFWKHidePane(CPane& pane);
    ~StFWKHidePane();
    StFWKHidePane(const StFWKHidePane&) = delete;
    StFWKHidePane& operator=(const StFWKHidePane&) = delete;

private:
    CPane& fPane;
    bool fWasVisible = false;
};
