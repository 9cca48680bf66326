/*
 * Runs the modal editor for an ISO data disc, working straight on a CISOBuilder. IISODLOG has to
 * come first: it loads the window, makes the cards and wires the signals; DoISODLOG then runs the
 * modal loop and keeps the result or puts the settings back. Commands go from DoCommand to
 * RunCommand, which changes the builder directly or through a card or the contents pane. The
 * display follows by polling: CheckISOBuilderChange compares the builder's write count with the
 * last one seen and refreshes when they differ. An import removes the earlier session before it
 * reads the chosen one.
 */
#include "mainwindow/CISODLOG.h"

#include "builders/CISOLayout.h"
#include "builders/ISONames.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/ui/UMessenger.h"
#include "disc/CDataFilesNFolders.h"
#include "disc/CReaderSessionSource.h"
#include "framework/app/CApplication.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CISOBuilderCard.h"
#include "mainwindow/CISOLayoutCard.h"
#include "mainwindow/CISOSettingsCard.h"
#include "mainwindow/CImportSessionDLOG.h"
#include "mainwindow/CInfoSheet.h"
#include "mainwindow/CPVDDialog.h"
#include "mainwindow/CV5UIController.h"
#include "platform/Errors.h"
#include "recording/CReader.h"
#include "recording/CRecorder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

constexpr int kIdleMilliseconds = 500;  // about 30 ticks
constexpr int32_t kIdleTicks = 30;
// The answer that means "go ahead": both alerts here act on it alone and treat other answers as a
// refusal.
constexpr int16_t kFirstButton = 1;
constexpr uint8_t kResolveAliases = 2;
constexpr int32_t kDataSectorSize = 2048;

// Gives null when the view holds no widget of that class. Callers use the result unchecked, so the
// nib must have the right kind of widget under each ID.
template <class Widget>
Widget* As(const CHIView& view)
{
    return qobject_cast<Widget*>(view.Get());
}

}  // namespace

// No modal loop runs for this window and the caller goes straight on to long work, so the window
// has to be painted here or it would stay blank.
CISODLOG::StWaitingDialog::StWaitingDialog(CWindow* parent)
    : fDirector(std::make_unique<CNibDialogDirector>(gApplication))
{
    CNibDialog* window = fDirector->INibDialogDirector(TCFString(kNib), TCFString(kWaitWindow), gApplication);
    if (parent != nullptr)
        window->SetSheetWindowParent(parent);
    QWidget* widget = window->GetMacWindow();
    widget->show();
    widget->repaint();
    // Lets the window system show the window now. User input is held back so that a click cannot
    // start another command in the middle of the import.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

CISODLOG::StWaitingDialog::~StWaitingDialog()
{
    if (CNibDialog* window = fDirector->GetNibDialog())
        window->GetMacWindow()->hide();
}

CNibDialog* CISODLOG::StWaitingDialog::GetWindow() const
{
    return fDirector->GetNibDialog();
}

void CISODLOG::Install()
{
    // The dialog lives only for this call. The callback answers 0 when the user accepted and 1
    // when not.
    CDataISO9660::SetSelectDialog([](CISOBuilder& builder) -> int32_t {
        CISODLOG dialog(&builder);
        dialog.IISODLOG();
        return dialog.DoISODLOG(gDesktop != nullptr ? gDesktop->GetTopWindow() : nullptr) ? 0 : 1;
    });
}

CISODLOG::CISODLOG(CISOBuilder* builder) : CNibDialogDirector(gApplication), fBuilder(builder) {}

// The pane's broadcaster must be released while the cards still exist. After this body
// fConnections goes before fCards, because members die in reverse order, so no timer or signal
// reaches a deleted card.
CISODLOG::~CISODLOG()
{
    if (sCurrent == this)
        sCurrent = nullptr;
    if (CISOBuilderPane* pane = GetContentsPane())
        CancelDependency(&pane->GetBroadcaster());
}

// Null until IISODLOG has made the cards, which is why callers that can run earlier test the
// result.
CISOBuilderPane* CISODLOG::GetContentsPane() const
{
    return fBuilderCard != nullptr ? fBuilderCard->GetPane() : nullptr;
}

void CISODLOG::IISODLOG()
{
    StBusyCursor busy;
    CNibDialog* window = INibDialogDirector(TCFString(kNib), TCFString(kWindow), gApplication);
    window->GetMacWindow()->setMinimumSize(580, 310);
    fLastWriteCount = -1;

    auto* tabs = As<QTabWidget>(window->FindHIView(kTabsID, true));
    // Each card gets the tab page with its own number, and fCards keeps the same order, so a tab
    // index is also an index into fCards.
    auto builderCard = std::make_unique<CISOBuilderCard>(tabs->widget(kContentsTab), fBuilder, this, this);
    auto layoutCard = std::make_unique<CISOLayoutCard>(tabs->widget(kLayoutTab), fBuilder, this);
    auto settingsCard = std::make_unique<CISOSettingsCard>(tabs->widget(kSettingsTab), fBuilder, this);
    // The plain pointers are taken before the moves below empty the unique_ptrs; fCards owns the
    // cards from then on.
    fBuilderCard = builderCard.get();
    fLayoutCard = layoutCard.get();
    fSettingsCard = settingsCard.get();
    fCards = {std::move(builderCard), std::move(layoutCard), std::move(settingsCard)};
    DependUpon(&GetContentsPane()->GetBroadcaster());

    fConnections = std::make_unique<QObject>();
    QObject* context = fConnections.get();
    // Set before currentChanged is connected, so choosing the first tab does not run TabChanged.
    tabs->setCurrentIndex(kContentsTab);
    QObject::connect(tabs, &QTabWidget::currentChanged, context,
                     [this](int tab) { RunReporting([this, tab] { TabChanged(static_cast<short>(tab)); }); });
    QObject::connect(fLayoutCard->GetList(), &QListWidget::itemSelectionChanged, context,
                     [this] { AdjustButtons(); });
    // The session items are brought up to date just before the menu opens, since the recorder or
    // the disc may have changed since the last time.
    if (QPushButton* sessions = fBuilderCard->GetSessionsButton())
        QObject::connect(sessions->menu(), &QMenu::aboutToShow, context, [this] { UpdateMenus(); });

    auto* idle = new QTimer(context);
    // The timer stands in for an idle loop. The sleep time that Dawdle works out is not used, as
    // the interval is fixed.
    QObject::connect(idle, &QTimer::timeout, context, [this] {
        RunReporting([this] {
            int32_t sleep = 0;
            Dawdle(&sleep);
        });
    });
    idle->start(kIdleMilliseconds);
}

bool CISODLOG::DoISODLOG(CWindow* mainWindow)
{
    fMainWindow = mainWindow;
    CNibDialog* window = GetNibDialog();
    if (mainWindow != nullptr)
        window->SetSheetWindowParent(mainWindow);
    // Taken before the loop starts, because commands write to the builder at once and Cancel needs
    // the earlier values.
    const tSettingsSnapshot opened = TakeSnapshot();
    // Forces a full refresh even if an earlier check stored the current count, now that
    // fMainWindow is set.
    fLastWriteCount = -1;
    CheckISOBuilderChange();
    AdjustButtons();
    UpdateMenus();
    fCards[size_t(fCurrentCard)]->Show();
    // GetCurrent finds the dialog only while the modal loop runs. If the loop is left by an
    // exception, the destructor clears the pointer.
    sCurrent = this;
    const int32_t answer = DoModalDialog(cmdOK);
    sCurrent = nullptr;
    const bool ok = answer == cmdOK || answer == cmdClose;
    // The current tab hands over what it shows, as when it is left.
    if (ok)
        fCards[size_t(fCurrentCard)]->Hide();
    else
        Restore(opened);
    return ok;
}

CISODLOG::tSettingsSnapshot CISODLOG::TakeSnapshot() const
{
    return {fBuilder->GetNaming(),
            fBuilder->GetDiscType(),
            fBuilder->GetLanguage(),
            fBuilder->GetUseAppleExtensions(),
            fBuilder->GetUsePosixExtensions(),
            fBuilder->GetAppendVersionNumbers(),
            fBuilder->GetResolveAliasOption()};
}

// Naming comes first, and only if it differs, because the names in the tree have to be updated
// with it, which can take a while on a large disc.
void CISODLOG::Restore(const tSettingsSnapshot& snapshot)
{
    if (fBuilder->GetNaming() != snapshot.naming) {
        StBusyCursor busy;
        fBuilder->SetNaming(snapshot.naming);
        fBuilder->UpdateNames(nullptr, true);
    }
    fBuilder->SetDiscType(snapshot.discType);
    fBuilder->SetLanguage(snapshot.language);
    fBuilder->SetUseAppleExtensions(snapshot.apple);
    fBuilder->SetUsePosixExtensions(snapshot.posix);
    if (fBuilder->GetAppendVersionNumbers() != snapshot.versions)
        fBuilder->SetAppendVersionNumbers(snapshot.versions);
    fBuilder->SetResolveAliasOption(snapshot.resolveAliases);
}

void CISODLOG::DoCommand(int32_t command)
{
    // A name being edited is committed first; while it cannot be, the command is dropped. Undo is the
    // edit's own.
    if (command != cmdUndoEdit) {
        CISOBuilderPane* pane = GetContentsPane();
        if (pane != nullptr && pane->IsInlineEditing() && !pane->StopInlineEdit(false))
            return;
    }
    // Code 1 means that the user declined, as thrown by DoRemoveSession, so the command just ends
    // here. Other errors go on to the caller.
    try {
        if (!RunCommand(command))
            CNibDialogDirector::DoCommand(command);
    } catch (const LException& failure) {
        if (failure.GetErrorCode() != 1)
            throw;
    }
}

// Returns false for a command it does not know, which DoCommand then hands to the base class. The
// cards must exist, as the pane and the cards are used unchecked.
bool CISODLOG::RunCommand(int32_t command)
{
    CISOBuilderPane* pane = GetContentsPane();
    // The offset in the range is the language number: 31011 gives 0, 31013 gives 2 and 31018 gives
    // 7.
    if (command >= cmdFirstLanguage && command <= cmdLastLanguage) {
        fBuilder->SetLanguage(uint8_t(command - cmdFirstLanguage));
        // Choosing a language also switches the disc type to 2; types 0 and 1 come from the two
        // disc type commands below.
        fBuilder->SetDiscType(2);
        fSettingsCard->ShowPopups();
        return true;
    }
    // Worked out like the language: 31020 to 31023 become namings 0 to 3. The settings buttons are
    // adjusted as well, since they can depend on the naming.
    if (command >= cmdFirstNaming && command <= cmdLastNaming) {
        StBusyCursor busy;
        fBuilder->SetNaming(uint8_t(command - cmdFirstNaming));
        fSettingsCard->ShowPopups();
        fSettingsCard->AdjustButtons();
        return true;
    }
    switch (command) {
    case cmdClearItems:
    case cmdRemoveItems:
        pane->DoClearSelection();
        AdjustButtons();
        return true;
    case cmdAddItems:
        pane->DoAddCmd();
        AdjustButtons();
        return true;
    case cmdNewFolder:
        // A negative result means there is no row to edit. DoCommand has already ended an earlier
        // edit, so the toggle starts one on the new folder's name.
        if (pane->NewFolder() >= 0)
            pane->ToggleInlineEdit();
        CheckISOBuilderChange();
        return true;
    case cmdResolveAliases:
        fBuilder->SetResolveAliasOption(fBuilderCard->GetResolveAliasesBox()->isChecked() ? kResolveAliases
                                                                                          : 0);
        return true;
    case cmdMoveToStart:
    case cmdMoveToEnd:
        fLayoutCard->MoveSelection(command == cmdMoveToEnd);
        AdjustButtons();
        return true;
    case cmdVolumeDescriptor: DoPrimaryVolumeDescriptorDLOG(); return true;
    case cmdDiscTypeStandard:
    case cmdDiscTypeStrict:
        // 31002 gives type 0 and 31003 gives type 1, so the two commands must stay next to each
        // other.
        fBuilder->SetDiscType(uint8_t(command - cmdDiscTypeStandard));
        fSettingsCard->ShowPopups();
        return true;
    case cmdBeep: QApplication::beep(); return true;
    case cmdSetDefaults: DoSetDefaults(); return true;
    case cmdImportSession:
        // The command may arrive without the menu having been opened, so fImportEnabled is worked
        // out afresh before it is trusted.
        UpdateMenus();
        if (fImportEnabled)
            DoImportSession();
        return true;
    case cmdRemoveSession: DoRemoveSession(false); return true;
    default: return false;
    }
}

void CISODLOG::Dawdle(int32_t* maxSleep)
{
    // Zero counts as no limit given: 0 and 100 both become 30, while 10 stays 10.
    if (maxSleep != nullptr && (*maxSleep == 0 || *maxSleep > kIdleTicks))
        *maxSleep = kIdleTicks;
    CheckISOBuilderChange();
}

// Cheap when nothing changed, so the idle timer and the commands can call it freely. The count is
// read before the refresh and stored after it: a refresh that throws is tried again, and a change
// made meanwhile is seen next time.
void CISODLOG::CheckISOBuilderChange()
{
    const int64_t count = fBuilder->GetWriteCount();
    if (count == fLastWriteCount)
        return;
    fSummary = tISOTreeInfo{};
    fBuilder->GetApproximateNumSectors(&fSummary);
    // Replaces the approximate sector count from the call above with the builder's own figure; the
    // other fields of the summary stay.
    fSummary.sectors = fBuilder->GetNumSectors();
    UpdateSummary();
    UpdateNewFolderButton();
    UpdateMainWindow();
    fLastWriteCount = count;
}

// Shows fSummary as it stands, so CheckISOBuilderChange has to fill it first.
void CISODLOG::UpdateSummary()
{
    CNibDialog* window = GetNibDialog();
    As<QLabel>(window->FindHIView(kFileCountID, true))
        ->setText(CInfoSheet::FormatFileCount(fSummary, false).Ref());
    As<QLabel>(window->FindHIView(kSizeID, true))->setText(CInfoSheet::FormatDirectorySize(fSummary).Ref());
}

// Exactly one of the two buttons is shown: new root on an empty disc, new folder once there is a
// root.
void CISODLOG::UpdateNewFolderButton()
{
    const bool hasRoot = fBuilder->GetRoot() != nullptr;
    fBuilderCard->GetNewFolderButton()->setVisible(hasRoot);
    fBuilderCard->GetNewRootButton()->setVisible(!hasRoot);
}

void CISODLOG::UpdateMainWindow()
{
    if (fMainWindow == nullptr)
        return;
    // The cast gives null for a window run by another kind of director, which is then left alone.
    if (auto* document = dynamic_cast<CV5Document*>(fMainWindow->GetDirector()))
        document->RefreshContentsPane(false, true);
}

void CISODLOG::AdjustButtons()
{
    if (fBuilderCard == nullptr)
        return;
    fBuilderCard->GetRemoveButton()->setEnabled(!GetContentsPane()->GetSelectedRows().empty());
    const bool listed = fLayoutCard->CountSelectedCells() > 0;
    fLayoutCard->GetToStartButton()->setEnabled(listed);
    fLayoutCard->GetToEndButton()->setEnabled(listed);
}

void CISODLOG::TabChanged(short tab)
{
    // QTabWidget reports -1 when it has no current tab; this and a repeated tab are passed over.
    if (tab == fCurrentCard || tab < 0 || size_t(tab) >= fCards.size())
        return;
    // The old card hands over its values before the new one reads the builder. The layout card,
    // for one, decides by the write count whether its list is still good.
    fCards[size_t(fCurrentCard)]->Hide();
    fCards[size_t(tab)]->Show();
    fCurrentCard = tab;
    AdjustButtons();
}

void CISODLOG::ProviderChanged(CCollaborator* provider, int32_t reason, void* info)
{
    CISOBuilderPane* pane = GetContentsPane();
    if (pane != nullptr && provider == &pane->GetBroadcaster()) {
        // Table changes between the begin and end messages of a batch do not touch the buttons,
        // which saves reading the selection again for each row.
        if (reason == CISOBuilderPane::kMsgSelectionBatchBegin)
            fSelectionBatch = true;
        else if (reason == CISOBuilderPane::kMsgSelectionBatchEnd)
            fSelectionBatch = false;
        else if (reason == CISOBuilderPane::kMsgTableChanged && !fSelectionBatch)
            AdjustButtons();
    }
    CNibDialogDirector::ProviderChanged(provider, reason, info);
}

void CISODLOG::UpdateMenus()
{
    CNibDialogDirector::UpdateMenus();
    // The cards are tested here because menus can be updated before IISODLOG has made them.
    if (fSettingsCard != nullptr)
        fSettingsCard->ShowPopups();
    // Both flags are kept for IsCommandEnabled, which therefore answers from the last update and
    // not from the present state.
    fImportEnabled = gRecorder != nullptr && gRecorder->CanRead();
    fRemoveSessionEnabled = fBuilder->ReferencesExistingSession();
    if (fBuilderCard != nullptr && fBuilderCard->GetSessionsButton() != nullptr) {
        fBuilderCard->GetImportAction()->setEnabled(fImportEnabled);
        fBuilderCard->GetRemoveSessionAction()->setEnabled(fRemoveSessionEnabled);
    }
}

bool CISODLOG::IsCommandEnabled(int32_t command) const
{
    if (command == cmdImportSession)
        return fImportEnabled;
    if (command == cmdRemoveSession)
        return fRemoveSessionEnabled;
    return true;
}

void CISODLOG::DoSetDefaults()
{
    if (UMessenger::PresentAlert(kSetDefaultsAlert, 2) != kFirstButton)
        return;
    // The POSIX box is not taken here: what the builder has is what is saved.
    fBuilder->SetUseAppleExtensions(fSettingsCard->GetAppleBox()->isChecked());
    fBuilder->SetAppendVersionNumbers(fSettingsCard->GetVersionsBox()->isChecked());
    tISOBuilderConfiguration config;
    fBuilder->GetConfiguration(config, false);
    if (gPrefs == nullptr)
        LException::Throw(kErrNilPointer);
    gPrefs->SetISODefaults(config);
    gPrefs->SaveToDisk(true);
}

void CISODLOG::DoPrimaryVolumeDescriptorDLOG()
{
    CPVDDialog::DoPVDDLOG(&fBuilder->GetPVD(), GetNibDialog());
}

void CISODLOG::DoRemoveSession(bool ask)
{
    // Without an earlier session there is nothing to ask or remove, and an import goes straight
    // on.
    if (!fBuilder->ReferencesExistingSession())
        return;
    if (ask) {
        UMessenger::ParamText(fBuilder->GetReferencedSessionName(), TCFString(), TCFString(), TCFString());
        // Throwing, not returning, also stops DoImportSession, which would otherwise add a second
        // session to the first.
        if (UMessenger::PresentAlert(kRemoveSessionAlert, 2) != kFirstButton)
            throw LException(1);
    }
    StBusyCursor busy;
    // Lets pending repaints run, such as the area under the closed alert, before the removal keeps
    // the program busy.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    fBuilder->RemoveOldSession();
    GetContentsPane()->RefreshHierarchy();
    CheckISOBuilderChange();
}

void CISODLOG::DoImportSession()
{
    DoRemoveSession(true);
    tImportSessionInfo info;
    // These are the starting values for the session dialog; ImportInto then works from what the
    // dialog leaves in info.
    info.mode = kImportIntoRoot;
    info.jolietNames = fBuilder->GetNaming() == kISONamingJoliet;
    CImportSessionDLOG::GetSession(info, GetNibDialog());
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    StBusyCursor busy;
    try {
        // Declared inside the try block so that the waiting window is gone before the pane is
        // refreshed, on success and on failure.
        StWaitingDialog waiting(GetNibDialog());
        ImportInto(info);
    } catch (...) {
        // The tree may have changed before the error, so the display is brought in line with it
        // before the error goes on.
        GetContentsPane()->RefreshHierarchy();
        CheckISOBuilderChange();
        throw;
    }
    CheckISOBuilderChange();
}

void CISODLOG::ImportInto(tImportSessionInfo& info)
{
    CISOBuilderPane* pane = GetContentsPane();
    // The source refers to the reader, so the reader is declared first and outlives it.
    CCDReader reader(false, kDataSectorSize);
    CReaderSessionSource source(reader);
    tISOScannerInfo scan;
    scan.sessionStart = info.sessionStart;
    // Stays null when importing into the root, and then nothing is selected at the end.
    CISODir* folder = nullptr;
    if (info.mode == kImportIntoRoot) {
        if (fBuilder->GetRoot() == nullptr)
            fBuilder->Import(source, scan);
        else
            fBuilder->AppendTo(source, scan, nullptr, false);
    } else {
        // What is made for the session goes again when its tree cannot be read: a failed import leaves
        // the disc as it was.
        const bool madeRoot = fBuilder->GetRoot() == nullptr;
        // Set only once AddDirectory has succeeded, so a folder that was there before the import
        // is never removed by the cleanup.
        bool madeFolder = false;
        try {
            if (madeRoot) {
                pane->NewFolder();
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
            CISODir* root = fBuilder->GetRoot();
            if (root == nullptr)
                LException::Throw(kErrNilPointer);
            tISO9660Node node;
            // A result other than 0 means the root has no item of that name yet, so the folder is
            // made and looked up again. An existing folder is reused.
            if (fBuilder->GetNodeInfo(root, info.name, node) != 0) {
                if (const int32_t error = fBuilder->AddDirectory(root, info.name); error != 0)
                    LException::Throw(error);
                madeFolder = true;
                if (fBuilder->GetNaming() != kISONamingLong)
                    fBuilder->CreateISONames(root, false);
                if (const int32_t error = fBuilder->GetNodeInfo(root, info.name, node); error != 0)
                    LException::Throw(error);
            }
            // The name can belong to a file, which has no directory to append to.
            if (node.dir == nullptr)
                LException::Throw(kErrParam);
            folder = node.dir;
            fBuilder->AppendTo(source, scan, folder, true);
        } catch (...) {
            // Removing a root made here takes the new folder with it, so one removal is enough.
            // The root is tested because the error may have come before it was made.
            if (madeRoot && fBuilder->GetRoot() != nullptr)
                fBuilder->Remove(nullptr, 0);
            else if (madeFolder)
                fBuilder->Remove(fBuilder->GetRoot(), info.name);
            throw;
        }
    }
    // The pane has to read the new tree before the imported folder can be opened to and selected
    // in it.
    pane->RefreshHierarchy();
    if (folder != nullptr) {
        pane->OpenNode(0, false);
        pane->SelectDirectory(folder);
    }
}

void CISODLOG::DataDiscChanged()
{
    // Shows an edit at once instead of at the next tick of the idle timer.
    CheckISOBuilderChange();
}

void CISODLOG::TakeDrop(const CDropData& /*drop*/) {}
