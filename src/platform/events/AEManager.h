#pragma once

#include "platform/events/AEDesc.h"

#include <cstdint>

// The in-process event manager: the table of installed event handlers, the sending of events to this
// process and the resolution of object specifiers through the installed accessors. Main thread only.

// A handler answers 0 or a result code; reply is null when the sender wants none.
using AEEventHandler = int32_t (*)(const AppleEvent* event, AppleEvent* reply, intptr_t refCon);

int32_t AEInstallEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandler handler,
                              intptr_t refCon);
int32_t AERemoveEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandler handler);
// Removes every handler, accessor and callback, as a process that starts over would have none.
void AEResetManager();

// Hands the event to its handler (exact class and ID first, then the class with any ID, then any
// class): -1708 when there is none. With a reply, the result code goes into it as 'errn' unless the
// handler put one there.
int32_t AEProcessAppleEvent(const AppleEvent* event, AppleEvent* reply);
// Sends an event to this process. Without kAEWaitReply's reply bit the reply is not asked for. While a
// recorder is installed it sees every event sent; one sent with kAEDontExecute is only recorded.
int32_t AESend(const AppleEvent* event, AppleEvent* reply, int32_t sendMode);
// The script recorder; null removes it. Answers the one before.
using AERecorder = void (*)(const AppleEvent& event, intptr_t refCon);
AERecorder AESetRecorder(AERecorder recorder, intptr_t refCon);

// Object resolution. The accessor makes the token of one level of a specifier; the callbacks serve
// counting, comparing and marking; the error-descriptor callback names where the manager leaves the
// descriptor that failed to resolve.
using OSLAccessorProcPtr = int32_t (*)(DescType desiredClass, const AEDesc* containerToken,
                                       DescType containerClass, DescType keyForm, const AEDesc* keyData,
                                       AEDesc* token, intptr_t refCon);
using OSLCompareProcPtr = int32_t (*)(DescType op, const AEDesc* obj1, const AEDesc* obj2, bool* result);
using OSLCountProcPtr = int32_t (*)(DescType desiredClass, DescType containerClass, const AEDesc* container,
                                    int32_t* result);
using OSLGetMarkTokenProcPtr = int32_t (*)(const AEDesc* container, DescType containerClass, AEDesc* result);
using OSLMarkProcPtr = int32_t (*)(const AEDesc* token, const AEDesc* markToken, int32_t index);
using OSLAdjustMarksProcPtr = int32_t (*)(int32_t start, int32_t stop, const AEDesc* markToken);
using OSLGetErrDescProcPtr = int32_t (*)(AEDesc** errDesc);

struct AEObjectCallbacks {
    OSLCompareProcPtr compare = nullptr;
    OSLCountProcPtr count = nullptr;
    OSLGetMarkTokenProcPtr getMarkToken = nullptr;
    OSLMarkProcPtr mark = nullptr;
    OSLAdjustMarksProcPtr adjustMarks = nullptr;
    OSLGetErrDescProcPtr getErrDesc = nullptr;
};

int32_t AEInstallObjectAccessor(DescType desiredClass, DescType containerType, OSLAccessorProcPtr accessor,
                                intptr_t refCon);
int32_t AESetObjectCallbacks(const AEObjectCallbacks& callbacks);
const AEObjectCallbacks& AEGetObjectCallbacks();

// Resolves a specifier to a token: the container first (the null descriptor is the application, whose
// token is the null descriptor), then the accessor for the desired class and the container's token
// type. A container that resolved to a list of tokens gives a list of the tokens of each.
int32_t AEResolve(const AEDesc* specifier, int16_t callbackFlags, AEDesc* token);
