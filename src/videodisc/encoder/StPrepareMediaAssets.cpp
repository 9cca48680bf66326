/*
 * Brackets an encode: construction prepares the list's assets in order, and destruction ends that
 * preparation and puts the television standard back. The object therefore has to stay alive for
 * the whole encode, and the list and progress indicator, which it only refers to, must outlive it.
 * Both format preferences are read once, at construction, so a switch during the encode changes
 * neither the standard restored nor the DivX filter.
 */
#include "videodisc/encoder/StPrepareMediaAssets.h"

#include "authoring/themes/UVeskoThemes.h"
#include "core/CProgressIndicator.h"
#include "core/Log.h"
#include "core/prefs/CVeskoPrefs.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/encoder/MediaAssetEncoderServices.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"

#include <vector>

StPrepareMediaAssets::StPrepareMediaAssets(VeskoMediaAssetList& list, CProgressIndicator* progress)
    : fList(list), fProgress(progress), fTVFormat(gPrefs->GetTVFormat()),
      fDivX(gPrefs->GetVideoFormat() == kVideoFormatDivX)
{
    // A constructor that throws gets no destructor call, so the clean-up is done here by hand.
    try {
        PrepareEncoding();
    } catch (...) {
        try {
            DoneEncoding();
        } catch (...) {
            LogCaught();
            // The preparation's own failure is the one the caller hears of.
        }
        UVeskoThemes::ReleaseCurrentTheme();
        throw;
    }
}

StPrepareMediaAssets::~StPrepareMediaAssets()
{
    try {
        DoneEncoding();
    } catch (...) {
        LogCaught();
        // Nothing may leave a destructor; the encode's own result stands.
    }
    UVeskoThemes::ReleaseCurrentTheme();
}

// True also guarantees a non-null asset, which callers rely on when they dereference without a
// check.
bool StPrepareMediaAssets::DealsWith(int32_t position) const
{
    VeskoMediaAsset* asset = fList.GetNthAsset(position);
    return asset != nullptr && (!fDivX || asset->IsMPEG4TS(nullptr));
}

void StPrepareMediaAssets::PrepareEncoding()
{
    const TCFString name = fList.GetAssetListName();
    const int32_t count = fList.GetNumItems();
    std::vector<int32_t> units(size_t(count) + 1, 0);
    int64_t sum = 0;
    for (int32_t position = 1; position <= count; ++position) {
        if (DealsWith(position))
            units[size_t(position)] = fList.GetNthAsset(position)->GetPrepareProgress();
        sum += units[size_t(position)];
    }
    // With no units at all, no asset is prepared; otherwise even one that reported 0 is.
    if (sum == 0)
        return;
    if (fProgress != nullptr) {
        fProgress->SetProgress(0);
        fProgress->SetTotalToDo(sum);
    }
    // Units already passed by earlier assets: 10, 0 and 30 units give bases 0, 10 and 10.
    int64_t base = 0;
    for (int32_t position = 1; position <= count; ++position) {
        if (DealsWith(position)) {
            VeskoMediaAsset* asset = fList.GetNthAsset(position);
            if (fProgress != nullptr) {
                if (asset->IsSoundFileAsset() || asset->IsMusicFolderAsset())
                    fProgress->SetIndString(kEncoderMessagesList, kEncoderStatusPreparingSound);
                else
                    fProgress->SetIndString(kEncoderGeneralList, kEncoderStatusPreparing);
            }
            asset->PrepareEncoding(fProgress, int32_t(base), name, nullptr);
        }
        base += units[size_t(position)];
    }
    if (fProgress != nullptr) {
        fProgress->SetIndString(kEncoderGeneralList, kEncoderStatusPreparing);
        fProgress->SetProgress(0);
        fProgress->SetTotalToDo(-1);
    }
}

void StPrepareMediaAssets::DoneEncoding()
{
    gPrefs->SetTVFormat(fTVFormat);
    // Also reaches assets whose PrepareEncoding never ran, after an early return or a failure, so
    // their DoneEncoding must allow for that.
    for (int32_t position = 1; position <= fList.GetNumItems(); ++position)
        if (DealsWith(position))
            fList.GetNthAsset(position)->DoneEncoding();
    GetMediaAssetEncoderServices().UpdateGUI(1);
}
