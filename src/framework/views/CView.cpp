/*
 * Gives a tree of views its default behaviour. A click, drag, context menu or cursor request goes
 * down to the front-most subview under the point, and the view where the descent ends handles it.
 * Showing, hiding and activation also travel down the tree, while questions such as whether a view
 * is really visible or active are answered by climbing the enclosures. The last view hit, the last
 * mouse records and the click count are global, so one press can be compared with the one before.
 */
#include "framework/views/CView.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/UPlatforms.h"
#include "platform/windowing/MenuUtils.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QWidget>

#include <algorithm>

CView* CView::cPreparedView = nullptr;

CView::CView() = default;

CView::CView(CView* enclosure, CBureaucrat* supervisor) : CBureaucrat(supervisor), fEnclosure(enclosure) {}

// A view owns its subviews. Each listed subview must name this view as its enclosure, since its
// removal through that link is what shrinks the list and ends the loop.
CView::~CView()
{
    // Subviews remove themselves from the list as they go.
    while (!fSubviews.empty())
        delete fSubviews.back();
    if (fEnclosure != nullptr)
        fEnclosure->RemoveSubview(this);
    // The next mouse-up is sent to gLastViewHit, so it must not keep pointing at a destroyed view.
    if (gLastViewHit == this)
        gLastViewHit = nullptr;
    ForceNextPrepare();
}

void CView::IView(CView* enclosure, CBureaucrat* supervisor)
{
    IBureaucrat(supervisor);
    fEnclosure = enclosure;
}

void CView::IViewRes(uint32_t type, int16_t id, CView* enclosure, CBureaucrat* supervisor)
{
    fCanBeGopher = false;
    fID = 0;
    fLongCoordinates = false;
    const auto data = UPlatforms::GetResource(type, id);
    if (!data)
        throw LException(-192);
    IViewTemp(enclosure, supervisor, data->data(), data->size());
}

void CView::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    // Three two-byte flags are read, at offsets 0, 2 and 4. Checking first leaves supervisor and
    // enclosure untouched when the template is too short.
    if (length < 6)
        throw LException(-50);
    IBureaucrat(supervisor);
    fEnclosure = enclosure;
    // Either byte being nonzero counts as true, so 00 01 and 01 00 both set the flag.
    auto flag = [data](size_t at) { return data[at] != 0 || data[at + 1] != 0; };
    PokeVisible(flag(0));
    PokeActive(flag(2));
    SetWantsClicks(flag(4));
    fLongCoordinates = false;
}

bool CView::IsActive() const
{
    return PeekActive() && (fEnclosure == nullptr || fEnclosure->IsActive());
}

bool CView::ReallyVisible() const
{
    return IsVisible() && (fEnclosure == nullptr || fEnclosure->ReallyVisible());
}

void CView::GetOrigin(int32_t* h, int32_t* v) const
{
    *h = 0;
    *v = 0;
}

// The base has no extent of its own and leaves the caller's rectangle as it was.
void CView::GetFrame(LongRect*) const {}

void CView::GetInterior(LongRect* interior) const
{
    GetFrame(interior);
}

void CView::GetAperture(LongRect*) const {}

bool CView::Contains(Point) const
{
    return false;
}

bool CView::CanBeGopher() const
{
    return fCanBeGopher && ReallyVisible();
}

void CView::UseLongCoordinates(bool use)
{
    fLongCoordinates = use;
    ForceNextPrepare();
}

void CView::SetVisible(bool visible)
{
    if (visible)
        Show();
    else
        Hide();
}

void CView::Show()
{
    fVisible = true;
    // Walks a copy, so that a subview changing fSubviews during the call does not invalidate the
    // iteration.
    for (CView* subview : std::vector<CView*>(fSubviews))
        subview->SuperShow();
    ForceNextPrepare();
}

void CView::Hide()
{
    fVisible = false;
    GopherLeaves();
    for (CView* subview : std::vector<CView*>(fSubviews))
        subview->SuperHide();
    ForceNextPrepare();
}

// Passes on a change made to an enclosure; the view's own fVisible stays as it was.
void CView::SuperShow()
{
    for (CView* subview : std::vector<CView*>(fSubviews))
        subview->SuperShow();
}

void CView::SuperHide()
{
    for (CView* subview : std::vector<CView*>(fSubviews))
        subview->SuperHide();
}

void CView::Activate()
{
    fActive = true;
    ForceNextPrepare();
    for (CView* subview : std::vector<CView*>(fSubviews)) {
        if (subview->PeekActive() && subview->IsVisible()) {
            // The subview has to see a change to pass it on.
            subview->PokeActive(false);
            subview->Activate();
        }
    }
}

void CView::Deactivate()
{
    fActive = false;
    ForceNextPrepare();
    for (CView* subview : std::vector<CView*>(fSubviews)) {
        if (subview->IsVisible()) {
            const bool wasActive = subview->PeekActive();
            subview->Deactivate();
            // Puts back the subview's own flag, because Activate only reaches subviews that have
            // it set. Meanwhile IsActive still answers false through the inactive enclosure.
            subview->PokeActive(wasActive);
        }
    }
    GopherLeaves();
}

void CView::GopherLeaves()
{
    if (gGopher == this && GetSupervisor() != nullptr)
        GetSupervisor()->BecomeGopher(true);
}

bool CView::BecomeGopherOnClick()
{
    return gGopher == this || BecomeGopher(true);
}

Point CView::WindowToLocal(Point where) const
{
    if (fLongCoordinates)
        return where;
    int32_t h = 0;
    int32_t v = 0;
    GetOrigin(&h, &v);
    // Point takes v before h. With an origin of h 10, v 200, the window point h 5, v 30 becomes h
    // 15, v 230.
    return Point{static_cast<int16_t>(where.v + v), static_cast<int16_t>(where.h + h)};
}

void CView::DispatchClick(EventRecord* event)
{
    if (CView* subview = FindSubview(event->where)) {
        subview->DispatchClick(event);
        return;
    }
    // The time runs from the last release to this press. With a 24-tick interval and a release at
    // tick 100, a press at 120 raises the count and one at 130 starts again at 1.
    if (gLastViewHit == this && uint32_t(event->when - gLastMouseUp.when) < GetDblTime() &&
        HitSamePart(gLastMouseDown.where, event->where))
        ++gClicks;
    else
        gClicks = 1;
    gLastViewHit = this;
    // A view that should take the gopher role but cannot get it drops the click. It is already
    // gLastViewHit by then, so the mouse-up still reaches it.
    if (fCanBeGopher && !BecomeGopherOnClick())
        return;
    Prepare();
    DoClick(WindowToLocal(event->where), static_cast<int16_t>(event->modifiers),
            static_cast<int32_t>(event->when));
}

void CView::DoClick(Point, int16_t, int32_t) {}

bool CView::HitSamePart(Point, Point) const
{
    return true;
}

void CView::DoMouseUp(EventRecord*) {}

bool CView::DispatchDrag(EventRecord* event, Point where)
{
    if (CView* subview = FindSubview(where))
        return subview->DispatchDrag(event, where);
    Prepare();
    return DoDrag(event, WindowToLocal(where));
}

bool CView::DoDrag(EventRecord*, Point)
{
    return false;
}

int32_t CView::DispatchContextualMenuClick(Point where)
{
    if (CView* subview = FindSubview(where))
        return subview->DispatchContextualMenuClick(where);
    return DoContextualMenuClick(WindowToLocal(where));
}

int32_t CView::DoContextualMenuClick(Point where)
{
    std::unique_ptr<QMenu> menu(CopyContextualMenu(where));
    if (!menu)
        return kEventNotHandledErr;
    // From 0, a press that follows quickly only raises the count to 1, so it does not pass for a
    // double click.
    gClicks = 0;
    // The items are enabled by asking the command chain from this view, as the menu bar's are.
    const int32_t enabled = UMenuUtils::ValidateMenuItems(
        menu.get(),
        [this](int32_t command, MenuItemStatus& status) {
            status.enabled = ValidateHICommand(uint32_t(command));
        },
        true);
    if (enabled == 0)
        return kEventNotHandledErr;
    // DoCommand is tried only when ProcessHICommand answers that nobody handled the command.
    // Dismissing the menu still returns 0, since a menu was offered.
    if (QAction* chosen = UMenuUtils::PopUpContextualMenuAtMouse(menu.get()))
        if (const int32_t command = GetActionCommand(chosen); command != 0)
            if (ProcessHICommand(uint32_t(command)) == kEventNotHandledErr)
                DoCommand(command);
    return 0;
}

QMenu* CView::CopyContextualMenu(Point)
{
    return nullptr;
}

void CView::DispatchCursor(Point where)
{
    if (CView* subview = FindSubview(where)) {
        subview->DispatchCursor(where);
        return;
    }
    // Unlike DoClick, AdjustCursor gets the point in window coordinates, without conversion.
    AdjustCursor(where);
}

void CView::AdjustCursor(Point)
{
    SetViewCursor(Qt::ArrowCursor);
}

void CView::SetViewCursor(const QCursor& cursor)
{
    // Pane widgets let the mouse through, so the window's widget shows the cursor.
    QWidget* widget = GetWidget();
    if (widget == nullptr)
        return;
    QWidget* window = widget->window();
    // The cursor is set again every event cycle; telling the window system only of a change keeps
    // an idle application asleep.
    const bool isSet = window->testAttribute(Qt::WA_SetCursor);
    // A window without a cursor of its own shows the arrow, so the arrow is given by unsetting.
    if (cursor.shape() == Qt::ArrowCursor) {
        if (isSet)
            window->unsetCursor();
    } else if (!isSet || cursor.shape() == Qt::BitmapCursor || window->cursor().shape() != cursor.shape()) {
        // All bitmap cursors report the same shape, so comparing shapes cannot tell two of them
        // apart and a bitmap is set each time.
        window->setCursor(cursor);
    }
}

void CView::AddSubview(CView* subview)
{
    fSubviews.push_back(subview);
}

void CView::RemoveSubview(CView* subview)
{
    fSubviews.erase(std::remove(fSubviews.begin(), fSubviews.end(), subview), fSubviews.end());
}

CView* CView::FindSubview(Point where) const
{
    for (auto it = fSubviews.rbegin(); it != fSubviews.rend(); ++it) {
        CView* subview = *it;
        // The first hit ends the search even if it refuses clicks: it shields the views behind it,
        // and the caller handles the point itself.
        if (subview->IsVisible() && subview->Contains(where))
            return subview->GetWantsClicks() ? subview : nullptr;
    }
    return nullptr;
}

void CView::SubpaneLocation(int32_t hEncl, int32_t vEncl, int32_t* wh, int32_t* wv) const
{
    int32_t h = 0;
    int32_t v = 0;
    GetOrigin(&h, &v);
    *wh = hEncl - h;
    *wv = vEncl - v;
}

CView* CView::FindViewByID(int32_t id)
{
    return MatchView([id](CView* view) { return view->GetID() == id; });
}

CView* CView::MatchView(const std::function<bool(CView*)>& test)
{
    if (test(this))
        return this;
    // Walks the list itself, not a copy, so the test must not add or remove subviews.
    for (CView* subview : fSubviews) {
        if (CView* found = subview->MatchView(test))
            return found;
    }
    return nullptr;
}

QPainter* CView::GetMacContext() const
{
    if (fContext != nullptr)
        return fContext;
    return fEnclosure != nullptr ? fEnclosure->GetMacContext() : nullptr;
}

void CView::Prepare()
{
    cPreparedView = this;
}

void CView::FrameToGlobalR(const LongRect*, Rect*) const {}

void CView::EstablishBackgroundColors()
{
    if (fEnclosure != nullptr)
        fEnclosure->EstablishBackgroundColors();
}

void CView::EraseBackground()
{
    LongRect frame;
    GetFrame(&frame);
    EraseBackgroundLongRect(&frame);
}

// The request climbs with its area unchanged until an override, such as the window's, fills it.
void CView::EraseBackgroundLongRect(const LongRect* area)
{
    if (fEnclosure != nullptr)
        fEnclosure->EraseBackgroundLongRect(area);
}

bool CView::FindViewTooltipsSelf(Point, Rect*, TCFString& tip, TCFString& text) const
{
    if (fTooltip.IsEmpty() && fTooltipText.IsEmpty())
        return false;
    tip = fTooltip;
    text = fTooltipText;
    return true;
}

bool CView::FindViewTooltips(Point where, Rect* hot, TCFString& tip, TCFString& text) const
{
    // The view's own tooltip is written first, so a deeper subview that has one overwrites it and
    // one without leaves it standing.
    bool found = FindViewTooltipsSelf(where, hot, tip, text);
    if (CView* subview = FindSubview(where))
        found = subview->FindViewTooltips(where, hot, tip, text) || found;
    return found;
}

void CView::SetViewTooltips(const TCFString& tip, const TCFString& text)
{
    fTooltip = tip;
    fTooltipText = text;
}

void CView::GetViewTooltips(TCFString& tip, TCFString& text) const
{
    tip = fTooltip;
    text = fTooltipText;
}

uint32_t GetDblTime()
{
    // Qt answers milliseconds; ticks are 1/60 s.
    const int ms = QApplication::doubleClickInterval();
    // Rounds up to whole ticks: 400 ms gives 24, and 410 ms gives 25 instead of 24.6.
    return static_cast<uint32_t>((ms * 60 + 999) / 1000);
}
