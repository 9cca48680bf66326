/*
 * Runs the part of the main window that belongs to one mode: its own views, its bottom buttons and
 * its busy state. SwapIn creates the views on first use and shows them, TakeCommands then directs
 * commands to the content pane, and SwapOut hides or destroys the views. The window, the panes and
 * the buttons belong to the document and are reached through it. The busy flag is shared by the
 * controllers, so one that is swapped in takes over the current state.
 */
#include "mainwindow/CV5UIController.h"

#include "core/Log.h"
#include "mainwindow/MainWindowShared.h"
#include "mainwindow/StSetBusy.h"

#include "core/LException.h"
#include "framework/views/CPane.h"
#include "framework/views/CWindow.h"
#include "views/attachments/HIViewBinder.h"
#include "views/helpers/UHIView.h"

#include <QCoreApplication>

namespace {

constexpr double kFadeSeconds = 0.5;
// The busy box appears only when the work lasts longer than this, so short jobs do not make it
// flash.
constexpr double kBusyShowsAfterSeconds = 2.0;

// The captions of a mode's views that are drawn in the window's light text colour.
constexpr THIViewID kLightCaptions[] = {
    {uint32_t(platform::FourCharCode("Summ")), 0},
    {uint32_t(platform::FourCharCode("Titl")), 0},
    {uint32_t(platform::FourCharCode("Name")), 0},
    {uint32_t(platform::FourCharCode("TitL")), 0},
};

}  // namespace

// The button list is a span, which does not own its elements; the array behind it has to live as
// long as the controller uses it.
CV5UIController::CV5UIController(CV5Document& document, bool withoutOwnGUI, std::span<const uint32_t> buttons)
    : CBureaucrat(document.GetControllerSupervisor()), fDocument(document), fWithoutOwnGUI(withoutOwnGUI),
      fButtons(buttons)
{
}

CV5UIController::~CV5UIController()
{
    // The window may be gone already; the view stays where it is and only our reference goes.
    fCustomGUI = CHIView();
}

bool CV5UIController::IsBusy()
{
    return sIsBusy;
}

CHIView CV5UIController::GetCustomGUIContainer() const
{
    return fDocument.GetHIView(mainviews::kCustomGUIContainer, true);
}

bool CV5UIController::BecomeGopher(bool become)
{
    return CBureaucrat::BecomeGopher(become);
}

// Handles no command itself; the result tells the caller that the command is still open.
int32_t CV5UIController::ProcessHICommand(uint32_t)
{
    return kEventNotHandledErr;
}

CPane* CV5UIController::SwapIn()
{
    // On the first swap in there is no custom GUI yet, so this call finds no busy box and just
    // enables or disables the window.
    SetBusy(sIsBusy);
    StealButtons();
    if (!fCustomGUI) {
        CreateCustomGUI();
        AdjustCustomGUITextColors();
    }
    if (fCustomGUI)
        fCustomGUI.Show();
    return fDocument.GetCurrentContentPane();
}

// Without a content pane the controller takes the commands itself.
void CV5UIController::TakeCommands(CPane* pane)
{
    if (pane != nullptr)
        pane->BecomeGopher(true);
    else
        BecomeGopher(true);
}

void CV5UIController::SwapOut(bool destroy)
{
    if (!fCustomGUI)
        return;
    // Hidden views are kept and shown again by the next SwapIn, while destroyed ones are created
    // anew.
    if (destroy)
        DestroyCustomGUI();
    else
        fCustomGUI.Hide();
}

void CV5UIController::AdjustCustomGUITextColors()
{
    if (!fCustomGUI)
        return;
    for (const THIViewID& id : kLightCaptions) {
        try {
            const CHIView caption = fCustomGUI.FindSubview(id, false);
            if (!caption)
                continue;
            ControlFontStyleRec style = caption.GetFontStyle();
            // The flag marks the colour as part of the style; the rest of the style stays as it
            // was read.
            style.flags |= ControlFontStyleRec::kForeColor;
            style.foreColor = ToRGBColor(k8SummaryTextColor);
            caption.SetFontStyle(style);
        } catch (...) {
            LogCaught();
            // A caption that cannot take a colour keeps its own; the others still get theirs.
        }
    }
}

void CV5UIController::DestroyCustomGUI()
{
    if (!fCustomGUI)
        return;
    fCustomGUI.Hide();
    fCustomGUI.RemoveFromSuperview(true);
    // Clearing the reference is what makes the next SwapIn call CreateCustomGUI again.
    fCustomGUI = CHIView();
}

void CV5UIController::DisableUIForWriting()
{
    if (CPane* center = fDocument.GetCenterPane())
        center->Deactivate();
    if (CPane* content = fDocument.GetCurrentContentPane())
        content->Deactivate();
}

void CV5UIController::EnableUIAfterWriting()
{
    if (CPane* center = fDocument.GetCenterPane())
        center->Activate();
    if (CPane* content = fDocument.GetCurrentContentPane())
        content->Activate();
    // Swapping in again brings back the buttons and the busy state as well, and then the content
    // pane gets the commands back.
    TakeCommands(SwapIn());
}

void CV5UIController::DisableUIForProgress(bool disable)
{
    CWindow* window = fDocument.GetDocumentWindow();
    if (window == nullptr || window->GetMacWindow() == nullptr)
        return;
    const CHIView content = CHIView::FindContentView(window->GetMacWindow(), false);
    if (!content)
        return;
    // Runs only on the change from disabled to enabled. Handlers can run inside this call, so the
    // state of the window may have changed when it returns.
    if (!disable && !content.IsEnabled()) {
        // Input that arrived while the window was disabled is delivered now, to a window that still
        // refuses it, so none of those clicks and keys acts once it is enabled.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    content.SetEnabled(!disable);
    content.SetActive(!disable);
}

void CV5UIController::RefreshContentsPane()
{
    if (CPane* content = fDocument.GetCurrentContentPane())
        content->Refresh();
}

void CV5UIController::UpdateWatermark(bool flag)
{
    fDocument.UpdateWatermark(fDocument.GetDiscSubtype(), flag);
}

void CV5UIController::UpdateFillIndicator()
{
    fDocument.SetFillIndicatorDirty();
}

CWindow* CV5UIController::GetWindow()
{
    // Throws when there is no window, so callers need not test the result for null.
    CWindow* window = fDocument.GetDocumentWindow();
    if (window == nullptr)
        LException::Throw(kErrNilPointer);
    return window;
}

void CV5UIController::Resume()
{
    RefreshContentsPane();
}

void CV5UIController::SetStealTheseButtons(std::span<const uint32_t> buttons)
{
    // The buttons in the window stay as they are until StealButtons runs, as it does in SwapIn.
    fButtons = buttons;
}

void CV5UIController::SetBusy(bool busy)
{
    const CHIView box = fCustomGUI ? fCustomGUI.FindSubview(mainviews::kBusyBox, false) : CHIView();
    if (box) {
        // The box fades in after a delay of two seconds but starts to fade out at once.
        if (busy)
            UHIView::FadeView(box, 1, kFadeSeconds, 0, kBusyShowsAfterSeconds);
        else
            UHIView::FadeView(box, -1, kFadeSeconds, 0, 0);
    }
    DisableUIForProgress(busy);
}

void CV5UIController::HideBusyBoxNow()
{
    // Stops the fade without touching the enabled state of the window, unlike SetBusy.
    if (const CHIView box = fCustomGUI ? fCustomGUI.FindSubview(mainviews::kBusyBox, false) : CHIView())
        UHIView::StopFade(box, false);
}

void CV5UIController::StealButtons()
{
    // All bottom buttons are hidden first, so none from the previous mode remains among those
    // shown below.
    for (const uint32_t button : mainviews::kAllBottomButtons)
        fDocument.SetHIViewVisible(THIViewID{button, 0}, false);
    const TRect place = fDocument.GetHIView(mainviews::kButtonPlaceholder, true).Frame();
    float x = place.Origin().x;
    const float y = place.Origin().y;
    for (const uint32_t button : fButtons) {
        if (button == mainviews::kPlayerGroup) {
            // The player buttons are shown where they already stand and take no place in the row.
            for (const uint32_t player : mainviews::kPlayerButtons)
                fDocument.SetHIViewVisible(THIViewID{player, 0}, true);
            continue;
        }
        fDocument.SetHIViewVisible(THIViewID{button, 0}, true);
        const CHIView view = fDocument.GetHIView(THIViewID{button, 0}, true);
        // Buttons run to the right from the placeholder. In a list of one button, kNewFolderButton
        // and its alternative, the first stands at x and the other two both at x plus one spacing;
        // the alternative therefore has to follow directly.
        view.MoveTo(CGPoint{x, y});
        // The two new-folder buttons are alternatives that share one place.
        if (button != mainviews::kNewFolderButton)
            x += mainviews::kButtonSpacing;
    }
}

void CV5UIController::SetUpBusyBox()
{
    const CHIView box = fCustomGUI.FindSubview(mainviews::kBusyBox, true);
    HIViewBinder::BindView(box, HIViewBinder::kCenterHorizontally, HIViewBinder::kCenterVertically,
                           CHIView());
    // In front of the mode's other views, and hidden until SetBusy fades it in.
    box.MoveToFront();
    box.Hide();
    DisableUIForProgress(false);
}
