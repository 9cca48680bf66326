/*
 * Implements push buttons and bevel buttons on top of CControl. Creation settles the variant,
 * which picks the Qt widget, and may attach a menu kept by gBartender. A widget click goes through
 * WidgetClicked, which pops up that menu if there is one, and ends in DoGoodClick, which sends the
 * commands to the supervisor. SimulateClick shows the press itself and then calls DoGoodClick
 * directly.
 */
#include "framework/controls/CButton.h"

#include "core/Failure.h"
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/controls/MenuPopping.h"
#include "framework/controls/UFWKAppearance.h"
#include "framework/views/CWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// Integer arithmetic gives 133 ms. Multiplying first matters: 1000 / 60 taken first would round to
// 16 and give 128.
constexpr int kSimulatedClickMs = 8 * 1000 / 60;  // 8 ticks

bool IsBevelVariant(int16_t procID)
{
    // Both ends belong to the range, so 32 and 47 are bevel variants while 31 and 48 are not.
    return procID >= kFirstBevelProc && procID <= kLastBevelProc;
}

}  // namespace

CButton::CButton()
{
    fWantsClicks = true;
}

CButton::~CButton() = default;

void CButton::INewButton(int16_t width, int16_t height, int16_t hEncl, int16_t vEncl, const TCFString& title,
                         bool visible, int16_t procID, CView* enclosure, CBureaucrat* supervisor,
                         int16_t value, int16_t minimum, int16_t maximum)
{
    // The variant decides which widget the pane makes.
    fVariant = procID;
    IPane(enclosure, supervisor, width, height, hEncl, vEncl, kSizingScrollWithContent,
          kSizingScrollWithContent);
    INewButtonX(title, visible, procID, value, minimum, maximum);
}

void CButton::INewButtonX(const TCFString& title, bool visible, int16_t procID, int16_t value,
                          int16_t minimum, int16_t maximum)
{
    // For a bevel variant a non-zero value is a menu ID and not a control value. It is used up
    // here and reset to 0, so the control itself starts at 0. A bevel button with value 0 simply
    // has no menu.
    if (IsBevelVariant(procID) && value != 0) {
        // The value names the bevel menu, which the bartender keeps.
        const int16_t menuID = value;
        if (gBartender == nullptr)
            throw LException(-192);
        if (gBartender->FindMacMenu(menuID) == nullptr)
            gBartender->AddMenu(menuID, false, 0);
        // Looked up again because AddMenu may just have created it; a menu that is still null
        // fails here, before the button's fields are set.
        fBevelMenu = FailNILRes(gBartender->FindMacMenu(menuID));
        fBevelMenuID = menuID;
        gBartender->SetUnchecking(menuID, true);
        value = 0;
    }
    fVariant = procID;
    fValue = value;
    fMinimum = minimum;
    fMaximum = maximum;
    fTitle = title;
    PokeVisible(visible);
    fIsDefault = false;
    SyncWidget();
    EmbedControlInParentHIView();
}

void CButton::IButton(int16_t cntlID, CView* enclosure, CBureaucrat* supervisor)
{
    const ControlResource resource = LoadControlResource(cntlID);
    const bool bevel = IsBevelVariant(resource.procID);
    // Bounds of top 10, left 20, bottom 30, right 100 give a width of 80 and a height of 20,
    // placed at h 20, v 10. Only a bevel button takes value and range from the resource; others
    // start at 0 with the range 0 to 1.
    INewButton(int16_t(resource.bounds.right - resource.bounds.left),
               int16_t(resource.bounds.bottom - resource.bounds.top), resource.bounds.left,
               resource.bounds.top, resource.title, resource.visible, resource.procID, enclosure, supervisor,
               bevel ? resource.value : int16_t(0), bevel ? resource.minimum : int16_t(0),
               bevel ? resource.maximum : int16_t(1));
}

QWidget* CButton::MakeControl(QWidget* parent)
{
    QAbstractButton* button = nullptr;
    if (IsBevelVariant(fVariant)) {
        auto* tool = new QToolButton(parent);
        tool->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button = tool;
    } else {
        auto* push = new QPushButton(parent);
        // Return and Enter are the dialog's to map, not the widget's.
        push->setAutoDefault(false);
        button = push;
    }
    button->setText(fTitle.Ref());
    // The press runs the action procedure while the button is going down; the command waits for
    // the finished click. Exceptions are caught here because they must not unwind through Qt's
    // event loop.
    QObject::connect(button, &QAbstractButton::pressed, button, [this] {
        try {
            UserPressed(kControlButtonPart);
        } catch (...) {
            ReportHandlerException(std::current_exception());
        }
    });
    ConnectClicks(button, [this] { WidgetClicked(); });
    return button;
}

void CButton::SyncControl()
{
    CControl::SyncControl();
    // The cast gives null for a tool button, so a bevel button never shows a default look.
    if (auto* push = qobject_cast<QPushButton*>(fControl))
        push->setDefault(fIsDefault);
}

void CButton::WidgetClicked()
{
    // Cleared first, so that a choice left from an earlier click cannot send its command again.
    fBevelMenuItem = 0;
    if (fBevelMenu != nullptr) {
        if (gBartender != nullptr)
            gBartender->UpdateAllMenus();
        const QPoint below = fControl->mapToGlobal(QPoint(0, fControl->height()));
        const MenuChoice choice = PopUpMenuCopy(fBevelMenu, below, 0);
        // Dismissing the menu or getting a choice from another menu counts as item 0. DoGoodClick
        // still runs then and sends the click command alone.
        fBevelMenuItem = choice.menu == fBevelMenu ? choice.item : int16_t(0);
    }
    DoGoodClick(kControlButtonPart);
}

void CButton::DoClick(Point hitPt, int16_t modifiers, int32_t when)
{
    // A click dispatched by the framework must pop up the menu just as a widget click does.
    // Buttons without a menu take the base path, which runs the action procedure and then
    // DoGoodClick.
    if (fBevelMenu != nullptr && fControl != nullptr && IsActive()) {
        WidgetClicked();
        return;
    }
    CControl::DoClick(hitPt, modifiers, when);
}

void CButton::DoGoodClick(int16_t)
{
    CBureaucrat* supervisor = GetSupervisor();
    // The click command goes out before the menu item's command. With item 3 chosen, the
    // supervisor gets fClickCmd and then the command that the bartender finds for item 3 of
    // fBevelMenuID, each only if it is not 0.
    if (fClickCmd != 0 && supervisor != nullptr)
        supervisor->DoCommand(fClickCmd);
    if (fBevelMenu == nullptr || fBevelMenuItem == 0 || gBartender == nullptr)
        return;
    const int32_t command = gBartender->FindCmdNumber(fBevelMenuID, fBevelMenuItem);
    // Cleared before the command is sent, so a nested click during DoCommand does not find the old
    // item.
    fBevelMenuItem = 0;
    if (command != 0 && supervisor != nullptr)
        supervisor->DoCommand(command);
}

void CButton::SimulateClick()
{
    if (!IsActive())
        return;
    CWindow* window = GetWindow();
    Prepare();
    HiliteControl(kControlButtonPart);
    if (window != nullptr)
        window->Update();
    // Shown pressed for a moment, as a key equivalent should look; the user's input waits meanwhile.
    QElapsedTimer timer;
    timer.start();
    // Processing events lets the pressed look be painted. User input stays queued until the loop
    // ends, so a second click cannot get in between.
    while (timer.elapsed() < kSimulatedClickMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kSimulatedClickMs);
    Prepare();
    HiliteControl(kControlNoPart);
    if (window != nullptr)
        window->Update();
    // WidgetClicked is bypassed, so no menu pops up for a key equivalent.
    DoGoodClick(kControlButtonPart);
}

void CButton::SetDefault(bool isDefault)
{
    if (isDefault == fIsDefault)
        return;
    // The flag is kept even when the widget is not synced here; the next SyncWidget applies it.
    fIsDefault = isDefault;
    if (UFWKAppearance::HasAppearance11()) {
        Prepare();
        SyncWidget();
    }
}

void CButton::Activate()
{
    const bool was = PeekActive();
    CControl::Activate();
    // The base may leave the state as it was, so the border is redrawn only if the state really
    // changed.
    if (was != PeekActive())
        RefreshBorder();
}

void CButton::Deactivate()
{
    const bool was = PeekActive();
    CControl::Deactivate();
    if (was != PeekActive())
        RefreshBorder();
}
