#pragma once

#include "videodisc/VeskoMediaAsset.h"

// One picture file (kind 3). It has no duration of its own: the slideshow or menu that shows it decides.
class VeskoMediaAssetSinglePicture : public VeskoMediaAsset {
public:
    VeskoMediaAssetSinglePicture();
    ~VeskoMediaAssetSinglePicture() override;

    std::unique_ptr<VeskoMediaAsset> Duplicate() const override;
    void InitializeWithFileInfo(CFileInfo& info) override;
    // The picture as a picture of its own: one still picture at the disc's settings.
    int64_t GetEstimatedSize(TMediaSettingsSystem& settings) override;
    // The picture as a slideshow's slide, coded as the slideshow codes it; its photograph is the
    // slideshow's to count (PhotoSize).
    int64_t SlideEstimatedSize(const TMediaSettingsSystem& settings);
    // The picture's own file in whole sectors, when photographs go on the disc: only a slideshow's
    // slides put theirs there, a picture of its own is shown and not copied.
    int64_t PhotoSize(const TMediaSettingsSystem& settings) const;
    int32_t GetDurationSeconds() override { return 0; }
    void UpdatePreview() override;

    // What a DVD-Video picture of its own is coded as, once the disc's settings are adapted to its file:
    // one still picture, at a rate that lets it fill the decoder's buffer. The encoder and the estimate
    // both take it from here.
    static void UseLonePictureVideo(TMediaSettingsVideo& video);

private:
    // What the DVD-Video encoder makes of the picture with the settings, multiplexed, in bytes: a clean
    // picture takes a fraction of the decoder's buffer, a grainy one all of it. Tried on the trials'
    // worker and kept by the settings that name it; 0 until it is known.
    int64_t EncodedStillSize(const TMediaSettingsSystem& still, bool slide);
    // The size of the still a DVD-Video disc or a Video CD makes, as `still` sets the DVD's.
    int64_t StillSize(const TMediaSettingsSystem& settings, const TMediaSettingsSystem& still, bool slide);
};
