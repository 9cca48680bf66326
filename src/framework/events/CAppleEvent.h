#pragma once

#include "framework/app/CHandledEvent.h"
#include "platform/events/AEDesc.h"

#include <cstdint>
#include <memory>

class CArray;

constexpr DescType kAEBefore = AECode("befo");
constexpr DescType kAEAfter = AECode("afte");
constexpr DescType kAEReplace = AECode("rplc");
constexpr DescType kAEEnd = AECode("end ");
// A parameter read with a size other than the one asked for.
constexpr int32_t kErrParameterSize = -10001;

// The event being handled, as its handler sees it: parameters, attributes, the resolved direct object
// and insertion location, and the user-interaction request. Making one makes it the current event and
// opens the object registry's mark; deleting it closes the mark and restores the previous event.
class CAppleEvent : public CHandledEvent {
public:
    CAppleEvent(const AppleEvent* event, AppleEvent* reply, intptr_t refCon);
    ~CAppleEvent() override;
    CAppleEvent(const CAppleEvent&) = delete;
    CAppleEvent& operator=(const CAppleEvent&) = delete;

    virtual AEEventClass GetEventClass() const { return fEventClass; }
    virtual AEEventID GetEventID() const { return fEventID; }
    const AppleEvent* GetEvent() const override { return fEvent; }
    // Null when the sender wants no reply.
    virtual AppleEvent* GetReply() const { return fReply; }
    virtual intptr_t GetRefCon() const { return fRefCon; }
    // out receives the kept direct object (still the wrapper's); answers whether it was a specifier.
    virtual bool GetDirectObject(AEDesc* out);
    virtual void GetInsertionLoc(bool required, AEDesc* target, DescType* position);
    virtual std::unique_ptr<CArray> DescListToArray(const AEDesc* list, DescType type, int32_t itemSize);
    virtual void GetDescList(AEKeyword keyword, AEDesc* list);
    virtual std::unique_ptr<CArray> ExtractFromDescList(AEKeyword keyword, DescType type, int32_t itemSize);
    virtual bool GotRequiredParams();
    void FailMoreRequiredParams() override;
    virtual int32_t RequestInteraction(int32_t timeOut);
    bool InteractionPermitted(bool mustInteract) override;

    void GetAttributePtr(AEKeyword keyword, DescType type, size_t size, void* buffer);
    void GetAttributeDesc(AEKeyword keyword, DescType type, AEDesc* desc);
    void GetRequiredParamPtr(AEKeyword keyword, DescType type, size_t size, void* buffer);
    void GetRequiredParamDesc(AEKeyword keyword, DescType type, AEDesc* desc);
    bool GetOptionalParamPtr(AEKeyword keyword, DescType type, size_t size, void* buffer);
    bool GetOptionalParamDesc(AEKeyword keyword, DescType type, AEDesc* desc);

    static CAppleEvent* GetCurrentEvent() { return currentEvent; }

    // How interaction is granted: the screen's answer to a request. Null grants it whenever the event
    // permits it; a test installs its own.
    using InteractionProc = int32_t (*)(int32_t timeOut);
    static void SetInteractionProc(InteractionProc proc) { sInteractionProc = proc; }

private:
    const AppleEvent* fEvent = nullptr;
    AppleEvent* fReply = nullptr;
    intptr_t fRefCon = 0;
    AEEventClass fEventClass = 0;
    AEEventID fEventID = 0;
    bool fInteracted = false;
    bool fDirectObjectIsSpecifier = false;
    bool fHaveDirectObject = false;
    AEDesc fDirectObject;
    bool fHaveInsertion = false;
    AEDesc fInsertionTarget;
    DescType fInsertionPosition = 0;
    CAppleEvent* fPreviousEvent = nullptr;

    static CAppleEvent* currentEvent;
    static InteractionProc sInteractionProc;
};
