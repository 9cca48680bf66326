#pragma once

#include "core/types/TCFString.h"
#include "views/dialogs/CNibDialog.h"

#include <cstdint>

class VeskoMediaAsset;

namespace assetinfo {
constexpr THIViewID View(const char (&code)[5])
{
    return {uint32_t(platform::FourCharCode(code)), 0};
}
constexpr uint32_t Command(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}

// Where the user goes when the editor ends: stay (OK or Cancel), the previous or the next row.
constexpr int32_t kStay = 0;
constexpr int32_t kGoPrevious = 1;
constexpr int32_t kGoNext = 2;

inline constexpr char kNib[] = "VeskoMain";
inline constexpr char kWindow[] = "AssetInfo";

constexpr THIViewID kNameID = View("Anam");
constexpr THIViewID kFormatID = View("Acod");
constexpr THIViewID kDescription1ID = View("Ads1");
constexpr THIViewID kDescription2ID = View("Ads2");
constexpr THIViewID kDescription3ID = View("Ads3");
constexpr THIViewID kPictureID = View("Athm");
constexpr THIViewID kAudioStreamID = View("AudS");
constexpr THIViewID kNextID = View("Nxt!");
constexpr THIViewID kPreviousID = View("Prv!");

constexpr uint32_t kCmdDefaults = Command("Adef");
constexpr uint32_t kCmdRevert = Command("Arev");
constexpr uint32_t kCmdNext = Command("Nxt!");
constexpr uint32_t kCmdPrevious = Command("Prv!");
// The audio stream pop-up's items send 'AudA' + the stream's index (at most 26 streams).
constexpr uint32_t kCmdFirstAudioStream = Command("AudA");
constexpr uint32_t kCmdLastAudioStream = Command("AudZ");
}  // namespace assetinfo

// The sheet in which the user sees an item of a video disc (its file, media formats, audio stream and
// picture) and edits the three lines the disc menu shows for it. It is the editor of every kind of item
// without one of its own, and the base of the editors that add tabs to its layout: they keep its fields,
// commands and walk from row to row. Previous and Next end the sheet as OK does and say where to go.
class VeskoMediaAssetInfoDialog : public CNibDialogDirector {
public:
    VeskoMediaAssetInfoDialog();
    ~VeskoMediaAssetInfoDialog() override;

    // The plain sheet for one item; the answer is assetinfo::kStay, kGoPrevious or kGoNext.
    static int32_t RunMediaAssetInfoDialog(VeskoMediaAsset* asset, bool hasPrevious, bool hasNext);

    // An empty nib or window name stands for the plain sheet's.
    void IMediaAssetInfoDialog(bool hasPrevious, bool hasNext, TCFString nibFile, TCFString windowName);
    // Makes the item current, fills the audio stream pop-up and shows the item.
    void SetCurrentAsset(VeskoMediaAsset* asset);
    VeskoMediaAsset* GetCurrentAsset() const { return fCurrentAsset; }
    int32_t GetNavigationResult() const { return fNavigation; }

    virtual void UpdateNavigationButtons(bool hasPrevious, bool hasNext);
    // The fields from the item, and the descriptions back into it (the name and formats are the file's).
    virtual void DisplayAssetInfo(VeskoMediaAsset* asset);
    virtual void UpdateAssetInfo(VeskoMediaAsset* asset);

    int32_t ProcessHICommand(uint32_t command) override;

    // The sheet now up, if any, for tests that drive it.
    static VeskoMediaAssetInfoDialog* GetCurrent() { return sCurrent; }

protected:
    CHIView Find(const THIViewID& id) const;
    CHIView FindOptional(const THIViewID& id) const;
    // Ends the sheet as OK does, remembering where to go.
    void EndNavigating(int32_t navigation);
    // Makes this the sheet tests find while it is up.
    void SetCurrentForTesting(bool up);

private:
    void FillAudioStreams();
    void ChooseAudioStream(int32_t index);

    VeskoMediaAsset* fCurrentAsset = nullptr;
    TCFString fFormatTemplate;
    int32_t fNavigation = assetinfo::kStay;
    static inline VeskoMediaAssetInfoDialog* sCurrent = nullptr;
};
