#include "app/CZivaCommonApp.h"
#include "app/ZivaCommonAboutBox.h"

#include "app/AppServices.h"
#include "app/CDiscInfoDialog.h"
#include "app/CDiscInfoStore.h"
#include "app/CProgressSheet.h"
#include "app/CReadmeWindow.h"
#include "app/CRecorderMenu.h"
#include "app/CRecorderSettingsDialog.h"
#include "app/CUpdateCheck.h"
#include "app/CUpdateWindow.h"
#include "app/CWindowWriteFlowDialogs.h"
#include "app/CZivaCommonAppObject.h"
#include "app/CZivaCommonDoc.h"

#include "audio/player/USound.h"
#include "audio/sources/UCDDriverPool.h"
#include "audio/sources/UTitlePool.h"
#include "browser/ui/window/CMediaBrowserDirector.h"
#include "core/Failure.h"
#include "core/GivenUpFailure.h"
#include "core/LException.h"
#include "core/ScopeExit.h"
#include "core/StFlag.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/threads/LXThread.h"
#include "core/types/UHFS.h"
#include "core/ui/UMessenger.h"
#include "dvdcopy/UVeskoConvertedItems.h"
#include "framework/app/CBartender.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CCompareDirector.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"
#include "platform/StopSignals.h"
#include "platform/scsi/TDriver.h"
#include "platform/windowing/ModalLoops.h"
#include "recording/CBlankDiscThread.h"
#include "recording/CRecorder.h"
#include "recording/URecorder.h"
#include "recording/devices/CMMCDrive.h"
#include "recording/devices/UDevices.h"

#include <QApplication>

#include <functional>
#include <optional>

#include <sys/resource.h>

namespace {

constexpr int16_t kMenuBarID = 3;
constexpr int16_t kAppNamesList = 200;
constexpr int16_t kBaseAppNameIndex = 1;
constexpr int16_t kAppMessagesList = 8171;
constexpr int16_t kVolumeInUseIndex = 2;
constexpr int16_t kEjectFailedIndex = 3;
constexpr int16_t kErasingIndex = 6;
constexpr int16_t kErasedIndex = 7;
constexpr int16_t kEraseFailedIndex = 8;
constexpr int16_t kMediaBrowserMenuIndex = 9;
// The converted-items folder's clean-up of the end of a run.
constexpr int32_t kCleanWhenQuitting = 2;

constexpr int16_t kNotErasableIndex = 10;

// The current recorder's medium as the erase question names it: its kind (a DVD-RW), the volume that the
// system mounted from it when it did, and the recorder as the recorder list names it.
QString DiscToErase()
{
    std::string medium;
    if (auto* drive = dynamic_cast<CMMCDrive*>(gRecorder)) {
        CDiscInfoStore store(*drive);
        try {
            store.Preflight();
            medium = store.Facts().mediumName;
        } catch (const LException&) {
            // A drive that cannot tell leaves the disc unnamed: "the disc".
        }
    }
    std::string volume;
    if (gRecorder != nullptr)
        for (const int16_t mounted : TDriver::GetDeviceDriver(gRecorder->GetDeviceRef()).GetDriverVolumes())
            if (volume.empty())
                volume = UHFS::GetVolName(mounted).UTF8();
    return CDiscInfoDialog::NameDiscToErase(volume, medium, CRecorderMenu::CurrentRecorderName().Ref());
}

// Only a rewritable medium can be erased; a recorder that erases says so of each medium it holds.
bool MediumIsErasable()
{
    bool appendable = false, blank = false, erasable = false;
    return gRecorder != nullptr && gRecorder->GetDiscStatus(appendable, blank, erasable) == kNoErr &&
           erasable;
}

// Erase Disc… asks what Disc Info asks; the progress comes up once the answer is in.
class EraseQuestions : public IBlankingQuestions {
public:
    bool AskBlankingType(bool /*bdFormat*/, uint8_t& kind) override
    {
        if (!CDiscInfoDialog::AskEraseKind(kind, DiscToErase()))
            return false;
        if (fAnswered)
            fAnswered();
        return true;
    }
    std::function<void()> fAnswered;
};
EraseQuestions sEraseQuestions;

// What a failure's code means, in the words of its own text; a number only for a code without one.
TCFString ReasonText(int32_t code)
{
    const TCFString text = GetErrorMsgText(code, 0);
    if (!text.Ref().isEmpty())
        return text;
    return TCFString(QObject::tr("The error number is %1.").arg(ErrorNumberText(code).Ref()));
}

}  // namespace

uint64_t RaiseOpenFileLimit(uint64_t wanted)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted)
        return limit.rlim_cur;
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min<rlim_t>(wanted, limit.rlim_max);
    // A refusal leaves the limits as they were; the program runs with fewer files.
    if (::setrlimit(RLIMIT_NOFILE, &raised) != 0)
        return limit.rlim_cur;
    return raised.rlim_cur;
}

CZivaCommonApp::CZivaCommonApp() = default;

CZivaCommonApp::~CZivaCommonApp()
{
    USound::RegisterForAudioDeviceListChangeNotifications(false);
    if (&USound::GetBroadcaster() == this)
        USound::SetBroadcaster(nullptr);
}

void CZivaCommonApp::StartServices()
{
    fServices = std::make_unique<StAppServices>();
}

void CZivaCommonApp::InitializeApp()
{
    fHotPlugPending = false;
    fBlanking = false;
    fHelpCommandOffset = -1;
    fOpeningDocuments = false;
    fUpdateCheckPending = true;
    fSetupAssistantRan = false;

    // Workers of the copy engine and the write path run on the thread layer, which starts once.
    if (LXThread::sGlo.load() == nullptr)
        if (const int status = LXThread::Init(); status != 0)
            LException::Throw(status);
    NoteStartupStep("threads");
    // The lower layers tell the user what went wrong through the window layer from here on.
    StartServices();
    NoteStartupStep("alerts");
    // The framework: error reporting, desktop, clipboard, file kinds and the menus.
    IApplication(50, 102400, 102400, 102400);
    NoteStartupStep("framework");
    InstallWindowClasses();
    NoteStartupStep("view classes");
    // The drives: their first scan and the watch for drives that come and go.
    UDevices::Init(true, true);
    CRecorder::cPreferDAO = true;
    CBlankDiscThread::SetQuestions(&sEraseQuestions);
    NoteStartupStep("devices");
    cMaxSleepTime = 15;
    MakePreferences();
    NoteStartupStep("preferences");
    FetchAppName();
    NoteStartupStep("name");
    gBartender->AddStandardWindowMenu(1);
    gBartender->AddWindowMenuCommand(
        {TCFString(kAppMessagesList, kMediaBrowserMenuIndex), cmdShowHideMediaBrowser,
         [this] {
             return std::pair{!CZivaCommonDoc::MainIsWriting(), IsMediaBrowserVisible()};
         },
         [] {
             CMediaBrowserDirector* director = CMediaBrowserDirector::GetDirector();
             return director != nullptr ? director->GetWindow() : nullptr;
         }});
    // Help is the last menu of the bar, after the Window menu. Without an update address there is
    // nothing to check for: the command is left out.
    gBartender->InsertInBar(kHelpMenuResourceID, 0);
    if (UUpdateSettings::GetAddress().isEmpty())
        gBartender->RemoveMenuCmd(cmdCheckForUpdates);
    cMaxSleepTime = 3;
    RaiseOpenFileLimit(kWantedOpenFiles);
    NoteStartupStep("open files");
    // Every sound player starts on the device the user chose last, and the settings hear when devices
    // come and go.
    USound::SetBroadcaster(this);
    USound::SetDefaultSoundDevice(USound::RestoreDeviceFromPreferences());
    USound::RegisterForAudioDeviceListChangeNotifications(true);
    NoteStartupStep("sound output");
    WatchStopSignals();
}

void CZivaCommonApp::WatchStopSignals()
{
    fStopSignalWatch = std::make_unique<platform::LoopTimer>([this] { EndOnStopSignal(); });
    fStopSignalWatch->Install(kStopSignalCheckSeconds, kStopSignalCheckSeconds);
}

void CZivaCommonApp::EndOnStopSignal()
{
    if (platform::StopSignal() == 0)
        return;
    bool running = false;
    for (CZivaCommonDoc* document : CZivaCommonDoc::GetDocuments()) {
        if (!document->IsWriting())
            continue;
        running = true;
        if (!fJobsStopped)
            document->StopJobWithoutAsking();
    }
    fJobsStopped = true;
    // A question or notice that waits for its answer would hold the program, and the job beneath it, in
    // its own loop: nobody is there to answer it. The program's own loops see the signal themselves.
    platform::EndModalWindows();
    if (running)
        return;
    // Nothing asks about unsaved changes: the program was told to end, not asked. The watch goes on
    // until the program is back in its outermost loop and leaves it: a dialog that comes up on the way
    // there (the next alert of a project being opened at start-up) is ended too.
    StopRunning();
}

void CZivaCommonApp::MakeBartender()
{
    gBartender = new CBartender(kMenuBarID, cmdAppPreferences, true);
}

void CZivaCommonApp::MakePreferences()
{
    if (gPrefs == nullptr)
        gPrefs = new CVeskoPrefs(true);
}

void CZivaCommonApp::FetchAppName()
{
    fAppName = TCFString(kAppNamesList, kBaseAppNameIndex);
}

void CZivaCommonApp::InitRecorders()
{
    URecorder::Init();
    if (gRecorder == nullptr)
        URecorder::FindDefaultRecorder();
}

void CZivaCommonApp::DoRecorderChanged()
{
    for (CZivaCommonDoc* document : CZivaCommonDoc::GetDocuments())
        document->DoRecorderChanged();
}

void CZivaCommonApp::SetSimulationMode(bool on)
{
    if (gRecorder == nullptr || CZivaCommonDoc::MainIsWriting())
        return;
    if (on && !gRecorder->HasSimulationMode())
        return;
    CRecorder::SetSimulationMode(on);
    for (CZivaCommonDoc* document : CZivaCommonDoc::GetDocuments())
        document->UpdateRecorderPane();
}

void CZivaCommonApp::DoCommand(int32_t command)
{
    switch (command) {
    case cmdSimulationMode:
        if (gRecorder != nullptr)
            SetSimulationMode(!CRecorder::GetSimulationMode());
        return;
    case cmdEject: EjectDisc(); return;
    case cmdEraseDisc: EraseDisc(); return;
    case cmdCloseTray:
        if (gRecorder != nullptr && gRecorder->HasTray())
            gRecorder->CloseTray();
        return;
    case cmdCloseTrayOrFail:
        if (gRecorder == nullptr)
            return;
        if (!gRecorder->HasTray())
            LException::Throw(kErrQuietCancel);
        gRecorder->CloseTray();
        return;
    case cmdAppPreferences: DoPreferences(); return;
    case ZivaCommonAboutBox::cmdAbout: ZivaCommonAboutBox::DoAbout(this, false); return;
    case cmdShowHelp: CReadmeWindow::ShowShared(); return;
    case cmdDiscInfo: CDiscInfoDialog::RunForCurrentRecorder(QApplication::activeWindow()); return;
    case cmdCompare: CCompareWindowDirector::RunCompareDialog(); return;
    case cmdRecorderInfo:
        // The sheet can change the current recorder: never under a write.
        if (CZivaCommonDoc::MainIsWriting())
            QApplication::beep();
        else
            CWindowWriteFlowDialogs::RunRecorderSettingsSheet(nullptr, false);
        return;
    case cmdShowHideMediaBrowser:
        if (!CZivaCommonDoc::MainIsWriting())
            DoShowHideMediaBrowser();
        return;
    case cmdCheckForUpdates:
        fUpdateCheck = DoCheckForUpdates(true, QCoreApplication::applicationVersion());
        return;
    default: CApplication::DoCommand(command); return;
    }
}

void CZivaCommonApp::EjectDisc()
{
    if (gRecorder == nullptr)
        return;
    if (gRecorder->IsVirtual()) {
        gRecorder->Eject();
        return;
    }
    if (gRecorder->TestUnitReady() == kUnitNoMedium)
        return;
    // The system's volumes of the disc go first; one still in use keeps the disc in.
    const TDriver driver = TDriver::GetDeviceDriver(gRecorder->GetDeviceRef());
    if (!driver.UnmountAll() && !driver.GetDriverVolumes().empty()) {
        QApplication::beep();
        UMessenger::PostError(kAppMessagesList, kVolumeInUseIndex);
        return;
    }
    if (const int32_t result = gRecorder->Eject(); result != kNoErr) {
        AlertParams params;
        params[0] = ReasonText(result);
        UMessenger::PostError(kAppMessagesList, kEjectFailedIndex, params);
    }
}

void CZivaCommonApp::EraseDisc()
{
    if (gRecorder == nullptr || fBlanking || CZivaCommonDoc::MainIsWriting())
        return;
    // A script may ask when the menu would not: a disc that cannot be erased is named, and left alone.
    if (!MediumIsErasable()) {
        UMessenger::PostError(kAppMessagesList, kNotErasableIndex,
                              {TCFString(DiscToErase()), TCFString(), TCFString(), TCFString()});
        return;
    }
    int32_t result = kNoErr;
    // A drive's failure keeps its words and the place in the erase that raised it, for the alert's details.
    std::optional<GivenUpFailure> failure;
    {
        const StFlag blanking(fBlanking);
        CProgressSheet sheet;
        sheet.IProgressSheet(CZivaCommonDoc::GetMainWindow(false), TCFString("Vesko"),
                             TCFString("ProgressSheet"), true);
        sheet.SetIndString(kAppMessagesList, kErasingIndex);
        sheet.SetTotalToDo(0);
        // A drive half way through blanking leaves a disc that nothing can read: only an erase that the
        // drive can break off, leaving a medium it can write, takes Stop.
        sheet.EnableStopButton(CBlankDiscThread::EraseCanStop(*gRecorder));
        sEraseQuestions.fAnswered = [&sheet] { sheet.ShowProgressSheet(true); };
        ScopeExit forget([] { sEraseQuestions.fAnswered = nullptr; });
        try {
            result = CBlankDiscThread::BlankDiscWithProgressDisplayAskForBlankingType(false, &sheet);
        } catch (const LException& e) {
            result = e.GetErrorCode();
            failure = GivenUpFailure{result, e.GetErrorString(), e.GetWhere()};
        }
        sheet.HideProgressSheet();
    }
    if (result == kNoErr) {
        UMessenger::PostMessage(kAppMessagesList, kErasedIndex);
    } else if (failure && IsShownError(result)) {
        const TCFString reason = failure->message.IsEmpty() ? ReasonText(result) : failure->message;
        failure->message = TCFString::Res(kAppMessagesList, kEraseFailedIndex).PlugParams(reason);
        ErrorAlert(*failure);
    } else if (IsShownError(result)) {
        AlertParams params;
        params[0] = ReasonText(result);
        UMessenger::PostError(kAppMessagesList, kEraseFailedIndex, params);
    }
}

void CZivaCommonApp::DoKeyDown(char character, uint8_t keyCode, const EventRecord& event)
{
    const bool option = (event.modifiers & kOptionKeyMask) != 0;
    const bool command = (event.modifiers & kCommandKeyMask) != 0;
    if (option && !command && (character == 's' || character == 'S')) {
        CZivaCommonApp::DoCommand(cmdSimulationMode);
        return;
    }
    CApplication::DoKeyDown(character, keyCode, event);
}

void CZivaCommonApp::UpdateMenus()
{
    CApplication::UpdateMenus();
    // Nothing opens into the main window while a sheet stands over it.
    CWindow* main = CZivaCommonDoc::GetMainWindow(false);
    if (main != nullptr && gDesktop != nullptr && gDesktop->GetWindowSheetWindow(main) != nullptr)
        gBartender->DisableCmd(cmdOpen);
    else
        gBartender->EnableCmd(cmdRecorderInfo);  // also without a recorder: the sheet finds them
    if (gRecorder != nullptr) {
        gBartender->EnableCmd(cmdEject);
        gBartender->EnableCmd(cmdDiscInfo);
        if (!gRecorder->IsVirtual() && gRecorder->CanBlank() && !fBlanking &&
            !CZivaCommonDoc::MainIsWriting() && MediumIsErasable())
            gBartender->EnableCmd(cmdEraseDisc);
        if (gRecorder->HasTray())
            gBartender->EnableCmd(cmdCloseTray);
        if (gRecorder->HasSimulationMode() && !CZivaCommonDoc::MainIsWriting())
            gBartender->EnableCmd(cmdSimulationMode);
    }
    gBartender->CheckMarkCmd(cmdSimulationMode, gRecorder != nullptr && CRecorder::GetSimulationMode());
    gBartender->EnableCmd(ZivaCommonAboutBox::cmdAbout);
    gBartender->EnableCmd(cmdShowHelp);
    gBartender->EnableCmd(cmdCompare);
    gBartender->EnableCmd(cmdCheckForUpdates);
    // The recorder sheet can change the current recorder: never under a write.
    if (CZivaCommonDoc::MainIsWriting())
        gBartender->DisableCmd(cmdRecorderInfo);
}

void CZivaCommonApp::Exit()
{
    UVeskoConvertedItems::CleanConvertedItemsFolder(kCleanWhenQuitting);
    if (gPrefs != nullptr) {
        if (gRecorder != nullptr && !gRecorder->IsVirtual())
            gPrefs->SetDefaultWriter(gRecorder->GetDeviceRef());
        gPrefs->SaveToDisk(false);
    }
    NoteExitStep("preferences");
    CBlankDiscThread::SetQuestions(nullptr);
    // Changed CD titles are saved while a failure can still be shown.
    UTitlePool::Dispose();
    // The drives of the disc modes unlock their discs while the device layer is still there: left to
    // the end of the process, they would reach for drives whose state is already gone.
    UCDDriverPool::DisposePool();
    RemoveScriptingObject();
    CApplication::Exit();
    NoteExitStep("framework");
}
