#pragma once

#include "videodisc/VeskoMediaAsset.h"

// One picture file (kind 3). It has no duration of its own: the slideshow or menu that shows it decides.
class VeskoMediaAssetSinglePicture : public VeskoMediaAsset {
public:
    VeskoMediaAssetSinglePicture();

    std::unique_ptr<VeskoMediaAsset> Duplicate() const override;
    void InitializeWithFileInfo(CFileInfo& info) override;
    int64_t GetEstimatedSize(TMediaSettingsSystem& settings) override;
    int32_t GetDurationSeconds() override { return 0; }
    void UpdatePreview() override;

private:
    // What the DVD-Video encoder makes of the picture as a still of its own, multiplexed, in bytes: a
    // clean picture takes a fraction of the decoder's buffer, a grainy one all of it. Kept for as long
    // as the settings that name it.
    int64_t EncodedStillSize(const TMediaSettingsSystem& settings);

    TCFString fEncodedFor;
    int64_t fEncodedSize = 0;
};
