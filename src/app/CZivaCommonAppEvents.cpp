// The application's own work between events: rescans after device changes, the launch's automatic
// update check, the display-change notice, and the requests of its scripting object.
#include "app/CZivaCommonApp.h"

#include "app/AppleEventSuite.h"
#include "app/CRecorderSettingsDialog.h"
#include "app/CUpdateCheck.h"
#include "app/CUpdateWindow.h"
#include "app/CVeskoDoc.h"
#include "app/CZivaCommonAppObject.h"
#include "app/CZivaCommonDoc.h"

#include "browser/dvd/CDVDVideoServer.h"
#include "core/Failure.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Globals.h"
#include "framework/events/AppleEventDispatch.h"
#include "framework/events/CAppleEvent.h"
#include "framework/views/CWindow.h"
#include "platform/events/AEManager.h"
#include "platform/scsi/TDriver.h"
#include "recording/CRecorder.h"
#include "recording/URecorder.h"
#include "recording/devices/DriveAccess.h"

#include <QApplication>
#include <QWidget>

namespace {

// What the application passes on goes to the framework's handling of its scripting object.
template <class Call>
void Inherited(Call call)
{
    CZivaCommonAppObject* object = CZivaCommonAppObject::Get();
    if (object == nullptr)
        FailEvent();
    call(*object);
}

}  // namespace

// ---- idle work

void CZivaCommonApp::Dawdle(int32_t* maxSleep)
{
    CApplication::Dawdle(maxSleep);
    // Drives that arrive or leave are noticed here; media changes reach the windows that show them.
    if (DriveAccess::DrivesChanged()) {
        fHotPlugPending = true;
        // The media browser's DVD-Video server looks at its drives again.
        if (CDVDVideoServer* server = CDVDVideoServer::ExistingServer())
            server->DeviceListChangedV();
    }
    if (fHotPlugPending)
        DoHotPlug();
    if (fUpdateCheckPending) {
        // Considered once a launch, at the first idle pass, and never after the setup assistant ran.
        fUpdateCheckPending = false;
        if (UUpdateSettings::GetAutoUpdate() && !fSetupAssistantRan)
            fUpdateCheck = DoCheckForUpdates(false, QCoreApplication::applicationVersion());
    }
    if (fUpdateCheck && !fUpdateCheck->IsRunning())
        fUpdateCheck.reset();
}

void CZivaCommonApp::DoHotPlug()
{
    if (!fHotPlugPending)
        return;
    if (auto* settings = dynamic_cast<CRecorderSettingsDialog*>(QApplication::activeModalWidget())) {
        fHotPlugPending = false;
        settings->DoRescan(true, true);
        return;
    }
    CZivaCommonDoc* main = CZivaCommonDoc::GetMain(false);
    if (main == nullptr) {
        fHotPlugPending = false;
        URecorder::FindRecorder();
        return;
    }
    // A rescan while the recorder blanks would take it away under the blanking: later.
    if (fBlanking)
        return;
    if (main->IsWriting()) {
        // An image or network recorder is not what changed: its write goes on, and the rescan waits
        // for its end. A real drive's change during its own write is its own doing.
        if (gRecorder == nullptr || !gRecorder->IsVirtual())
            fHotPlugPending = false;
        return;
    }
    fHotPlugPending = false;
    main->DoScan();
}

bool CZivaCommonApp::MyNewDiskHandler(const char* diskName, bool flag)
{
    if (gRecorder == nullptr || gRecorder->IsVirtual() || diskName == nullptr)
        return false;
    const TDriver driver = TDriver::GetDeviceDriver(gRecorder->GetDeviceRef());
    if (!driver.OwnsDisk(diskName))
        return false;
    for (int32_t n = 1; n <= CountDirectors(); ++n)
        if (auto* document = dynamic_cast<CVeskoDoc*>(NthDirector(n)))
            document->HandleDiscInsertion();
    return !flag;
}

void CZivaCommonApp::DisplayChanged()
{
    if (gDesktop == nullptr)
        return;
    std::vector<CWindow*> visible;
    for (int32_t n = 1; n <= gDesktop->GetNumWindows(); ++n)
        if (CWindow* window = gDesktop->NthWindow(n); window != nullptr && window->IsVisible())
            visible.push_back(window);
    for (CWindow* window : visible) {
        window->Hide();
        window->Show();
    }
}

void CZivaCommonApp::DoShowHideMediaBrowser()
{
    if (IsMediaBrowserVisible())
        DoHideMediaBrowser();
    else
        DoShowMediaBrowser();
}

// ---- scripting

void CZivaCommonApp::Preload()
{
    // Scripting has started by now: the application's own object takes the framework's place.
    InstallScriptingObject();
    CApplication::Preload();
}

void CZivaCommonApp::InstallScriptingObject()
{
    if (fScriptingObject)
        return;
    fScriptingObject = std::make_unique<CZivaCommonAppObject>(this);
    // Every event of the suite: the one whose direct object is the disc goes to the disc, any other
    // to the application.
    FailOSErr(AEInstallEventHandler(kSuiteEventClass, typeWildCard, GenericResultHandler, 0));
    FailOSErr(AEInstallEventHandler(kCoreEventClass, kAESystemConfigurationChanged, GenericAppHandler, 0));
}

void CZivaCommonApp::RemoveScriptingObject()
{
    if (!fScriptingObject)
        return;
    AERemoveEventHandler(kSuiteEventClass, typeWildCard, GenericResultHandler);
    AERemoveEventHandler(kCoreEventClass, kAESystemConfigurationChanged, GenericAppHandler);
    fScriptingObject.reset();
}

bool CZivaCommonApp::CanHandleEvent()
{
    QWidget* modal = QApplication::activeModalWidget();
    // The recorder settings take a device change or a script while they are open.
    if (dynamic_cast<CRecorderSettingsDialog*>(modal) != nullptr)
        return true;
    return CApplication::CanHandleEvent() && modal == nullptr;
}

void CZivaCommonApp::FailEventIfBusy()
{
    if (!CanHandleEvent())
        Fail(kErrAEBusy);
}

void CZivaCommonApp::FailEventIfBusy(CAppleEvent* event)
{
    if (event != nullptr && event->GetEventClass() == kCoreEventClass && event->GetEventID() == kAEGetData)
        return;
    FailEventIfBusy();
}

void CZivaCommonApp::DoAppleEvent(CAppleEvent* event, AEDesc* reply)
{
    if ((event->GetEventClass() == kAppEventClass || event->GetEventClass() == kCoreEventClass) &&
        event->GetEventID() == kAESystemConfigurationChanged) {
        DisplayChanged();
        return;
    }
    Inherited([&](CZivaCommonAppObject& object) { object.InheritedDoAppleEvent(event, reply); });
}

void CZivaCommonApp::DoCreateElementEvent(CAppleEvent* event, AEDesc* reply)
{
    Inherited([&](CZivaCommonAppObject& object) { object.InheritedDoCreateElementEvent(event, reply); });
}

void CZivaCommonApp::DoPropertyGetDataEvent(DescType property, const AEDesc* requestedType, AEDesc* reply)
{
    Inherited([&](CZivaCommonAppObject& object) {
        object.InheritedDoPropertyGetDataEvent(property, requestedType, reply);
    });
}

void CZivaCommonApp::DoPropertySetDataEvent(DescType property, const AEDesc* data)
{
    Inherited([&](CZivaCommonAppObject& object) { object.InheritedDoPropertySetDataEvent(property, data); });
}

void CZivaCommonApp::AccessObject(DescType desiredClass, const AEDesc* containerToken,
                                  DescType containerClass, DescType keyForm, const AEDesc* keyData,
                                  AEDesc* resultToken, intptr_t refCon)
{
    Inherited([&](CZivaCommonAppObject& object) {
        object.InheritedAccessObject(desiredClass, containerToken, containerClass, keyForm, keyData,
                                     resultToken, refCon);
    });
}

void CZivaCommonApp::CountObjects(DescType elementClass, int32_t* count)
{
    Inherited([&](CZivaCommonAppObject& object) { object.InheritedCountObjects(elementClass, count); });
}

void CZivaCommonApp::GetElementByIndex(DescType elementClass, int32_t index, AEDesc* token)
{
    Inherited(
        [&](CZivaCommonAppObject& object) { object.InheritedGetElementByIndex(elementClass, index, token); });
}

void CZivaCommonApp::DoReopenApplicationEvent()
{
    CWindow* main = CZivaCommonDoc::GetMainWindow(false);
    if (main == nullptr)
        return;
    if (QWidget* widget = main->GetMacWindow(); widget != nullptr && widget->isMinimized())
        widget->showNormal();
}
