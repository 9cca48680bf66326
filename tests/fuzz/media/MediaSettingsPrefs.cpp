// The "Media Settings" preference as another program or an older version left it: any property list
// loads into settings that store back to the same values, and applying them to the disc settings gives
// bit rates a muxer can take.
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/settings/TMediaSettingsPrefs.h"

#include "support/FuzzRequire.h"

#include <tuple>

namespace {

auto Fields(const TMediaSettingsPrefs& p)
{
    return std::tie(p.mFitToDisc, p.mQuality, p.mReEncoding, p.mAspectRatio, p.mTopFieldFirst, p.mProgressive,
                    p.mBitRateAverage, p.mBitRateMax, p.mMotionEstimation);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CCFDictionary dictionary;
    if (CCFDictionary::CreateFromData(std::span(data, size), dictionary) != 0)
        return 0;
    TMediaSettingsPrefs prefs;
    prefs.LoadFromDictionary(dictionary);
    TMediaSettingsPrefs again;
    again.LoadFromDictionary(prefs.CreateDictionary());
    FuzzRequire(Fields(again) == Fields(prefs));

    TMediaSettingsVideo video = TMediaSettingsVideoDVD(kMediaSettingsVideoStandardPAL);
    video.UpdateFromSettingsPrefs(prefs);
    FuzzRequire(video.mBitRateMin >= 0);
    if (prefs.mFitToDisc)
        FuzzRequire(video.mBitRateAverage <= video.mBitRateMax && (video.mMotionSearch & ~31) == 0);
    TMediaSettingsAudio audio = TMediaSettingsAudioSVCD();
    audio.UpdateFromSettingsPrefs(prefs);
    return 0;
}
