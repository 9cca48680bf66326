#pragma once

#include <cstdint>

class CProgressIndicator;
class VeskoMediaAssetList;

// Lets every asset of a list prepare itself for an encode (render a sound track, ...) and undoes that,
// and any television standard switched for the encode, when it ends. With the "video format" DivX at
// construction it deals only with the assets that are MPEG-4 transport streams.
class StPrepareMediaAssets {
public:
    // Runs PrepareEncoding; when that fails, undoes what it did, releases the current theme and throws.
    StPrepareMediaAssets(VeskoMediaAssetList& list, CProgressIndicator* progress);
    // DoneEncoding (its failures are not thrown), then releases the current theme.
    ~StPrepareMediaAssets();
    StPrepareMediaAssets(const StPrepareMediaAssets&) = delete;
    StPrepareMediaAssets& operator=(const StPrepareMediaAssets&) = delete;

    void PrepareEncoding();
    // Stores the "tv format" of the construction back and ends every asset's preparation.
    void DoneEncoding();

private:
    bool DealsWith(int32_t position) const;

    VeskoMediaAssetList& fList;
    CProgressIndicator* fProgress = nullptr;
    int32_t fTVFormat = 0;
    bool fDivX = false;
};
