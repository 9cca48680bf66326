/*
 * Plays the alert sound for a press and reports it as not handled.
 */
#include "views/skins/V6DisabilityView.h"

#include "views/skins/UAlertSound.h"

namespace {

constexpr int16_t kBeepLength = 7;

}  // namespace

OSStatus V6DisabilityView::Track(TCarbonEvent&, int16_t*)
{
    SysBeep(kBeepLength);
    return eventNotHandledErr;
}
