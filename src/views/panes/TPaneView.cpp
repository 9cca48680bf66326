/*
 * Hosts framework panes inside a toolkit view. TPaneView receives the view's events and passes
 * them to the CHIViewPane it owns, which acts as the root enclosure and turns them into framework
 * calls on the panes. The root points back at its view, from which it takes size, active and
 * enabled state. InitializeSelf has to run first: until then the pane pointer is null and the
 * handlers pass nothing to it. While drawing, the context travels through the static
 * sCurrentCGContext.
 */
#include "views/panes/TPaneView.h"

#include "core/StFlag.h"
#include "framework/app/CApplication.h"
#include "framework/views/CPane.h"
#include "views/dialogs/CNibDialog.h"

#include <QPainter>

CGContext* TPaneView::sCurrentCGContext = nullptr;

namespace {

int16_t Narrow(float value)
{
    // Clamps before the cast, as a float outside the int16_t range would have no defined result:
    // 40000 becomes 32767. Fractions are cut off, 12.9 to 12.
    return int16_t(std::clamp<float>(value, -32768.0f, 32767.0f));
}

Point ToPoint(const CGPoint& where)
{
    // Point lists vertical before horizontal, so y goes first.
    return Point{Narrow(where.y), Narrow(where.x)};
}

}  // namespace

// ---- The root enclosure ------------------------------------------------------------------------------

CHIViewPane::CHIViewPane() = default;

CHIViewPane::~CHIViewPane() = default;

void CHIViewPane::IHIViewPane(TPaneView* paneView)
{
    fPaneView = paneView;
    // The supervisor is the dialog in sFetalNibDialog when there is one, otherwise the
    // application; the choice is made once, here.
    CBureaucrat* supervisor = CNibDialog::sFetalNibDialog != nullptr
                                  ? static_cast<CBureaucrat*>(CNibDialog::sFetalNibDialog)
                                  : static_cast<CBureaucrat*>(gApplication);
    IView(nullptr, supervisor);
    // The starting size from which ChangeBounds measures the first change.
    fFrame = paneView->Frame();
    PokeActive(paneView->IsActive());
    PokeVisible(true);
}

CHIViewPane* CHIViewPane::GetHIViewPaneForPane(CView* pane)
{
    for (CView* view = pane; view != nullptr; view = view->GetEnclosure())
        if (auto* host = dynamic_cast<CHIViewPane*>(view))
            return host;
    return nullptr;
}

CHIView CHIViewPane::GetEmbeddingCHIView() const
{
    if (fPaneView == nullptr)
        LException::Throw(kErrNilPointer);
    return fPaneView->GetCHIView();
}

bool CHIViewPane::IsActive() const
{
    return fPaneView != nullptr && fPaneView->IsActive() && CView::IsActive();
}

bool CHIViewPane::ReallyVisible() const
{
    return IsVisible();
}

void CHIViewPane::GetFrame(LongRect* frame) const
{
    GetInterior(frame);
}

void CHIViewPane::GetInterior(LongRect* interior) const
{
    // GetFrame, GetAperture and Contains all rest on this rectangle, so they change together.
    const TRect bounds = fPaneView != nullptr ? fPaneView->Bounds() : TRect();
    *interior = LongRect{0, 0, int32_t(bounds.Height()), int32_t(bounds.Width())};
}

void CHIViewPane::GetAperture(LongRect* aperture) const
{
    GetInterior(aperture);
}

bool CHIViewPane::Contains(Point where) const
{
    LongRect interior;
    GetInterior(&interior);
    // Right and bottom are outside: a view 100 wide takes h from 0 to 99.
    return where.h >= interior.left && where.h < interior.right && where.v >= interior.top &&
           where.v < interior.bottom;
}

QWidget* CHIViewPane::GetWidget() const
{
    return fPaneView != nullptr ? fPaneView->GetView() : nullptr;
}

void CHIViewPane::AddSubview(CView* subview)
{
    // With no panes yet, fFrame is taken anew, so that the next ChangeBounds measures from the
    // size the first pane was placed against.
    if (fSubviews.empty() && fPaneView != nullptr)
        fFrame = fPaneView->Frame();
    CView::AddSubview(subview);
}

void CHIViewPane::ForEachHostedPane(const std::function<void(CPane*)>& action) const
{
    // Goes depth first, a pane before what it encloses, and through views that are not panes. Each
    // list is copied, so an action may change it, but it must not delete a view, because the walk
    // still goes to it.
    std::function<void(const CView*)> walk = [&](const CView* view) {
        for (CView* subview : std::vector<CView*>(view->GetSubviews())) {
            if (auto* pane = dynamic_cast<CPane*>(subview))
                action(pane);
            walk(subview);
        }
    };
    walk(this);
}

void CHIViewPane::DrawContent(const Rect&)
{
    if (fDrawing || TPaneView::sCurrentCGContext == nullptr)
        return;
    const StFlag drawing(fDrawing);
    ForceNextPrepare();
    QPainter& painter = TPaneView::sCurrentCGContext->Painter();
    painter.save();
    DrawSubpaneBorders(*this, painter);
    painter.restore();
}

void CHIViewPane::ChangeBounds(const TRect&, const TRect& after)
{
    // The panes' widgets move with the pane view's: only its size reaches them, at its right and bottom
    // edges.
    Rect delta{0, 0, Narrow(after.Height() - fFrame.Height()), Narrow(after.Width() - fFrame.Width())};
    // Stored before the early return, so a pure move also updates it. The delta above is measured
    // from the old fFrame, not from the first argument: 200 wide by 100 high growing to 260 by 100
    // gives right 60 and bottom 0.
    fFrame = after;
    if ((delta.bottom == 0 && delta.right == 0) || fSubviews.empty())
        return;
    ForceNextPrepare();
    for (CView* subview : std::vector<CView*>(fSubviews))
        if (auto* pane = dynamic_cast<CPane*>(subview)) {
            // Each pane gets its own copy, since AdjustToEnclosure takes a pointer and could
            // change the values for the next pane.
            Rect copy = delta;
            pane->AdjustToEnclosure(&copy);
        }
}

void CHIViewPane::ActiveStateChanged()
{
    if (fPaneView == nullptr)
        return;
    ForceNextPrepare();
    if (fPaneView->IsActive())
        Activate();
    else
        Deactivate();
}

void CHIViewPane::EnabledStateChanged()
{
    if (fPaneView == nullptr)
        return;
    ForceNextPrepare();
    const bool enabled = fPaneView->IsEnabled();
    // Each hosted pane, at every depth, is given the view's state, whatever its own was before.
    ForEachHostedPane([enabled](CPane* pane) {
        pane->SetEnabled(enabled);
        pane->Refresh();
    });
    fPaneView->Invalidate();
}

EventRecord CHIViewPane::MouseRecord(const CGPoint& where, uint32_t modifiers, int16_t what) const
{
    EventRecord record;
    record.what = uint16_t(what);
    record.when = TickCount();
    record.where = ToPoint(where);
    record.modifiers = uint16_t(modifiers);
    return record;
}

OSStatus CHIViewPane::HandleControlClick(const CGPoint& where, uint32_t modifiers, uint32_t clicks)
{
    constexpr int16_t kMouseDown = 1;
    constexpr int16_t kMouseUp = 2;
    ForceNextPrepare();
    EventRecord record = MouseRecord(where, modifiers, kMouseDown);
    // DispatchDrag gets a copy, so the click below starts from an unchanged record. A drag returns
    // before the mouse-down is recorded at the end.
    EventRecord dragRecord = record;
    if (DispatchDrag(&dragRecord, record.where))
        return noErr;
    // The framework counts a double click from the last mouse-up; a synthetic one stands for the
    // release of the first click.
    if (clicks > 1) {
        // It has the time and place of the present press, so no time or distance separates the
        // two.
        gLastMouseUp = record;
        gLastMouseUp.what = kMouseUp;
    }
    DispatchClick(&record);
    // Recorded only after the dispatch, so the click's handling starts with the earlier press
    // still in it.
    gLastMouseDown = record;
    return noErr;
}

void CHIViewPane::HandleMouseUp(const CGPoint& where, uint32_t modifiers)
{
    EventRecord record = MouseRecord(where, modifiers, 2);
    gLastMouseUp = record;
    // The last view hit may belong to another root; its mouse-up is then not sent from here.
    if (gLastViewHit != nullptr && GetHIViewPaneForPane(gLastViewHit) == this)
        gLastViewHit->DoMouseUp(&record);
}

OSStatus CHIViewPane::InterceptContextualMenuClick(const CGPoint& where)
{
    return DispatchContextualMenuClick(ToPoint(where));
}

void CHIViewPane::SetNeedsDisplay(bool needed)
{
    // False does nothing: a repaint already asked for is not withdrawn.
    if (needed && fPaneView != nullptr)
        fPaneView->GetView()->update();
}

void CHIViewPane::SetNeedsDisplayInRegion(const QRegion& region, bool needed)
{
    if (needed && fPaneView != nullptr)
        fPaneView->GetView()->update(region);
}

void CHIViewPane::OwningWindowChanged(QWidget*, QWidget*)
{
    if (fPaneView == nullptr)
        return;
    // The panes' widgets went along with the pane view's; their frames and apertures are worked out
    // again against it.
    ForceNextPrepare();
    fFrame = fPaneView->Frame();
    // Enclosing panes are visited before the panes inside them, so each is worked out after its
    // enclosure.
    ForEachHostedPane([](CPane* pane) {
        pane->CalcFrame();
        pane->CalcAperture();
    });
}

// ---- The pane view -----------------------------------------------------------------------------------

TPaneView::TPaneView(QWidget* view) : TViewPlus(view, false)
{
    ChangeAutoInvalidateFlags(kRedrawOnActivation | kRedrawOnHilite | kRedrawOnEnable, 0);
}

TPaneView::~TPaneView() = default;

void TPaneView::InitializeSelf(TCarbonEvent&)
{
    fPane = std::make_unique<CHIViewPane>();
    fPane->IHIViewPane(this);
}

void TPaneView::ActiveStateChanged()
{
    if (fPane)
        fPane->ActiveStateChanged();
}

void TPaneView::EnabledStateChanged()
{
    if (fPane)
        fPane->EnabledStateChanged();
}

void TPaneView::BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after)
{
    if (fPane)
        fPane->ChangeBounds(before, after);
    TViewPlus::BoundsChanged(attributes, before, after);
}

void TPaneView::OwningWindowChanged(QWidget* oldWindow, QWidget* newWindow)
{
    TViewPlus::OwningWindowChanged(oldWindow, newWindow);
    if (fPane)
        fPane->OwningWindowChanged(oldWindow, newWindow);
}

void TPaneView::Draw(const QRegion& region, CGContext* context)
{
    if (!fPane)
        return;
    // Kept so that a nested Draw puts the outer context back; the catch does the same when drawing
    // throws.
    CGContext* const saved = sCurrentCGContext;
    sCurrentCGContext = context;
    try {
        fPane->DrawContent(Rect(TRect(QRectF(region.boundingRect()))));
    } catch (...) {
        sCurrentCGContext = saved;
        throw;
    }
    sCurrentCGContext = saved;
}

OSStatus TPaneView::Track(TCarbonEvent& event, int16_t* outPart)
{
    *outPart = 0;
    if (!fPane)
        return eventNotHandledErr;
    uint32_t phase = 0;
    event.GetParameter(ev::kParamTrackPhase, phase);
    CGPoint where{};
    event.GetParameter(ev::kParamMouseLocation, where);
    uint32_t modifiers = 0;
    event.GetParameter(ev::kParamModifiers, modifiers);
    switch (phase) {
    case kTrackMouseDown: {
        uint32_t clicks = 1;
        event.GetParameter(ev::kParamClickCount, clicks);
        return fPane->HandleControlClick(where, modifiers, clicks);
    }
    case kTrackMouseUp: fPane->HandleMouseUp(where, modifiers); return noErr;
    // The remaining phases are accepted without any action.
    default: return noErr;
    }
}

OSStatus TPaneView::InterceptSubviewClick(views::HICallRef, TCarbonEvent&)
{
    return noErr;
}

OSStatus TPaneView::InterceptContextualMenuClick(views::HICallRef, TCarbonEvent& event)
{
    if (!fPane)
        return eventNotHandledErr;
    CGPoint inWindow{};
    if (event.GetParameter(ev::kParamWindowMouseLocation, inWindow) != noErr)
        return eventNotHandledErr;
    QWidget* view = GetView();
    // From window to view coordinates: with the view at (20, 50) in its window, a click at (100,
    // 80) becomes (80, 30).
    const QPoint local = view->mapFrom(view->window(), QPoint(int(inWindow.x), int(inWindow.y)));
    return fPane->InterceptContextualMenuClick(CGPoint{float(local.x()), float(local.y())});
}

// ---- The handle --------------------------------------------------------------------------------------

CPaneHIView::CPaneHIView(const CHIView& view)
    : fView(view), fPaneView(GetTViewFromControl<TPaneView>(view, true))
{
    // Refusing null here is what lets GetHIViewPane use the pointer unchecked.
    if (fPaneView == nullptr)
        LException::Throw(kErrNilPointer);
}
