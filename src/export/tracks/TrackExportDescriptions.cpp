/*
 * Builds the channel and rate texts of an export summary from string resources, filling the number
 * in where the text has a place for it.
 */
#include "export/tracks/TrackExportDescriptions.h"

namespace trackdescriptions {

namespace {

constexpr int16_t kStrMono = 1;
constexpr int16_t kStrStereo = 2;
constexpr int16_t kStrChannels = 3;
constexpr int16_t kStrRate = 4;

}  // namespace

TCFString Channels(int32_t channels)
{
    if (channels == 1)
        return TCFString::Res(kSoundStrings, kStrMono);
    if (channels == 2)
        return TCFString::Res(kSoundStrings, kStrStereo);
    // Any count besides 1 and 2 is shown as a number.
    return TCFString::Res(kSoundStrings, kStrChannels).PlugParams(TCFString::CFPrintf("%d", channels));
}

TCFString Rate(int32_t rate)
{
    return TCFString::Res(kSoundStrings, kStrRate).PlugParams(TCFString::CFPrintf("%d", rate));
}

}  // namespace trackdescriptions
