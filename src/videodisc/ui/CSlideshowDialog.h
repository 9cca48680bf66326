#pragma once

#include "videodisc/ui/VeskoAssetListEditor.h"

class VeskoMediaAssetSlideshow;

namespace slideshoweditor {
inline constexpr char kWindow[] = "SlideshowEditor";
// String list 8117: the slides' tab and the hint above them.
constexpr int16_t kSlidesTabTitle = 50;
constexpr int16_t kHint = 52;
inline constexpr char kPositionPref[] = "slideshow editor position";
inline constexpr char kSizePref[] = "slideshow editor size";
}  // namespace slideshoweditor

// The sheet in which the user edits a slideshow of a video disc: its pictures in order, how long each
// stays on screen, which one is the disc menu's button picture, and its information fields. Pictures
// are added from files or dropped, removed and reordered; their previews are made while the sheet is
// idle. Every change of the pictures reaches the slideshow at once.
class CSlideshowDialog : public VeskoAssetListEditor {
public:
    CSlideshowDialog();
    ~CSlideshowDialog() override;

    // The editor of one slideshow; the answer says where the user goes next (assetinfo::kStay ...).
    static int32_t DoSlideshowDialog(VeskoMediaAssetSlideshow& slideshow, bool hasPrevious, bool hasNext);
    void ISlideshowDialog(VeskoMediaAssetSlideshow& slideshow, bool hasPrevious, bool hasNext);

    // The duration menu: the seconds an item stands for, and the item a stored duration shows.
    static int32_t SecondsForDurationItem(int32_t item);
    static int32_t DurationItemForSeconds(int32_t seconds);

    void DoAddFiles() override;
    void DoRemove() override;
    void DoAcceptDropData(CDropData* drop, int32_t index) override;
    void MenuSlideChanged() override;
    void SlideDurationChanged();
    void TableSelectionChanged() override;
    void DoThumbNailClick() override;
    void SetMenuItem(STableIndex row) override;
    void DurationChosen(int32_t menuItem) override;

    void Dawdle(int32_t* maxSleep) override;
    int32_t ProcessHICommand(uint32_t command) override;

    // The tab the editor opens with: the one it was closed on with OK, Previous or Next.
    static int32_t GetRememberedTab() { return sRememberedTab; }

protected:
    void RefreshDescriptions() override;
    bool SelectAllEnabled() const override;
    int32_t StoredTableMode() const override;
    void StoreTableMode(int32_t mode) override;

private:
    VeskoMediaAssetSlideshow* fSlideshow = nullptr;
    static inline int32_t sRememberedTab = listeditor::kListTab;
};
