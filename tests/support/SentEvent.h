#pragma once

#include "platform/events/AEDesc.h"
#include "platform/events/AEManager.h"

#include <QString>

#include <utility>
#include <vector>

// What an event sent to this process answered: its error, its direct result and its error text.
struct SentEventAnswer {
    int32_t error = 0;
    AEDesc result;
    QString text;
};

// Sends the event with its parameters to this process, as a script that never interacts does.
inline SentEventAnswer SendEventHere(AEEventClass eventClass, AEEventID eventID,
                                     const std::vector<std::pair<AEKeyword, AEDesc>>& params)
{
    AppleEvent event;
    AECreateAppleEvent(eventClass, eventID, 0, &event);
    for (const auto& [keyword, desc] : params)
        AEPutParamDesc(&event, keyword, &desc);
    AppleEvent reply;
    SentEventAnswer answer;
    answer.error = AESend(&event, &reply, kAEWaitReply | kAENeverInteract);
    AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &answer.result);
    AEDesc text;
    if (AEGetParamDesc(&reply, keyErrorString, typeUnicodeText, &text) == 0)
        answer.text = QString::fromStdU16String(ReadUnicodeText(text.data));
    return answer;
}
