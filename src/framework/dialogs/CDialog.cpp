/*
 * Adds dialog behaviour to a window: a default button, key handling, Tab order, checks before
 * closing and scrolling to the focused pane. DoKeyDown sends Return and Enter to the default
 * button, Tab to DoTab and Escape to the cancel button. MakePanorama creates the area that
 * GetItemsView answers and ScrollToPane moves, so it has to run before items are added.
 */
#include "framework/dialogs/CDialog.h"

#include "framework/app/Commands.h"
#include "framework/controls/CButton.h"
#include "framework/dialogs/CDialogText.h"
#include "framework/views/CPaneBorder.h"
#include "framework/views/CPanorama.h"
#include "framework/views/CScrollPane.h"
#include "platform/windowing/Events.h"

CDialog::CDialog()
{
    SetDialog(true);
}

CDialog::~CDialog() = default;

void CDialog::INewDialog(const Rect* bounds, bool visible, int16_t procID, bool hasGoAway, CDesktop* desktop,
                         CDirector* director)
{
    INewWindow(bounds, visible, procID, false, hasGoAway, desktop, director);
    SetDialog(true);
}

CView* CDialog::GetItemsView()
{
    return fPanorama != nullptr ? static_cast<CView*>(fPanorama) : this;
}

CButton* CDialog::FindButton(int32_t command)
{
    return dynamic_cast<CButton*>(MatchView([command](CView* view) {
        auto* button = dynamic_cast<CButton*>(view);
        return button != nullptr && button->GetClickCmd() == command;
    }));
}

void CDialog::SetDefaultCmd(int32_t command)
{
    // Command 0, like a command that no button carries, leaves the present default alone;
    // SetDefaultButton with null clears it.
    if (command == 0)
        return;
    if (CButton* button = FindButton(command))
        SetDefaultButton(button);
}

void CDialog::SetDefaultButton(CButton* button)
{
    if (button == fDefaultButton)
        return;
    // The old button gives up the default state before the new one takes it, so this dialog never
    // marks two at once.
    if (fDefaultButton != nullptr)
        fDefaultButton->SetDefault(false);
    if (button != nullptr)
        button->SetDefault(true);
    fDefaultButton = button;
}

void CDialog::SetCmdEnable(int32_t command, bool enable)
{
    CButton* button = FindButton(command);
    if (button == nullptr)
        return;
    if (IsActive()) {
        if (enable)
            button->Activate();
        else
            button->Deactivate();
    } else {
        // Takes effect at the next activation; the button shows it now.
        button->PokeActive(enable);
        button->HiliteControl(enable ? kControlNoPart : kControlInactivePart);
    }
}

void CDialog::DoKeyDown(char character, uint8_t keyCode, const EventRecord& event)
{
    const auto code = static_cast<uint8_t>(character);
    if (code == kReturnKey || code == kEnterKey) {
        // Return and Enter end here even without a default button, so CWindow does not see them.
        if (fDefaultButton != nullptr)
            fDefaultButton->SimulateClick();
        return;
    }
    if (code == kTabKey) {
        DoTab((event.modifiers & kShiftKeyBit) == 0);
        return;
    }
    if (keyCode == kEscapeKeyCode || code == kEscapeCharCode || IsCancelEvent(&event)) {
        // Without a cancel button Escape falls through to CWindow like an ordinary key.
        if (CButton* cancel = FindButton(cmdCancel)) {
            cancel->SimulateClick();
            return;
        }
    }
    CWindow::DoKeyDown(character, keyCode, event);
}

// Finds the neighbours of info->current, which the caller must set, in one depth-first walk that
// skips hidden views with all they contain. Among A, B and C with B current, previous is A and
// next is C; with C current, next wraps to A. If current is null or not met, next is the first
// candidate and previous the last.
void CDialog::FindGophers(tGopherInfo* info)
{
    info->passed = false;
    info->first = info->last = info->next = info->previous = nullptr;
    const std::function<void(CView*)> walk = [&](CView* parent) {
        for (CView* view : parent->GetSubviews()) {
            if (!view->ReallyVisible())
                continue;
            if (view->CanBeGopher()) {
                if (info->first == nullptr)
                    info->first = view;
                info->last = view;
                // Tested before passed is set, so that the walk does not take the current view as
                // its own successor.
                if (info->passed && info->next == nullptr)
                    info->next = view;
                if (view == info->current)
                    info->passed = true;
                if (!info->passed)
                    info->previous = view;
            }
            walk(view);
        }
    };
    walk(this);
    if (info->next == nullptr)
        info->next = info->first;
    if (info->previous == nullptr)
        info->previous = info->last;
}

void CDialog::DoTab(bool forward)
{
    tGopherInfo info;
    info.current = gGopher;
    FindGophers(&info);
    CView* target = forward ? info.next : info.previous;
    if (target == nullptr)
        return;
    // With a single field the target is already the gopher; the handover is skipped but its text
    // is still selected.
    if (target != gGopher && !target->BecomeGopher(true))
        return;
    if (auto* field = dynamic_cast<CDialogText*>(target))
        field->SelectAll(true);
}

bool CDialog::Validate()
{
    // The field that has the keyboard checks itself as it lets go.
    if (!BecomeGopher(true))
        return false;
    if (GetSubviews().empty())
        return true;
    CView* wrong = MatchView([](CView* view) {
        auto* field = dynamic_cast<CDialogText*>(view);
        return field != nullptr && !field->Validate();
    });
    if (wrong == nullptr)
        return true;
    // The cast holds because the predicate matches only CDialogText views.
    auto* field = static_cast<CDialogText*>(wrong);
    field->SelectAll(true);
    field->BecomeGopher(true);
    return false;
}

void CDialog::Close()
{
    // When a check fails the window stays open, with the failing field selected if the search
    // found one.
    if (Validate())
        CWindow::Close();
}

void CDialog::ProviderChanged(CCollaborator* provider, int32_t reason, void* info)
{
    if (reason == kBureaucratBecameGopher) {
        if (auto* pane = dynamic_cast<CPane*>(provider))
            ScrollToPane(pane);
    }
    CWindow::ProviderChanged(provider, reason, info);
}

void CDialog::ScrollToPane(CPane* pane)
{
    if (!fScrollable || fPanorama == nullptr || !IsActive())
        return;
    bool inside = false;
    for (CView* view = pane->GetEnclosure(); view != nullptr && view != this; view = view->GetEnclosure()) {
        if (view == fPanorama) {
            inside = true;
            break;
        }
    }
    // The position loop below stops only at fPanorama, so a pane outside it would run the walk on
    // to a null enclosure.
    if (!inside)
        return;
    // The pane's place in the panorama's content, from the enclosure positions along the way.
    int16_t width = 0;
    int16_t height = 0;
    pane->GetLengths(&width, &height);
    LongRect box{0, 0, height, width};
    // Adds up the offsets from the pane outwards: a field at 10 across and 40 down, in a group at
    // 5 and 100, lies at 15 and 140.
    for (CView* view = pane; view != fPanorama; view = view->GetEnclosure()) {
        int32_t h = 0;
        int32_t v = 0;
        if (auto* each = dynamic_cast<CPane*>(view))
            each->GetEnclosurePosition(&h, &v);
        box.top += v;
        box.bottom += v;
        box.left += h;
        box.right += h;
    }
    // A border reaches beyond its pane. Both rectangles are in window coordinates, so their
    // differences are plain margins that can be added to the panorama box.
    if (CPaneBorder* border = pane->GetBorder()) {
        LongRect frame;
        pane->GetFrame(&frame);
        Rect inWindow;
        pane->FrameToWindR(&frame, &inWindow);
        Rect outer = inWindow;
        border->CalcBorderRect(&outer);
        box.top += outer.top - inWindow.top;
        box.left += outer.left - inWindow.left;
        box.bottom += outer.bottom - inWindow.bottom;
        box.right += outer.right - inWindow.right;
    }
    box.top -= 2;
    box.left -= 2;
    box.bottom += 2;
    box.right += 2;
    LongPt position;
    fPanorama->GetPosition(&position);
    int16_t spanH = 0;
    int16_t spanV = 0;
    fPanorama->GetFrameSpan(&spanH, &spanV);
    LongPt wanted = position;
    // Scrolls by the least amount: with position 0, a span of 200 and a box from 190 to 230, the
    // new position is 30. The far edge is tested first, so it wins when a box sticks out on both
    // sides.
    if (box.bottom >= position.v + spanV)
        wanted.v = box.bottom - spanV;
    else if (box.top < position.v)
        wanted.v = box.top;
    if (box.right >= position.h + spanH)
        wanted.h = box.right - spanH;
    else if (box.left < position.h)
        wanted.h = box.left;
    if (wanted.v != position.v || wanted.h != position.h)
        fPanorama->ScrollTo(&wanted, true);
}

void CDialog::MakePanorama(bool hScroll, bool vScroll, bool sizeBox)
{
    // Both bars are required; with only one, or just a size box, ScrollToPane does nothing.
    fScrollable = hScroll && vScroll;
    CView* enclosure = this;
    CScrollPane* scroll = nullptr;
    if (hScroll || vScroll || sizeBox) {
        scroll = new CScrollPane(this, this, 0, 0, 0, 0, kSizingStretch, kSizingStretch, hScroll, vScroll,
                                 sizeBox);
        scroll->FitToEnclFrame(true, true);
        scroll->SetSteps(10, 10);
        scroll->SetID(kScrollPaneID);
        enclosure = scroll;
    }
    fPanorama = new CPanorama(enclosure, this, 0, 0, 0, 0, kSizingStretch, kSizingStretch);
    fPanorama->FitToEnclosure(true, true);
    fPanorama->SetWantsClicks(true);
    if (scroll != nullptr)
        scroll->InstallPanorama(fPanorama);
    LongRect interior;
    // Read after the scroll pane was fitted, since it is created with zero size. The bounds then
    // start out as large as the enclosure's interior.
    enclosure->GetInterior(&interior);
    const LongRect bounds{0, 0, interior.bottom - interior.top, interior.right - interior.left};
    fPanorama->SetBounds(&bounds);
    fPanorama->SetID(kPanoramaID);
}
