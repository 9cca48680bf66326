/*
 * Wraps one incoming event while it is being handled and gives checked access to its contents.
 * Construction makes the wrapper current, opens a mark in the object registry and reads the
 * event's class and ID; destruction undoes the first two, so wrappers must die in the reverse
 * order of their making. The direct object and the insertion location are resolved through
 * CAppleEventObject on first request and then kept, while other parameters and attributes are read
 * from the event at each call. Most errors leave as exceptions; the questions about interaction
 * and missed parameters answer by value.
 */
#include "framework/events/CAppleEvent.h"

#include "framework/events/CAppleEventObject.h"

#include "core/Failure.h"
#include "core/types/CArray.h"

#include <cstring>

CAppleEvent* CAppleEvent::currentEvent = nullptr;
CAppleEvent::InteractionProc CAppleEvent::sInteractionProc = nullptr;

namespace {

constexpr int16_t kDescArrayBlockSize = 3;
// Cuts the level down to bits 4 and 5, so that other flags sent along do not disturb the
// comparison in InteractionPermitted.
constexpr int32_t kInteractLevelMask = 0x30;

DescType ReadCode(const AEDesc& desc)
{
    return uint32_t(ReadBigEndian32(desc.data));
}

}  // namespace

CAppleEvent::CAppleEvent(const AppleEvent* event, AppleEvent* reply, intptr_t refCon)
{
    // The registry's mark comes first: a fourth nested event fails here and leaves the current event.
    CAppleEventObject::BeginEvent();
    fPreviousEvent = currentEvent;
    currentEvent = this;
    fEvent = event;
    fReply = reply;
    fRefCon = refCon;
    // A constructor that throws never gets its destructor run, so the catch block has to undo the
    // link and the registry's mark itself. Without it currentEvent would point at a dead wrapper.
    try {
        AEDesc code;
        FailOSErr(AEGetAttributeDesc(event, keyEventClassAttr, typeType, &code));
        fEventClass = ReadCode(code);
        FailOSErr(AEGetAttributeDesc(event, keyEventIDAttr, typeType, &code));
        fEventID = ReadCode(code);
    } catch (...) {
        currentEvent = fPreviousEvent;
        CAppleEventObject::EndEvent();
        throw;
    }
}

CAppleEvent::~CAppleEvent()
{
    // The outer event is current again before EndEvent deletes this event's temporary objects, so
    // their destructors see the outer event, or null at the outermost level.
    currentEvent = fPreviousEvent;
    CAppleEventObject::EndEvent();
}

bool CAppleEvent::GetDirectObject(AEDesc* out)
{
    // Resolution happens once. Objects made by it are registered after this event's mark, so the
    // temporary ones die with the wrapper, and a copied token should not be used after that.
    if (!fHaveDirectObject) {
        AEDesc direct;
        FailOSErr(AEGetParamDesc(fEvent, keyDirectObject, typeWildCard, &direct));
        if (direct.descriptorType == typeObjectSpecifier) {
            AEDesc token;
            CAppleEventObject::Resolve(&direct, &token);
            fDirectObject = std::move(token);
            fDirectObjectIsSpecifier = true;
        } else {
            fDirectObject = std::move(direct);
        }
        // Set last: if reading or resolving throws, nothing counts as kept and the next call tries
        // again.
        fHaveDirectObject = true;
    }
    if (out != nullptr)
        *out = fDirectObject;
    return fDirectObjectIsSpecifier;
}

void CAppleEvent::GetInsertionLoc(bool required, AEDesc* target, DescType* position)
{
    if (!fHaveInsertion) {
        AEDesc location;
        const int32_t error = AEGetParamDesc(fEvent, keyAEInsertHere, typeInsertionLoc, &location);
        // Absence alone is excused here. A location that is present but cannot be read as
        // typeInsertionLoc fails even when it is optional.
        if (error == errAEDescNotFound && !required) {
            fInsertionTarget = AEDesc();
            fInsertionPosition = 0;
        } else {
            FailOSErr(error);
            AEDesc record;
            FailOSErr(AECoerceDesc(&location, typeAERecord, &record));
            AEDesc object;
            FailOSErr(AEGetKeyDesc(&record, keyAEObject, typeObjectSpecifier, &object));
            // Without a readable position the insertion goes to the beginning of the object.
            DescType where = kAEBeginning;
            AEDesc positionDesc;
            if (AEGetKeyDesc(&record, keyAEPosition, typeEnumerated, &positionDesc) == 0) {
                if (positionDesc.data.size() != 4)
                    Fail(errAECorruptData);
                where = ReadCode(positionDesc);
            }
            AEDesc token;
            CAppleEventObject::Resolve(&object, &token);
            // An insertion needs one container, so a list of tokens and a mark token are both
            // refused.
            if (token.IsList() || CAppleEventObject::IsMarkToken(&token))
                Fail(errAENotASingleObject);
            if (where != kAEBefore && where != kAEAfter && where != kAEReplace && where != kAEBeginning &&
                where != kAEEnd)
                Fail(errAECorruptData);
            fInsertionTarget = std::move(token);
            fInsertionPosition = where;
        }
        fHaveInsertion = true;
    }
    if (target != nullptr)
        *target = fInsertionTarget;
    if (position != nullptr)
        *position = fInsertionPosition;
}

std::unique_ptr<CArray> CAppleEvent::DescListToArray(const AEDesc* list, DescType type, int32_t itemSize)
{
    auto array = std::make_unique<CArray>(itemSize, kDescArrayBlockSize);
    int32_t count = 0;
    FailOSErr(AECountItems(list, &count));
    // Descriptor lists count from 1, and the array is filled at the same index, which keeps the
    // order of the list.
    for (int32_t n = 1; n <= count; ++n) {
        AEDesc item;
        FailOSErr(AEGetNthDesc(list, n, type, nullptr, &item));
        // InsertAtIndex gets just a pointer, so the size has to match first: with an itemSize of
        // 4, an item of 2 bytes fails the whole conversion.
        if (item.kind != AEDesc::Kind::kScalar || int32_t(item.data.size()) != itemSize)
            Fail(kErrParameterSize);
        array->InsertAtIndex(item.data.data(), n);
    }
    return array;
}

void CAppleEvent::GetDescList(AEKeyword keyword, AEDesc* list)
{
    FailOSErr(AEGetParamDesc(fEvent, keyword, typeAEList, list));
}

std::unique_ptr<CArray> CAppleEvent::ExtractFromDescList(AEKeyword keyword, DescType type, int32_t itemSize)
{
    AEDesc list;
    CWatchDesc watch(list);
    GetDescList(keyword, &list);
    return DescListToArray(&list, type, itemSize);
}

bool CAppleEvent::GotRequiredParams()
{
    // The manager answers this attribute with a required parameter that nobody has read yet; "not
    // found" therefore means all were read. Ask only after the handler has read its parameters.
    AEDesc missed;
    return AEGetAttributeDesc(fEvent, keyMissedKeywordAttr, typeWildCard, &missed) == errAEDescNotFound;
}

void CAppleEvent::FailMoreRequiredParams()
{
    if (!GotRequiredParams())
        Fail(errAEParamMissed);
}

int32_t CAppleEvent::RequestInteraction(int32_t timeOut)
{
    // One grant lasts for the rest of the event. A refusal or an error is not remembered, so a
    // later call asks again.
    if (fInteracted)
        return 0;
    if (!InteractionPermitted(false))
        return -1713;  // no user interaction allowed
    const int32_t result = sInteractionProc != nullptr ? sInteractionProc(timeOut) : 0;
    if (result == 0)
        fInteracted = true;
    return result;
}

bool CAppleEvent::InteractionPermitted(bool)
{
    AEDesc level;
    // A missing, unreadable or wrongly sized level counts as no permission. The argument has no
    // influence on the answer.
    if (AEGetAttributeDesc(fEvent, keyInteractLevelAttr, typeSInt32, &level) != 0 || level.data.size() != 4)
        return false;
    // A sender that never interacts permits none; one that can or always does permits it.
    const int32_t bits = ReadBigEndian32(level.data) & kInteractLevelMask;
    return bits == kAECanInteract || bits == kAEAlwaysInteract;
}

void CAppleEvent::GetAttributePtr(AEKeyword keyword, DescType type, size_t size, void* buffer)
{
    size_t actual = 0;
    FailOSErr(AEGetAttributePtr(fEvent, keyword, type, nullptr, buffer, size, &actual));
    // A shorter or longer value fails too, so a caller that gets past this call has exactly the
    // bytes it asked for.
    if (actual != size)
        Fail(kErrParameterSize);
}

void CAppleEvent::GetAttributeDesc(AEKeyword keyword, DescType type, AEDesc* desc)
{
    FailOSErr(AEGetAttributeDesc(fEvent, keyword, type, desc));
}

void CAppleEvent::GetRequiredParamPtr(AEKeyword keyword, DescType type, size_t size, void* buffer)
{
    size_t actual = 0;
    FailOSErr(AEGetParamPtr(fEvent, keyword, type, nullptr, buffer, size, &actual));
    if (actual != size)
        Fail(kErrParameterSize);
}

void CAppleEvent::GetRequiredParamDesc(AEKeyword keyword, DescType type, AEDesc* desc)
{
    FailOSErr(AEGetParamDesc(fEvent, keyword, type, desc));
}

bool CAppleEvent::GetOptionalParamPtr(AEKeyword keyword, DescType type, size_t size, void* buffer)
{
    size_t actual = 0;
    const int32_t error = AEGetParamPtr(fEvent, keyword, type, nullptr, buffer, size, &actual);
    // False means that the parameter is absent; one that is present but cannot be coerced, or has
    // another size, throws.
    if (error == errAEDescNotFound)
        return false;
    FailOSErr(error);
    if (actual != size)
        Fail(kErrParameterSize);
    return true;
}

bool CAppleEvent::GetOptionalParamDesc(AEKeyword keyword, DescType type, AEDesc* desc)
{
    const int32_t error = AEGetParamDesc(fEvent, keyword, type, desc);
    if (error == errAEDescNotFound)
        return false;
    FailOSErr(error);
    return true;
}
