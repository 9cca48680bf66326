#pragma once

#include "core/types/CCFDictionary.h"
#include "core/types/CVoidPtrArray.h"
#include "core/types/TCFString.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class TMediaSettingsSystem;
namespace UDVDMenu {
struct PreviewContent;
}
class VeskoMediaAsset;
class VeskoMediaAssetMissingMovie;

// Keys of an asset list's dictionary.
namespace MediaAssetListKeys {
inline constexpr char kMaxVideoBitRate[] = "max video bitrate";
inline constexpr char kName[] = "name";
inline constexpr char kAssets[] = "assets";
}  // namespace MediaAssetListKeys

// GUI notification bit: the interval of automatic chapter marks changed.
constexpr int32_t kVeskoGUIChapterIntervalChanged = 0x40;

// The ordered assets of a project, a slideshow (its pictures) or a music folder (its songs), 1-based.
// The list hears its assets' changes and counts them: the change count for whoever caches results
// (sector estimates), the saved-state count for the project's changed state. It does not own its
// assets: whoever ends a list disposes of them first.
//
// An asset whose file has gone when a project is read is not dropped: its dictionary is kept, in its
// place among the others, and written back by the next save, so that the project loses nothing while
// a disc or folder is away. The window shows GetMissingAssetNames(). A movie is looked for first, by its
// file's id and with the user's help (the sound items' finder, when the window layer installed one);
// one that stays missing is a row of its own that says so (VeskoMediaAssetMissingMovie).
class VeskoMediaAssetList : public CVoidPtrArray {
public:
    VeskoMediaAssetList();
    // Any copy starts empty: a vector of lists is filled with fresh lists.
    VeskoMediaAssetList(const VeskoMediaAssetList& other);
    // Shares the other list's asset pointers and copies its counts, bit rate and name.
    VeskoMediaAssetList& operator=(const VeskoMediaAssetList& other);
    ~VeskoMediaAssetList() override;

    std::unique_ptr<CCollaborator> Copy() const override;

    // 1 ... count + 1; beyond the end appends.
    void InsertAsset(VeskoMediaAsset* asset, int32_t position);
    VeskoMediaAsset* GetNthAsset(int32_t position) const;
    int32_t FindIndexOf(const VeskoMediaAsset* asset) const;
    void MoveItemToIndex(int32_t from, int32_t to) override;
    // The caller owns the asset taken out.
    VeskoMediaAsset* RemoveAsset(int32_t position);
    void DisposeAsset(int32_t position);
    // Every asset, from the last to the first.
    void DisposeAllAssets();

    int32_t GetNumberOfMovieItems() const;
    // What the disc's main menu shows of these assets under `title`: each asset's first line on its
    // button, and the music buttons only when a music folder is among them.
    UDVDMenu::PreviewContent MenuPreviewContent(const TCFString& title) const;
    int32_t GetNumberOfSlideshowItems() const;
    virtual int64_t GetEstimatedSize(TMediaSettingsSystem& settings) const;
    // Not available until the DivX exporter is: answers 0.
    virtual int64_t GetEstimatedSizeDivX() const;
    int32_t GetDurationSeconds() const;

    virtual void SetMaxVideoBitRate(int32_t bitsPerSecond) { fMaxVideoBitRate = bitsPerSecond; }
    virtual int32_t GetMaxVideoBitRate() const { return fMaxVideoBitRate; }
    virtual void SetAssetListName(const TCFString& name) { fName = name; }
    virtual TCFString GetAssetListName() const { return fName; }

    int32_t GetChangeCount() const { return fChangeCount; }
    int32_t GetSavedStateChangeCount() const { return fSavedStateChangeCount; }

    // -208 for an "assets" element that is not a dictionary; assets made before it stay.
    virtual void InitializeWithDictionary(CFDictionaryRef dictionary);
    void Save(CFMutableDictionaryRef dictionary) const;

    // Assets read from a project whose files could not be found; they come back with the next read.
    int32_t GetNumberOfMissingAssets() const { return static_cast<int32_t>(fMissing.size()); }
    // Their file names, then those missing in the slideshows and music folders of the list.
    std::vector<TCFString> GetMissingAssetNames() const;
    // The names of the entries kept the same way because they could not be read at all (a kind this
    // program does not know, values out of range), whose files may well be in place.
    std::vector<TCFString> GetDamagedAssetNames() const;
    // The first row of a movie whose file is missing; null when there is none.
    const VeskoMediaAssetMissingMovie* FindMissingMovie() const;
    // Whether a read since the last call found a movie's file in another place, which the next save
    // is to keep; the answer is taken.
    bool TakeFilesLocated() { return std::exchange(fFilesLocated, false); }

    void ProviderChanged(CCollaborator* provider, int32_t message, void* info) override;
    // Bit kVeskoGUIChapterIntervalChanged makes every movie asset re-derive its chapters.
    virtual void HandleVeskoGUINotification(int32_t flags);

private:
    struct MissingAsset {
        CCFDictionary dictionary;
        const VeskoMediaAsset* after = nullptr;  // the asset it follows; null: the list's start
        bool damaged = false;                    // unreadable, rather than its file gone
    };
    static TCFString NameOf(const MissingAsset& missing);
    void SaveMissingAfter(const VeskoMediaAsset* asset, CFMutableArrayRef assets) const;
    // The movie of an entry whose file is gone, from where it is now, or the row that says it is missing.
    std::unique_ptr<VeskoMediaAsset> LookForMovie(CFDictionaryRef entry);

    int32_t fChangeCount = 0;
    int32_t fSavedStateChangeCount = 0;
    int32_t fMaxVideoBitRate = 0;
    TCFString fName;
    std::vector<MissingAsset> fMissing;
    bool fFilesLocated = false;
};
