#pragma once

#include "videodisc/VeskoMediaAsset.h"

// One picture file (kind 3). It has no duration of its own: the slideshow or menu that shows it decides.
class VeskoMediaAssetSinglePicture : public VeskoMediaAsset {
public:
    VeskoMediaAssetSinglePicture();
    ~VeskoMediaAssetSinglePicture() override;

    std::unique_ptr<VeskoMediaAsset> Duplicate() const override;
    void InitializeWithFileInfo(CFileInfo& info) override;
    // The still that shows the picture; its photograph is the slideshow's to count (PhotoSize).
    int64_t GetEstimatedSize(TMediaSettingsSystem& settings) override;
    // The picture's own file in whole sectors, when photographs go on the disc: only a slideshow's
    // slides put theirs there, a picture of its own is shown and not copied.
    int64_t PhotoSize(const TMediaSettingsSystem& settings) const;
    int32_t GetDurationSeconds() override { return 0; }
    void UpdatePreview() override;

private:
    // What the DVD-Video encoder makes of the picture as a still of its own, multiplexed, in bytes: a
    // clean picture takes a fraction of the decoder's buffer, a grainy one all of it. Tried on the
    // trials' worker and kept by the settings that name it; 0 until it is known.
    int64_t EncodedStillSize(const TMediaSettingsSystem& settings);
};
