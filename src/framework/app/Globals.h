#pragma once

#include "core/threads/EventRecord.h"

#include <cstdint>

class CApplication;
class CBureaucrat;
class CDesktop;
class CBartender;
class CClipboard;
class CError;
class CView;

// Facts about the system, filled once at start-up. Bit 3 of `flags` tells that scripting events
// are available, which is the bit the framework branches on.
struct SystemEnvironment {
    uint8_t flags = 0;
    uint8_t flags2 = 0;
    int16_t scriptCount = 1;
    int16_t systemVersion = 0;
};
constexpr uint8_t kSysHasColor = 0x02;
constexpr uint8_t kSysHasAppleEvents = 0x08;

// The framework globals: set up by the application object, read everywhere on the main thread.
extern CApplication* gApplication;
extern CBureaucrat* gGopher;
extern CDesktop* gDesktop;
extern CBartender* gBartender;
extern CClipboard* gClipboard;
extern CError* gError;
extern int32_t gSleepTime;  // ticks the next event wait may sleep; 0 means none
extern bool gInBackground;
extern uint32_t gSignature;
extern EventRecord gLastMouseDown;
extern EventRecord gLastMouseUp;
extern CView* gLastViewHit;
extern int16_t gClicks;
extern SystemEnvironment gSystem;

// Whether scripting events are available (bit 3 of gSystem).
bool AppleEventsAvailable();
