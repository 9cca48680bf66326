#pragma once

#include "framework/app/CChore.h"
#include "framework/app/CDirectorOwner.h"

#include "core/Failure.h"
#include "core/types/LBroadcaster.h"
#include "core/types/TFSSpec.h"
#include "platform/windowing/Choosers.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

class CDocument;
class CSwitchboard;
class CTask;

// Broadcast with a pointer to the time stamp by which sound players must be ready.
constexpr int32_t kAnticipateSoundLatency = int32_t(0x534C416E);  // 'SLAn'

// The one application object: root of the command chain, owner of the directors, the event loop
// and the chores.
class CApplication : public CDirectorOwner, public LBroadcaster, public IMemoryReserve {
public:
    CApplication();
    ~CApplication() override;

    static CApplication* GetApplication();
    // The longest the event wait may sleep, in ticks.
    static int32_t cMaxSleepTime;

    // The application class's own start-up; it must call IApplication.
    virtual void InitializeApp();
    void IApplication(int16_t extraMasters, int32_t reserveSize, int32_t normalMinimum,
                      int32_t criticalMinimum);
    virtual void MakeHelpers();
    virtual void MakeDesktop();
    virtual void MakeClipboard();
    virtual void MakeSwitchboard();
    virtual void MakeBartender();
    virtual void MakeError();
    virtual void SetUpFileParameters();
    virtual void SetUpMenus();
    virtual void ForceClassReferences() {}
    virtual void HandleHelpMenuItem(int16_t item);
    // Appends the items of menu resource `menuID` to the Help menu; their actions are the strings of
    // list `stringListID`, in item order: "#" and a number sends that command.
    virtual void SetUpHelpMenu(int16_t menuID, int16_t stringListID);
    virtual void UpdateUndo();

    virtual void Run();
    virtual void HandleForeignExceptions();
    virtual void DoRun();
    virtual void ShowSplashScreen() {}
    virtual void Process1Event();
    virtual void Preload();
    virtual void StartUpAction(int16_t numPreloads);
    virtual void Idle(const EventRecord& event);
    virtual void Exit();
    [[noreturn]] virtual void JumpToEventLoop();
    virtual int16_t GetPhase() const { return fPhase; }
    CSwitchboard* GetSwitchboard() const { return fSwitchboard.get(); }
    bool IsRunning() const { return fRunning; }

    virtual void CreateDocument() {}
    // CreateDocument for a command or a script: answers the new document. When the create fails,
    // only a director it made is deleted, never one that was there before; -1708 when it made none.
    CDocument* CreateDocumentSafely();
    virtual void OpenDocument(const TFSSpec& spec);
    virtual bool ChooseFile(TFSSpec* spec);
    virtual void DoOpenRecentItem(int16_t item);
    // The open-documents event: file arguments arrive this way.
    virtual void DoOpenOrPrintDocEvent(const std::vector<TFSSpec>& files, bool print);
    virtual void DoOpenApplicationEvent();
    virtual void DoReopenApplicationEvent() {}
    virtual void DoShowPreferencesEvent() {}
    virtual void DoQuitApplicationEvent();
    // -50 while the application cannot take an event (a modal dialog runs).
    virtual void FailEventIfBusy();
    // Whether the application may start a new user action: no modal window or sheet in front.
    virtual bool CanHandleEvent();
    // Only documents count, not every director.
    int32_t CountDocuments() const;

    // Whether the user's commands travel as events to the application itself, so that a script
    // recorder sees them: events are available, none is being handled now, and the recording mode is 2,
    // or 1 with a recorder on.
    virtual bool Factoring();
    // A recorder started ('rec1') or stopped ('rec0').
    void SetRecordingOn(bool on) { fRecordingOn = on; }
    bool IsRecordingOn() const { return fRecordingOn; }
    void SetRecordingMode(int32_t mode) { fRecordingMode = mode; }
    int32_t GetRecordingMode() const { return fRecordingMode; }
    // The quit event to the application itself, with the save option; sent without waiting.
    virtual void SendAEQuit(uint32_t saveOption);
    // The create-element event for a new document, to the application itself.
    virtual void SendAECreateDocument();

    virtual void AssignIdleChore(CChore* chore);
    virtual void CancelIdleChore(CChore* chore);
    // Takes ownership.
    virtual void AssignUrgentChore(CChore* chore);

    bool RequestMemory(bool canFail) override;
    virtual void SetCriticalOperation(bool critical) { fCriticalOperation = critical; }
    virtual bool GrowMemory(int64_t bytesNeeded);
    virtual void MemoryShortage(int64_t) {}
    virtual void MemoryReplenished() {}
    [[noreturn]] virtual void OutOfMemory(int64_t bytesNeeded);

    static void AnticipateSoundPlayerLatency(int32_t milliseconds);

    // CBureaucrat and CDirectorOwner.
    void NotifyClean(CTask* task) override;
    void DoKeyDown(char, uint8_t, const EventRecord&) override {}
    void DoAutoKey(char, uint8_t, const EventRecord&) override {}
    void DoKeyUp(char, uint8_t, const EventRecord&) override {}
    void DoCommand(int32_t command) override;
    void UpdateMenus() override;
    void AddDirector(CDirector* director) override;
    void RemoveDirector(CDirector* director) override;
    void Suspend() override;
    void Resume() override;
    // Closes every director; the first that refuses ends the quit and the application goes on.
    bool Quit() override;

    CTask* GetLastTask() const { return fLastTask; }
    bool IsTaskUndone() const { return fTaskUndone; }
    CDirector* GetLastDirector() const { return fLastDirector; }
    void SetNewDocAtStartup(bool create) { fNewDocAtStartup = create; }

protected:
    bool ModalWindowInFront() const;
    // Deletes the directors without asking, for the end of a test's application.
    void CloseAllDirectorsNow();

    std::unique_ptr<CSwitchboard> fSwitchboard;
    std::vector<CChore*> fIdleChores;
    std::vector<std::unique_ptr<CChore>> fUrgentChores;
    bool fUrgentChoresPending = false;
    bool fRunning = true;
    int16_t fPhase = 0;
    int32_t fReserveSize = 0;
    int32_t fNormalMinimum = 0;
    int32_t fCriticalMinimum = 0;
    std::vector<uint8_t> fReserve;
    bool fMemoryShort = false;
    bool fShortageReported = false;
    bool fRequestingMemory = false;
    bool fCriticalOperation = false;
    bool fNewDocAtStartup = true;
    int16_t fOpenFileTypeCount = -1;
    std::vector<uint32_t> fOpenFileTypes;
    LFileTypeList fOpenFileFilters;  // what the open dialog shows; empty: any file
    CTask* fLastTask = nullptr;      // owned; disposed through the task layer's disposer
    bool fTaskUndone = false;
    int16_t fHelpStringsID = 0;
    int16_t fSystemHelpItems = 0;
    int32_t fRecordingMode = 1;
    bool fRecordingOn = false;
    CDirector* fLastDirector = nullptr;
    IMemoryReserve* fPreviousReserve = nullptr;
};

// How the application disposes of an undoable task; the task layer installs it (tasks are not
// disposed of while none is installed).
using TaskDisposer = void (*)(CTask*);
TaskDisposer SetTaskDisposer(TaskDisposer disposer);
// How the application undoes (`undone` false) or redoes the last task; installed by the task layer.
using TaskUndoer = void (*)(CTask* task, bool undone);
TaskUndoer SetTaskUndoer(TaskUndoer undoer);
// The index in string list 130 of what the Undo item calls a task; 0 for a task without a name.
using TaskNamer = int16_t (*)(const CTask* task);
TaskNamer SetTaskNamer(TaskNamer namer);
void UndoRedoLastTask(CTask* task, bool undone);

// How the start-up's file arguments arrive. The events layer routes them as the open-documents event;
// without a route they go to DoOpenOrPrintDocEvent directly. A route answers 0 or an error code.
using OpenDocumentsRoute = int32_t (*)(const std::vector<TFSSpec>& files);
OpenDocumentsRoute SetOpenDocumentsRoute(OpenDocumentsRoute route);

// Scripting of the running application: its event handlers and its name on the session bus. The events
// layer installs how it is started (CScripting::InstallWithApplication); RunApplication starts it before
// the start-up event and ends it after Exit. Without a starter the program runs without scripting.
class CApplicationScripting {
public:
    virtual ~CApplicationScripting() = default;
};
// Answers null when scripting cannot run; the starter says why on the program's error output.
using ScriptingStarter = std::unique_ptr<CApplicationScripting> (*)(CApplication* application);
ScriptingStarter SetScriptingStarter(ScriptingStarter starter);

// Shows an exception that left a handler as the event loop would: one alert, and the program goes on.
// Qt's handlers (menu actions, event filters) call it, since nothing may cross Qt's event loop.
void ReportHandlerException(std::exception_ptr error);

// The program entry's work: construct with `make`, then InitializeApp, Run and Exit. Answers 0, or -1
// when anything escaped start-up or the loop (Exit is then not called).
int RunApplication(CApplication* (*make)());
