#include "framework/app/Globals.h"

CApplication* gApplication = nullptr;
CBureaucrat* gGopher = nullptr;
CDesktop* gDesktop = nullptr;
CBartender* gBartender = nullptr;
CClipboard* gClipboard = nullptr;
CError* gError = nullptr;
int32_t gSleepTime = 0;
bool gInBackground = false;
uint32_t gSignature = 0x3F3F3F3F;  // '????'
EventRecord gLastMouseDown;
EventRecord gLastMouseUp;
CView* gLastViewHit = nullptr;
int16_t gClicks = 0;
SystemEnvironment gSystem;

bool AppleEventsAvailable()
{
    return (gSystem.flags & kSysHasAppleEvents) != 0;
}
