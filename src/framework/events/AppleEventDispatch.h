#pragma once

#include "platform/events/AEDesc.h"

#include <cstdint>

class CAppleEvent;
class CAppleEventObject;

// The generic handlers that the switchboard installs, and the object callbacks through which the
// manager resolves specifiers with the framework's objects. Nothing escapes a handler or a callback:
// every exception becomes a result code, and the handler adds the code's text to the reply.

using DispatchFunction = void (*)(CAppleEvent* event, AEDesc* result);

// Wraps the event, dispatches it, puts the result and the error text into the reply.
int32_t GenericHandler(const AppleEvent* event, AppleEvent* reply, intptr_t refCon,
                       DispatchFunction dispatch);

int32_t GenericAppHandler(const AppleEvent* event, AppleEvent* reply, intptr_t refCon);
int32_t GenericNoResultHandler(const AppleEvent* event, AppleEvent* reply, intptr_t refCon);
int32_t GenericResultHandler(const AppleEvent* event, AppleEvent* reply, intptr_t refCon);
int32_t GenericInsertionHandler(const AppleEvent* event, AppleEvent* reply, intptr_t refCon);
int32_t GenericGopherHandler(const AppleEvent* event, AppleEvent* reply, intptr_t refCon);

void DispatchApp(CAppleEvent* event, AEDesc* result);
void DispatchResult(CAppleEvent* event, AEDesc* result);
void DispatchNoResult(CAppleEvent* event, AEDesc* result);
void InsertionResult(CAppleEvent* event, AEDesc* result);
void DispatchGopher(CAppleEvent* event, AEDesc* result);

int32_t MyAccessObject(DescType desiredClass, const AEDesc* containerToken, DescType containerClass,
                       DescType keyForm, const AEDesc* keyData, AEDesc* resultToken, intptr_t refCon);
int32_t MyCompareObjects(DescType op, const AEDesc* obj1, const AEDesc* obj2, bool* result);
int32_t MyCountObjects(DescType desiredClass, DescType containerClass, const AEDesc* containerToken,
                       int32_t* result);
int32_t MyGetMarkToken(const AEDesc* containerToken, DescType containerClass, AEDesc* result);
int32_t MyMarkObject(const AEDesc* token, const AEDesc* markToken, int32_t index);
int32_t MyAdjustMarks(int32_t start, int32_t stop, const AEDesc* markToken);
int32_t MyGetErrDesc(AEDesc** errDesc);

// Where the manager leaves the descriptor that failed to resolve.
extern AEDesc gFWKErrorDesc;

// The generic handlers for their events, the object accessor and the callbacks.
void InstallEventHandlers();
void InstallObjectCallbacks();

// How the application wraps an event; null makes a plain CAppleEvent.
using EventPackager = CAppleEvent* (*)(const AppleEvent* event, AppleEvent* reply, intptr_t refCon);
void SetEventPackager(EventPackager packager);
