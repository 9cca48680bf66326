#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>

class TMediaSettingsAudio;
class TMediaSettingsVideo;

// The video disc's media asset as the conversion job sees it. The disc project defines the real
// assets; the job only asks their kind and hands them on.
class VeskoMediaAsset {
public:
    virtual ~VeskoMediaAsset() = default;
    virtual bool IsSoundFileAsset() const { return false; }
    virtual bool IsPreviewAsset() const { return false; }
};

// A movie asset, handed unchanged to the media reader of the video file producer.
class VeskoMediaAssetMovie : public VeskoMediaAsset {};

// Names of the intermediate encoded streams of an asset: the same source, settings and time range
// always give the same name, so that an earlier run's encode is found again.
struct UVeskoMediaAsset {
    static TCFString GetEncodedVideoName(const TFSSpec& source, const TMediaSettingsVideo& settings,
                                         int32_t encoding, int64_t start, int64_t end);
    static TCFString GetEncodedAudioName(const TFSSpec& source, const TMediaSettingsAudio& settings,
                                         int32_t streamIndex, int64_t start, int64_t end);
};
