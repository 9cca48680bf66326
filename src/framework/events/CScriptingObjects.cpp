/*
 * Exposes a running application, its documents, windows, files and current command target to Apple
 * events. An event arrives at a scripting object's DoAppleEvent, which handles the pairs of class
 * and ID it knows and hands the rest to CAppleEventObject. Object specifiers are resolved by
 * AccessObject, GetElementByIndex and CountObjects, which wrap framework pointers in short-lived
 * objects or property tokens that later get or set data. CScripting ties this together: it creates
 * the application object before it installs the handlers, registers itself as bridge and recorder,
 * and undoes those registrations in its destructor.
 */
#include "framework/events/CScriptingObjects.h"

#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/CDesktop.h"
#include "framework/app/CDocument.h"
#include "framework/app/CPrinter.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/events/AppleEventDispatch.h"
#include "framework/events/CAppleEvent.h"
#include "framework/views/CWindow.h"

#include "core/Failure.h"
#include "core/types/CFile.h"
#include "platform/events/AEManager.h"
#include "platform/events/EventBus.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>

namespace {

constexpr int32_t kQuitRefusedMessage = 7;
// One less than the 256-byte buffer in NameOf, so the two have to change together.
constexpr int32_t kMaxNameLength = 255;
// The type declared in the tokens for name properties; the application, document, window and file
// objects share it.
constexpr DescType kTypeClassText = AECode("itxt");

// The documents among the application's directors, front first: only documents count as documents.
CDocument* NthDocument(CApplication* application, int32_t index)
{
    int32_t seen = 0;
    // Directors are numbered from 1, and those that aren't documents are passed over without being
    // counted. With a document, another director and a second document, index 2 is found at n = 3.
    // An index below 1 matches nothing, because seen is already 1 at the first comparison, so it
    // gives null just as an index past the end does.
    for (int32_t n = 1; n <= application->CountDirectors(); ++n)
        if (auto* document = dynamic_cast<CDocument*>(application->NthDirector(n)))
            if (++seen == index)
                return document;
    return nullptr;
}

TCFString NameOf(const AEDesc* data)
{
    unsigned char name[256] = {};
    CAppleEventObject::GetDescString(data, name, kMaxNameLength);
    return TCFString(name);
}

// A property object of `owner` made for the token.
void PropertyToken(CAppleEventObject* owner, DescType propID, DescType type, AEDesc* token)
{
    (new CProperty(owner, propID, type))->MakeToken(token);
}

}  // namespace

std::vector<TFSSpec> FilesOfDesc(const AEDesc& direct)
{
    std::vector<TFSSpec> files;
    AEDesc list;
    // Coercing to a list first lets one loop serve both a single file and a list of files. If the
    // coercion fails, the event fails here.
    FailOSErr(AECoerceDesc(&direct, typeAEList, &list));
    for (const AEDesc& item : list.items) {
        TFSSpec spec;
        if (CAppleEventObject::GetDescTFSSpec(&item, spec)) {
            files.push_back(spec);
            continue;
        }
        // Text is tried only after the item has failed to convert to a file spec. It has to be a
        // full path, since there is no folder here to resolve a relative one against: "/tmp/a.txt"
        // is accepted and "a.txt" raises errAETypeError. One bad item fails the whole call, so the
        // caller never acts on part of the list.
        const TCFString path = CAppleEventObject::GetDescTCFString(&item);
        if (!path.Ref().startsWith(u'/'))
            Fail(errAETypeError);
        files.push_back(TFSSpec::FromPOSIXPath(path.Ref().toStdString()));
    }
    return files;
}

// ---- The application ---------------------------------------------------------------------------------

CApplicationObject::CApplicationObject(CApplication* application) : fApplication(application)
{
    // Documents and windows return this registered object as their container, so it has to outlive
    // their use of it.
    SetApplicationObject(this);
}

CApplicationObject::~CApplicationObject()
{
    // Clears the registration only if it is still this object's own, so destroying an older
    // instance leaves a newer one registered.
    if (GetApplicationObject() == this)
        SetApplicationObject(nullptr);
}

void CApplicationObject::DoAppleEvent(CAppleEvent* event, AEDesc* result)
{
    // An event ID has meaning only within its class, so the switch below is reached for the
    // application class alone.
    if (event->GetEventClass() != kAppEventClass) {
        CAppleEventObject::DoAppleEvent(event, result);
        return;
    }
    switch (event->GetEventID()) {
    case kAEOpenApplication:
        // The check for unread required parameters comes before the action, so an event carrying
        // something this handler does not understand fails before anything has changed.
        event->FailMoreRequiredParams();
        fApplication->DoOpenApplicationEvent();
        break;
    case kAEReopenApplication:
        event->FailMoreRequiredParams();
        fApplication->DoReopenApplicationEvent();
        break;
    case kAEOpenDocuments: DoOpenOrPrintDocEvent(event, false); break;
    case kAEPrintDocuments: DoOpenOrPrintDocEvent(event, true); break;
    case kAEShowPreferences:
        fApplication->FailEventIfBusy();
        event->FailMoreRequiredParams();
        fApplication->DoShowPreferencesEvent();
        break;
    case kAEQuitApplication: DoQuitApplicationEvent(event); break;
    case kAEStartRecording:
    case kAEStopRecording: {
        event->FailMoreRequiredParams();
        // Both events share this path, and the ID decides the direction. The application's flag
        // and the recorder that collects events are separate states, set together here; the flag
        // is set even when no CScripting exists.
        const bool on = event->GetEventID() == kAEStartRecording;
        fApplication->SetRecordingOn(on);
        if (CScripting* scripting = CScripting::Get())
            scripting->SetRecording(on);
        break;
    }
    default: CAppleEventObject::DoAppleEvent(event, result); break;
    }
}

void CApplicationObject::DoOpenOrPrintDocEvent(CAppleEvent* event, bool print)
{
    fApplication->FailEventIfBusy();
    AEDesc direct;
    event->GetDirectObject(&direct);
    const std::vector<TFSSpec> files = FilesOfDesc(direct);
    // This has to follow the reading of the direct object, which would otherwise still count as an
    // unread required parameter. It also has to come before the files are opened or printed, so
    // that a rejected event opens nothing.
    event->FailMoreRequiredParams();
    fApplication->DoOpenOrPrintDocEvent(files, print);
}

void CApplicationObject::DoQuitApplicationEvent(CAppleEvent* event)
{
    // The option arrives as four big-endian bytes, so 6E 6F 20 20 becomes 0x6E6F2020 whatever the
    // byte order of the host. When the parameter is absent, saveOption keeps kSaveOptionAsk.
    uint8_t option[4] = {};
    uint32_t saveOption = kSaveOptionAsk;
    if (event->GetOptionalParamPtr(keyAESaveOptions, typeEnumerated, sizeof option, option))
        saveOption = uint32_t(ReadBigEndian32(option));
    event->FailMoreRequiredParams();
    fApplication->FailEventIfBusy();
    // The save option is shared by the whole CDocument class rather than passed to Quit. It is put
    // back to kSaveOptionAsk both on return and on an exception; otherwise a later close by the
    // user would inherit the script's choice.
    CDocument::SetSaveOption(saveOption);
    try {
        fApplication->Quit();
    } catch (...) {
        CDocument::SetSaveOption(kSaveOptionAsk);
        throw;
    }
    CDocument::SetSaveOption(kSaveOptionAsk);
    // Quit can return normally with the application still running. The sender then gets an error
    // instead of a success reply. The save option has already been reset, so this failure leaves
    // nothing behind.
    if (fApplication->IsRunning())
        FailEventMsg(kQuitRefusedMessage);
}

void CApplicationObject::DoCreateElementEvent(CAppleEvent* event, AEDesc* result)
{
    uint8_t kind[4] = {};
    event->GetRequiredParamPtr(keyAEObjectClass, typeType, sizeof kind, kind);
    AEDesc target;
    event->GetInsertionLoc(false, &target, nullptr);
    event->FailMoreRequiredParams();
    // A null target stands for the application itself, the one container accepted here, and
    // documents are the one class that can be made in it.
    if (!target.IsNull() || uint32_t(ReadBigEndian32(kind)) != cDocument)
        FailEvent();
    // Until its specifier has been built, the new document is this method's to clean up. If that
    // step throws, the document is deleted, so a failed event does not leave behind a document the
    // script was never told about.
    CDocument* document = fApplication->CreateDocumentSafely();
    try {
        CDocumentObject object(document);
        object.MakeSelfSpecifier(result);
    } catch (...) {
        delete document;
        throw;
    }
}

void CApplicationObject::DoPropertyGetDataEvent(DescType propID, const AEDesc* requestedType, AEDesc* result)
{
    switch (propID) {
    case pFrontmost: CreateBooleanDesc(!gInBackground, result); break;
    case pVersion: CreateUnicodeStringDesc(TCFString(QCoreApplication::applicationVersion()), result); break;
    default: CAppleEventObject::DoPropertyGetDataEvent(propID, requestedType, result); break;
    }
}

CAppleEventObject* CApplicationObject::GetSelection()
{
    // A command target that is itself a scripting object is returned as it is, with no wrapper
    // around it.
    if (auto* object = dynamic_cast<CAppleEventObject*>(gGopher))
        return object;
    // The target of commands below the application, made only while an event is handled: it is a
    // temporary that the event's end deletes.
    if (gGopher == nullptr || gGopher == fApplication || CAppleEvent::GetCurrentEvent() == nullptr)
        return nullptr;
    return new CGopherObject(gGopher);
}

TCFString CApplicationObject::GetElementName()
{
    return TCFString(QCoreApplication::applicationName());
}

void CApplicationObject::MakeSelfSpecifier(AEDesc* result)
{
    *result = AEDesc();
}

void CApplicationObject::AccessObject(DescType desiredClass, const AEDesc* containerToken,
                                      DescType containerClass, DescType keyForm, const AEDesc* keyData,
                                      AEDesc* resultToken, intptr_t refCon)
{
    if (desiredClass == cProperty) {
        switch (const DescType propID = GetProperty(keyData)) {
        // These two name an object rather than a value, so they are resolved through
        // AccessSelection instead of getting a property token.
        case pSelection:
        case pInsertionPoint:
            AccessSelection(desiredClass, containerToken, containerClass, keyForm, keyData, resultToken,
                            refCon);
            return;
        case pFrontmost: PropertyToken(this, propID, typeBoolean, resultToken); return;
        case pName: PropertyToken(this, propID, kTypeClassText, resultToken); return;
        case pVersion: PropertyToken(this, propID, typeUnicodeText, resultToken); return;
        default: break;
        }
    }
    // Receives elements as well as properties the switch does not list.
    CAppleEventObject::AccessObject(desiredClass, containerToken, containerClass, keyForm, keyData,
                                    resultToken, refCon);
}

void CApplicationObject::GetElementByIndex(DescType elementClass, int32_t index, AEDesc* token)
{
    if (elementClass == cWindow) {
        // A missing desktop is treated like a desktop with no windows, so the script gets an index
        // error in both cases.
        CWindow* window = gDesktop != nullptr ? gDesktop->NthWindow(index) : nullptr;
        if (window == nullptr)
            Fail(errAEIndexTooLarge);
        (new CWindowObject(window))->MakeToken(token);
        return;
    }
    if (elementClass == cDocument) {
        CDocument* document = NthDocument(fApplication, index);
        if (document == nullptr)
            Fail(errAEIndexTooLarge);
        (new CDocumentObject(document))->MakeToken(token);
        return;
    }
    CAppleEventObject::GetElementByIndex(elementClass, index, token);
}

// The counts have to agree with what GetElementByIndex can find, since a script may walk the
// elements from 1 to the count. For documents the number comes from CountDocuments while the
// lookup goes through NthDocument, so a change to what counts as a document affects both.
void CApplicationObject::CountObjects(DescType elementClass, int32_t* count)
{
    if (elementClass == cWindow) {
        *count = gDesktop != nullptr ? gDesktop->GetNumWindows() : 0;
        return;
    }
    if (elementClass == cDocument) {
        *count = fApplication->CountDocuments();
        return;
    }
    CAppleEventObject::CountObjects(elementClass, count);
}

int32_t CApplicationObject::SendOpenDocuments(const std::vector<TFSSpec>& files)
{
    AEDesc list;
    AECreateList(false, &list);
    for (const TFSSpec& file : files) {
        const std::string url =
            QUrl::fromLocalFile(file.GetFullPath().Ref()).toString(QUrl::FullyEncoded).toStdString();
        AEDesc item;
        AECreateDesc(typeFileURL, url.data(), url.size(), &item);
        // Index 0 appends, which keeps the files in the order given.
        AEPutDesc(&list, 0, &item);
    }
    AppleEvent event;
    AECreateAppleEvent(kAppEventClass, kAEOpenDocuments, 0, &event);
    AEPutParamDesc(&event, keyDirectObject, &list);
    // No reply is requested, hence the null reply pointer; the caller gets the status code of the
    // send.
    return AESend(&event, nullptr, kAENoReply | kAECanInteract);
}

// ---- Documents ---------------------------------------------------------------------------------------

CDocumentObject::CDocumentObject(CDocument* document) : CAppleEventObject(true), fDocument(document) {}

void CDocumentObject::DoAppleEvent(CAppleEvent* event, AEDesc* result)
{
    const AEEventClass eventClass = event->GetEventClass();
    const AEEventID eventID = event->GetEventID();
    // Class and ID have to match together: print belongs to the application class, close and save
    // to the core class. The document receives the event itself and so can read the parameters,
    // which is why none are checked here.
    if (eventClass == kAppEventClass && eventID == kAEPrintDocuments)
        fDocument->DoPrintEvent(event, result);
    else if (eventClass == kCoreEventClass && eventID == kAEClose)
        fDocument->DoCloseEvent(event, result);
    else if (eventClass == kCoreEventClass && eventID == kAESave)
        fDocument->DoSaveEvent(event, result);
    else
        CAppleEventObject::DoAppleEvent(event, result);
}

void CDocumentObject::DoPropertyGetDataEvent(DescType propID, const AEDesc* requestedType, AEDesc* result)
{
    if (propID == pModified)
        CreateBooleanDesc(fDocument->GetChanged(), result);
    else
        CAppleEventObject::DoPropertyGetDataEvent(propID, requestedType, result);
}

void CDocumentObject::DoPropertySetDataEvent(DescType propID, const AEDesc* data)
{
    // The name is the one property a script can set; the modified flag can be read but not
    // written.
    if (propID != pName)
        FailEvent();
    fDocument->ChangeName(NameOf(data));
}

CAppleEventObject* CDocumentObject::GetSelection()
{
    // Unlike the application's version, this makes no CGopherObject, so a target that is not a
    // scripting object gives null.
    return dynamic_cast<CAppleEventObject*>(gGopher);
}

CAppleEventObject* CDocumentObject::GetContainer()
{
    return GetApplicationObject();
}

TCFString CDocumentObject::GetElementName()
{
    return fDocument->GetName();
}

bool CDocumentObject::EqualObject(CAppleEventObject* other)
{
    // Separate lookups can create separate wrappers for one document, so identity is decided by
    // the wrapped pointer and not by the wrapper's address. A null or an object of another class
    // fails the cast and compares unequal.
    auto* document = dynamic_cast<CDocumentObject*>(other);
    return document != nullptr && document->fDocument == fDocument;
}

void CDocumentObject::AccessObject(DescType desiredClass, const AEDesc* containerToken,
                                   DescType containerClass, DescType keyForm, const AEDesc* keyData,
                                   AEDesc* resultToken, intptr_t refCon)
{
    if (desiredClass == cProperty) {
        const DescType propID = GetProperty(keyData);
        if (propID == pModified) {
            PropertyToken(this, propID, typeBoolean, resultToken);
            return;
        }
        if (propID == pName) {
            PropertyToken(this, propID, kTypeClassText, resultToken);
            return;
        }
    }
    CAppleEventObject::AccessObject(desiredClass, containerToken, containerClass, keyForm, keyData,
                                    resultToken, refCon);
}

void CDocumentObject::GetElementByIndex(DescType elementClass, int32_t index, AEDesc* token)
{
    // A document has at most one file element, at index 1. Any other index, or a document without
    // a file, goes to the base class.
    if (elementClass == cFile && index == 1 && fDocument->GetFile() != nullptr) {
        (new CFileElement(fDocument->GetFile(), fDocument))->MakeToken(token);
        return;
    }
    CAppleEventObject::GetElementByIndex(elementClass, index, token);
}

void CDocumentObject::CountObjects(DescType elementClass, int32_t* count)
{
    // Mirrors the condition in GetElementByIndex: one element when the document has a file,
    // otherwise none.
    if (elementClass == cFile) {
        *count = fDocument->GetFile() != nullptr ? 1 : 0;
        return;
    }
    CAppleEventObject::CountObjects(elementClass, count);
}

// ---- Windows -----------------------------------------------------------------------------------------

CWindowObject::CWindowObject(CWindow* window) : CAppleEventObject(true), fWindow(window) {}

void CWindowObject::DoAppleEvent(CAppleEvent* event, AEDesc* result)
{
    if (event->GetEventClass() == kCoreEventClass && event->GetEventID() == kAEClose) {
        // The main window closes with its director, which reads the close's options; another window
        // of the director closes alone.
        CDirector* director = fWindow->GetDirector();
        // Comparing with the director's own window tells the main window from its secondary ones;
        // a window with no director also takes the path below.
        if (director != nullptr && director->GetWindow() == fWindow) {
            director->DoCloseEvent(event, result);
            return;
        }
        // DoCloseEvent is given the event to read, but UserClose is not, so a required parameter
        // still unread has to fail the event before the window closes.
        event->FailMoreRequiredParams();
        fWindow->UserClose();
        return;
    }
    CAppleEventObject::DoAppleEvent(event, result);
}

void CWindowObject::DoCloneEvent(CAppleEvent* event, AEDesc* result)
{
    CDirector* director = fWindow->GetDirector();
    if (director == nullptr || !director->CloneWindow(fWindow, event, result))
        FailEvent();
}

void CWindowObject::DoPropertyGetDataEvent(DescType propID, const AEDesc* requestedType, AEDesc* result)
{
    if (propID == pVisible)
        CreateBooleanDesc(fWindow->IsVisible(), result);
    else
        CAppleEventObject::DoPropertyGetDataEvent(propID, requestedType, result);
}

void CWindowObject::DoPropertySetDataEvent(DescType propID, const AEDesc* data)
{
    // Properties not listed fail outright, whereas the matching get method passes them on to the
    // base class.
    switch (propID) {
    case pName: fWindow->SetTitle(NameOf(data)); break;
    case pVisible:
        // A modal window is shown and hidden by its own dialog, never by a script.
        if (fWindow->IsModal())
            FailEvent();
        if (GetDescBoolean(data))
            fWindow->Show();
        else
            fWindow->Hide();
        break;
    default: FailEvent();
    }
}

CAppleEventObject* CWindowObject::GetContainer()
{
    return GetApplicationObject();
}

TCFString CWindowObject::GetElementName()
{
    return fWindow->GetTitle();
}

bool CWindowObject::EqualObject(CAppleEventObject* other)
{
    auto* window = dynamic_cast<CWindowObject*>(other);
    return window != nullptr && window->fWindow == fWindow;
}

void CWindowObject::AccessObject(DescType desiredClass, const AEDesc* containerToken, DescType containerClass,
                                 DescType keyForm, const AEDesc* keyData, AEDesc* resultToken,
                                 intptr_t refCon)
{
    if (desiredClass == cProperty) {
        const DescType propID = GetProperty(keyData);
        if (propID == pVisible) {
            PropertyToken(this, propID, typeBoolean, resultToken);
            return;
        }
        if (propID == pName) {
            PropertyToken(this, propID, kTypeClassText, resultToken);
            return;
        }
    }
    CAppleEventObject::AccessObject(desiredClass, containerToken, containerClass, keyForm, keyData,
                                    resultToken, refCon);
}

// ---- File elements -----------------------------------------------------------------------------------

CFileElement::CFileElement(CFile* file, CDocument* document)
    : CAppleEventObject(true), fFile(file), fDocument(document)
{
}

CAppleEventObject* CFileElement::GetContainer()
{
    if (fDocument == nullptr)
        return nullptr;
    // Makes a new wrapper on each call, while documents and windows return the one registered
    // application object. Callers therefore cannot assume they own the container they receive.
    return new CDocumentObject(fDocument);
}

TCFString CFileElement::GetElementName()
{
    return fFile->GetName();
}

bool CFileElement::EqualObject(CAppleEventObject* other)
{
    auto* element = dynamic_cast<CFileElement*>(other);
    // The file alone decides equality; the document is not compared.
    return element != nullptr && element->fFile == fFile;
}

void CFileElement::AccessObject(DescType desiredClass, const AEDesc* containerToken, DescType containerClass,
                                DescType keyForm, const AEDesc* keyData, AEDesc* resultToken, intptr_t refCon)
{
    if (desiredClass == cProperty) {
        const DescType propID = GetProperty(keyData);
        if (propID == pName) {
            PropertyToken(this, propID, kTypeClassText, resultToken);
            return;
        }
        if (propID == pStationery) {
            PropertyToken(this, propID, typeBoolean, resultToken);
            return;
        }
    }
    CAppleEventObject::AccessObject(desiredClass, containerToken, containerClass, keyForm, keyData,
                                    resultToken, refCon);
}

void CFileElement::DoPropertyGetDataEvent(DescType propID, const AEDesc* requestedType, AEDesc* result)
{
    // The property can be read but the answer is fixed: the file is not consulted, and the set
    // method below rejects a change to it.
    if (propID == pStationery)
        CreateBooleanDesc(false, result);
    else
        CAppleEventObject::DoPropertyGetDataEvent(propID, requestedType, result);
}

void CFileElement::DoPropertySetDataEvent(DescType propID, const AEDesc* data)
{
    // Renaming goes through the owning document, so a file element without one cannot be renamed.
    if (propID != pName || fDocument == nullptr)
        FailEvent();
    fDocument->ChangeName(NameOf(data));
}

// ---- The target of commands ---------------------------------------------------------------------------

CGopherObject::CGopherObject(CBureaucrat* gopher) : CAppleEventObject(true), fGopher(gopher) {}

void CGopherObject::DoAppleEvent(CAppleEvent* event, AEDesc* result)
{
    struct Route {
        AEEventID eventID;
        int32_t command;
    };
    // Undo and redo both map to cmdUndo. DoCommand receives only the command number, so the target
    // is not told which of the two events was sent.
    static constexpr Route kRoutes[] = {{kAECut, cmdCut},
                                        {kAECopy, cmdCopy},
                                        {kAEPaste, cmdPaste},
                                        {AECode("undo"), cmdUndo},
                                        {AECode("redo"), cmdUndo}};
    if (event->GetEventClass() == kMiscEventClass)
        for (const Route& route : kRoutes)
            if (route.eventID == event->GetEventID()) {
                event->FailMoreRequiredParams();
                // A disabled command is never sent, by a script no more than by a key.
                if (gBartender != nullptr) {
                    // The enabled states are refreshed first because IsCmdEnabled would otherwise
                    // answer from the last update, which may predate a change of selection or
                    // target. Without gBartender there is nothing to ask, and the command goes
                    // directly to the target.
                    gBartender->UpdateAllMenus();
                    if (!gBartender->IsCmdEnabled(route.command))
                        FailEvent();
                }
                fGopher->DoCommand(route.command);
                return;
            }
    CAppleEventObject::DoAppleEvent(event, result);
}

// ---- Scripting for one application -------------------------------------------------------------------

CScripting::CScripting(CApplication* application)
    : fObject(std::make_unique<CApplicationObject>(application)),
      fService(std::make_unique<platform::EventService>())
{
    // By now fObject exists and has registered itself as the application object, so events that
    // reach the new handlers find a target.
    InstallEventHandlers();
    InstallObjectCallbacks();
    // File arguments at start-up arrive as the open-documents event.
    SetOpenDocumentsRoute(CApplicationObject::SendOpenDocuments);
    SetScriptingBridge(this);
    sScripting = this;
}

CScripting::~CScripting()
{
    // The recorder holds a raw pointer to this object as its refCon. It is removed first, since an
    // event sent after destruction would otherwise be recorded through a dangling pointer.
    SetRecording(false);
    // This check and the next leave the registrations of a newer instance alone.
    if (sScripting == this)
        sScripting = nullptr;
    if (GetScriptingBridge() == this)
        SetScriptingBridge(nullptr);
    SetOpenDocumentsRoute(nullptr);
    // The bus service stops before the handlers are removed, so it cannot deliver an event to a
    // manager that no longer has them. The members go after this body in reverse order of
    // declaration: the service, then the application object.
    fService->Stop();
    AEResetManager();
}

bool CScripting::IsHandlingEvent() const
{
    return CAppleEvent::GetCurrentEvent() != nullptr;
}

namespace {

// The objects that finding an object's index makes go when this ends, event or not.
template <class Object, class Target>
void MakeSpecifierOf(Target* target, AEDesc* specifier)
{
    // Opens an event scope so that specifiers can also be built when no event is being handled.
    // The local object lives inside the try block, so it is destroyed before EndEvent runs,
    // whether the block finishes or throws, and each path calls EndEvent exactly once.
    CAppleEventObject::BeginEvent();
    try {
        Object object(target);
        object.MakeSelfSpecifier(specifier);
    } catch (...) {
        CAppleEventObject::EndEvent();
        throw;
    }
    CAppleEventObject::EndEvent();
}

}  // namespace

void CScripting::MakeDocumentSpecifier(CDocument* document, AEDesc* specifier)
{
    MakeSpecifierOf<CDocumentObject>(document, specifier);
}

void CScripting::MakeWindowSpecifier(CWindow* window, AEDesc* specifier)
{
    MakeSpecifierOf<CWindowObject>(window, specifier);
}

void CScripting::SetRecording(bool on)
{
    if (on) {
        // Starting again discards the earlier recording. Stopping does not, so Recorded() can
        // still be read afterwards.
        fRecorded.clear();
        AESetRecorder(Record, reinterpret_cast<intptr_t>(this));
    } else {
        AESetRecorder(nullptr, 0);
    }
}

void CScripting::Record(const AppleEvent& event, intptr_t refCon)
{
    auto* scripting = reinterpret_cast<CScripting*>(refCon);
    // Once 256 events are held, the oldest is dropped before the new one is added: the 257th event
    // pushes out the first and the size stays at 256.
    if (scripting->fRecorded.size() >= kMaxRecorded)
        scripting->fRecorded.erase(scripting->fRecorded.begin());
    scripting->fRecorded.push_back(event);
    // Keeping events does not depend on the bus; they are only announced while the service is
    // running.
    if (scripting->fService->IsRunning())
        scripting->fService->AnnounceRecorded(event);
}

void CScripting::InstallWithApplication()
{
    SetScriptingStarter([](CApplication* application) -> std::unique_ptr<CApplicationScripting> {
        auto scripting = std::make_unique<CScripting>(application);
        // If the service cannot start, the error is printed while the object still exists.
        // Returning null then destroys it, and its destructor takes back the handlers and
        // registrations its constructor made.
        if (scripting->StartBusService())
            return scripting;
        fprintf(stderr, "Scripting is off: %s\n", qPrintable(scripting->LastError()));
        return nullptr;
    });
}

bool CScripting::StartBusService()
{
    return StartBusService(QString::fromLatin1(platform::kEventServiceName));
}

bool CScripting::StartBusService(const QString& serviceName)
{
    return fService->Start(serviceName);
}

QString CScripting::LastError() const
{
    return fService->LastError();
}
