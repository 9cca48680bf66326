#pragma once

#include "videodisc/VeskoMediaAssetMovie.h"

#include <memory>

// One song (kind 7): its title, artist and album come from the file's tags, empty when it has none.
class VeskoMediaAssetSoundFile : public VeskoMediaAssetMovie {
public:
    VeskoMediaAssetSoundFile();
    ~VeskoMediaAssetSoundFile() override;

    std::unique_ptr<VeskoMediaAsset> Duplicate() const override;
    void InitializeWithFileInfo(CFileInfo& info) override;
    void InitializeWithDictionary(CFDictionaryRef dictionary) override;
    void SetAssetDescriptionsToDefaults(bool broadcast) override;
    bool IsMovieAsset() const override { return false; }
    bool HasNonGenericPreview() const override;
    int64_t GetEstimatedSize(TMediaSettingsSystem& settings) override;
    // The song's picture source: a picture file becomes the picture, any other (or null) the default.
    void SetPictureFileInfo(const CFileInfo* info);
    void UpdatePreview() override;

private:
    void ReadTags();
    std::unique_ptr<CFileInfo> fPictureInfo;
    TFSSpec fTagsReadFrom;  // the file whose tags are held
};
