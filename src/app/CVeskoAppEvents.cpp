// The burning product's scripting: its suite of events, its properties, the disc element and server
// mode.
#include "app/CVeskoApp.h"

#include "app/AppleEventSuite.h"
#include "app/CDiscAE.h"
#include "app/CVeskoDoc.h"
#include "app/CZivaCommonAppObject.h"
#include "app/WaitForRecorderDirector.h"

#include "core/Failure.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "dvdcopy/ui/CVUIControllerQuilvar.h"
#include "framework/events/CAppleEvent.h"
#include "framework/events/CScriptingObjects.h"
#include "framework/views/CWindow.h"
#include "images/UImageMounter.h"
#include "mainwindow/CCompareDirector.h"
#include "platform/Errors.h"
#include "recording/CRecorder.h"

#include <QFileInfo>
#include <QWidget>

#include <array>

// Script events enter through DoAppleEvent, which hands events of other classes to the base
// application and sends the suite's own to the main document's disc scripting object, to a command
// or to a handler here. Object lookups take a second path: AccessObject and GetElementByIndex make
// tokens for the current disc or an application property, and the property methods then read or
// write the values. Handlers share the one main document, looked up afresh for each event, and the
// global recorder, and either may be null. Checks that can refuse an event come before the work
// that changes the disc.
bool gServerMode = false;
// Scripts change this through the pUserInteraction property. The handlers below don't read it
// directly; they ask the event whether interaction is permitted.
bool gUserInteractionAllowed = true;

namespace {

constexpr int32_t errAENoUserInteraction = -1713;
constexpr int32_t errAEWriteDenied = -10003;

CVeskoDoc* MainDocument()
{
    // The result is null both when there is no main document and when the main one is of another
    // class, so callers need only one test.
    return dynamic_cast<CVeskoDoc*>(CZivaCommonDoc::GetMain(false));
}

// The main document of an event that needs one, once the application can take the event.
CVeskoDoc& RequireDocument(CZivaCommonApp& app, CAppleEvent* event)
{
    // The document is looked up before the busy test, so a script without a document gets
    // errAENotAnElement even while the application is busy. The dereference at the end relies on
    // Fail not returning.
    CVeskoDoc* document = MainDocument();
    if (document == nullptr)
        Fail(errAENotAnElement);
    app.FailEventIfBusy(event);
    return *document;
}

void ExpandMainWindow()
{
    CWindow* main = CZivaCommonDoc::GetMainWindow(false);
    if (main == nullptr)
        return;
    // Only a minimized window is touched; one that is already open keeps its size and state.
    if (QWidget* widget = main->GetMacWindow(); widget != nullptr && widget->isMinimized())
        widget->showNormal();
}

struct DiscClass {
    DescType discClass;
    int16_t type;
    int32_t subtype;  // 0: none
};
// Two classes may share a type and differ in subtype: dCDA gives type 6 with subtype 6, dCD+ gives
// type 6 with subtype 8. The array size must match the number of rows, because surplus entries
// would be zero-filled and would match a class code of 0.
constexpr std::array<DiscClass, 21> kDiscClasses{{
    {AECode("dMVo"), 1, 0},
    {AECode("dI96"), 2, 0},
    {AECode("dMIH"), 3, 0},
    {AECode("dDId"), 4, 0},
    {AECode("dGXA"), 5, 0},
    {AECode("dCDA"), 6, 6},
    {AECode("dCD+"), 6, 8},
    {AECode("dCDi"), 7, 0},
    {AECode("dSCS"), 11, 0},
    {AECode("dPHO"), 12, 0},
    {AECode("dMFF"), 13, 0},
    {AECode("dUDF"), 14, 0},
    {AECode("dCPY"), 15, 0},
    {AECode("dMP3"), 16, 0},
    {AECode("dVCD"), 18, 0},
    {AECode("dDAl"), 20, 0},
    {AECode("dDIM"), 29, 0},
    {AECode("dVTS"), 31, 0},
    // The copy's own kinds: a disc, a disc image and a DVD folder as the source.
    {AECode("dQDC"), 22, 0},
    {AECode("dQIC"), 23, 0},
    {AECode("dQFC"), 24, 0},
}};

// The type of a property of the application's table; 0 for one it does not have.
DescType PropertyType(DescType property)
{
    // AccessObject takes 0 as the sign to pass the property on to the base class, so a new
    // property needs a row here as well as a case in the get and set methods.
    switch (property) {
    case pUserInteraction: return typeSInt32;
    case pBusy:
    case pSimulationMode:
    case pServerMode: return typeBoolean;
    case pMediaInfo: return typeSInt32;
    default: return 0;
    }
}

// The question of the sharing layer, run on the main thread.
class StCanAcceptConnection : public LXMainThreadSwitcher {
public:
    explicit StCanAcceptConnection(CZivaCommonApp* app) : fApp(app) {}
    // Both conditions must hold, and the answer is the opposite of what the pBusy property
    // reports.
    int Run() override { return fApp->CanHandleEvent() && !CZivaCommonDoc::MainIsWriting() ? 1 : 0; }

private:
    // Borrowed: the question lives on the stack of a method of this same application, so the
    // pointer cannot outlast it.
    CZivaCommonApp* fApp = nullptr;
};

}  // namespace

bool CVeskoApp::DiscTypeOfClass(DescType discClass, int16_t* type, int32_t* subtype)
{
    // On a miss the two results are left as the caller set them, so only the return value tells
    // whether they mean anything.
    for (const DiscClass& entry : kDiscClasses)
        if (entry.discClass == discClass) {
            *type = entry.type;
            *subtype = entry.subtype;
            return true;
        }
    return false;
}

bool CVeskoApp::DoEventOutsideSuite(CAppleEvent* event, AEDesc* reply, bool takeServerMode)
{
    // False means nothing was done and the caller must handle the event itself; true means the
    // base class has already had it.
    if (event->GetEventClass() == kSuiteEventClass)
        return false;
    if (event->GetEventClass() == kAppEventClass &&
        (event->GetEventID() == kAEOpenApplication || event->GetEventID() == kAEOpenDocuments)) {
        ExpandMainWindow();
        // Applied only if the parameter came with the event, so a plain launch or open leaves the
        // current server mode alone.
        bool server = false;
        if (takeServerMode && event->GetOptionalParamPtr(keyServerMode, typeBoolean, sizeof server, &server))
            SetServerMode(server);
    }
    CZivaCommonApp::DoAppleEvent(event, reply);
    return true;
}

void CVeskoApp::DoAppleEvent(CAppleEvent* event, AEDesc* reply)
{
    if (DoEventOutsideSuite(event, reply, true))
        return;
    // Event IDs are unique only within their class. The call above has taken away all other
    // classes, so the ID alone is enough here.
    switch (event->GetEventID()) {
    case kAEWriteDisc: RequireDocument(*this, event).GetDiscAE()->DoWriteDiscEvent(event, reply); return;
    case kAEExport: RequireDocument(*this, event).GetDiscAE()->DoExportEvent(event, reply); return;
    case kAEAddItems: RequireDocument(*this, event).GetDiscAE()->DoAddEvent(event, reply); return;
    // Unlike its neighbours, this event makes the missing document before failing. The script
    // still gets errAENotAnElement for this call, but a repeated one can find a document.
    case kAEAddSiblingTracks: {
        CVeskoDoc* document = MainDocument();
        if (document == nullptr) {
            CreateDocument();
            Fail(errAENotAnElement);
        }
        FailEventIfBusy(event);
        if (document->IsWriting())
            Fail(kErrAEBusy);
        document->GetDiscAE()->DoAddEventTarvik(event, reply);
        return;
    }
    case kAERequestBlankDisc:
        RequireDocument(*this, event).GetDiscAE()->DoRequestBlankDiscEvent(event, reply);
        return;
    case kAEEndSiblingSession:
        RequireDocument(*this, event).GetDiscAE()->DoEndKelmarSessionEvent(event, reply);
        return;
    case kAEAddTrack:
        if (MainDocument() == nullptr)
            Fail(errAENotAnElement);
        return;
    case kAEEjectDisc: DoCommand(cmdEject); return;
    case kAECloseTray: DoCommand(cmdCloseTrayOrFail); return;
    case kAECompareFiles: DoCompareEvent(event, reply); return;
    case kAEMountImage: {
        AEDesc direct;
        event->GetRequiredParamDesc(keyDirectObject, typeWildCard, &direct);
        event->FailMoreRequiredParams();
        // The wildcard accepts a file in whatever form the script sent it, and the conversion
        // yields a list. An empty list and a list of several files are both refused.
        const std::vector<TFSSpec> files = FilesOfDesc(direct);
        if (files.size() != 1)
            Fail(errAEWrongDataType);
        const std::string path = files[0].GetPOSIXPath();
        // A folder is refused as not found too, since only a regular file can be an image here.
        if (!QFileInfo(QString::fromStdString(path)).isFile())
            Fail(kErrFileNotFound);
        int16_t volume = 0;
        std::string message;
        // Only someone at the screen can type the passphrase of an encrypted image.
        const int32_t result = event->InteractionPermitted(false)
                                   ? UImageMounter::InspectAndMount(path, volume, message)
                                   : UImageMounter::InspectAndMount(path, std::string(), volume, message);
        if (result != 0)
            FailScriptEvent(event, result, TCFString(QString::fromStdString(message)));
        return;
    }
    // The event only marks the change; the work is left to DoHotPlug, which may have to hold it
    // back.
    case kAEDeviceGoodbye:
    case kAEDeviceChanged:
    case kAETapeDeviceChanged: SetHotPlugPending(); return;
    default: CZivaCommonApp::DoAppleEvent(event, reply); return;
    }
}

void CVeskoApp::DoCreateElementEvent(CAppleEvent* event, AEDesc* reply)
{
    uint8_t kind[4] = {};
    event->GetRequiredParamPtr(keyAEObjectClass, typeType, sizeof kind, kind);
    int16_t type = 0;
    int32_t subtype = 0;
    // The class arrives as four raw bytes, and reading them big-endian puts the first character in
    // the highest byte whatever the host's byte order. A class outside the table is the base
    // class's to create.
    if (!DiscTypeOfClass(DescType(ReadBigEndian32(kind)), &type, &subtype)) {
        CZivaCommonApp::DoCreateElementEvent(event, reply);
        return;
    }
    AEDesc properties;
    const bool withProperties = event->GetOptionalParamDesc(keyAEPropertyData, typeAERecord, &properties);
    event->FailMoreRequiredParams();
    FailEventIfBusy(event);
    if (MainDocument() == nullptr)
        CreateDocument();
    // Looked up again because CreateDocument may not have produced a document of this class. The
    // writing test must come before SetDiscType, which would swap the disc under a running write.
    CVeskoDoc* document = MainDocument();
    if (document == nullptr || document->IsWriting())
        Fail(kErrAEElementNotCreated);
    // This also swaps in the controller of the new type, so the current controller may be asked
    // for only after it.
    document->SetDiscType(type);
    // The copy's modes keep their jobs with their controllers, which clear them; replacing the disc
    // under such a mode would leave the mode showing a job the disc no longer has.
    if (auto* copyMode = dynamic_cast<CVUIControllerQuilvar*>(document->GetCurrentUIController()))
        copyMode->DoClear();
    else
        document->DoClearDisc();
    // Clearing makes the type's disc anew: its subtype comes after.
    if (subtype != 0)
        document->SetDiscSubtype(subtype, true);
    CDiscAE* disc = document->GetDiscAE();
    // Properties are set in the order of the record, after clearing, which would otherwise wipe
    // them. Nothing is rolled back: if one fails, the cleared disc and the properties set before
    // it stay.
    if (withProperties)
        for (const AEKeyDesc& field : properties.fields)
            disc->DoPropertySetDataEvent(field.keyword, &field.descriptor);
    disc->MakeToken(reply);
}

void CVeskoApp::AccessObject(DescType desiredClass, const AEDesc* containerToken, DescType containerClass,
                             DescType keyForm, const AEDesc* keyData, AEDesc* resultToken, intptr_t refCon)
{
    if (desiredClass == cProperty) {
        const DescType property = CAppleEventObject::GetProperty(keyData);
        // The current disc is answered with the disc object's own token rather than a property
        // token, so later events address the disc itself.
        if (property == pCurrentDisc) {
            CVeskoDoc* document = MainDocument();
            if (document == nullptr)
                Fail(errAENotAnElement);
            document->GetDiscAE()->MakeToken(resultToken);
            return;
        }
        if (const DescType type = PropertyType(property); type != 0) {
            (new CProperty(CZivaCommonAppObject::Get(), property, type))->MakeToken(resultToken);
            return;
        }
    }
    // Other classes and properties unknown to the table end up here.
    CZivaCommonApp::AccessObject(desiredClass, containerToken, containerClass, keyForm, keyData, resultToken,
                                 refCon);
}

void CVeskoApp::DoPropertyGetDataEvent(DescType property, const AEDesc* requestedType, AEDesc* reply)
{
    switch (property) {
    case pUserInteraction:
        CAppleEventObject::CreateLongDesc(
            typeEnumerated,
            int32_t(gUserInteractionAllowed ? kUserInteractionAllowed : kUserInteractionNever), reply);
        return;
    case pBusy:
        CAppleEventObject::CreateBooleanDesc(CZivaCommonDoc::MainIsWriting() || !CanHandleEvent(), reply);
        return;
    case pMediaInfo: CAppleEventObject::CreateLongDesc(typeSInt32, GetAEMediaInfo(), reply); return;
    case pSimulationMode:
        // Without a recorder the answer is false, whatever the simulation setting holds.
        CAppleEventObject::CreateBooleanDesc(gRecorder != nullptr && CRecorder::GetSimulationMode(), reply);
        return;
    case pServerMode: CAppleEventObject::CreateBooleanDesc(cFakeServerMode, reply); return;
    default: CZivaCommonApp::DoPropertyGetDataEvent(property, requestedType, reply); return;
    }
}

void CVeskoApp::DoPropertySetDataEvent(DescType property, const AEDesc* data)
{
    switch (property) {
    case pUserInteraction:
        // Any value other than the one for never turns interaction on, including values this code
        // does not know.
        gUserInteractionAllowed = CAppleEventObject::GetDescEnum(data) != kUserInteractionNever;
        return;
    case pSimulationMode: SetSimulationMode(CAppleEventObject::GetDescBoolean(data)); return;
    case pServerMode: SetServerMode(CAppleEventObject::GetDescBoolean(data)); return;
    // Both are read-only. The case has no return and relies on Fail leaving the method; otherwise
    // it would run on into the base class's setter.
    case pBusy:
    case pMediaInfo: Fail(errAEWriteDenied);
    default: CZivaCommonApp::DoPropertySetDataEvent(property, data); return;
    }
}

void CVeskoApp::CountObjects(DescType elementClass, int32_t* count)
{
    // There is at most one disc element, that of the main document, so the count is 0 or 1 and
    // matches the only index GetElementByIndex accepts.
    if (elementClass == cDisc) {
        *count = MainDocument() != nullptr ? 1 : 0;
        return;
    }
    CZivaCommonApp::CountObjects(elementClass, count);
}

void CVeskoApp::GetElementByIndex(DescType elementClass, int32_t index, AEDesc* token)
{
    if (elementClass == cDisc) {
        CVeskoDoc* document = MainDocument();
        // Indexes start at 1. Zero, negative values and anything above 1 all give the same error.
        if (document == nullptr || index != 1)
            Fail(errAEIndexTooLarge);
        document->GetDiscAE()->MakeToken(token);
        return;
    }
    CZivaCommonApp::GetElementByIndex(elementClass, index, token);
}

void CVeskoApp::DoReopenApplicationEvent()
{
    // Server mode is left before the base class reopens the application, so that the reopening
    // runs in normal mode.
    if (GetServerMode())
        SetServerMode(false);
    CZivaCommonApp::DoReopenApplicationEvent();
}

void CVeskoApp::DoCompareEvent(CAppleEvent* event, AEDesc* reply)
{
    AEDesc original;
    AEDesc copy;
    event->GetRequiredParamDesc(keyCompareOriginal, typeWildCard, &original);
    event->GetRequiredParamDesc(keyCompareCopy, typeWildCard, &copy);
    // This check follows the reading of both files because it looks for required parameters that
    // nobody has fetched.
    event->FailMoreRequiredParams();
    const std::vector<TFSSpec> originals = FilesOfDesc(original);
    const std::vector<TFSSpec> copies = FilesOfDesc(copy);
    if (originals.size() != 1 || copies.size() != 1)
        Fail(errAEWrongDataType);
    // Existence is enough here, so folders pass this test, unlike the image to be mounted.
    for (const TFSSpec& file : {originals[0], copies[0]})
        if (!QFileInfo::exists(QString::fromStdString(file.GetPOSIXPath())))
            Fail(kErrFileNotFound);
    // The compare runs in its window until the user closes it: a script that may not interact would
    // wait for ever.
    if (!event->InteractionPermitted(true))
        Fail(errAENoUserInteraction);
    FailEventIfBusy(event);
    // A compare that fails answers its error; only its answer is a result.
    const bool same = CCompareWindowDirector::RunCompareDialogModally(originals[0], copies[0]);
    // Files that differ are a normal result, reported as false and not as an error.
    CAppleEventObject::CreateBooleanDesc(same, reply);
}

// The result is either one of the two kMediaInfo codes or the free space on the medium. This can
// open a dialog and wait, so reading the property may take as long as the drive does.
int32_t CVeskoApp::GetAEMediaInfo()
{
    if (gRecorder == nullptr)
        return kMediaInfoNoRecorder;
    // The first answer may still report the last medium change.
    gRecorder->TestUnitReady();
    int32_t ready = gRecorder->TestUnitReady();
    if (ready == kUnitBusy) {
        // Outside an event there is no script to ask, so a null event counts as permission to show
        // the dialog. If interaction is refused, the busy code stays in place and leads to the
        // not-ready answer below.
        CAppleEvent* event = CAppleEvent::GetCurrentEvent();
        // Waiting for the drive needs the user; a script that may not interact is told at once.
        ready = event == nullptr || event->InteractionPermitted(false)
                    ? WaitForRecorderDirector::RunWaitForRecorderDialog(
                          WaitForRecorderDirector::kWritable, nullptr, WaitForRecorderDirector::kOrdinary,
                          TCFString(), TCFString(), TCFString(), TCFString(), TCFString())
                    : ready;
    }
    // After a wait this tests the dialog's result, so anything but 0 from it also counts as not
    // ready.
    if (ready != 0)
        return kMediaInfoNotReady;
    int64_t free = 0;
    // A failed query answers 0, which a script cannot tell from a full medium.
    if (gRecorder->GetFreeSpace(&free) != 0)
        return 0;
    // The reply has room for 32 bits only, so larger values are capped: 3000000000 is reported as
    // 2147483647.
    return int32_t(std::min<int64_t>(free, INT32_MAX));
}

bool CVeskoApp::OKToAcceptVeskoAnywhereConnection()
{
    StCanAcceptConnection question(this);
    // Only an answer of exactly 1 accepts the connection; any other result refuses it.
    return question.RunAsMain(false) == 1;
}

void CVeskoApp::MediaAssetDetected(VeskoMediaAsset* asset)
{
    // Without a main document the news is dropped, not kept for a document opened later.
    if (CVeskoDoc* document = MainDocument())
        document->MediaAssetDetected(asset);
}

void CVeskoApp::MediaAssetDisappeared(VeskoMediaAsset* asset)
{
    if (CVeskoDoc* document = MainDocument())
        document->MediaAssetDisappeared(asset);
}

void CVeskoApp::DoHotPlug()
{
    // While the disc-label tool works with the drive, only it may take a device change; it comes with
    // a later version, so the change waits until the tool is done.
    if (fHotPlugPending && fDiscLabelBusy)
        return;
    // The early return leaves fHotPlugPending set, so the change is not lost and a later call can
    // take it. With nothing pending, the base class runs even while the label tool is busy.
    CZivaCommonApp::DoHotPlug();
}
