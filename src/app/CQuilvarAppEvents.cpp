// The copy product's own table of the suite.
#include "app/CQuilvarApp.h"

#include "app/AppleEventSuite.h"
#include "app/CDiscAE.h"
#include "app/CVeskoDoc.h"

#include "core/Failure.h"
#include "framework/events/CAppleEvent.h"
#include "framework/events/CScriptingObjects.h"

// Events that DoEventOutsideSuite takes end there; the rest are switched on their ID alone, and
// device changes are only marked pending here, not acted on.
void CQuilvarApp::DoAppleEvent(CAppleEvent* event, AEDesc* reply)
{
    // The copy takes no server-mode parameter.
    if (DoEventOutsideSuite(event, reply, false))
        return;
    switch (event->GetEventID()) {
    case kAECompareFiles: DoCompareEvent(event, reply); return;
    case kAEDeviceChanged:
    case kAEDeviceGoodbye:
    case kAETapeDeviceChanged: SetHotPlugPending(); return;
    case kAEEjectDisc: DoCommand(cmdEject); return;
    case kAECloseTray: DoCommand(cmdCloseTrayOrFail); return;
    case kAEExport: {
        auto* document = dynamic_cast<CVeskoDoc*>(CZivaCommonDoc::GetMain(false));
        // The cast gives null both for no main document and for one of another kind, so both fail
        // alike, before the busy check.
        if (document == nullptr)
            Fail(errAENotAnElement);
        FailEventIfBusy(event);
        document->GetDiscAE()->DoExportEvent(event, reply);
        return;
    }
    // Naming CZivaCommonApp skips any handling of CVeskoApp, the direct base.
    default: CZivaCommonApp::DoAppleEvent(event, reply); return;
    }
}
