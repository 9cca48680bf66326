#include "platform/events/AEManager.h"

#include "platform/Errors.h"
#include "platform/Failure.h"
#include "platform/Log.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct HandlerEntry {
    AEEventClass eventClass = 0;
    AEEventID eventID = 0;
    AEEventHandler handler = nullptr;
    intptr_t refCon = 0;
};

struct AccessorEntry {
    DescType desiredClass = 0;
    DescType containerType = 0;
    OSLAccessorProcPtr accessor = nullptr;
    intptr_t refCon = 0;
};

std::vector<HandlerEntry> sHandlers;
std::vector<AccessorEntry> sAccessors;
AEObjectCallbacks sCallbacks;
AERecorder sRecorder = nullptr;
intptr_t sRecorderRefCon = 0;

const HandlerEntry* FindHandler(AEEventClass eventClass, AEEventID eventID)
{
    const std::pair<AEEventClass, AEEventID> tries[] = {
        {eventClass, eventID}, {eventClass, typeWildCard}, {typeWildCard, typeWildCard}};
    for (const auto& [wantClass, wantID] : tries)
        for (const HandlerEntry& entry : sHandlers)
            if (entry.eventClass == wantClass && entry.eventID == wantID)
                return &entry;
    return nullptr;
}

const AccessorEntry* FindAccessor(DescType desiredClass, DescType containerType)
{
    const std::pair<DescType, DescType> tries[] = {{desiredClass, containerType},
                                                   {desiredClass, typeWildCard},
                                                   {typeWildCard, containerType},
                                                   {typeWildCard, typeWildCard}};
    for (const auto& [wantClass, wantContainer] : tries)
        for (const AccessorEntry& entry : sAccessors)
            if (entry.desiredClass == wantClass && entry.containerType == wantContainer)
                return &entry;
    return nullptr;
}

int32_t ReadCode(const AEDesc& record, AEKeyword keyword, DescType type, DescType* code)
{
    AEDesc value;
    if (const int32_t error = AEGetKeyDesc(&record, keyword, type, &value))
        return error;
    if (value.data.size() != 4)
        return errAECorruptData;
    *code = uint32_t(ReadBigEndian32(value.data));
    return 0;
}

// Leaves the specifier that failed where the error-descriptor callback points.
void ReportFailure(const AEDesc& specifier)
{
    AEDesc* where = nullptr;
    if (sCallbacks.getErrDesc != nullptr && sCallbacks.getErrDesc(&where) == 0 && where != nullptr)
        *where = specifier;
}

int32_t ResolveLevel(const AEDesc& specifier, int depth, AEDesc* token);

int32_t AccessFrom(const AEDesc& containerToken, DescType desiredClass, DescType keyForm,
                   const AEDesc& keyData, AEDesc* token)
{
    if (containerToken.IsList()) {
        AEDesc list;
        AECreateList(false, &list);
        for (const AEDesc& item : containerToken.items) {
            AEDesc one;
            if (const int32_t error = AccessFrom(item, desiredClass, keyForm, keyData, &one))
                return error;
            if (one.IsList())
                list.items.insert(list.items.end(), one.items.begin(), one.items.end());
            else
                list.items.push_back(std::move(one));
        }
        *token = std::move(list);
        return 0;
    }
    const DescType containerClass = containerToken.descriptorType;
    const AccessorEntry* entry = FindAccessor(desiredClass, containerClass);
    if (entry == nullptr)
        return errAENoSuchObject;
    AEDesc result;
    if (const int32_t error = entry->accessor(desiredClass, &containerToken, containerClass, keyForm,
                                              &keyData, &result, entry->refCon))
        return error;
    *token = std::move(result);
    return 0;
}

int32_t ResolveLevel(const AEDesc& specifier, int depth, AEDesc* token)
{
    if (depth > kMaxDescDepth)
        return errAECorruptData;
    if (specifier.descriptorType != typeObjectSpecifier || !specifier.IsRecord())
        return errAENotAnObjSpec;
    DescType desiredClass = 0;
    DescType keyForm = 0;
    if (const int32_t error = ReadCode(specifier, keyAEDesiredClass, typeType, &desiredClass))
        return error;
    if (const int32_t error = ReadCode(specifier, keyAEKeyForm, typeEnumerated, &keyForm))
        return error;
    AEDesc keyData;
    if (const int32_t error = AEGetKeyDesc(&specifier, keyAEKeyData, typeWildCard, &keyData))
        return error;
    AEDesc container;
    if (const int32_t error = AEGetKeyDesc(&specifier, keyAEContainer, typeWildCard, &container))
        return error;
    AEDesc containerToken;  // the application's
    if (!container.IsNull()) {
        if (const int32_t error = ResolveLevel(container, depth + 1, &containerToken))
            return error;
    }
    const int32_t error = AccessFrom(containerToken, desiredClass, keyForm, keyData, token);
    if (error != 0)
        ReportFailure(specifier);
    return error;
}

}  // namespace

int32_t AEInstallEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandler handler,
                              intptr_t refCon)
{
    if (handler == nullptr)
        return kErrParam;
    for (HandlerEntry& entry : sHandlers)
        if (entry.eventClass == eventClass && entry.eventID == eventID) {
            entry.handler = handler;
            entry.refCon = refCon;
            return 0;
        }
    sHandlers.push_back(HandlerEntry{eventClass, eventID, handler, refCon});
    return 0;
}

int32_t AERemoveEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandler handler)
{
    const auto at = std::find_if(sHandlers.begin(), sHandlers.end(), [&](const HandlerEntry& entry) {
        return entry.eventClass == eventClass && entry.eventID == eventID &&
               (handler == nullptr || entry.handler == handler);
    });
    if (at == sHandlers.end())
        return errAEEventNotHandled;
    sHandlers.erase(at);
    return 0;
}

void AEResetManager()
{
    sRecorder = nullptr;
    sRecorderRefCon = 0;
    sHandlers.clear();
    sAccessors.clear();
    sCallbacks = AEObjectCallbacks();
}

int32_t AEProcessAppleEvent(const AppleEvent* event, AppleEvent* reply)
{
    if (event == nullptr || !event->IsRecord())
        return errAENotAEDesc;
    DescType eventClass = 0;
    DescType eventID = 0;
    AEDesc attribute;
    if (AEGetAttributeDesc(event, keyEventClassAttr, typeType, &attribute) != 0 || attribute.data.size() != 4)
        return errAECorruptData;
    eventClass = uint32_t(ReadBigEndian32(attribute.data));
    if (AEGetAttributeDesc(event, keyEventIDAttr, typeType, &attribute) != 0 || attribute.data.size() != 4)
        return errAECorruptData;
    eventID = uint32_t(ReadBigEndian32(attribute.data));
    const HandlerEntry* entry = FindHandler(eventClass, eventID);
    int32_t result = errAEEventNotHandled;
    // Nothing a handler throws leaves the manager: the bus and the event loop call it.
    try {
        if (entry != nullptr)
            result = entry->handler(event, reply, entry->refCon);
    } catch (const platform::Error& failure) {
        result = failure.Code();
    } catch (...) {
        platform::LogCaught();
        result = errAEEventNotHandled;
    }
    if (reply != nullptr && result != 0 && reply->IsRecord()) {
        AEDesc existing;
        if (AEGetKeyDesc(reply, keyErrorNumber, typeWildCard, &existing) != 0) {
            const AEDesc number = MakeLongDesc(typeSInt32, result);
            AEPutKeyDesc(reply, keyErrorNumber, &number);
        }
    }
    return result;
}

int32_t AESend(const AppleEvent* event, AppleEvent* reply, int32_t sendMode)
{
    if (event == nullptr)
        return kErrParam;
    if (sRecorder != nullptr)
        sRecorder(*event, sRecorderRefCon);
    if ((sendMode & kAEDontExecute) != 0)
        return 0;
    // The sender's interaction level travels with the event, as the handler's permission.
    AppleEvent sent = *event;
    const AEDesc level = MakeLongDesc(typeSInt32, sendMode & kAEAlwaysInteract);
    AEPutAttributeDesc(&sent, keyInteractLevelAttr, &level);
    const bool wantsReply = (sendMode & kAEWaitReply) == kAEWaitReply && reply != nullptr;
    AppleEvent answer;
    if (wantsReply)
        AECreateAppleEvent(AECode("aevt"), AECode("ansr"), 0, &answer);
    const int32_t result = AEProcessAppleEvent(&sent, wantsReply ? &answer : nullptr);
    if (wantsReply)
        *reply = std::move(answer);
    return result;
}

AERecorder AESetRecorder(AERecorder recorder, intptr_t refCon)
{
    sRecorderRefCon = refCon;
    return std::exchange(sRecorder, recorder);
}

int32_t AEInstallObjectAccessor(DescType desiredClass, DescType containerType, OSLAccessorProcPtr accessor,
                                intptr_t refCon)
{
    if (accessor == nullptr)
        return kErrParam;
    for (AccessorEntry& entry : sAccessors)
        if (entry.desiredClass == desiredClass && entry.containerType == containerType) {
            entry.accessor = accessor;
            entry.refCon = refCon;
            return 0;
        }
    sAccessors.push_back(AccessorEntry{desiredClass, containerType, accessor, refCon});
    return 0;
}

int32_t AESetObjectCallbacks(const AEObjectCallbacks& callbacks)
{
    sCallbacks = callbacks;
    return 0;
}

const AEObjectCallbacks& AEGetObjectCallbacks()
{
    return sCallbacks;
}

int32_t AEResolve(const AEDesc* specifier, int16_t, AEDesc* token)
{
    if (specifier == nullptr || token == nullptr)
        return kErrParam;
    AEDesc result;
    if (const int32_t error = ResolveLevel(*specifier, 0, &result))
        return error;
    *token = std::move(result);
    return 0;
}
