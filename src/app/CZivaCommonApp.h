#pragma once

#include "framework/app/CApplication.h"

#include "core/types/TCFString.h"
#include "platform/events/AEDesc.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAppleEvent;
class CUpdateCheck;
class CZivaCommonAppObject;
class CZivaCommonDoc;
class StAppServices;
namespace platform {
class LoopTimer;
}

// The burn-application base of the application object: the services every burning product starts in
// order, the first document through the framework's start-up action, and a clean end.
class CZivaCommonApp : public CApplication {
public:
    CZivaCommonApp();
    ~CZivaCommonApp() override;

    // The start-up steps in the order they ran, for whoever must show or check that order.
    const std::vector<std::string>& GetStartupSteps() const { return fStartupSteps; }
    // The shut-down steps in the order they ran.
    const std::vector<std::string>& GetExitSteps() const { return fExitSteps; }

    void InitializeApp() override;
    void Exit() override;

    void MakeBartender() override;
    void DoCommand(int32_t command) override;
    void UpdateMenus() override;
    // Option-S toggles simulated writing.
    void DoKeyDown(char character, uint8_t keyCode, const EventRecord& event) override;

    // Hooks of the products.
    virtual void DoRecorderChanged();
    virtual void DoPreferences() {}
    virtual void MakePreferences();
    // The view, pane and picture classes that windows and dialogs name; each is installed once.
    static void InstallWindowClasses();
    virtual void FetchAppName();
    // False when the user did not finish it; the base has none to run.
    virtual bool RunSetupAssistant(bool /*required*/) { return true; }
    virtual void InitRecorders();
    virtual void InformMediaBrowserDiskTypeHasChanged();
    virtual void SetSimulationMode(bool on);
    // Ejects the disc of the current recorder once none of its volumes is in use.
    virtual void EjectDisc();
    // Asks how to erase, then erases the rewritable disc in the current recorder under a progress sheet
    // and says how it went.
    virtual void EraseDisc();

    // ---- idle work, device changes and window services (CZivaCommonAppEvents.cpp)
    // Rescans after a device change, starts the launch's one automatic update check and retires a
    // finished one.
    void Dawdle(int32_t* maxSleep) override;
    // A device came, went or changed: the next idle step rescans, as soon as that is safe.
    void SetHotPlugPending() { fHotPlugPending = true; }
    bool IsHotPlugPending() const { return fHotPlugPending; }
    virtual void DoHotPlug();
    // Whether a disc that appeared in `diskName` belongs to the current recorder; the main documents
    // are told of it then. The answer is the negation of `flag` for such a disc, else false.
    virtual bool MyNewDiskHandler(const char* diskName, bool flag);
    // Every visible window is hidden and shown again, to fit a changed screen arrangement.
    virtual void DisplayChanged();
    void SetBlanking(bool blanking) { fBlanking = blanking; }
    bool IsBlanking() const { return fBlanking; }
    const CUpdateCheck* GetUpdateCheck() const { return fUpdateCheck.get(); }

    // The media browser's window beside the main window (CZivaCommonAppBrowser.cpp): made at start-up
    // when it was left open, or when first asked for.
    virtual void InitializeMediaBrowser();
    virtual void DoShowHideMediaBrowser();
    virtual void DoShowMediaBrowser();
    virtual void DoHideMediaBrowser();
    virtual void HideMediaBrowserForWriting();
    virtual void CheckMediaBrowserAfterWriting();
    virtual bool IsMediaBrowserVisible();

    // ---- scripting (CZivaCommonAppEvents.cpp)
    // Puts the application's own scripting object and its suite's handlers in place; the start-up
    // does it once scripting runs.
    void InstallScriptingObject();
    void Preload() override;
    void RemoveScriptingObject();
    // False while a modal window or sheet is in front, unless it is the recorder settings.
    bool CanHandleEvent() override;
    // -11004 while the application cannot handle events.
    void FailEventIfBusy() override;
    // The same, except for the core get-data event, which is always answered.
    virtual void FailEventIfBusy(CAppleEvent* event);
    // The requests of the application's scripting object; what a product does not handle goes on to
    // the framework.
    virtual void DoAppleEvent(CAppleEvent* event, AEDesc* reply);
    virtual void DoCreateElementEvent(CAppleEvent* event, AEDesc* reply);
    virtual void DoPropertyGetDataEvent(DescType property, const AEDesc* requestedType, AEDesc* reply);
    virtual void DoPropertySetDataEvent(DescType property, const AEDesc* data);
    virtual void AccessObject(DescType desiredClass, const AEDesc* containerToken, DescType containerClass,
                              DescType keyForm, const AEDesc* keyData, AEDesc* resultToken, intptr_t refCon);
    virtual void CountObjects(DescType elementClass, int32_t* count);
    virtual void GetElementByIndex(DescType elementClass, int32_t index, AEDesc* token);
    void DoReopenApplicationEvent() override;
    void DoShowPreferencesEvent() override { DoPreferences(); }
    bool IsOpeningDocuments() const { return fOpeningDocuments; }

    // The event loop ends after the current event.
    void StopRunning() { fRunning = false; }
    const TCFString& GetAppName() const { return fAppName; }
    const TCFString& GetHelpDocumentName() const { return fHelpDocumentName; }
    bool SetupAssistantRan() const { return fSetupAssistantRan; }

protected:
    void StartServices();
    void NoteStartupStep(const char* step) { fStartupSteps.emplace_back(step); }
    void NoteExitStep(const char* step) { fExitSteps.emplace_back(step); }

    TCFString fHelpDocumentName;
    TCFString fAppName;
    bool fHotPlugPending = false;
    bool fBlanking = false;
    int32_t fHelpCommandOffset = -1;
    bool fOpeningDocuments = false;
    bool fUpdateCheckPending = true;
    bool fSetupAssistantRan = false;

private:
    // SIGTERM, SIGINT or SIGHUP, caught by main: the running jobs stop as a confirmed Stop stops them,
    // and once they have ended and removed what they wrote the program ends.
    static constexpr double kStopSignalCheckSeconds = 0.1;
    void WatchStopSignals();
    void EndOnStopSignal();

    std::unique_ptr<platform::LoopTimer> fStopSignalWatch;
    bool fJobsStopped = false;
    std::unique_ptr<StAppServices> fServices;
    std::unique_ptr<CUpdateCheck> fUpdateCheck;
    std::unique_ptr<CZivaCommonAppObject> fScriptingObject;
    std::vector<std::string> fStartupSteps;
    std::vector<std::string> fExitSteps;
};

// The application's commands.
constexpr int32_t cmdEject = 25036;
constexpr int32_t cmdCloseTray = 25071;
constexpr int32_t cmdCloseTrayOrFail = 25074;
constexpr int32_t cmdSimulationMode = 25030;
constexpr int32_t cmdEraseDisc = 25078;
constexpr int32_t cmdDiscInfo = 25031;
constexpr int32_t cmdRecorderInfo = 25014;
constexpr int32_t cmdCheckForUpdates = 24910;
constexpr int32_t cmdShowHelp = 24911;
constexpr int32_t cmdCompare = 25042;
constexpr int32_t cmdAppPreferences = 25035;
constexpr int32_t cmdClearRecent = 11;
constexpr int32_t cmdShowHideMediaBrowser = platform::FourCharCode("MeBr");
// The menus of the application's own.
constexpr int16_t kFileMenuID = 131;
constexpr int16_t kDiscMenuID = 130;
constexpr int16_t kHelpMenuResourceID = 133;
constexpr int16_t kRecentMenuID = 7;
// Modifier bits of an event record's key events.
constexpr uint16_t kCommandKeyMask = 0x0100;
constexpr uint16_t kOptionKeyMask = 0x0800;
constexpr uint16_t kControlKeyMask = 0x1000;

// How many files one process may hold open at once. The copy engine keeps every VOB of a title set and
// the image readers their segments open at once, so the start-up makes sure of this many.
constexpr uint64_t kWantedOpenFiles = 512;

// Raises the soft open-file limit to `wanted` when it is lower, as far as the hard limit allows. Neither
// limit is ever lowered: a lower hard limit could not be raised again by this process or its children.
// Answers the soft limit in force afterwards.
uint64_t RaiseOpenFileLimit(uint64_t wanted);
