#pragma once

#include "authoring/vcd/CVCDList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IVCDAssetList;

// Turns a video disc's assets into the lists of a Video CD's play-sequence descriptor (PSD) and writes
// that file and the list-offset table (LOT). With menus each asset has a menu list, which shows its menu
// page, and a chosen list, which shows the page dimmed while the choice is confirmed; each slideshow
// picture has a list of its own and each movie a play list.
class CVCDListFactory {
public:
    // Menu levels of a Video CD (see CDataVCDWithMenu).
    static constexpr int32_t kMenus = 0;
    static constexpr int32_t kNoMenus = 1;
    static constexpr int32_t kNoPlaybackControl = 2;

    // The first segment play item (ITEM0001), and the play item of disc track 1 + n for a movie.
    static constexpr int32_t kFirstSegmentPlayItem = 1000;
    // Units of the offset table, and the sector a list must not cross.
    static constexpr int32_t kOffsetUnit = 8;
    static constexpr int32_t kSectorSize = 2048;
    static constexpr int32_t kLOTSize = 65536;
    static constexpr int32_t kLOTEntries = 32768;

    // Throws kErrNilPointer without an asset list.
    CVCDListFactory(const IVCDAssetList* assets, int32_t menuLevel, bool fakeVideoTrack);
    CVCDListFactory(const CVCDListFactory&) = delete;
    CVCDListFactory& operator=(const CVCDListFactory&) = delete;
    ~CVCDListFactory();

    // Level 1 becomes 2 when every asset is a movie: such a disc needs no play-sequence control.
    static int32_t AdjustMenuLevel(const IVCDAssetList& assets, int32_t level);

    // In this order.
    void BuildAllLists();
    void CalculateAllListOffsets();
    // The whole PSD file: kErrParam before the offsets exist, -1 without any list.
    std::vector<uint8_t> MakePSD() const;
    static std::vector<uint8_t> MakeLOT();
    // Write the files whole: an existing file is replaced only once the new one is complete.
    void BuildPSD(const std::string& path) const;
    static void BuildLOT(const std::string& path);

    int32_t ListIDForAssetDisplay(int32_t asset) const;
    int32_t PlayItemIDForVideo(int32_t asset) const;

    // The offset table entry of a list ID (kNoOffset for 0); kErrParam before the offsets exist or for
    // an ID outside the table.
    uint16_t OffsetOfList(int32_t listID) const;
    int32_t GetNextListID() const { return fNextListID; }
    bool HasSpecialPlayList() const { return fSpecialPlayList; }
    const std::vector<std::unique_ptr<CVCDSelectionList>>& SelectionLists() const { return fSelectionLists; }
    const std::vector<std::unique_ptr<CVCDPlayList>>& PlayLists() const { return fPlayLists; }

private:
    void MakeNewSelectionList(int32_t asset, bool chosen);
    void AddSelectionListEntriesForSlideshow(int32_t asset, int32_t first, int32_t count, int32_t seconds);
    void MakeNewSelectionListEntryForItem(int32_t item, int32_t previous, int32_t next, int32_t back,
                                          int32_t seconds);
    void MakeNewPlayList(int32_t asset);
    std::unique_ptr<CVCDPlayList> MakeNewSpecialPlayList() const;
    int32_t TakeListID();
    // The menu list of an asset, wrapping from the last real asset to the first and back.
    int32_t MenuListID(int32_t asset) const;
    int32_t Wrap(int32_t asset) const;
    int32_t SlidesBefore(int32_t asset) const;
    int32_t MoviesBefore(int32_t asset) const;

    const IVCDAssetList* fAssets = nullptr;
    int32_t fNextListID = 1;
    int32_t fAssetCount = 0;
    int32_t fRealAssetCount = 0;
    int32_t fMenuLevel = kMenus;
    bool fFakeVideoTrack = false;
    bool fSpecialPlayList = false;
    std::vector<std::unique_ptr<CVCDSelectionList>> fSelectionLists;
    std::vector<std::unique_ptr<CVCDPlayList>> fPlayLists;
    std::vector<uint16_t> fOffsets;  // empty until CalculateAllListOffsets
};
