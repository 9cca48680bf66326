#pragma once

#include "framework/events/CAppleEventObject.h"

#include "core/types/TFSSpec.h"
#include "framework/app/CApplication.h"
#include "framework/app/ScriptingBridge.h"

#include <memory>
#include <vector>

class CApplication;
class CBureaucrat;
class CDocument;
class CFile;
class CWindow;

namespace platform {
class EventService;
}

constexpr DescType pFrontmost = AECode("pisf");
constexpr DescType pVersion = AECode("vers");
constexpr DescType pModified = AECode("imod");
constexpr DescType pVisible = AECode("pvis");
constexpr DescType pClipboard = AECode("pcli");
constexpr DescType pSelection = AECode("pusl");
constexpr DescType pInsertionPoint = AECode("pins");
constexpr DescType kAEOpenApplication = AECode("oapp");
constexpr DescType kAEReopenApplication = AECode("rapp");
constexpr DescType kAEOpenDocuments = AECode("odoc");
constexpr DescType kAEPrintDocuments = AECode("pdoc");
constexpr DescType kAEShowPreferences = AECode("pref");
constexpr DescType kAEQuitApplication = AECode("quit");
constexpr DescType kAEStartRecording = AECode("rec1");
constexpr DescType kAEStopRecording = AECode("rec0");
constexpr DescType kAEClose = AECode("clos");
constexpr DescType kAESave = AECode("save");
constexpr DescType kAEFile = AECode("kfil");
// What a script may see of this version of the program.
constexpr int32_t kScriptingVersion = 0x01000000;

// The files an event names: a file URL or a full path as text, or a list of those; -10001 for anything
// else.
std::vector<TFSSpec> FilesOfDesc(const AEDesc& desc);

// The application as a scripting object: class 'capp', no container, the null descriptor as its
// specifier. Its elements are the documents and the windows; its events are the required ones.
class CApplicationObject : public CAppleEventObject {
public:
    explicit CApplicationObject(CApplication* application);
    ~CApplicationObject() override;

    void DoAppleEvent(CAppleEvent* event, AEDesc* result) override;
    void DoCreateElementEvent(CAppleEvent* event, AEDesc* result) override;
    void DoPropertyGetDataEvent(DescType propID, const AEDesc* requestedType, AEDesc* result) override;
    CAppleEventObject* GetSelection() override;
    CAppleEventObject* GetContainer() override { return nullptr; }
    DescType GetClassID() override { return cApplication; }
    DescType GetDefaultType() override { return typeObjectSpecifier; }
    TCFString GetElementName() override;
    void MakeSelfSpecifier(AEDesc* result) override;
    void AccessObject(DescType desiredClass, const AEDesc* containerToken, DescType containerClass,
                      DescType keyForm, const AEDesc* keyData, AEDesc* resultToken, intptr_t refCon) override;
    void GetElementByIndex(DescType elementClass, int32_t index, AEDesc* token) override;
    void CountObjects(DescType elementClass, int32_t* count) override;

    CApplication* GetApplication() const { return fApplication; }
    bool IsRecording() const { return fApplication->IsRecordingOn(); }

    // The open-documents event for files named at start-up, handled as any other event.
    static int32_t SendOpenDocuments(const std::vector<TFSSpec>& files);

private:
    void DoOpenOrPrintDocEvent(CAppleEvent* event, bool print);
    void DoQuitApplicationEvent(CAppleEvent* event);

    CApplication* fApplication = nullptr;
};

// A document, for the duration of one event: class 'docu', contained by the application.
class CDocumentObject : public CAppleEventObject {
public:
    explicit CDocumentObject(CDocument* document);

    void DoAppleEvent(CAppleEvent* event, AEDesc* result) override;
    void DoPropertyGetDataEvent(DescType propID, const AEDesc* requestedType, AEDesc* result) override;
    void DoPropertySetDataEvent(DescType propID, const AEDesc* data) override;
    CAppleEventObject* GetSelection() override;
    CAppleEventObject* GetContainer() override;
    DescType GetClassID() override { return cDocument; }
    DescType GetDefaultType() override { return typeObjectSpecifier; }
    TCFString GetElementName() override;
    bool EqualObject(CAppleEventObject* other) override;
    void AccessObject(DescType desiredClass, const AEDesc* containerToken, DescType containerClass,
                      DescType keyForm, const AEDesc* keyData, AEDesc* resultToken, intptr_t refCon) override;
    void GetElementByIndex(DescType elementClass, int32_t index, AEDesc* token) override;
    void CountObjects(DescType elementClass, int32_t* count) override;

    CDocument* GetDocument() const { return fDocument; }

private:
    CDocument* fDocument = nullptr;
};

// A window, for the duration of one event: class 'cwin', contained by the application.
class CWindowObject : public CAppleEventObject {
public:
    explicit CWindowObject(CWindow* window);

    void DoAppleEvent(CAppleEvent* event, AEDesc* result) override;
    // The window's director makes the copy; -1708 when none can.
    void DoCloneEvent(CAppleEvent* event, AEDesc* result) override;
    void DoPropertyGetDataEvent(DescType propID, const AEDesc* requestedType, AEDesc* result) override;
    void DoPropertySetDataEvent(DescType propID, const AEDesc* data) override;
    CAppleEventObject* GetContainer() override;
    DescType GetClassID() override { return cWindow; }
    DescType GetDefaultType() override { return typeObjectSpecifier; }
    TCFString GetElementName() override;
    bool EqualObject(CAppleEventObject* other) override;
    void AccessObject(DescType desiredClass, const AEDesc* containerToken, DescType containerClass,
                      DescType keyForm, const AEDesc* keyData, AEDesc* resultToken, intptr_t refCon) override;

    CWindow* GetWindow() const { return fWindow; }

private:
    CWindow* fWindow = nullptr;
};

// The file element of a document, for the duration of one event.
class CFileElement : public CAppleEventObject {
public:
    CFileElement(CFile* file, CDocument* document);

    virtual void Preflight(TFSSpec*) {}
    CAppleEventObject* GetContainer() override;
    DescType GetClassID() override { return cFile; }
    DescType GetDefaultType() override { return typeObjectSpecifier; }
    TCFString GetElementName() override;
    bool EqualObject(CAppleEventObject* other) override;
    void AccessObject(DescType desiredClass, const AEDesc* containerToken, DescType containerClass,
                      DescType keyForm, const AEDesc* keyData, AEDesc* resultToken, intptr_t refCon) override;
    void DoPropertyGetDataEvent(DescType propID, const AEDesc* requestedType, AEDesc* result) override;
    void DoPropertySetDataEvent(DescType propID, const AEDesc* data) override;

    CFile* GetFile() const { return fFile; }

private:
    CFile* fFile = nullptr;
    CDocument* fDocument = nullptr;
};

// The current target of commands, for the duration of one event: the clipboard and undo events
// become its commands, each sent only when the command chain enables it.
class CGopherObject : public CAppleEventObject {
public:
    explicit CGopherObject(CBureaucrat* gopher);

    void DoAppleEvent(CAppleEvent* event, AEDesc* result) override;
    CAppleEventObject* GetContainer() override { return GetApplicationObject(); }
    DescType GetClassID() override { return AECode("csel"); }
    DescType GetDefaultType() override { return typeObjectSpecifier; }

private:
    CBureaucrat* fGopher = nullptr;
};

// Scripting for one application: its object, the installed handlers and the session-bus service.
// Destroying it removes all three. While a recorder is on, the events the application sends itself
// are kept in order and announced on the bus.
class CScripting : public CApplicationScripting, public IScriptingBridge {
public:
    explicit CScripting(CApplication* application);
    ~CScripting() override;

    // Makes RunApplication start scripting: the handlers, and the bus service when a session bus is
    // there. Without one scripting is off, which the program's error output says, and the rest runs.
    static void InstallWithApplication();
    CScripting(const CScripting&) = delete;
    CScripting& operator=(const CScripting&) = delete;

    // Takes the application's name on the session bus; false (with LastError) when it cannot. The
    // rest of the program works on without it.
    bool StartBusService();
    bool StartBusService(const QString& serviceName);
    QString LastError() const;
    CApplicationObject* GetApplicationObject() const { return fObject.get(); }

    bool IsHandlingEvent() const override;
    void MakeDocumentSpecifier(CDocument* document, AEDesc* specifier) override;
    void MakeWindowSpecifier(CWindow* window, AEDesc* specifier) override;
    // Starts and stops keeping what is sent; called by the recording events.
    void SetRecording(bool on);
    // The events recorded since the recorder started, oldest first (at most kMaxRecorded).
    const std::vector<AppleEvent>& Recorded() const { return fRecorded; }
    static constexpr size_t kMaxRecorded = 256;
    static CScripting* Get() { return sScripting; }

private:
    static void Record(const AppleEvent& event, intptr_t refCon);

    static inline CScripting* sScripting = nullptr;
    std::vector<AppleEvent> fRecorded;
    std::unique_ptr<CApplicationObject> fObject;
    std::unique_ptr<platform::EventService> fService;
};
