/*
 * Runs a paged dialog whose panels are numbered from 1; a current panel of 0 means none is shown
 * yet. ISetupAssistant loads the window, finds its views, builds the panels and switches to the
 * first one. From then on ProcessHICommand turns button commands into SwitchToPanel or DoFinish,
 * and both ask the current panel for leave first. A switch picks a panel that may show, makes it
 * current, swaps the views, refreshes title and buttons, then moves the keyboard focus.
 */
#include "app/CSetupAssistant.h"

#include "app/ApplicationPicture.h"
#include "app/CZivaCommonDoc.h"
#include "core/LException.h"
#include "core/ui/UCarbon.h"
#include "framework/app/CApplication.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "platform/Errors.h"
#include "views/nib/UIBCarbonRuntime.h"

#include <QLabel>
#include <QLayout>

#include <algorithm>

namespace {

constexpr const char* kAssistantWindow = "SetupAssistant";
// The button IDs are built from the same constants that ProcessHICommand handles, so changing a
// command also changes the view looked up in the nib.
constexpr THIViewID kFinishID{CSetupAssistant::kCmdFinish, 0};
constexpr THIViewID kNextID{CSetupAssistant::kCmdNext, 0};
constexpr THIViewID kPreviousID{CSetupAssistant::kCmdPrevious, 0};
constexpr THIViewID kContainerID{0x436F6E74, 0};  // 'Cont'
constexpr THIViewID kTitleID{0x5469746C, 0};      // 'Titl'
constexpr THIViewID kCancelID{CDialogDirector::kHICommandCancel, 0};
constexpr THIViewID kQuitID{CSetupAssistant::kCmdQuit, 0};
constexpr THIViewID kPictureID{0x50696374, 0};  // 'Pict'
constexpr int kPictureSize = 64;

}  // namespace

CSetupAssistant::CSetupAssistant() = default;

CSetupAssistant::~CSetupAssistant() = default;

void CSetupAssistant::ISetupAssistant(int32_t panelCount, bool required)
{
    fFinished = false;
    fCurrent = 0;
    fRequired = required;
    CNibDialog* dialog = nullptr;
    // An LException and a null dialog both reach the caller as the same error code.
    try {
        dialog = INibDialogDirector(GetAssistantNibName(), TCFString(kAssistantWindow), gApplication);
    } catch (const LException&) {
        LException::Throw(kErrNilPointer);
    }
    if (dialog == nullptr)
        LException::Throw(kErrNilPointer);
    if (CWindow* main = CZivaCommonDoc::GetMainWindow(false))
        CDecorator::RepositionWindow(dialog, main, CDecorator::kCenterOnParentWindow);
    // These views must be found before the panels load: LoadPanels adds to the container's layout,
    // and the first SwitchToPanel sets the title and the buttons.
    fFinish = dialog->FindHIView(kFinishID, true);
    fNext = dialog->FindHIView(kNextID, true);
    fPrevious = dialog->FindHIView(kPreviousID, true);
    fContainer = dialog->FindHIView(kContainerID, true);
    fTitle = dialog->FindHIView(kTitleID, true);
    fCancel = dialog->FindHIView(kCancelID, true);
    fQuit = dialog->FindHIView(kQuitID, true);
    // The picture is optional: if the view is absent or is not a QLabel, the cast gives null and
    // the step is skipped.
    if (auto* picture = qobject_cast<QLabel*>(dialog->FindHIView(kPictureID, false).Get())) {
        picture->setPixmap(ApplicationPicture(kPictureSize));
    }
    LoadPanels(panelCount);
    // The current panel is still 0 here, so no panel is asked for leave. There must be at least
    // one panel, since entering panel 1 looks it up with a range check.
    SwitchToPanel(1);
}

TCFString CSetupAssistant::GetAssistantNibName() const
{
    return TCFString("SetupAssistant");
}

TCFString CSetupAssistant::GetNibWindowNameForPanel(int32_t index) const
{
    return TCFString::CFPrintf("%ld", long(index));
}

std::unique_ptr<CSetupAssistant::Panel> CSetupAssistant::CreatePanel(int32_t /*index*/)
{
    return std::make_unique<Panel>();
}

void CSetupAssistant::LoadPanels(int32_t count)
{
    for (int32_t index = 1; index <= count; ++index) {
        std::unique_ptr<Panel> panel = CreatePanel(index);
        // Panel numbers start at 1 while the vector starts at 0; GetPanel does the conversion.
        panel->fNextPanel = index + 1;
        panel->fView = UIBCarbonRuntime::CreateContainerViewFromNib(
            GetAssistantNibName(), GetNibWindowNameForPanel(index), &panel->fTitle, 0);
        // The container's layout sizes the panels with the window.
        fContainer->layout()->addWidget(panel->fView.Get());
        panel->fView.Hide();
        // Moving the unique_ptr hands over ownership but leaves the panel where it is, so this
        // reference stays valid. The panel is stored before it is finalized so that an override of
        // FinalizePanel can already reach it by its number.
        Panel& added = *panel;
        fPanels.push_back(std::move(panel));
        FinalizePanel(index, added);
    }
}

CHIView CSetupAssistant::GetPanelView(int32_t index, const THIViewID& id, bool required) const
{
    return GetPanel(index).fView.FindSubview(id, required);
}

void CSetupAssistant::FinalizePanel(int32_t /*index*/, Panel& panel)
{
    panel.Finalize();
}

// Finds the panel to show instead of a hidden one, searching on in the direction of travel. With
// five panels and 3 hidden, Next from 2 asks for 3 and gets 4, while Back from 4 asks for 3 and
// gets 2.
int32_t CSetupAssistant::SkipPanels(int32_t index)
{
    const int32_t count = GetPanelCount();
    // The inner max keeps the upper bound at 1 or more, as std::clamp requires a range that is not
    // reversed. Back on panel 1 asks for 0, is clamped to 1, and SwitchToPanel then sees no
    // change.
    index = std::clamp(index, int32_t(1), std::max(count, int32_t(1)));
    if (ShouldShowPanel(index))
        return index;
    if (index < fCurrent) {
        while (index > 1 && !ShouldShowPanel(index))
            --index;
        return index;
    }
    while (index < count && !ShouldShowPanel(index))
        ++index;
    return index;
}

void CSetupAssistant::SwitchToPanel(int32_t index)
{
    const int32_t target = SkipPanels(index);
    if (target == fCurrent)
        return;
    // A refusal returns before anything has changed, so panel, title and buttons stay as they
    // were.
    if (fCurrent != 0 && !LeavingPanel(fCurrent, fCurrent < target))
        return;
    // Must be set before EnteringPanel, because UpdateButtons ignores a panel that is not the
    // current one.
    fCurrent = target;
    for (int32_t each = 1; each <= GetPanelCount(); ++each)
        GetPanel(each).fView.SetVisible(each == target);
    EnteringPanel(target);
    // Comes last because it depends on the new page being visible and on the default button chosen
    // by UpdateButtons.
    FocusPanel(GetPanel(target));
}

void CSetupAssistant::FocusPanel(const Panel& panel)
{
    // The keyboard must not stay on a control of the page that went, or on a button that went
    // hidden: keys would then reach no button at all.
    QWidget* view = panel.fView.Get();
    QWidget* window = GetNibDialog() != nullptr ? GetNibDialog()->GetMacWindow() : nullptr;
    if (view == nullptr || window == nullptr)
        return;
    // isVisibleTo tells whether the control would show once the window does, so this also works
    // for the first panel, before the window is on screen.
    for (QWidget* child : view->findChildren<QWidget*>())
        if ((child->focusPolicy() & Qt::TabFocus) != 0 && child->isVisibleTo(window) && child->isEnabled()) {
            child->setFocus(Qt::TabFocusReason);
            return;
        }
    // A page without a usable control passes the focus to Next or Finish, whichever is the
    // default; if that is disabled, the window itself takes it.
    if (QWidget* button = GetNibDialog()->GetDefaultHIButton().Get();
        button != nullptr && button->isEnabled())
        button->setFocus(Qt::TabFocusReason);
    else
        window->setFocus(Qt::TabFocusReason);
}

void CSetupAssistant::DoFinish()
{
    if (fCurrent != 0 && !LeavingPanel(fCurrent, true))
        return;
    // Set only once the last panel has agreed, so GetFinished stays false after Quit or a refused
    // Finish.
    fFinished = true;
    EndDialog(cmdOK, false);
}

void CSetupAssistant::EnteringPanel(int32_t index)
{
    // Title and buttons are set before the panel's own hook runs, so they reflect its state as it
    // was before the hook.
    fTitle.SetStaticText(GetPanel(index).fTitle);
    UpdateButtons(index);
    GetPanel(index).EnteringPanel();
}

bool CSetupAssistant::LeavingPanel(int32_t index, bool forward)
{
    return GetPanel(index).LeavingPanel(forward);
}

bool CSetupAssistant::PanelCompleted(int32_t index, bool& canGoOn)
{
    return GetPanel(index).IsCompleted(canGoOn);
}

// Hidden panels do not count, but shown ones count even if the user has not reached them yet. The
// go-on flag is discarded: being complete and being allowed to go on are separate answers.
bool CSetupAssistant::GetDidComplete()
{
    for (int32_t index = 1; index <= GetPanelCount(); ++index) {
        bool canGoOn = true;
        if (ShouldShowPanel(index) && !PanelCompleted(index, canGoOn))
            return false;
    }
    return true;
}

int32_t CSetupAssistant::GetNumPanelsLeftToDisplayAfterPanel(int32_t index)
{
    int32_t left = 0;
    for (int32_t each = index + 1; each <= GetPanelCount(); ++each)
        if (ShouldShowPanel(each))
            ++left;
    return left;
}

void CSetupAssistant::UpdateButtons(int32_t index)
{
    if (index == 0)
        index = fCurrent;
    // Index 0 stands for the current panel. A call for another panel, or before the first one
    // shows, changes nothing.
    if (index != fCurrent || index == 0)
        return;
    // Decides between Next and Finish, of which one shows at a time. With five panels and 5
    // hidden, panel 4 already offers Finish.
    const bool panelsRemain = GetNumPanelsLeftToDisplayAfterPanel(index) > 0;
    fPrevious.SetEnabled(index > 1);
    bool canGoOn = true;
    PanelCompleted(index, canGoOn);
    fNext.SetVisible(panelsRemain);
    fFinish.SetVisible(!panelsRemain);
    fNext.SetEnabled(canGoOn);
    fFinish.SetEnabled(canGoOn);
    const bool showCancel = GetDidComplete() || !fRequired;
    fCancel.SetVisible(showCancel);
    fQuit.SetVisible(!showCancel);
    if (CNibDialog* dialog = GetNibDialog()) {
        // The default and cancel roles must follow the swaps above, or they would stay with a
        // button that is now hidden.
        dialog->SetDefaultHIButton(panelsRemain ? fNext : fFinish);
        dialog->SetCancelHIButton(showCancel ? fCancel : fQuit);
    }
}

bool CSetupAssistant::CurrentPanelCanGoOn()
{
    // A key or a script may send what a dimmed button would: the page decides all the same.
    bool canGoOn = true;
    if (fCurrent != 0)
        PanelCompleted(fCurrent, canGoOn);
    return canGoOn;
}

// Returns 0 for a command dealt with here, even when the page refuses to go on, so a refused Next
// or Finish does not travel further. Other commands go to the base class.
int32_t CSetupAssistant::ProcessHICommand(uint32_t command)
{
    if (command == kCmdNext) {
        if (CurrentPanelCanGoOn())
            GotoNext();
        return 0;
    }
    if (command == kCmdFinish) {
        if (CurrentPanelCanGoOn())
            DoFinish();
        return 0;
    }
    // Back is not held up by an incomplete page, though LeavingPanel can still refuse it.
    if (command == kCmdPrevious) {
        GotoPrevious();
        return 0;
    }
    if (command == kCmdQuit) {
        // Quit closes with its own command as the result, which tells it from cmdOK, and does not
        // ask the panel for leave.
        EndDialog(int32_t(kCmdQuit), false);
        return 0;
    }
    return CNibDialogDirector::ProcessHICommand(command);
}
