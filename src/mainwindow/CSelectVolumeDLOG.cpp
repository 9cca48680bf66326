/*
 * Lets the user pick a mounted volume and the copy options for it, and writes them to the track
 * only on OK. RunSelectVolumeDialog drives it all: it builds the dialog, loads the controls from
 * the track, runs the modal loop and reads the controls back. While it runs, the selection in the
 * volume list decides whether OK is enabled, and AdjustButtons is called after each step here that
 * may change that selection. The auto-start checkbox and its name label are kept in step, so that
 * a ticked box goes with a shown name.
 */
#include "mainwindow/CSelectVolumeDLOG.h"

#include "core/LException.h"
#include "core/types/UHFS.h"
#include "core/ui/UMessenger.h"
#include "disc/CDataHFSVolume.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CPaneBorder.h"
#include "framework/views/CScrollPane.h"
#include "framework/views/CWindow.h"
#include "platform/Files.h"
#include "platform/windowing/Choosers.h"
#include "views/panes/TPaneView.h"
#include "views/toolkit/UViews.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace {

constexpr int kAutoStartMaxName = 11;
constexpr int16_t kHeaderHeight = 18;
enum : int16_t { kNameTooLong = 2, kNotAtRoot = 3, kIsFolder = 4 };

// Answers null when the control behind the view is of another widget class.
template <class Widget>
Widget* As(const CHIView& view)
{
    return qobject_cast<Widget*>(view.Get());
}

// Keys go from the window to the gopher: the list is the gopher while it has the keyboard, and hands
// that back to the window when the keyboard moves on to a control of the dialog.
class GopherWhileFocused : public QObject {
public:
    GopherWhileFocused(CBureaucrat* list, CBureaucrat* window, QObject* parent)
        : QObject(parent), fList(list), fWindow(window)
    {
    }
    // Focus leaving the list resets the gopher only if the list still holds it, so a gopher set by
    // someone else in the meantime stays. Returning false lets the view handle the focus event as
    // usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            fList->BecomeGopher(true);
        else if (event->type() == QEvent::FocusOut && gGopher == fList)
            fWindow->BecomeGopher(true);
        return false;
    }

private:
    CBureaucrat* fList;
    CBureaucrat* fWindow;
};

}  // namespace

// The answer doubles as the index of the message in kAutoStartStrings, and the first failing test
// wins. For /media/disc/SETUP the folder /media/disc is compared with /media: different device
// numbers make it a volume root. A failed stat counts as not at the root. A name of 11 characters
// passes and one of 12 is refused.
int16_t CSelectVolumeDLOG::AutoStartRefusal(const TFSSpec& file)
{
    namespace fs = std::filesystem;
    const fs::path path(file.GetPOSIXPath());
    // With an error code passed in, is_directory does not throw on a path it cannot read; it
    // answers false and the later tests decide.
    std::error_code failure;
    if (fs::is_directory(path, failure))
        return kIsFolder;
    // The folder is the root of its volume when it is a mount point: its parent lies on another device.
    const fs::path folder = path.parent_path();
    struct stat inner {};
    struct stat outer {};
    const bool atRoot = folder == folder.root_path() ||
                        (stat(folder.c_str(), &inner) == 0 &&
                         stat(folder.parent_path().c_str(), &outer) == 0 && inner.st_dev != outer.st_dev);
    if (!atRoot)
        return kNotAtRoot;
    if (int(file.GetName().Length()) > kAutoStartMaxName)
        return kNameTooLong;
    return 0;
}

// ---- the dialog

CSelectVolumeDLOG::CSelectVolumeDLOG() : CNibDialogDirector(gApplication) {}

CSelectVolumeDLOG::~CSelectVolumeDLOG()
{
    // Only the dialog that GetCurrent answers clears the pointer, so destroying another one leaves
    // it alone.
    if (sCurrent == this)
        sCurrent = nullptr;
}

void CSelectVolumeDLOG::ISelectVolumeDLOG()
{
    // The list's pane view is a toolkit view, which the nib makes only once the toolkit is registered.
    if (const OSStatus status = UViews::Initialize(); status != noErr)
        LException::Throw(status);
    CNibDialog* window = INibDialogDirector(TCFString(kNib), TCFString(kWindow), gApplication);
    // The list, its titles and its scroll bar are panes in the nib's pane view.
    auto* host = GetTViewFromControl<TPaneView>(window->FindHIView(kListID, true), true);
    CHIViewPane* panes = host->GetHIViewPane();
    LongRect area;
    panes->GetInterior(&area);
    // The header takes the top 18 units and the scroll pane the rest: an interior 200 high leaves
    // 182 for the list.
    const auto width = int16_t(area.right - area.left);
    const auto height = int16_t(area.bottom - area.top);
    auto* header = new CVolListHeader;
    header->IVolListHeader(panes, width, kHeaderHeight, 0, 0);
    // The window supervises them: its panes may outlive this director by a turn of the event loop.
    auto* scroll = new CScrollPane(panes, window, width, int16_t(height - kHeaderHeight), 0, kHeaderHeight,
                                   kSizingStretch, kSizingStretch, false, true, false);
    scroll->SetBorder(new CPaneBorder(CPaneBorder::kBorderFrame));
    fList = new CVolList;
    fList->IVolList(scroll, window, width, int16_t(height - kHeaderHeight), 0, 0, kSizingStretch,
                    kSizingStretch);
    fList->FitToEnclosure(true, true);
    scroll->InstallPanorama(fList);
    fList->SetDrawActiveBorder(true);
    fList->SetCanBeGopher(true);
    fList->SetDblClickCmd(cmdListDoubleClick);
    fList->SetTableHeader(header);
    // From here on the list's selection changes arrive in ProviderChanged.
    DependUpon(fList);
    // The caption's shortcut and the tab order reach the list itself.
    if (QWidget* view = fList->GetWidget()) {
        host->GetView()->setFocusProxy(view);
        host->GetView()->setFocusPolicy(view->focusPolicy());
        // The filter is a child of the view it watches, so Qt deletes it together with that view.
        view->installEventFilter(new GopherWhileFocused(fList, window, view));
    }

    auto* optimize = As<QCheckBox>(window->FindHIView(kOptimizeID, true));
    // The buttons are judged last, against the list as it stands after the update.
    QObject::connect(optimize, &QCheckBox::toggled, optimize, [this](bool on) {
        fList->SetHFSCheck(on);
        fList->UpdateList();
        AdjustButtons();
    });
    auto* autoStart = As<QCheckBox>(window->FindHIView(kAutoStartID, true));
    // The signal is clicked, not toggled, because code also ticks and clears this box through
    // setChecked. With toggled, showing a stored file name or accepting a chosen file would open
    // the file chooser again.
    QObject::connect(autoStart, &QCheckBox::clicked, autoStart, [this](bool on) {
        if (!on)
            As<QLabel>(GetNibDialog()->FindHIView(kAutoStartNameID, true))->clear();
        else
            SelectAutoStartFile();
    });
    auto* choose = As<QPushButton>(window->FindHIView(kChooseID, true));
    QObject::connect(choose, &QPushButton::clicked, choose, [this] { SelectAutoStartFile(); });
    window->FindHIView(kBootableID, true);
    window->FindHIView(kOKID, true);
}

int32_t CSelectVolumeDLOG::ProcessHICommand(uint32_t command)
{
    // The confirming button is refused while the selection cannot be used.
    if (command == kHICommandOK && fList->GetSelectedVolume(true) == 0)
        return 0;
    return CNibDialogDirector::ProcessHICommand(command);
}

void CSelectVolumeDLOG::DoCommand(int32_t command)
{
    if (command != cmdListDoubleClick) {
        CNibDialogDirector::DoCommand(command);
        return;
    }
    // A double click on a volume that cannot be used says why and leaves the dialog open.
    if (fList->GetSelectedVolume(true) != 0)
        EndDialog(cmdOK, false);
}

// The base class is told of every change, including the ones handled here.
void CSelectVolumeDLOG::ProviderChanged(CCollaborator* provider, int32_t reason, void* info)
{
    if (provider == fList && reason == kTableSelectionChanged)
        AdjustButtons();
    CNibDialogDirector::ProviderChanged(provider, reason, info);
}

void CSelectVolumeDLOG::Resume()
{
    CNibDialogDirector::Resume();
    // The list is null until ISelectVolumeDLOG has made it, and AdjustButtons uses it without a
    // check.
    if (fList != nullptr) {
        fList->UpdateList();
        AdjustButtons();
    }
}

void CSelectVolumeDLOG::AdjustButtons()
{
    CNibDialog* window = GetNibDialog();
    // Passing false asks quietly. The calls that answer a user's attempt to confirm pass true, so
    // that the reason is given.
    const bool usable = fList->GetSelectedVolume(false) != 0;
    window->FindHIView(kOKID, true).SetEnabled(usable);
    if (usable)
        window->SetDefaultHIButton(kOKID);
}

void CSelectVolumeDLOG::SetAutoStartSpec(const TFSSpec& file)
{
    auto* name = As<QLabel>(GetNibDialog()->FindHIView(kAutoStartNameID, true));
    auto* box = As<QCheckBox>(GetNibDialog()->FindHIView(kAutoStartID, true));
    // A refused file also wipes the name accepted earlier, so the box and the label both end up
    // empty rather than showing a file the user has just tried to replace.
    if (const int16_t refusal = AutoStartRefusal(file); refusal != 0) {
        name->clear();
        box->setChecked(false);
        UMessenger::PostError(kAutoStartStrings, refusal);
        return;
    }
    name->setText(file.GetName().Ref());
    box->setChecked(true);
}

void CSelectVolumeDLOG::SelectAutoStartFile()
{
    auto* name = As<QLabel>(GetNibDialog()->FindHIView(kAutoStartNameID, true));
    // An empty start path means no folder is suggested to the chooser. It stays empty when no
    // usable volume is selected or the volume cannot be looked up.
    TFSSpec start;
    platform::VolumeInfo info;
    if (const int16_t volume = fList->GetSelectedVolume(false);
        volume != 0 && platform::GetVolume(volume, info) == 0)
        start = TFSSpec::FromPOSIXPath(info.mountPoint);
    const TCFString title(QStringLiteral("Choose the file that starts when the disc is inserted"));
    TFSSpec chosen;
    if (UNavigation::AskChooseAnyFile(chosen, nullptr, 0, &title, nullptr,
                                      start.GetPOSIXPath().empty() ? nullptr : &start, false)) {
        SetAutoStartSpec(chosen);
        return;
    }
    // A click has already ticked the box before the chooser opens. Cancelling with no name shown
    // takes the tick back, while cancelling with an earlier name in the label keeps both.
    if (name->text().isEmpty())
        As<QCheckBox>(GetNibDialog()->FindHIView(kAutoStartID, true))->setChecked(false);
}

bool CSelectVolumeDLOG::RunSelectVolumeDialog(CDataHFSVolume& track, int16_t& vRefNum, CWindow* parent)
{
    auto dialog = std::make_unique<CSelectVolumeDLOG>();
    dialog->ISelectVolumeDLOG();
    CNibDialog* window = dialog->GetNibDialog();
    if (parent != nullptr)
        window->SetSheetWindowParent(parent);
    auto* optimize = As<QCheckBox>(window->FindHIView(kOptimizeID, true));
    auto* bootable = As<QCheckBox>(window->FindHIView(kBootableID, true));
    auto* autoStart = As<QCheckBox>(window->FindHIView(kAutoStartID, true));
    auto* name = As<QLabel>(window->FindHIView(kAutoStartNameID, true));
    {
        // The toggled handler would update the list and the buttons before the other controls are
        // loaded, so it is silenced and the list gets the setting directly. A track with the
        // forced option shows a ticked box that cannot be changed.
        const QSignalBlocker quiet(optimize);
        const bool forced = track.GetOptimizeOption() == kForcedOptimize;
        optimize->setChecked(forced || track.GetOptimizeOption() != 0);
        optimize->setEnabled(!forced);
        dialog->fList->SetHFSCheck(optimize->isChecked());
    }
    if (track.GetCanBeBootable() != 0) {
        bootable->setChecked(track.GetBootable() != 0);
    } else {
        bootable->setChecked(false);
        bootable->setEnabled(false);
    }
    autoStart->setChecked(!track.GetAutoStartFile().IsEmpty());
    name->setText(track.GetAutoStartFile().Ref());
    // The order matters: the rows have to exist before one can be selected, and the buttons depend
    // on that selection.
    dialog->fList->UpdateList();
    dialog->fList->SetInitialSelection(vRefNum);
    dialog->AdjustButtons();
    sCurrent = dialog.get();
    // Any other ending leaves the track and `vRefNum` as they were.
    if (dialog->DoModalDialog(cmdOK) != cmdOK)
        return false;
    // No message is needed here, since both ways to confirm, the button and the double click, have
    // already refused an unusable selection.
    vRefNum = dialog->fList->GetSelectedVolume(false);
    if (track.GetCanBeBootable() != 0)
        track.SetBootable(bootable->isChecked() ? 1 : 0);
    track.SetDontCopyFreeSpace(0);
    // A forced option is left in place, because writing 1 over it would turn it into an ordinary
    // choice.
    if (track.GetOptimizeOption() != kForcedOptimize)
        track.SetOptimizeOption(optimize->isChecked() ? 1 : 0);
    // An unticked box stores an empty name, which the next run shows as no auto-start file.
    track.SetAutoStartFile(autoStart->isChecked() ? TCFString(name->text()) : TCFString());
    return true;
}
