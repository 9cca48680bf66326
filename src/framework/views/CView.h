#pragma once

#include "core/threads/EventRecord.h"
#include "core/types/TCFString.h"
#include "framework/app/CBureaucrat.h"
#include "framework/app/Globals.h"
#include "framework/views/LongRect.h"

#include <cstdint>
#include <functional>
#include <vector>

class QCursor;
class QMenu;
class QPainter;
class QWidget;

// A node of the view tree: the desktop is the root, windows are its subviews, panes fill the windows.
// Subviews are kept in stacking order: the first added is at the back, the last added in front.
// Coordinates handed to the dispatch operations are window coordinates.
class CView : public CBureaucrat {
public:
    CView();
    CView(CView* enclosure, CBureaucrat* supervisor);
    ~CView() override;
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    void IView(CView* enclosure, CBureaucrat* supervisor);
    // Loads the template from the compiled-in resources; fails with -192 when it is missing.
    virtual void IViewRes(uint32_t type, int16_t id, CView* enclosure, CBureaucrat* supervisor);
    // Reads the first six bytes of a view template (visible, active, wants clicks, big-endian).
    virtual void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length);

    virtual bool IsVisible() const { return fVisible; }
    virtual bool IsActive() const;
    virtual bool PeekActive() const { return fActive; }
    virtual void PokeActive(bool active) { fActive = active; }
    virtual void PokeVisible(bool visible) { fVisible = visible; }
    virtual bool ReallyVisible() const;

    virtual void GetOrigin(int32_t* h, int32_t* v) const;
    virtual void GetFrame(LongRect* frame) const;
    virtual void GetInterior(LongRect* interior) const;
    virtual void GetAperture(LongRect* aperture) const;
    virtual bool Contains(Point where) const;

    virtual void SetWantsClicks(bool wants) { fWantsClicks = wants; }
    virtual bool GetWantsClicks() const { return fWantsClicks; }
    virtual void SetCanBeGopher(bool can) { fCanBeGopher = can; }
    virtual bool CanBeGopher() const;
    virtual void SetID(int32_t id) { fID = id; }
    virtual int32_t GetID() const { return fID; }
    virtual void UseLongCoordinates(bool use);
    bool UsesLongCoordinates() const { return fLongCoordinates; }

    virtual void SetVisible(bool visible);
    virtual void Show();
    virtual void Hide();
    virtual void Activate();
    virtual void Deactivate();
    virtual void SuperShow();
    virtual void SuperHide();

    virtual void DispatchClick(EventRecord* event);
    virtual void DoClick(Point hitPt, int16_t modifiers, int32_t when);
    virtual bool HitSamePart(Point a, Point b) const;
    virtual void DoMouseUp(EventRecord* event);
    virtual bool DispatchDrag(EventRecord* event, Point where);
    virtual bool DoDrag(EventRecord* event, Point where);
    // -9874 when nobody offered a menu, else 0.
    virtual int32_t DispatchContextualMenuClick(Point where);
    virtual int32_t DoContextualMenuClick(Point where);
    // A menu the caller owns, or null.
    virtual QMenu* CopyContextualMenu(Point where);
    virtual void DispatchCursor(Point where);
    // Sets the cursor for where the mouse is; the base gives the arrow.
    virtual void AdjustCursor(Point where);
    void SetViewCursor(const QCursor& cursor);

    virtual void AddSubview(CView* subview);
    virtual void RemoveSubview(CView* subview);
    // The front-most visible subview containing the point, or null when that one does not want clicks.
    virtual CView* FindSubview(Point where) const;
    virtual void SubpaneLocation(int32_t hEncl, int32_t vEncl, int32_t* wh, int32_t* wv) const;
    virtual CView* FindViewByID(int32_t id);
    // Depth first, this view before its subviews.
    virtual CView* MatchView(const std::function<bool(CView*)>& test);

    // The painter to draw with while one is attached to this view, else its enclosure's; null for none.
    virtual QPainter* GetMacContext() const;
    virtual void SetMacContext(QPainter* context) { fContext = context; }

    // Records this view as the one whose drawing state is current.
    virtual void Prepare();
    virtual void FrameToGlobalR(const LongRect* frame, Rect* global) const;
    virtual void EstablishBackgroundColors();
    virtual void EraseBackground();
    virtual void EraseBackgroundLongRect(const LongRect* area);

    virtual bool FindViewTooltipsSelf(Point where, Rect* hot, TCFString& tip, TCFString& text) const;
    virtual bool FindViewTooltips(Point where, Rect* hot, TCFString& tip, TCFString& text) const;
    virtual void SetViewTooltips(const TCFString& tip, const TCFString& text);
    virtual void GetViewTooltips(TCFString& tip, TCFString& text) const;

    // The widget that backs this view and that its subviews' widgets are children of.
    virtual QWidget* GetWidget() const { return nullptr; }

    CView* GetEnclosure() const { return fEnclosure; }
    const std::vector<CView*>& GetSubviews() const { return fSubviews; }

    static void ForceNextPrepare() { cPreparedView = nullptr; }
    static CView* cPreparedView;

protected:
    // Hiding or deactivating the gopher hands the part to its supervisor.
    void GopherLeaves();
    bool BecomeGopherOnClick();

    // Converts a window point to this view's drawing coordinates, as handed to DoClick.
    Point WindowToLocal(Point where) const;

    QPainter* fContext = nullptr;
    CView* fEnclosure = nullptr;
    std::vector<CView*> fSubviews;
    bool fCanBeGopher = false;
    int32_t fID = 0;
    bool fLongCoordinates = false;
    TCFString fTooltip;
    TCFString fTooltipText;
    bool fVisible = false;
    bool fActive = false;
    bool fWantsClicks = false;
};

// The double-click interval in ticks.
uint32_t GetDblTime();
