/*
 * Turns a list of assets into the linked lists of a Video CD's play-sequence descriptor, and
 * writes that descriptor and its list-offset table. BuildAllLists creates the lists,
 * CalculateAllListOffsets places them and MakePSD writes them at those places, so the calls must
 * come in that order. A list often links to one that is not made yet, so the targets' IDs are
 * computed from the asset list by MenuListID and ListIDForAssetDisplay. Those formulas hold only
 * while BuildAllLists hands out IDs in its order: menu pages, then slides, then movies.
 */
#include "authoring/vcd/CVCDListFactory.h"

#include "authoring/vcd/IVCDAssetList.h"
#include "core/LException.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <algorithm>

namespace {

// The result BuildPSD answers for a disc without a single list.
constexpr int32_t kErrNoLists = -1;
// How long a menu waits for a choice, and how long the dimmed page of a choice stays.
constexpr int32_t kMenuWaitSeconds = 30;
constexpr int32_t kChosenWaitSeconds = 2;
constexpr int32_t kUnitsPerSector = CVCDListFactory::kSectorSize / CVCDListFactory::kOffsetUnit;
constexpr uint16_t kUnused = 0xFFFF;

int32_t RoundUpToUnits(int32_t bytes)
{
    // Rounds up, so a record that fills only part of its last unit still owns that unit and the
    // next record starts after it.
    return (bytes + CVCDListFactory::kOffsetUnit - 1) / CVCDListFactory::kOffsetUnit;
}

void WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const int32_t err = platform::WriteFileAtomically(path, bytes);
    if (err != 0)
        LException::Throw(err);
}

}  // namespace

CVCDListFactory::CVCDListFactory(const IVCDAssetList* assets, int32_t menuLevel, bool fakeVideoTrack)
    : fAssets(assets), fMenuLevel(menuLevel), fFakeVideoTrack(fakeVideoTrack)
{
    if (!assets)
        LException::Throw(kErrNilPointer);
    fAssetCount = assets->GetNumberOfItems();
    // A fake video track counts as the last asset; leaving it out here keeps it from getting a
    // menu, a display list or a place in the wrap-around.
    fRealAssetCount = fakeVideoTrack && fAssetCount > 0 ? fAssetCount - 1 : fAssetCount;
    // Without menus, a disc that opens with a video movie gets an extra play list as list 1. Movie
    // lists are numbered after all slides, so the movie's ordinary list need not be the first.
    fSpecialPlayList =
        menuLevel == kNoMenus && fRealAssetCount > 0 && assets->IsMovieAsset(1) && assets->IsVideoAsset(1);
}

CVCDListFactory::~CVCDListFactory() = default;

int32_t CVCDListFactory::AdjustMenuLevel(const IVCDAssetList& assets, int32_t level)
{
    if (level != kNoMenus)
        return level;
    // Only the no-menus level is changed, and only when every item is a movie; an empty asset list
    // passes this test too, as 0 equals 0.
    return assets.GetNumberOfMovieItems() == assets.GetNumberOfItems() ? kNoPlaybackControl : level;
}

int32_t CVCDListFactory::TakeListID()
{
    if (fNextListID > CVCDList::kHighestListID)
        LException::Throw(kErrParam);
    return fNextListID++;
}

int32_t CVCDListFactory::Wrap(int32_t asset) const
{
    // Makes previous and next links circular: with three assets, 0 becomes 3 and 4 becomes 1.
    if (asset < 1)
        return fRealAssetCount;
    if (asset > fRealAssetCount)
        return 1;
    return asset;
}

int32_t CVCDListFactory::MenuListID(int32_t asset) const
{
    // Each asset owns two consecutive IDs, the menu page and then its chosen page: asset 1 has 1
    // and 2, asset 2 has 3 and 4. Callers add 1 to get the chosen page.
    return 2 * Wrap(asset) - 1;
}

int32_t CVCDListFactory::SlidesBefore(int32_t asset) const
{
    int32_t slides = 0;
    for (int32_t a = 1; a < asset && a <= fRealAssetCount; ++a) {
        if (!fAssets->IsMovieAsset(a))
            slides += fAssets->GetNumberOfSlides(a);
    }
    return slides;
}

int32_t CVCDListFactory::MoviesBefore(int32_t asset) const
{
    int32_t movies = 0;
    for (int32_t a = 1; a < asset && a <= fAssetCount; ++a)
        movies += fAssets->IsMovieAsset(a) ? 1 : 0;
    return movies;
}

int32_t CVCDListFactory::ListIDForAssetDisplay(int32_t asset) const
{
    // The base skips the IDs used before the first slide: one for the special play list, or two
    // menu pages for each asset.
    int32_t base = 0;
    if (fSpecialPlayList)
        base = 1;
    else if (fMenuLevel == kMenus)
        base = 2 * fRealAssetCount;
    if (!fAssets->IsMovieAsset(asset))
        return base + SlidesBefore(asset) + 1;
    // Movies follow all the slides, wherever they stand among the assets. With menus and the
    // assets movie, four-slide show, movie, the base is 6: the slides get 7 to 10, the first movie
    // 6 + 4 + 0 + 1 = 11 and the second 12.
    return base + SlidesBefore(fRealAssetCount + 1) + MoviesBefore(asset) + 1;
}

int32_t CVCDListFactory::PlayItemIDForVideo(int32_t asset) const
{
    // Counts the movie itself, so the first movie is play item 2; track 1 of a Video CD holds the
    // data.
    return 1 + MoviesBefore(asset + 1);
}

void CVCDListFactory::BuildAllLists()
{
    // Keeps ID 1 free for the special play list, which is not stored here but made when the
    // descriptor is written.
    if (fSpecialPlayList)
        fNextListID = 2;
    if (fMenuLevel == kMenus) {
        for (int32_t a = 1; a <= fRealAssetCount; ++a) {
            MakeNewSelectionList(a, false);
            MakeNewSelectionList(a, true);
        }
    }
    for (int32_t a = 1; a <= fRealAssetCount; ++a) {
        if (fAssets->IsMovieAsset(a))
            continue;
        if (!fAssets->IsSlideshowAsset(a))
            LException::Throw(kErrNilPointer);
        // Still pictures are numbered through the whole disc, so a show's first picture follows
        // all selection lists made so far. With three assets and menus, six pages come first and
        // the first slide is picture 7.
        AddSelectionListEntriesForSlideshow(a, static_cast<int32_t>(fSelectionLists.size()) + 1,
                                            fAssets->GetNumberOfSlides(a), fAssets->GetSecondsPerSlide(a));
    }
    for (int32_t a = 1; a <= fRealAssetCount; ++a) {
        if (fAssets->IsMovieAsset(a))
            MakeNewPlayList(a);
    }
}

void CVCDListFactory::MakeNewSelectionList(int32_t asset, bool chosen)
{
    auto list = std::make_unique<CVCDSelectionList>();
    list->SetBaseOfSelectionNumber(1);
    list->SetListID(TakeListID());
    // The chosen page's list is made right after this one, so its ID is known before it exists.
    const int32_t chosenList = MenuListID(asset) + 1;
    if (!chosen) {
        list->SetPreviousListID(MenuListID(asset - 1));
        list->SetNextListID(MenuListID(asset + 1));
        list->SetDefaultListID(chosenList);
        list->SetTimeoutListID(chosenList);
        list->SetWaitTimeSeconds(kMenuWaitSeconds);
        // Pages alternate in the segments: asset 1's menu is the first segment item and its chosen
        // page the second, asset 2's menu the third.
        list->SetPlayItem(kFirstSegmentPlayItem - 2 + 2 * asset);
        for (int32_t a = 1; a <= fRealAssetCount; ++a)
            list->AddSelectionID(MenuListID(a) + 1);
    } else {
        // The chosen page offers no selections and leads on to the asset by itself when its short
        // wait ends. Its previous and return links stay 0, which is written as no offset.
        const int32_t display = ListIDForAssetDisplay(asset);
        list->SetNextListID(display);
        list->SetDefaultListID(display);
        list->SetTimeoutListID(display);
        list->SetWaitTimeSeconds(kChosenWaitSeconds);
        list->SetPlayItem(kFirstSegmentPlayItem - 1 + 2 * asset);
    }
    fSelectionLists.push_back(std::move(list));
}

void CVCDListFactory::AddSelectionListEntriesForSlideshow(int32_t asset, int32_t first, int32_t count,
                                                          int32_t seconds)
{
    const bool menus = fMenuLevel == kMenus;
    // Without menus there is no page to go back to, so back means the show's own first slide, and
    // the last slide leads to the next asset, or round to the first.
    const int32_t back = menus ? MenuListID(asset) : ListIDForAssetDisplay(asset);
    const int32_t after = menus ? MenuListID(asset + 1) : ListIDForAssetDisplay(Wrap(asset + 1));
    const int32_t last = first + count - 1;
    for (int32_t item = first; item <= last; ++item) {
        // Read before the entry takes its ID, so this is the new list's own ID, and id - 1 and id
        // + 1 are the neighbouring slides.
        const int32_t id = fNextListID;
        MakeNewSelectionListEntryForItem(item, item == first ? back : id - 1, item == last ? after : id + 1,
                                         back, seconds);
    }
}

void CVCDListFactory::MakeNewSelectionListEntryForItem(int32_t item, int32_t previous, int32_t next,
                                                       int32_t back, int32_t seconds)
{
    auto list = std::make_unique<CVCDSelectionList>();
    list->SetBaseOfSelectionNumber(0);
    list->SetListID(TakeListID());
    list->SetPreviousListID(previous);
    list->SetReturnListID(back);
    list->SetNextListID(next);
    list->SetDefaultListID(back);
    // A slide's timeout moves the show on, while its default choice goes back.
    list->SetTimeoutListID(next);
    list->SetWaitTimeSeconds(seconds);
    list->SetPlayItem(kFirstSegmentPlayItem - 1 + item);
    fSelectionLists.push_back(std::move(list));
}

void CVCDListFactory::MakeNewPlayList(int32_t asset)
{
    auto list = std::make_unique<CVCDPlayList>();
    list->SetListID(TakeListID());
    if (fMenuLevel == kMenus) {
        list->SetPreviousListID(MenuListID(asset - 1));
        list->SetNextListID(MenuListID(asset + 1));
        list->SetReturnListID(MenuListID(asset));
    } else {
        list->SetPreviousListID(ListIDForAssetDisplay(Wrap(asset - 1)));
        list->SetNextListID(ListIDForAssetDisplay(Wrap(asset + 1)));
        list->SetReturnListID(ListIDForAssetDisplay(asset));
    }
    list->AddPlayItemID(PlayItemIDForVideo(asset));
    fPlayLists.push_back(std::move(list));
}

std::unique_ptr<CVCDPlayList> CVCDListFactory::MakeNewSpecialPlayList() const
{
    auto list = std::make_unique<CVCDPlayList>();
    list->SetListID(1);
    list->SetPreviousListID(ListIDForAssetDisplay(fRealAssetCount));
    // Links lead to the ordinary lists, so once playback leaves this list, it goes round through
    // those and does not come back here. A lone movie leads to its own ordinary list.
    list->SetNextListID(ListIDForAssetDisplay(fRealAssetCount == 1 ? 1 : 2));
    list->SetReturnListID(ListIDForAssetDisplay(1));
    list->AddPlayItemID(PlayItemIDForVideo(1));
    return list;
}

void CVCDListFactory::CalculateAllListOffsets()
{
    std::vector<uint16_t> offsets(kLOTEntries, kUnused);
    offsets[0] = 0;
    int32_t unit = 0;
    if (fSpecialPlayList) {
        offsets[1] = 0;
        // The special play list holds one item, so it takes the fixed size plus two bytes at
        // offset 0.
        unit = RoundUpToUnits(CVCDPlayList::kFixedSize + 2);
    }
    auto place = [&](const CVCDList& list) {
        const int64_t startByte = int64_t(unit) * kOffsetUnit;
        const int64_t endByte = startByte + list.SizeOnDisk();
        int32_t start = unit;
        // A record must not straddle a sector, so one that would is moved to the start of the
        // next. endByte is one past the record, so a record ending exactly on the boundary moves
        // as well.
        if (endByte / kSectorSize > startByte / kSectorSize)
            start = static_cast<int32_t>(endByte / kSectorSize) * kUnitsPerSector;
        // The table holds 16-bit offsets; a descriptor that outgrows them cannot be addressed.
        if (start >= kUnused || list.ListID() < 0 || list.ListID() >= kLOTEntries)
            LException::Throw(kErrParam);
        offsets[static_cast<size_t>(list.ListID())] = static_cast<uint16_t>(start);
        unit = start + RoundUpToUnits(list.SizeOnDisk());
    };
    // Selection lists go before play lists; MakePSD relies on this to find the last record.
    for (const auto& list : fSelectionLists)
        place(*list);
    for (const auto& list : fPlayLists)
        place(*list);
    // Stored only once every list has a place, so a throw above leaves the earlier table as it
    // was.
    fOffsets = std::move(offsets);
}

uint16_t CVCDListFactory::OffsetOfList(int32_t listID) const
{
    if (listID == 0)
        return CVCDList::kNoOffset;
    // An empty table means that the offsets have not been calculated yet. An ID within the table
    // that no list uses answers 0xFFFF, the same as no list.
    if (fOffsets.empty() || listID < 0 || listID >= kLOTEntries)
        LException::Throw(kErrParam);
    return fOffsets[static_cast<size_t>(listID)];
}

std::vector<uint8_t> CVCDListFactory::MakePSD() const
{
    if (fPlayLists.empty() && fSelectionLists.empty())
        LException::Throw(kErrNoLists);
    if (fOffsets.empty())
        LException::Throw(kErrParam);
    const CVCDList& last =
        fPlayLists.empty() ? static_cast<const CVCDList&>(*fSelectionLists.back()) : *fPlayLists.back();
    // The last list placed has the highest offset, so its end gives the length; one more unit
    // holds the end record. Gaps left at sector ends stay zero.
    const size_t size = size_t(OffsetOfList(last.ListID())) * kOffsetUnit +
                        size_t(RoundUpToUnits(last.SizeOnDisk())) * kOffsetUnit + kOffsetUnit;
    std::vector<uint8_t> psd(size, 0);
    auto dump = [&](const CVCDList& list) {
        const size_t at = size_t(OffsetOfList(list.ListID())) * kOffsetUnit;
        list.DumpToBuffer(*this, std::span<uint8_t>(psd).subspan(at));
    };
    if (fSpecialPlayList)
        MakeNewSpecialPlayList()->DumpToBuffer(*this, psd);
    for (const auto& list : fSelectionLists)
        dump(*list);
    for (const auto& list : fPlayLists)
        dump(*list);
    psd[size - kOffsetUnit] = CVCDList::kEndListHeader;
    return psd;
}

std::vector<uint8_t> CVCDListFactory::MakeLOT()
{
    std::vector<uint8_t> lot(kLOTSize, 0xFF);
    // Zeroes the first two 16-bit entries. The second is list 1, which lies at the very start of
    // the descriptor; all others read as absent.
    std::fill_n(lot.begin(), 4, uint8_t(0));
    return lot;
}

void CVCDListFactory::BuildPSD(const std::string& path) const
{
    // The bytes are complete before writing starts, so a throw from MakePSD leaves any file at the
    // path alone.
    WriteWhole(path, MakePSD());
}

void CVCDListFactory::BuildLOT(const std::string& path)
{
    WriteWhole(path, MakeLOT());
}
