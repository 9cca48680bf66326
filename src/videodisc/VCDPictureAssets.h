#pragma once

#include "authoring/vcd/IVCDPictureAssets.h"

class VeskoMediaAsset;
class VeskoMediaAssetList;

// A project's asset list as the Video CD menu pictures and still encoder read it. Holds neither the
// list nor its assets; the menu pictures it is handed become assets of the list, which owns them.
class VCDPictureAssets : public IVCDPictureAssets {
public:
    explicit VCDPictureAssets(VeskoMediaAssetList& assets) : fAssets(assets) {}

    int32_t GetNumItems() const override;
    TCFString GetAssetListName() const override;
    QImage GetPreview(int32_t item) const override;
    TCFString GetAssetDescription(int32_t item, int32_t n) const override;
    TFSSpec GetSourceFile(int32_t item) const override;
    void SetEncodedVideoSpec(int32_t item, const TFSSpec& file) override;
    bool AppendMovieFile(const TFSSpec& file) override;

private:
    VeskoMediaAssetList& fAssets;
};

// A picture of its own as the still encoder reads it: a Video CD shows it as a slideshow of that one
// picture. Holds neither the picture nor its file.
class LonePictureAsset : public IVCDPictureAssets {
public:
    explicit LonePictureAsset(VeskoMediaAsset& picture) : fPicture(picture) {}

    int32_t GetNumItems() const override { return 1; }
    TCFString GetAssetListName() const override;
    QImage GetPreview(int32_t item) const override;
    TCFString GetAssetDescription(int32_t item, int32_t n) const override;
    TFSSpec GetSourceFile(int32_t item) const override;
    void SetEncodedVideoSpec(int32_t item, const TFSSpec& file) override;
    bool AppendMovieFile(const TFSSpec&) override { return false; }

private:
    VeskoMediaAsset& Item(int32_t item) const;

    VeskoMediaAsset& fPicture;
};
