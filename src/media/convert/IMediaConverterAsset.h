#pragma once

#include "media/convert/CClosedCaptionImporter.h"

#include <vector>

// The video disc's media asset as the conversion job sees it. The disc project defines the assets;
// the job only asks these questions of them and hands them on.
class IMediaConverterAsset {
public:
    virtual ~IMediaConverterAsset() = default;
    virtual bool IsSoundFileAsset() const = 0;
    virtual bool IsPreviewAsset() const = 0;
    // The captions to carry into the disc's video, timed from the start of the stream that is encoded.
    virtual void GetClosedCaptionSamples(std::vector<ClosedCaptionSample>& samples) const = 0;
};
