/*
 * Answers scripting events for a document's disc: reading and setting its properties, writing,
 * exporting, adding files and asking for a blank disc. DoAppleEvent sends the suite's events to
 * their handlers and leaves the rest to CAppleEventObject, while AccessObject makes the tokens
 * that stand for properties. The write, export and add handlers check parameters and document
 * state first, then work under StScriptAlerts, so that a suppressed message can reach the script
 * through FailScriptEvent. fWritePending is set for a write request until AsyncWriteEventDone
 * clears it, which keeps a second request out meanwhile.
 */
#include "app/CDiscAE.h"

#include "app/AppleEventSuite.h"
#include "app/CQuilvarDoc.h"
#include "app/CVeskoApp.h"
#include "app/CVeskoDoc.h"
#include "app/WaitForRecorderDirector.h"

#include "core/Failure.h"
#include "core/ui/UMessenger.h"
#include "core/ui/UVeskoGUI.h"
#include "disc/CDisc.h"
#include "dvdcopy/ui/CQuilvarItem.h"
#include "dvdcopy/ui/CVUIControllerQuilvar.h"
#include "framework/app/Globals.h"
#include "framework/events/CAppleEvent.h"
#include "framework/events/CScriptingObjects.h"
#include "platform/Errors.h"
#include "platform/Resources.h"
#include "platform/events/AEManager.h"
#include "recording/CRecorder.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

constexpr int32_t errAEWriteDenied = -10003;
constexpr int32_t kErrNoSuchFolder = -120;
constexpr int32_t kMaxCopies = 99;
// The first copy kind of the disc types: these take sources, not files for the disc.
constexpr int16_t kFirstCopyDiscType = 22;
constexpr int32_t kRefreshEverything = 0xFFFF;
constexpr DescType kTypeClassText = AECode("itxt");

// While an event that may not interact runs, the program's messages and questions are not shown: a
// question takes its cancel answer, and the first message becomes the text of the event's error.
class StScriptAlerts : public IAlertAnswerer {
public:
    explicit StScriptAlerts(CAppleEvent* event) : fActive(!event->InteractionPermitted(false))
    {
        if (fActive)
            fPrevious = SetAlertAnswerer(this);
    }
    ~StScriptAlerts() override
    {
        if (fActive)
            SetAlertAnswerer(fPrevious);
    }
    StScriptAlerts(const StScriptAlerts&) = delete;
    StScriptAlerts& operator=(const StScriptAlerts&) = delete;

    std::optional<int16_t> AnswerAlert(const AlertRequest& request) override
    {
        if (fText.IsEmpty())
            fText = request.message;
        // A cancelButton of 0 means the alert has none, and the default button answers instead.
        return request.cancelButton != 0 ? request.cancelButton : request.defaultButton;
    }
    const TCFString& Text() const { return fText; }

private:
    // Whether this object installed itself as the answerer; the destructor puts the previous one
    // back only then.
    bool fActive = false;
    IAlertAnswerer* fPrevious = nullptr;
    TCFString fText;
};

// Runs a step of the document; what it throws ends the event as FailScriptEvent tells.
template <class Step>
void RunStep(CAppleEvent* event, const StScriptAlerts& alerts, Step step)
{
    int32_t result = 0;
    try {
        step();
        return;
    } catch (const LException& failure) {
        result = failure.GetErrorCode();
    }
    // Reached only after a caught LException, and outside the handler. Exceptions of other types
    // pass through RunStep untouched.
    FailScriptEvent(event, result, alerts.Text());
}

// A property that scripts can name, with the data type its token declares.
struct DiscProperty {
    DescType property;
    DescType type;
};
// AccessObject looks properties up here and leaves those it does not find to the base class. A new
// property therefore needs an entry here as well as a case in the get handler, and one in the set
// handler if it can be changed or must be refused.
constexpr DiscProperty kDiscProperties[] = {{pName, kTypeClassText},   {pDiscType, typeSInt32},
                                            {pDiscCopies, typeSInt32}, {pDiscSectors, typeSInt32},
                                            {pDiscTracks, typeSInt32}, {pDiscReady, typeBoolean}};

// The file a disc is saved into: a file URL or a full path, in a folder that exists, and no folder
// itself.
TFSSpec TargetFileOf(const AEDesc& desc)
{
    QString path;
    if (desc.descriptorType == typeFileURL)
        path = QUrl::fromEncoded(
                   QByteArray(reinterpret_cast<const char*>(desc.data.data()), qsizetype(desc.data.size())))
                   .toLocalFile();
    else
        path = CAppleEventObject::GetDescTCFString(&desc).Ref();
    // A URL that names no local file yields an empty path, which is not absolute and so is refused
    // here too.
    if (!QDir::isAbsolutePath(path))
        Fail(errAEWrongDataType);
    const QFileInfo file(path);
    // Only the folder has to exist, not the file: for /images/new.img, /images must be there.
    if (!file.absoluteDir().exists())
        Fail(kErrNoSuchFolder);
    if (file.isDir())
        Fail(kErrParam);
    return TFSSpec::FromPOSIXPath(file.absoluteFilePath().toStdString());
}

}  // namespace

// Does not return: it puts the text, if there is one, into the reply's error string and then fails
// with a code that fits an event's answer. Callers rely on this and carry on below the call as if
// the step had succeeded.
void FailScriptEvent(CAppleEvent* event, int32_t result, const TCFString& told)
{
    TCFString text = told;
    int32_t code = result;
    if (result == kErrQuietCancel) {
        // Told already, or stopped by the user: say which.
        code = text.IsEmpty() ? kErrUserCanceled : kErrAENotDone;
    } else if (result < INT16_MIN || result > INT16_MAX) {
        // A result of -40000, for example, does not fit 16 bits. The script gets kErrAENotDone,
        // and the text belonging to -40000 is kept as the message unless an alert already supplied
        // one.
        code = kErrAENotDone;
        if (text.IsEmpty())
            if (auto own = platform::GetErrorText(result))
                text = TCFString(*own);
    }
    // This comes after the lookup above, so it also covers a result out of range that has no text
    // of its own. A plain kErrUserCanceled stays without a text.
    if (code == kErrAENotDone && text.IsEmpty())
        text = TCFString(kAppEventMessagesList, kScriptNotDoneIndex);
    // Without a reply to fill, the code alone tells of the failure.
    if (!text.IsEmpty() && event->GetReply() != nullptr) {
        const AEDesc desc = MakeTextDesc(text.Ref().toStdU16String());
        AEPutParamDesc(event->GetReply(), keyErrorString, &desc);
    }
    Fail(code);
}

int32_t WriteDocumentDisc(CVeskoDoc& document)
{
    return document.WriteCD(nullptr);
}

CDiscAE::CDiscAE(CVeskoDoc* document) : fDocument(document) {}

CDiscAE::~CDiscAE() = default;

CAppleEventObject* CDiscAE::GetContainer()
{
    return GetApplicationObject();
}

DescType CDiscAE::GetClassID()
{
    return cDisc;
}

TCFString CDiscAE::GetElementName()
{
    CDisc* disc = Disc();
    return disc != nullptr ? disc->GetDiscName() : TCFString();
}

void CDiscAE::MakeSelfSpecifier(AEDesc* result)
{
    // The empty container descriptor stands for the application, so the specifier reads as its
    // disc number 1.
    const AEDesc application;
    const AEDesc index = MakeLongDesc(typeSInt32, 1);
    FailOSErr(AECreateObjSpecifier(cDisc, &application, formAbsolutePosition, &index, result));
}

// Asked of the document on each call and null while it has no disc, so callers must test the
// result before using it.
CDisc* CDiscAE::Disc() const
{
    return fDocument->GetDisc();
}

void CDiscAE::DoAppleEvent(CAppleEvent* event, AEDesc* result)
{
    if (event->GetEventClass() != kSuiteEventClass) {
        CAppleEventObject::DoAppleEvent(event, result);
        return;
    }
    // Events of other classes were passed on above and skip this test. So does an application
    // object that is null or not a CZivaCommonApp.
    if (auto* app = dynamic_cast<CZivaCommonApp*>(gApplication))
        app->FailEventIfBusy(event);
    switch (event->GetEventID()) {
    case kAEWriteDisc: DoWriteDiscEvent(event, result); return;
    case kAEExport: DoExportEvent(event, result); return;
    case kAEAddItems: DoAddEvent(event, result); return;
    case kAEAddSiblingTracks:
        if (fDocument->IsWriting())
            Fail(kErrAEBusy);
        DoAddEventTarvik(event, result);
        return;
    case kAERequestBlankDisc: DoRequestBlankDiscEvent(event, result); return;
    case kAEEndSiblingSession: DoEndKelmarSessionEvent(event, result); return;
    default: CAppleEventObject::DoAppleEvent(event, result); return;
    }
}

void CDiscAE::AccessObject(DescType desiredClass, const AEDesc* containerToken, DescType containerClass,
                           DescType keyForm, const AEDesc* keyData, AEDesc* resultToken, intptr_t refCon)
{
    if (desiredClass == cProperty) {
        const DescType property = GetProperty(keyData);
        for (const DiscProperty& entry : kDiscProperties)
            if (entry.property == property) {
                (new CProperty(this, property, entry.type))->MakeToken(resultToken);
                return;
            }
    }
    CAppleEventObject::AccessObject(desiredClass, containerToken, containerClass, keyForm, keyData,
                                    resultToken, refCon);
}

void CDiscAE::DoPropertyGetDataEvent(DescType propID, const AEDesc* requestedType, AEDesc* result)
{
    CDisc* disc = Disc();
    // pClass alone is answered without a disc: it reaches the default case, which never touches
    // the null pointer.
    if (disc == nullptr && propID != pClass) {
        Fail(errAENoSuchObject);
    }
    switch (propID) {
    case pName: CreateUnicodeStringDesc(disc->GetDiscName(), result); return;
    case pDiscType: CreateLongDesc(typeSInt32, fDocument->GetDiscType(), result); return;
    case pDiscCopies: CreateLongDesc(typeSInt32, disc->GetNumCopies(), result); return;
    case pDiscSectors:
        // The size is computed in 64 bits but answered in 32, so 3000000000 sectors are reported
        // as 2147483647 instead of wrapping to a negative number.
        CreateLongDesc(typeSInt32, int32_t(std::min<int64_t>(disc->CalcDiscSize(true, true), INT32_MAX)),
                       result);
        return;
    case pDiscTracks: CreateLongDesc(typeSInt32, disc->GetNumTracks(), result); return;
    case pDiscReady: CreateBooleanDesc(disc->IsReadyToWrite(), result); return;
    default: CAppleEventObject::DoPropertyGetDataEvent(propID, requestedType, result); return;
    }
}

void CDiscAE::DoPropertySetDataEvent(DescType propID, const AEDesc* data)
{
    CDisc* disc = Disc();
    if (disc == nullptr)
        Fail(errAENoSuchObject);
    // Tested before the property is looked at, so during a write even a read-only property answers
    // kErrAEBusy, not errAEWriteDenied.
    if (fDocument->IsWriting())
        Fail(kErrAEBusy);
    switch (propID) {
    case pName: {
        TCFString name;
        if (!GetDescTCFString(data, name))
            Fail(kErrParam);
        disc->SetDiscName(name);
        break;
    }
    case pDiscType: {
        const int32_t type = GetDescLong(data);
        if (type < 1 || type > kLastDiscType)
            Fail(kErrParam);
        fDocument->SetDiscType(int16_t(type));
        break;
    }
    case pDiscCopies: {
        const int32_t copies = GetDescLong(data);
        // 1 and 99 are accepted, while 0 and 100 fail before the disc is touched.
        if (copies < 1 || copies > kMaxCopies)
            Fail(kErrParam);
        disc->SetNumCopies(copies);
        break;
    }
    // These can only be read. Fail throws, so control does not run on into the default case.
    case pDiscSectors:
    case pDiscTracks:
    case pDiscReady: Fail(errAEWriteDenied);
    default: CAppleEventObject::DoPropertySetDataEvent(propID, data); return;
    }
    // Only the name, type and copies cases get here; properties handled by the base class return
    // without this refresh.
    UVeskoGUI::UpdateGUI(kRefreshEverything);
}

void CDiscAE::DoWriteDiscEvent(CAppleEvent* event, AEDesc* reply)
{
    event->FailMoreRequiredParams();
    // fWritePending also refuses a request that arrives while an earlier one is still inside
    // WriteDocumentDisc, even if the document does not yet count as writing.
    if (fDocument->IsWriting() || fWritePending)
        Fail(kErrAEBusy);
    if (Disc() == nullptr || !fDocument->IsReadyToWrite())
        Fail(kErrAENothingToWrite);
    if (gRecorder == nullptr)
        Fail(kErrAENoRecorder);
    // Lives until this handler returns, so it answers only the alerts raised while the event is
    // being served.
    const StScriptAlerts alerts(event);
    // Set before the call, so that an AsyncWriteEventDone made during the write finds the request
    // open and can close it.
    fWritePending = true;
    int32_t result = 0;
    try {
        result = WriteDocumentDisc(*fDocument);
    } catch (const LException& failure) {
        result = failure.GetErrorCode();
    }
    // A write that the document defers ends its request itself; one that ran here ends it now.
    if (fWritePending)
        AsyncWriteEventDone(int16_t(std::clamp<int32_t>(result, INT16_MIN, INT16_MAX)));
    // AsyncWriteEventDone is given a clamped value, 32767 for a result of 40000, but the full
    // result goes on from here so that FailScriptEvent can still look up its own text.
    if (result != 0)
        FailScriptEvent(event, result, alerts.Text());
    CreateBooleanDesc(true, reply);
}

void CDiscAE::AsyncWriteEventDone(int16_t err)
{
    fWritePending = false;
    fLastWriteResult = err;
}

void CDiscAE::DoExportEvent(CAppleEvent* event, AEDesc* reply)
{
    AEDesc target;
    event->GetRequiredParamDesc(keyTargetFile, typeWildCard, &target);
    // Has to follow the parameter reads, because it refuses an event with required parameters that
    // nobody has fetched.
    event->FailMoreRequiredParams();
    const TFSSpec file = TargetFileOf(target);
    if (fDocument->IsWriting())
        Fail(kErrAEBusy);
    auto* copy = dynamic_cast<CQuilvarDoc*>(fDocument);
    // Exporting other kinds of disc belongs to the export tools of a later version.
    if (copy == nullptr)
        Fail(kErrAENotAvailable);
    CVUIControllerQuilvar* controller = copy->GetCurrentQuilvarController();
    // The order matters: each test guards the pointer that the next one follows.
    if (controller == nullptr || controller->GetFirstItem() == nullptr ||
        !controller->GetFirstItem()->HasValidSource())
        Fail(kErrAENothingToWrite);
    const StScriptAlerts alerts(event);
    RunStep(event, alerts, [&] { copy->DoSaveAsImage(file, false, false); });
    CreateBooleanDesc(true, reply);
}

void CDiscAE::DoAddEvent(CAppleEvent* event, AEDesc* reply)
{
    // When keyTargetFile carries the items, the direct object is not read for them; otherwise it
    // must hold the items itself.
    AEDesc items;
    if (!event->GetOptionalParamDesc(keyTargetFile, typeWildCard, &items))
        event->GetRequiredParamDesc(keyDirectObject, typeWildCard, &items);
    event->FailMoreRequiredParams();
    const std::vector<TFSSpec> files = FilesOfDesc(items);
    if (files.empty())
        Fail(errAEWrongDataType);
    if (fDocument->IsWriting())
        Fail(kErrAEBusy);
    // All are there before any is added.
    for (const TFSSpec& file : files)
        if (!QFileInfo::exists(QString::fromStdString(file.GetPOSIXPath())))
            Fail(kErrFileNotFound);
    const StScriptAlerts alerts(event);
    // The first file that fails ends the event, and the files added before it stay in the
    // document. The alerts object spans the whole loop, so the first message told for any file is
    // the one reported.
    for (const TFSSpec& file : files)
        RunStep(event, alerts, [&] {
            // Fetched anew for each file, because adding the previous one may have changed the
            // document's disc.
            CDisc* disc = Disc();
            // Type 21 still hands the file to the disc through ChooseData, while type 22 and
            // above, or a document without a disc, goes through OpenFile.
            if (disc == nullptr || fDocument->GetDiscType() >= kFirstCopyDiscType)
                fDocument->OpenFile(file);
            else
                disc->ChooseData(&file, nullptr);
        });
    fDocument->SetFillIndicatorDirty();
    CreateBooleanDesc(true, reply);
}

void CDiscAE::DoAddEventTarvik(CAppleEvent* event, AEDesc*)
{
    event->FailMoreRequiredParams();
    // The sibling audio tool's tracks come with the audio discs of a later version.
    Fail(kErrAENotAvailable);
}

void CDiscAE::DoRequestBlankDiscEvent(CAppleEvent* event, AEDesc* reply)
{
    event->FailMoreRequiredParams();
    if (gRecorder == nullptr)
        Fail(kErrAENoRecorder);
    if (fDocument->IsWriting())
        Fail(kErrAEBusy);
    // The first answer may still report the last medium change.
    gRecorder->TestUnitReady();
    const int16_t ready = gRecorder->TestUnitReady();
    if (ready == kUnitBusy)
        Fail(kErrAERecorderBusy);
    if (ready == kUnitReady) {
        bool appendable = false;
        bool blank = false;
        bool erasable = false;
        // A disc whose status cannot be read is refused like one with content. An erasable disc
        // that holds data is refused too, as only blank counts.
        if (gRecorder->GetDiscStatus(appendable, blank, erasable) != 0 || !blank)
            Fail(kErrAEDiscNotBlank);
        CreateBooleanDesc(true, reply);
        return;
    }
    // No disc yet: only someone at the screen can put one in.
    if (!event->InteractionPermitted(false) || !gUserInteractionAllowed)
        Fail(kErrAENoBlankDisc);
    // Interaction was just found to be permitted, so this installs no answerer: the dialog's
    // messages appear on screen and Text stays empty.
    const StScriptAlerts alerts(event);
    RunStep(event, alerts, [&] {
        // FailOSErr throws a nonzero dialog result, which RunStep catches and turns into the
        // event's error.
        FailOSErr(WaitForRecorderDirector::RunWaitForRecorderDialog(
            WaitForRecorderDirector::kBlank, Disc(), WaitForRecorderDirector::kOrdinary, TCFString(),
            TCFString(), TCFString(), TCFString(), TCFString()));
    });
    CreateBooleanDesc(true, reply);
}

void CDiscAE::DoEndKelmarSessionEvent(CAppleEvent* event, AEDesc*)
{
    // An event with unread required parameters is refused for those first, before the general
    // answer below.
    event->FailMoreRequiredParams();
    // The sibling recording tool's sessions come with a later version.
    Fail(kErrAENotAvailable);
}
