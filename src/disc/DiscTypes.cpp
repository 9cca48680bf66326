/*
 * Answers the European time zone question by asking the preferences class afresh on each call.
 */
#include "disc/DiscTypes.h"

#include "core/prefs/CVeskoPrefs.h"

bool Europe()
{
    return CVeskoPrefs::InEuropeanTimeZone();
}
