#pragma once

#include "framework/events/CAppleEventObject.h"

#include <cstdint>

class CAppleEvent;
class CDisc;
class CVeskoDoc;

// The disc of a main document as scripts see it: element 1 of class 'Disc' of the application, with
// the suite's events and the disc's properties. The document owns it for its whole life, so its token
// stays good between events.
class CDiscAE : public CAppleEventObject {
public:
    explicit CDiscAE(CVeskoDoc* document);
    ~CDiscAE() override;

    CAppleEventObject* GetContainer() override;
    DescType GetClassID() override;
    DescType GetDefaultType() override { return typeObjectSpecifier; }
    int32_t GetElementIndex() override { return 1; }
    TCFString GetElementName() override;
    void MakeSelfSpecifier(AEDesc* result) override;

    // The suite's events sent to the disc itself; each checks first that the application can take it.
    void DoAppleEvent(CAppleEvent* event, AEDesc* result) override;
    void AccessObject(DescType desiredClass, const AEDesc* containerToken, DescType containerClass,
                      DescType keyForm, const AEDesc* keyData, AEDesc* resultToken, intptr_t refCon) override;
    void DoPropertyGetDataEvent(DescType propID, const AEDesc* requestedType, AEDesc* result) override;
    // A value of the wrong kind or out of range is refused (-50) and changes nothing; every change
    // refreshes the window.
    void DoPropertySetDataEvent(DescType propID, const AEDesc* data) override;

    // ---- the suite's events; the application routes them here after its busy check
    // Writes the disc on the current recorder; answers the write's error.
    void DoWriteDiscEvent(CAppleEvent* event, AEDesc* reply);
    // Saves the disc into the file of the 'kfil' parameter (a disc image for the copy's kinds).
    void DoExportEvent(CAppleEvent* event, AEDesc* reply);
    // Adds the files and folders of the direct parameter (or of 'kfil' when the disc is the direct
    // object) in their order; the first that is refused stops the add with its error.
    void DoAddEvent(CAppleEvent* event, AEDesc* reply);
    // The tracks of the sibling audio tool's drag records: not in this version.
    void DoAddEventTarvik(CAppleEvent* event, AEDesc* reply);
    // Answers true once a blank disc is in the current recorder. Without one, a script that may
    // interact waits in the wait-for-disc sheet; one that may not gets the error at once.
    void DoRequestBlankDiscEvent(CAppleEvent* event, AEDesc* reply);
    // The session of the sibling recording tool: not in this version.
    void DoEndKelmarSessionEvent(CAppleEvent* event, AEDesc* reply);

    // Ends the write request that a write event started, with the write's result.
    void AsyncWriteEventDone(int16_t err);
    bool IsWriteRequestPending() const { return fWritePending; }
    int16_t GetLastWriteResult() const { return fLastWriteResult; }

private:
    CDisc* Disc() const;

    CVeskoDoc* fDocument = nullptr;
    bool fWritePending = false;
    int16_t fLastWriteResult = 0;
};

// Ends a script's event with the failure `result`: a code that fits an event's answer (a failure the
// user was told of, or one beyond 16 bits, becomes -11014), and a sentence that says what happened,
// `told` when the program said it already.
[[noreturn]] void FailScriptEvent(CAppleEvent* event, int32_t result, const TCFString& told);

// The one way the disc's events write: the main document's write command.
int32_t WriteDocumentDisc(CVeskoDoc& document);
