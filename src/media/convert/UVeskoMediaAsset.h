#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>

class TMediaSettingsAudio;
class TMediaSettingsVideo;

// Names of the intermediate encoded streams of an asset: the same source, settings and time range
// always give the same name, so that an earlier run's encode is found again.
namespace UVeskoMediaAsset {
TCFString GetEncodedVideoName(const TFSSpec& source, const TMediaSettingsVideo& settings, int32_t encoding,
                              int64_t start, int64_t end);
TCFString GetEncodedAudioName(const TFSSpec& source, const TMediaSettingsAudio& settings, int32_t streamIndex,
                              int64_t start, int64_t end);
}  // namespace UVeskoMediaAsset
