#pragma once

#include <cstdint>

// A media asset that a camcorder tape or another media source announces. The media-asset subsystem
// defines it; this layer only passes its pointer along.
class VeskoMediaAsset;

// What the main document needs of the video disc to apply the announcements of media sources. The
// video disc implements it; a version without one makes no such disc, and announcements wait.
class IMediaAssetDisc {
public:
    virtual ~IMediaAssetDisc() = default;
    // Appends the asset (0x7fff places it at the end); the disc owns it from then on.
    virtual void InsertAsset(VeskoMediaAsset* asset, int32_t index) = 0;
    // The asset's 1-based index in the disc's asset list; 0 when it is not there.
    virtual int32_t FindIndexOf(VeskoMediaAsset* asset) = 0;
    // Removes and deletes the asset at the index.
    virtual void DisposeAsset(int32_t index) = 0;
    // Deletes an asset the disc never held.
    virtual void DeleteAsset(VeskoMediaAsset* asset) = 0;
};

// Where an inserted asset goes: the end of the list.
constexpr int32_t kAssetIndexAtEnd = 0x7fff;
