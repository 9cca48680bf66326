#include "framework/app/CApplication.h"

#include "core/Log.h"
#include "framework/app/CBartender.h"
#include "framework/app/CDesktop.h"
#include "framework/app/CDirector.h"
#include "framework/app/CDocument.h"
#include "framework/app/CError.h"
#include "framework/app/CSwitchboard.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/app/ScriptingBridge.h"
#include "framework/views/CClipboard.h"
#include "framework/views/CWindow.h"

#include "core/LException.h"
#include "core/ScopeExit.h"
#include "core/prefs/CPreferences.h"
#include "core/threads/LXThread.h"
#include "core/ui/ULaunchUtils.h"
#include "core/ui/UMessenger.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/Resources.h"
#include "platform/events/AEManager.h"

#include <QApplication>
#include <QFileInfo>

#include <limits>
#include <utility>
int32_t CApplication::cMaxSleepTime = 600;

namespace {

constexpr int32_t kLargestSleep = std::numeric_limits<int32_t>::max();
constexpr int32_t kForeignExceptionMessage = 8;
constexpr int16_t kLowMemoryListID = 129;
TaskDisposer sTaskDisposer = nullptr;

void DisposeTask(CTask* task)
{
    if (task != nullptr && sTaskDisposer != nullptr)
        sTaskDisposer(task);
}

// The text of error -50 at message index 8, for exceptions that are not ours.
void ReportForeignException()
{
    const TCFString text = GetErrorMsgText(-50, kForeignExceptionMessage);
    ErrorAlert(-50, &text, 0);
}

}  // namespace

void ReportHandlerException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LException& failure) {
        ErrorAlert(failure, 0);
    } catch (...) {
        LogCaught();
        ReportForeignException();
    }
}

namespace {

TaskUndoer sTaskUndoer = nullptr;

}  // namespace

TaskUndoer SetTaskUndoer(TaskUndoer undoer)
{
    TaskUndoer previous = sTaskUndoer;
    sTaskUndoer = undoer;
    return previous;
}

void UndoRedoLastTask(CTask* task, bool undone)
{
    if (sTaskUndoer != nullptr)
        sTaskUndoer(task, undone);
}

namespace {

TaskNamer sTaskNamer = nullptr;

}  // namespace

TaskNamer SetTaskNamer(TaskNamer namer)
{
    return std::exchange(sTaskNamer, namer);
}

namespace {

OpenDocumentsRoute sOpenDocumentsRoute = nullptr;

}  // namespace

OpenDocumentsRoute SetOpenDocumentsRoute(OpenDocumentsRoute route)
{
    return std::exchange(sOpenDocumentsRoute, route);
}

TaskDisposer SetTaskDisposer(TaskDisposer disposer)
{
    TaskDisposer previous = sTaskDisposer;
    sTaskDisposer = disposer;
    return previous;
}

CApplication::CApplication() : CDirectorOwner(nullptr)
{
    gApplication = this;
    gGopher = this;
    gSleepTime = 0;
    gInBackground = false;
    gSignature = 0x3F3F3F3F;
    gLastMouseDown = EventRecord();
    gLastMouseUp = EventRecord();
    gLastViewHit = nullptr;
    gClicks = 0;
    fOpenFileTypes.push_back(0x3F3F3F3F);
    fPreviousReserve = SetMemoryReserve(this);
}

CApplication::~CApplication()
{
    // The program never destroys its application; tests do, and then nothing may point at it.
    SetMemoryReserve(fPreviousReserve);
    CloseAllDirectorsNow();
    DisposeTask(fLastTask);
    fLastTask = nullptr;
    delete gBartender;
    gBartender = nullptr;
    delete gDesktop;
    gDesktop = nullptr;
    delete gError;
    gError = nullptr;
    CWindow::SetCloser(nullptr);
    CWindow::SetKeyRouter(nullptr);
    UMessenger::RemoveErrorPresenter();
    platform::SetLoopErrorHandler(nullptr);
    if (gApplication == this)
        gApplication = nullptr;
    if (gGopher == this)
        gGopher = nullptr;
}

void CApplication::CloseAllDirectorsNow()
{
    while (!fDirectors.empty()) {
        CDirector* director = fDirectors.front();
        delete director;
        std::erase(fDirectors, director);
    }
}

CApplication* CApplication::GetApplication()
{
    return gApplication;
}

void CApplication::InitializeApp()
{
    IApplication(0, 0, 0, 0);
}

void CApplication::IApplication(int16_t, int32_t reserveSize, int32_t normalMinimum, int32_t criticalMinimum)
{
    fReserveSize = reserveSize;
    fNormalMinimum = normalMinimum;
    fCriticalMinimum = criticalMinimum;
    fMemoryShort = false;
    fShortageReported = false;
    fRequestingMemory = false;
    fCriticalOperation = false;
    try {
        fReserve.assign(size_t(std::max(reserveSize, 0)), 0);
    } catch (const std::bad_alloc&) {
        Fail(-108);
    }
    // Colour drawing, the system query and the script system are always there; scripting events
    // come with the events layer, which sets its bit when it installs itself.
    gSystem.flags |= 0x01 | kSysHasColor | 0x04 | 0x80;
    gSystem.flags2 = 0x02;
    MakeHelpers();
}

void CApplication::MakeHelpers()
{
    // The texts that report errors must be there before anything can fail.
    if (!GetErrorMsgText(-108, 0).Ref().size() && !platform::GetSingleString(kUnknownErrorStringID))
        Fail(-108);
    MakeSwitchboard();
    MakeError();
    MakeDesktop();
    MakeClipboard();
    SetUpFileParameters();
    ForceClassReferences();
    SetUpMenus();
}

void CApplication::MakeSwitchboard()
{
    fSwitchboard = std::make_unique<CSwitchboard>();
    fSwitchboard->InitAppleEvents();
    // A window's close box asks its director, which may ask about unsaved changes; keys that no
    // widget of a window takes go to the gopher.
    CWindow::SetCloser([](CWindow* window) {
        if (CDirector* director = window->GetDirector())
            director->CloseWind(window);
        else
            delete window;
    });
    CWindow::SetKeyRouter([](CWindow*, EventRecord& event) {
        if (gGopher == nullptr)
            return false;
        const char character = char(event.message & 0xFF);
        const uint8_t keyCode = uint8_t((event.message >> 8) & 0xFF);
        if (event.what == autoKey)
            gGopher->DoAutoKey(character, keyCode, event);
        else
            gGopher->DoKeyDown(character, keyCode, event);
        return false;
    });
}

void CApplication::MakeError()
{
    gError = new CError;
    UMessenger::InstallErrorPresenter();
    // An exception that leaves a posted function, a timer or a Qt handler is shown like one of an
    // event, and the program goes on.
    platform::SetLoopErrorHandler([](std::exception_ptr error) { ReportHandlerException(error); });
}

void CApplication::MakeDesktop()
{
    gDesktop = new CDesktop(this);
}

void CApplication::MakeClipboard()
{
    // One clipboard for the whole run; as a director of the application it is deleted with it.
    auto* clipboard = new CClipboard(false);
    clipboard->IDirector(this);
    gClipboard = clipboard;
}

void CApplication::SetUpFileParameters()
{
    fOpenFileTypeCount = -1;
    fOpenFileTypes.assign(1, 0x3F3F3F3F);
}

void CApplication::SetUpMenus()
{
    MakeBartender();
    gBartender->SetDimOption(1, kDimNone);
}

void CApplication::MakeBartender()
{
    gBartender = new CBartender(1, 0, false);
}

void CApplication::SetUpHelpMenu(int16_t menuID, int16_t stringListID)
{
    fHelpStringsID = stringListID;
    if (gBartender != nullptr)
        fSystemHelpItems = gBartender->AddHelpMenu(menuID);
}

void CApplication::HandleHelpMenuItem(int16_t item)
{
    if (fHelpStringsID == 0 || !CanHandleEvent())
        return;
    const auto action = platform::GetIndexedString(fHelpStringsID, item - fSystemHelpItems);
    if (!action)
        return;
    const StDeactivateDesktop deactivated(true);
    if (action->startsWith(u'#')) {
        bool ok = false;
        const int32_t command = action->mid(1).toInt(&ok);
        if (ok)
            DoCommand(command);
        return;
    }
    // Any other action is the address of a help page.
    FailOSErr(UURLAccess::LaunchURL(TCFString(*action)));
}

void CApplication::UpdateUndo()
{
    auto text = platform::GetIndexedString(128, fTaskUndone ? 4 : 3);
    if (!text || gBartender == nullptr)
        return;
    // The item says what it undoes, when the task has a name.
    if (const int16_t index = fLastTask != nullptr && sTaskNamer != nullptr ? sTaskNamer(fLastTask) : 0;
        index > 0)
        if (const auto name = platform::GetIndexedString(130, index))
            *text += u' ' + *name;
    gBartender->SetCmdText(cmdUndo, TCFString(*text));
}

// ---- The event loop ----------------------------------------------------------------------------------

void CApplication::Run()
{
    while (fRunning)
        HandleForeignExceptions();
}

void CApplication::HandleForeignExceptions()
{
    try {
        DoRun();
    } catch (const LException&) {
        // DoRun reports its own; one that escapes came from the report itself.
    } catch (...) {
        LogCaught();
        ReportForeignException();
    }
}

void CApplication::DoRun()
{
    if (fPhase == 0) {
        try {
            if (!fSwitchboard)
                MakeHelpers();
            ShowSplashScreen();
            Preload();
        } catch (const LException& failure) {
            ErrorAlert(failure, 0);
        }
    }
    fPhase = 1;
    // While the loop runs, a worker's failure is told as one the application goes on after, also when
    // it arrives between two waits for events.
    LXThread::BeginMainEventLoop();
    ScopeExit running([] { LXThread::EndMainEventLoop(); });
    // Back in the outermost loop after a turn, nothing of the turn is on the stack any more: the
    // widgets of closed windows and the other objects left for later go then. A loop run inside a
    // turn (a modal dialog's, a progress bar's) leaves them, since the code that started it may still
    // use them.
    while (fRunning) {
        try {
            Process1Event();
        } catch (const LException& failure) {
            ErrorAlert(failure, 0);
            platform::DeleteObjectsLeftForLater();
            continue;
        }
        platform::DeleteObjectsLeftForLater();
        if (!fRunning)
            fPhase = 2;
    }
}

void CApplication::Preload()
{
    StartUpAction(0);
}

void CApplication::StartUpAction(int16_t numPreloads)
{
    // File arguments arrive as the open-documents event; without them the start-up makes a document.
    std::vector<TFSSpec> files;
    if (QCoreApplication::instance() != nullptr) {
        const QStringList arguments = QCoreApplication::arguments();
        for (qsizetype i = 1; i < arguments.size(); ++i)
            if (!arguments[i].startsWith(u'-'))
                files.push_back(
                    TFSSpec::FromPOSIXPath(QFileInfo(arguments[i]).absoluteFilePath().toStdString()));
    }
    if (!files.empty()) {
        if (sOpenDocumentsRoute != nullptr)
            FailOSErr(sOpenDocumentsRoute(files));
        else
            DoOpenOrPrintDocEvent(files, false);
        return;
    }
    if (numPreloads == 0 && fNewDocAtStartup && gGopher != nullptr)
        gGopher->DoCommand(cmdNew);
}

void CApplication::Process1Event()
{
    LXThread::Yield(nullptr);
    if (fSwitchboard)
        fSwitchboard->ProcessEvent();
    SetCriticalOperation(false);
    if (fUrgentChoresPending) {
        while (!fUrgentChores.empty()) {
            std::unique_ptr<CChore> chore = std::move(fUrgentChores.front());
            fUrgentChores.erase(fUrgentChores.begin());
            int32_t limit = kLargestSleep;
            chore->Perform(&limit);
        }
        fUrgentChoresPending = false;
    }
    if (gDesktop)
        gDesktop->IdleWindowControls();
}

void CApplication::Idle(const EventRecord&)
{
    if (fMemoryShort) {
        try {
            fReserve.resize(size_t(std::max(fReserveSize, 0)));
            fMemoryShort = false;
            fShortageReported = false;
            MemoryReplenished();
        } catch (const std::bad_alloc&) {
        }
        if (fMemoryShort && !fShortageReported && gError) {
            gError->PostAlert(kLowMemoryListID, 1);
            fShortageReported = true;
        }
    }
    int32_t sleep = cMaxSleepTime;
    for (CBureaucrat* each = gGopher; each != nullptr; each = each->GetSupervisor()) {
        int32_t limit = kLargestSleep;
        each->Dawdle(&limit);
        sleep = std::min(sleep, limit);
    }
    for (CChore* chore : std::vector<CChore*>(fIdleChores)) {
        int32_t limit = kLargestSleep;
        chore->Perform(&limit);
        sleep = std::min(sleep, limit);
    }
    gSleepTime = std::max(sleep, 0);
}

void CApplication::Exit()
{
    CPreferences::Flush();
}

void CApplication::JumpToEventLoop()
{
    throw LException(kErrQuietCancel);
}

// ---- Chores ------------------------------------------------------------------------------------------

void CApplication::AssignIdleChore(CChore* chore)
{
    fIdleChores.push_back(chore);
    gSleepTime = 0;
}

void CApplication::CancelIdleChore(CChore* chore)
{
    std::erase(fIdleChores, chore);
}

void CApplication::AssignUrgentChore(CChore* chore)
{
    fUrgentChores.emplace_back(chore);
    fUrgentChoresPending = true;
}

// ---- Memory ------------------------------------------------------------------------------------------

bool CApplication::RequestMemory(bool canFail)
{
    const bool previous = fRequestingMemory;
    fRequestingMemory = canFail;
    return previous;
}

bool CApplication::GrowMemory(int64_t bytesNeeded)
{
    MemoryShortage(bytesNeeded);
    const int64_t shortfall = bytesNeeded;
    if (shortfall <= 0)
        return true;
    if (!fReserve.empty()) {
        const int64_t size = int64_t(fReserve.size());
        const int64_t limit = fCriticalOperation ? fCriticalMinimum : fNormalMinimum;
        const int64_t left = size - shortfall;
        if (left >= limit || (!fRequestingMemory && left >= 0)) {
            fReserve.resize(size_t(left));
            fReserve.shrink_to_fit();
            gSleepTime = 0;
            fMemoryShort = true;
            return true;
        }
    }
    if (!fRequestingMemory)
        OutOfMemory(bytesNeeded);
    return false;
}

void CApplication::OutOfMemory(int64_t)
{
    Fail(-108);
}

void CApplication::AnticipateSoundPlayerLatency(int32_t milliseconds)
{
    if (gApplication == nullptr)
        return;
    LXTimeStamp when = LXTimeStamp::MillisecondsFromNow(milliseconds);
    gApplication->BroadcastMessage(kAnticipateSoundLatency, &when);
}

// ---- The command chain's root ------------------------------------------------------------------------

void CApplication::NotifyClean(CTask* task)
{
    if (fLastTask != task)
        DisposeTask(fLastTask);
    fLastTask = task;
    fTaskUndone = false;
}

void CApplication::DoCommand(int32_t command)
{
    switch (command) {
    case cmdQuit:
        if (Factoring())
            SendAEQuit(kSaveOptionAsk);
        else
            Quit();
        break;
    case cmdNew:
        if (Factoring())
            SendAECreateDocument();
        else
            CreateDocument();
        break;
    case cmdOpen: {
        TFSSpec spec;
        if (!ChooseFile(&spec))
            break;
        OpenDocument(spec);
        // The open is performed already; the recorder hears of it.
        if (auto* document = dynamic_cast<CDocument*>(fLastDirector); document != nullptr && Factoring())
            document->SendOpen(kAEDontExecute);
        break;
    }
    case cmdToggleClip:
        if (gClipboard != nullptr)
            gClipboard->Toggle();
        break;
    case cmdUndo:
        if (fLastTask != nullptr && gGopher != nullptr) {
            UndoRedoLastTask(fLastTask, fTaskUndone);
            gGopher->ToggleChanged();
            fTaskUndone = !fTaskUndone;
        }
        break;
    default:
        if (command >= cmdHelpBase && command < cmdHelpBase + 100)
            HandleHelpMenuItem(int16_t(command - cmdHelpBase));
        break;
    }
}

bool CApplication::ModalWindowInFront() const
{
    return gDesktop != nullptr && gDesktop->IsModalInFront();
}

bool CApplication::CanHandleEvent()
{
    return !ModalWindowInFront() && !(gDesktop != nullptr && gDesktop->IsSheetInFront());
}

void CApplication::UpdateMenus()
{
    if (gBartender == nullptr)
        return;
    gBartender->EnableCmd(cmdQuit);
    if (gInBackground) {
        for (int32_t command : {cmdClose, cmdUndo, cmdCut, cmdCopy, cmdPaste, cmdClear})
            gBartender->EnableCmd(command);
    } else if (!ModalWindowInFront() && gClipboard != nullptr && gClipboard->GetWindow() != nullptr) {
        // Only a clipboard with a window has something to show.
        gBartender->EnableCmd(cmdToggleClip);
    }
    if (!fMemoryShort && CanHandleEvent()) {
        gBartender->EnableCmd(cmdNew);
        gBartender->EnableCmd(cmdOpen);
    }
    if (const auto text = platform::GetIndexedString(128, 3))
        gBartender->SetCmdText(cmdUndo, TCFString(*text));
    if (fLastTask != nullptr && gGopher != nullptr && gGopher->IsTaskWindowInFront()) {
        gBartender->EnableCmd(cmdUndo);
        UpdateUndo();
    }
}

void CApplication::AddDirector(CDirector* director)
{
    CDirectorOwner::AddDirector(director);
    fLastDirector = director;
}

void CApplication::RemoveDirector(CDirector* director)
{
    CDirectorOwner::RemoveDirector(director);
    if (fLastDirector == director)
        fLastDirector = nullptr;
}

void CApplication::Suspend()
{
    if (gInBackground)
        return;
    CDirectorOwner::Suspend();
    gInBackground = true;
    BecomeGopher(true);
}

void CApplication::Resume()
{
    if (!gInBackground)
        return;
    gInBackground = false;
    CDirectorOwner::Resume();
}

bool CApplication::Quit()
{
    if (gDesktop != nullptr && gDesktop->IsSheetInFront()) {
        gDesktop->SelectTopSheet();
        QApplication::beep();
        platform::Log("quit waits: a sheet is in front");
        return false;
    }
    // An alert or dialog that waits for its answer runs a loop of its own, which would keep the
    // program alive with its windows closed: it comes forward to be answered first. A modal window
    // of the framework is asked by its director, as every window is.
    if (QWidget* modal = QApplication::activeModalWidget();
        modal != nullptr && CWindow::FromWidget(modal) == nullptr) {
        modal->show();
        modal->raise();
        modal->activateWindow();
        QApplication::beep();
        platform::Log("quit waits for the answer to '" + modal->windowTitle().toStdString() + "'");
        return false;
    }
    fRunning = false;
    // The director of each window, front first, closes its documents and windows, asking about
    // unsaved changes. One that refuses ends the quit. A window that stays though its director said
    // yes, or that has no director, is passed over: asking again would never end.
    std::vector<CWindow*> passed;
    while (gDesktop != nullptr) {
        CWindow* top = gDesktop->FirstSuccessWindow([&passed](CWindow* window) {
            return window->IsVisible() && std::find(passed.begin(), passed.end(), window) == passed.end();
        });
        if (top == nullptr)
            break;
        CDirector* director = top->GetDirector();
        if (director == nullptr) {
            passed.push_back(top);
            continue;
        }
        if (!director->Quit()) {
            platform::Log("quit ended: a window's document stays open");
            fRunning = true;
            break;
        }
        if (gDesktop->GetWindowIndex(top) != 0)
            passed.push_back(top);
    }
    // The event loop ends after this cycle; Qt's own loops are left alone, as a modal dialog may
    // still be running one.
    return !fRunning;
}

// ---- Documents ---------------------------------------------------------------------------------------

CDocument* CApplication::CreateDocumentSafely()
{
    const std::vector<CDirector*> before = fDirectors;
    auto madeNow = [&before](CDirector* director) {
        return director != nullptr && std::find(before.begin(), before.end(), director) == before.end();
    };
    try {
        CreateDocument();
    } catch (...) {
        if (madeNow(fLastDirector) &&
            std::find(fDirectors.begin(), fDirectors.end(), fLastDirector) != fDirectors.end())
            delete fLastDirector;
        throw;
    }
    auto* document = dynamic_cast<CDocument*>(fLastDirector);
    if (document == nullptr || !madeNow(document))
        FailEvent();
    return document;
}

void CApplication::OpenDocument(const TFSSpec&) {}

bool CApplication::ChooseFile(TFSSpec* spec)
{
    constexpr uint32_t kOpenDialogFlags = 165;
    return UNavigation::AskOpenOneFile(*spec, fOpenFileFilters.empty() ? nullptr : &fOpenFileFilters,
                                       kOpenDialogFlags);
}

void CApplication::DoOpenRecentItem(int16_t) {}

void CApplication::DoOpenOrPrintDocEvent(const std::vector<TFSSpec>& files, bool print)
{
    FailEventIfBusy();
    for (const TFSSpec& file : files) {
        OpenDocument(file);
        if (print && gGopher != nullptr) {
            if (gDesktop)
                gDesktop->UpdateWindows();
            gGopher->DoCommand(cmdPrint);
            gGopher->DoCommand(cmdClose);
        }
    }
}

void CApplication::DoOpenApplicationEvent()
{
    if (fNewDocAtStartup && gGopher != nullptr)
        gGopher->DoCommand(cmdNew);
}

void CApplication::DoQuitApplicationEvent()
{
    FailEventIfBusy();
    Quit();
    if (fRunning)
        FailEventMsg(7);
}

void CApplication::FailEventIfBusy()
{
    if (!CanHandleEvent())
        Fail(-50);
}

bool CApplication::Factoring()
{
    IScriptingBridge* bridge = GetScriptingBridge();
    if (bridge == nullptr || bridge->IsHandlingEvent())
        return false;
    return fRecordingMode == 2 || (fRecordingMode == 1 && fRecordingOn);
}

void CApplication::SendAEQuit(uint32_t saveOption)
{
    AppleEvent event;
    FailOSErr(AECreateAppleEvent(AECode("aevt"), AECode("quit"), 0, &event));
    uint8_t option[4] = {uint8_t(saveOption >> 24), uint8_t(saveOption >> 16), uint8_t(saveOption >> 8),
                         uint8_t(saveOption)};
    FailOSErr(AEPutParamPtr(&event, keyAESaveOptions, typeEnumerated, option, sizeof option));
    // A quit that a document refused is the user's choice, not a failure.
    AESend(&event, nullptr, kAENoReply | kAEAlwaysInteract);
}

void CApplication::SendAECreateDocument()
{
    AppleEvent event;
    FailOSErr(AECreateAppleEvent(AECode("core"), AECode("crel"), 0, &event));
    const AEDesc kind = MakeLongDesc(typeType, int32_t(AECode("docu")));
    FailOSErr(AEPutParamDesc(&event, keyAEObjectClass, &kind));
    FailOSErr(AESend(&event, nullptr, kAENoReply | kAEAlwaysInteract));
}

int32_t CApplication::CountDocuments() const
{
    int32_t count = 0;
    for (CDirector* director : fDirectors)
        if (dynamic_cast<CDocument*>(director) != nullptr)
            ++count;
    return count;
}

// ---- Program entry -----------------------------------------------------------------------------------

namespace {

ScriptingStarter sScriptingStarter = nullptr;

}  // namespace

ScriptingStarter SetScriptingStarter(ScriptingStarter starter)
{
    return std::exchange(sScriptingStarter, starter);
}

int RunApplication(CApplication* (*make)())
{
    try {
        CApplication* application = make();
        application->InitializeApp();
        std::unique_ptr<CApplicationScripting> scripting =
            sScriptingStarter != nullptr ? sScriptingStarter(application) : nullptr;
        application->Run();
        application->Exit();
        scripting.reset();
        return 0;
    } catch (...) {
        LogCaught();
        return -1;
    }
}
