/*
 * Keeps an event's class, kind, time and parameters in one shared data block, where each parameter
 * is stored under its name with a type tag. The accessors report a missing block, a missing name
 * and a wrong type as different errors.
 */
#include "views/events/TCarbonEvent.h"

#include <QDateTime>

namespace {

// The sizes the types have in the event tables; the values themselves are typed.
uint32_t SizeOfType(uint32_t type)
{
    struct Entry {
        uint32_t type;
        uint32_t size;
    };
    // A type not listed here counts as 4 bytes, so a kTypeHIRect parameter reports 16 but a
    // kTypeText one reports 4, whatever its length.
    static constexpr Entry kSizes[] = {
        {ev::kTypeBoolean, 1},    {ev::kTypeHIPoint, 8},    {ev::kTypeQDRectangle, 8}, {ev::kTypeHIRect, 16},
        {ev::kTypeHISize, 8},     {ev::kTypeControlRef, 4}, {ev::kTypeUInt32, 4},      {ev::kTypeSInt32, 4},
        {ev::kTypeSInt16, 2},     {ev::kTypeRegion, 4},     {ev::kTypeWindowRef, 4},   {ev::kTypeDragRef, 4},
        {ev::kTypeHICommand, 14}, {ev::kTypePartCode, 2},   {ev::kTypeContext, 4},     {ev::kTypeEnum, 4},
        {ev::kTypeEventRef, 4},   {ev::kTypeAttachment, 4}, {ev::kTypeDropData, 4},
    };
    for (const Entry& entry : kSizes)
        if (entry.type == type)
            return entry.size;
    return 4;
}

}  // namespace

TCarbonEvent::TCarbonEvent(uint32_t eventClass, uint32_t eventKind) : fEvent(std::make_shared<EventData>())
{
    fEvent->eventClass = eventClass;
    fEvent->eventKind = eventKind;
    // Wall-clock seconds since the epoch, with milliseconds as the fraction: 1500 ms becomes 1.5.
    fEvent->time = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

OSStatus TCarbonEvent::GetParameter(uint32_t name, uint32_t type, EventParamValue& out) const
{
    if (!fEvent)
        return kErrParam;
    const auto found = fEvent->params.find(name);
    if (found == fEvent->params.end())
        return ev::kParameterNotFound;
    // The tag must match exactly, with no conversion between types; kTypeWildCard takes whatever
    // is stored. On any error, out keeps its former value.
    if (type != ev::kTypeWildCard && found->second.type != type)
        return ev::kParameterTypeMismatch;
    out = found->second.value;
    return noErr;
}

OSStatus TCarbonEvent::SetParameter(uint32_t name, uint32_t type, EventParamValue value)
{
    if (!fEvent)
        return kErrParam;
    // Setting a name again replaces both value and type, so a later read with the old type is a
    // mismatch.
    fEvent->params[name] = EventParam{type, std::move(value)};
    return noErr;
}

OSStatus TCarbonEvent::GetParameterSize(uint32_t name, uint32_t* outSize) const
{
    if (!fEvent)
        return kErrParam;
    const auto found = fEvent->params.find(name);
    if (found == fEvent->params.end())
        return ev::kParameterNotFound;
    // With a null outSize the call only tells whether the parameter exists.
    if (outSize != nullptr)
        *outSize = SizeOfType(found->second.type);
    return noErr;
}

bool TCarbonEvent::HasParameter(uint32_t name) const
{
    return fEvent && fEvent->params.count(name) != 0;
}

void TCarbonEvent::RemoveParameter(uint32_t name)
{
    if (fEvent)
        fEvent->params.erase(name);
}
