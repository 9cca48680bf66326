/*
 * Collects the songs of the music folders, sorts them by artist, album and title, and writes the
 * button pages that list songs, slides and chapters. InitSongInfos has to run before
 * CreateSongInfoIndexes, since the indexes are positions in fSongs, and both come before the page
 * counts and the artist, album and song pages. The counting methods and the writers share the same
 * per-page limits, so a page number worked out ahead of writing matches the page written later. A
 * writer builds the buttons, fills in their commands, renders the picture and then the overlay
 * from one spec, writes the cell and advances the caller's page number.
 */
#include "authoring/menus/UDVDMenuMusic.h"

#include "authoring/menus/CVTSBuilder.h"
#include "authoring/menus/UDVDMenuBuild.h"
#include "authoring/menus/UDVDMenuHighlights.h"
#include "authoring/menus/UDVDMenuPage.h"
#include "authoring/nav/CXPGCI.h"
#include "authoring/themes/CVeskoTheme.h"
#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/UTimeConversion.h"
#include "platform/Errors.h"

#include <QCollator>
#include <algorithm>
#include <memory>

namespace UDVDMenu {

namespace {

constexpr int16_t kMusicMenuStrings = 8117;

// The fallback text is filled in before sorting, so songs without an artist or album compare equal
// and gather in one group under that text.
TCFString OrFallback(const TCFString& text, int32_t item)
{
    return text.IsEmpty() ? GetMusicMenuText(item) : text;
}

// A list of song indexes cut wherever the order sees a new key.
template <class KeyLess>
std::vector<std::vector<uint32_t>> Groups(const std::vector<uint32_t>& sorted, KeyLess keyLess)
{
    // The input must already be sorted by the same key. Keys A, A, B give {A, A} and {B}; an empty
    // input gives no groups, and a group is created only together with its first song, so callers
    // may take front() of any group.
    std::vector<std::vector<uint32_t>> groups;
    for (uint32_t song : sorted) {
        // A song is compared with the first of the current group. In sorted input a song can't
        // come before that one, so "not less" means the same key.
        if (groups.empty() || keyLess(groups.back().front(), song))
            groups.emplace_back();
        groups.back().push_back(song);
    }
    return groups;
}

// The values in `order` are positions in `songs`; the result keeps their sequence.
std::vector<uint32_t> Identifiers(const std::vector<DVDSongInfo>& songs, const std::vector<uint32_t>& order)
{
    std::vector<uint32_t> ids;
    ids.reserve(order.size());
    for (uint32_t song : order)
        ids.push_back(songs[song].identifier);
    return ids;
}

// Joins the groups in sequence, so a song's place in the result is the total size of the groups
// before its own plus its place within the group. WriteGroupPages counts positions the same way.
std::vector<uint32_t> Flattened(const std::vector<std::vector<uint32_t>>& groups)
{
    std::vector<uint32_t> all;
    for (const std::vector<uint32_t>& group : groups)
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

}  // namespace

TCFString GetMusicMenuText(int32_t item)
{
    return TCFString::Res(kMusicMenuStrings, int16_t(item));
}

// Both numbers count from 1. The song's description, when there is one, takes precedence over its
// title.
DVDSongInfo MakeSongInfo(const DVDMenuAsset::Song& song, int32_t assetPosition, int32_t songNumber)
{
    DVDSongInfo info;
    info.artist = OrFallback(song.artist, kUnknownArtistText);
    info.album = OrFallback(song.album, kUnknownAlbumText);
    info.title = OrFallback(song.description.IsEmpty() ? song.title : song.description, kUnknownTitleText);
    // The asset position fills the upper 16 bits and the song number the lower 16: song 5 of asset
    // 2 becomes 0x00020005. The mask keeps a song number from spilling into the asset's half.
    info.identifier = uint32_t(assetPosition) << 16 | (uint32_t(songNumber) & 0xFFFF);
    return info;
}

// Gives -1, 0 or 1. Sorting and group cutting both go through this comparison; if they used
// different ones, equal names could end up in separate groups.
int32_t CompareMenuTexts(const TCFString& a, const TCFString& b)
{
    // One collator a thread: collators are not safe to share.
    thread_local const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int result = collator.compare(a.Ref(), b.Ref());
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

// The operands are positions in `songs`, not identifiers, so the vector must outlive the
// comparison and keep its order meanwhile.
bool TitleCompare::operator()(uint32_t a, uint32_t b) const
{
    return CompareMenuTexts((*songs)[a].title, (*songs)[b].title) < 0;
}

// The title decides between songs of the same album, which leaves every album group sorted by
// title.
bool AlbumCompare::operator()(uint32_t a, uint32_t b) const
{
    const int32_t byAlbum = CompareMenuTexts((*songs)[a].album, (*songs)[b].album);
    return byAlbum != 0 ? byAlbum < 0 : CompareMenuTexts((*songs)[a].title, (*songs)[b].title) < 0;
}

// The title decides between songs of the same artist; the album plays no part.
bool ArtistCompare::operator()(uint32_t a, uint32_t b) const
{
    const int32_t byArtist = CompareMenuTexts((*songs)[a].artist, (*songs)[b].artist);
    return byArtist != 0 ? byArtist < 0 : CompareMenuTexts((*songs)[a].title, (*songs)[b].title) < 0;
}

// Sorts positions rather than the songs themselves, so three orders can exist over one unchanged
// list. The sorts are stable: songs with equal keys stay in the order of `songs`.
DVDSongIndexes CreateSongIndexes(const std::vector<DVDSongInfo>& songs)
{
    std::vector<uint32_t> all(songs.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = uint32_t(i);

    DVDSongIndexes indexes;
    std::vector<uint32_t> order = all;
    std::stable_sort(order.begin(), order.end(), ArtistCompare{&songs});
    indexes.artistGroups = Groups(order, [&songs](uint32_t a, uint32_t b) {
        return CompareMenuTexts(songs[a].artist, songs[b].artist) < 0;
    });

    // Starts again from the original order. Sorting the artist order further would make songs with
    // equal album and title fall in artist order.
    order = all;
    std::stable_sort(order.begin(), order.end(), AlbumCompare{&songs});
    indexes.albumGroups = Groups(order, [&songs](uint32_t a, uint32_t b) {
        return CompareMenuTexts(songs[a].album, songs[b].album) < 0;
    });

    indexes.byTitle = all;
    std::stable_sort(indexes.byTitle.begin(), indexes.byTitle.end(), TitleCompare{&songs});

    // The identifier lists run parallel to the sorted orders: entry i belongs to the i-th song
    // when the groups are read one after another.
    indexes.artistIds = Identifiers(songs, Flattened(indexes.artistGroups));
    indexes.albumIds = Identifiers(songs, Flattened(indexes.albumGroups));
    indexes.titleIds = Identifiers(songs, indexes.byTitle);
    return indexes;
}

// Ticks run at 90000 a second, so an hour is 324000000 and a minute 5400000. For 330390000 ticks
// the hours are 1, the minutes 61 % 60 = 1 and the seconds 3671 % 60 = 11. Hours are clamped to
// what a byte holds.
TCFString ChapterStartText(int64_t ticks)
{
    HMSF time;
    time.hours = uint8_t(std::clamp<int64_t>(ticks / 324000000, 0, 255));
    time.minutes = uint8_t(ticks / 5400000 % 60);
    time.seconds = uint8_t(ticks / 90000 % 60);
    return UTimeConversion::HMSFToString(time, true, false);
}

// Rounds up: 7 items at 3 a page need (7 + 2) / 3 = 3 pages. No items need no page, and a page
// size below 1 counts as 1, which also avoids a division by zero.
int32_t PageCount(int32_t items, int32_t perPage)
{
    if (items <= 0)
        return 0;
    perPage = std::max(perPage, 1);
    return (items + perPage - 1) / perPage;
}

}  // namespace UDVDMenu

namespace {

// What one page of a list shows besides its items.
struct ListPage {
    // There is no flag for the upward button because every list page carries it.
    int32_t items = 0;
    bool shuffle = false;
    bool backward = false;
    bool forward = false;
};

// The layers of a page of items: with `overlay` the selected looks that the highlight overlay is made of,
// else the page as it shows. `pictures`: the items show pictures in place of their image layers.
template <class Spec, class Layout>
void SetListPageLayers(Spec& spec, const Layout& layout, const ListPage& page, bool pictures, bool overlay)
{
    // The same spec is filled twice, first for the page and then for its overlay, so the layers of
    // the earlier pass have to go.
    spec.layerCount = 0;
    const auto& navigation = layout.navigation;
    // The selected layers follow the button order of the highlight records: items, shuffle,
    // backward, upward, forward.
    if (overlay) {
        for (int32_t i = 0; i < page.items; ++i)
            UDVDMenu::AddPageLayer(spec, layout.buttons[size_t(i)].selectedFrameLayer);
        if (page.shuffle)
            UDVDMenu::AddPageLayer(spec, layout.shuffleButton.selectedFrameLayer);
        if (page.backward)
            UDVDMenu::AddPageLayer(spec, navigation.backwardSelected.layer);
        UDVDMenu::AddPageLayer(spec, navigation.upwardSelected.layer);
        if (page.forward)
            UDVDMenu::AddPageLayer(spec, navigation.forwardSelected.layer);
        return;
    }
    // The page's background is added first and the include layers last; within an item the order
    // is background, image, frame.
    UDVDMenu::AddPageLayer(spec, layout.backgroundLayer);
    for (int32_t i = 0; i < page.items; ++i) {
        const tMenuButtonMeasurements& button = layout.buttons[size_t(i)];
        UDVDMenu::AddPageLayer(spec, button.backgroundLayer);
        UDVDMenu::AddPageLayer(spec, button.imageLayer, pictures);
        UDVDMenu::AddPageLayer(spec, button.frameLayer);
    }
    if (page.shuffle) {
        UDVDMenu::AddPageLayer(spec, layout.shuffleButton.backgroundLayer);
        UDVDMenu::AddPageLayer(spec, layout.shuffleButton.frameLayer);
    }
    if (page.backward)
        UDVDMenu::AddPageLayer(spec, navigation.backward.layer);
    UDVDMenu::AddPageLayer(spec, navigation.upward.layer);
    if (page.forward)
        UDVDMenu::AddPageLayer(spec, navigation.forward.layer);
    UDVDMenu::AddIncludeLayers(spec, layout);
}

// A new page of a list, its items still without texts.
template <class Spec, class Layout>
std::unique_ptr<Spec> NewListPageSpec(CPSFile* themeFile, const Layout* layout, const ListPage& page,
                                      const TCFString& heading)
{
    // Captions, pictures and layers are left to the caller, which must set the layers before
    // rendering.
    auto spec = std::make_unique<Spec>();
    spec->themeFile = themeFile;
    spec->layout = layout;
    spec->shuffleButton = page.shuffle;
    spec->buttonCount = uint32_t(page.items);
    spec->title = heading;
    return spec;
}

// The three texts of one item on a page.
using ItemTexts = std::array<TCFString, UDVDMenu::kCaptionLinesPerButton>;

}  // namespace

// Clears the list first, so a repeated call doesn't double the songs. Any change to fSongs makes
// the positions in fSongIndexes stale until CreateSongInfoIndexes runs again.
void CVTSBuilder::InitSongInfos()
{
    fSongs.clear();
    for (size_t i = 0; i < fAssets.size() && i < size_t(fTitleSetCount); ++i) {
        DVDMenuAsset& asset = *fAssets[i];
        if (asset.GetMenuKind() != DVDMenuAsset::Kind::kMusicFolder)
            continue;
        // The asset position is the place among all assets, not among the music folders: if a
        // movie comes first and a folder second, the folder's songs carry position 2.
        for (int32_t j = 1; j <= asset.GetItemCount(); ++j)
            fSongs.push_back(UDVDMenu::MakeSongInfo(asset.GetNthSong(j), int32_t(i + 1), j));
    }
}

void CVTSBuilder::CreateSongInfoIndexes()
{
    fSongIndexes = UDVDMenu::CreateSongIndexes(fSongs);
}

// The layout is chosen by the length of the whole list, so lists of different lengths may have
// different page sizes.
int32_t CVTSBuilder::SmartListPerPage(int32_t count) const
{
    const tAudioMenuMeasurements* layout = fTheme->GetAudioMenuMeasurements(TitleButtonsWanted(count));
    if (!layout)
        LException::Throw(kErrNilPointer);
    // Room is reserved for shuffle, backward, upward and forward even on pages that lack some of
    // them. That keeps the page size constant through a list, which the page count and the f +=
    // perPage loops rely on.
    return std::max(1, std::min<int32_t>(layout->buttonCount,
                                         UDVDMenu::ItemButtonsThatFit(false, true, true, true, true)));
}

// Counts the pages that list the groups plus the song pages of each group. With 6 buttons a page
// throughout, 10 groups of at most 6 songs take 2 + 10 = 12 pages. The result must agree with how
// far WriteGroupPages advances the page number.
int32_t CVTSBuilder::GroupPages(const std::vector<std::vector<uint32_t>>& groups) const
{
    int32_t pages = UDVDMenu::PageCount(int32_t(groups.size()), SmartListPerPage(int32_t(groups.size())));
    for (const std::vector<uint32_t>& group : groups)
        pages += UDVDMenu::PageCount(int32_t(group.size()), SmartListPerPage(int32_t(group.size())));
    return pages;
}

int32_t CVTSBuilder::GetNumArtistPages() const
{
    return GroupPages(fSongIndexes.artistGroups);
}

int32_t CVTSBuilder::GetNumAlbumPages() const
{
    return GroupPages(fSongIndexes.albumGroups);
}

// Titles form one flat list without a level of groups above it.
int32_t CVTSBuilder::GetNumTitlePages() const
{
    const int32_t songs = int32_t(fSongIndexes.byTitle.size());
    return UDVDMenu::PageCount(songs, SmartListPerPage(songs));
}

// `asset` counts from 0. A movie's items are its chapters, taken from the title information rather
// than from the asset.
int32_t CVTSBuilder::ItemCountOf(int32_t asset) const
{
    const DVDMenuAsset& item = *fAssets[size_t(asset)];
    switch (item.GetMenuKind()) {
    case DVDMenuAsset::Kind::kMusicFolder:
    case DVDMenuAsset::Kind::kSlideshow: return item.GetItemCount();
    case DVDMenuAsset::Kind::kMovie: return fTitles[size_t(asset)].ChapterCount();
    }
    return 0;
}

// A single item gets no page of its own. Music folders have pages whatever the options say, while
// slideshows and movies need their option set.
bool CVTSBuilder::HasItemPages(int32_t asset) const
{
    if (ItemCountOf(asset) < 2)
        return false;
    switch (fAssets[size_t(asset)]->GetMenuKind()) {
    case DVDMenuAsset::Kind::kMusicFolder: return true;
    case DVDMenuAsset::Kind::kSlideshow: return (fOptions & kSlideMenus) != 0;
    case DVDMenuAsset::Kind::kMovie: return (fOptions & kChapterMenus) != 0;
    }
    return false;
}

// Movies use the slideshow layout for their chapters, so only music folders take the audio branch.
int32_t CVTSBuilder::ItemsPerPage(const CVeskoTheme& theme, int32_t items, bool musicFolder)
{
    const int32_t wanted = TitleButtonsWanted(items);
    int32_t buttons = 0;
    if (musicFolder) {
        const tAudioMenuMeasurements* layout = theme.GetAudioMenuMeasurements(wanted);
        if (!layout)
            LException::Throw(kErrNilPointer);
        buttons = layout->buttonCount;
    } else {
        const tSlideshowMenuMeasurements* layout = theme.GetSlideshowMenuMeasurements(wanted);
        if (!layout)
            LException::Throw(kErrNilPointer);
        buttons = layout->buttonCount;
    }
    // The cap assumes all the extra buttons, as in SmartListPerPage, so every page of an asset
    // holds the same number of items except perhaps the last.
    return std::max(1,
                    std::min<int32_t>(buttons, UDVDMenu::ItemButtonsThatFit(false, true, true, true, true)));
}

int32_t CVTSBuilder::ItemsPerPage(int32_t asset) const
{
    return ItemsPerPage(*fTheme, ItemCountOf(asset),
                        fAssets[size_t(asset)]->GetMenuKind() == DVDMenuAsset::Kind::kMusicFolder);
}

// Doesn't ask HasItemPages: an asset with one item still counts as one page here.
int32_t CVTSBuilder::ItemPagesOf(int32_t asset) const
{
    return UDVDMenu::PageCount(ItemCountOf(asset), ItemsPerPage(asset));
}

// Besides checking that there are items, this marks the title as having a menu, for slideshows and
// movies as well as for songs. The result tells whether the pages get a shuffle button.
bool CVTSBuilder::StartItemPages(int32_t asset)
{
    if (ItemCountOf(asset) <= 0)
        LException::Throw(kErrParam);
    CDVDTitleInfo& title = fTitles[size_t(asset)];
    title.hasSongMenu = 1;
    return (fOptions & kShufflePlay) && title.menuItemCount > 0;
}

// `page` is the number of the first page to write and on return the number after the last.
void CVTSBuilder::WriteAudioMenuPages(CBigFile& vob, ChapterList& cells, bool pal, int32_t asset, int32_t T,
                                      int32_t& page)
{
    DVDMenuAsset& item = *fAssets[size_t(asset)];
    const int32_t n = ItemCountOf(asset);
    const bool shuffle = StartItemPages(asset);
    const tAudioMenuMeasurements* layout = fTheme->GetAudioMenuMeasurements(TitleButtonsWanted(n));
    if (!layout)
        LException::Throw(kErrNilPointer);
    const int32_t perPage = ItemsPerPage(asset);
    const int32_t dispatch = T + asset + 1;
    for (int32_t f = 0; f < n; f += perPage) {
        // With 14 items at 6 a page, f is 0, 6 and 12: the pages hold 6, 6 and 2 items, the first
        // has no backward button and the last no forward button.
        const ListPage list{std::min(perPage, n - f), shuffle, f > 0, f + perPage < n};
        HLInfo info;
        UDVDMenu::CreateAudioHLInfo(info, list.items, list.shuffle, list.backward, 1, list.forward, pal,
                                    *layout);
        // Must follow CreateAudioHLInfo, which leaves the commands as no-operations, and needs
        // `page` before it is advanced below.
        SetSubMenuButtonCmds(info, asset, f, page, dispatch);
        auto spec =
            NewListPageSpec<DVDAudioMenuPageSpec>(fThemeFile, layout, list, item.GetAssetDescription(1));
        // Items and their texts are numbered from 1 in the asset, but the spec keeps three texts a
        // button from 0. On the page with f = 6, button 1 shows item 8, whose texts go to entries
        // 3 to 5.
        for (int32_t i = 0; i < list.items; ++i)
            for (int j = 0; j < UDVDMenu::kCaptionLinesPerButton; ++j)
                spec->buttonTexts[size_t(3 * i + j)] = item.GetItemDescription(f + i + 1, j + 1);
        SetListPageLayers(*spec, *layout, list, false, false);
        const QImage picture = UDVDMenu::CreateAudioMenuGWorld(*spec);
        SetListPageLayers(*spec, *layout, list, false, true);
        const QImage overlay = UDVDMenu::CreateAudioMenuSubpictureGWorld(*spec);
        WriteMenuCell(vob, cells, pal, picture, &overlay, info, 1);
        ++page;
    }
}

// Serves slideshows and the chapters of movies; the two differ in where captions and pictures come
// from. The checks before the loop throw before any page is written.
void CVTSBuilder::WriteSlideshowMenuPages(CBigFile& vob, ChapterList& cells, bool pal, int32_t asset,
                                          int32_t T, int32_t& page)
{
    DVDMenuAsset& item = *fAssets[size_t(asset)];
    const CDVDTitleInfo& title = fTitles[size_t(asset)];
    const bool chapters = item.GetMenuKind() == DVDMenuAsset::Kind::kMovie;
    const int32_t n = ItemCountOf(asset);
    if (chapters && !item.HasMediaDescription())
        LException::Throw(kErrNilPointer);
    const bool shuffle = StartItemPages(asset);
    const tSlideshowMenuMeasurements* layout = fTheme->GetSlideshowMenuMeasurements(TitleButtonsWanted(n));
    if (!layout)
        LException::Throw(kErrNilPointer);
    const int32_t perPage = ItemsPerPage(asset);
    const int32_t dispatch = T + asset + 1;

    // A chapter starts where the ones before it end.
    std::vector<int64_t> starts;
    // Durations of 900000 and 1800000 ticks put the first three starts at 0, 900000 and 2700000.
    // The starts cover the whole title, since later pages go on from f and not from 0.
    int64_t start = 0;
    for (const CDVDChapterInfo& chapter : title.chapters) {
        starts.push_back(start);
        start += chapter.duration;
    }

    for (int32_t f = 0; f < n; f += perPage) {
        const ListPage list{std::min(perPage, n - f), shuffle, f > 0, f + perPage < n};
        HLInfo info;
        UDVDMenu::CreateSlideshowHLInfo(info, list.items, list.shuffle, list.backward, 1, list.forward, pal,
                                        *layout);
        SetSubMenuButtonCmds(info, asset, f, page, dispatch);
        auto spec =
            NewListPageSpec<DVDSlideshowMenuPageSpec>(fThemeFile, layout, list, item.GetAssetDescription(1));
        for (int32_t i = 0; i < list.items; ++i) {
            const int32_t number = f + i + 1;
            ItemTexts texts;
            QImage picture;
            // A chapter's captions are its number, its start time and an empty third line; its
            // picture is the movie's frame at that start. Slides bring their own texts and
            // preview.
            if (chapters) {
                texts = {TCFString::CFPrintf("%ld", long(number)),
                         UDVDMenu::ChapterStartText(starts[size_t(number - 1)]), TCFString()};
                picture = item.GetPreviewAtTime(starts[size_t(number - 1)]);
            } else {
                for (int j = 0; j < UDVDMenu::kCaptionLinesPerButton; ++j)
                    texts[size_t(j)] = item.GetItemDescription(number, j + 1);
                picture = item.GetItemPreview(number);
            }
            // An item without a picture ends the build with an exception instead of leaving an
            // empty button.
            if (picture.isNull())
                LException::Throw(kErrNilPointer);
            spec->buttonPictures[size_t(i)] = picture;
            for (int j = 0; j < UDVDMenu::kCaptionLinesPerButton; ++j)
                spec->buttonTexts[size_t(3 * i + j)] = texts[size_t(j)];
        }
        SetListPageLayers(*spec, *layout, list, true, false);
        const QImage picture = UDVDMenu::CreateSlideshowMenuGWorld(*spec);
        SetListPageLayers(*spec, *layout, list, true, true);
        // The pictures may be dropped only now, after the page itself has been rendered from the
        // same spec; the overlay is made without them.
        for (QImage& cleared : spec->buttonPictures)
            cleared = QImage();
        const QImage overlay = UDVDMenu::CreateSlideshowMenuSubpictureGWorld(*spec);
        WriteMenuCell(vob, cells, pal, picture, &overlay, info, 1);
        ++page;
    }
}

// The numbers T + 1 to T + fTitleSetCount belong to the single assets, and the song orders follow,
// each taking one number for every chain of songs. With 3 title sets and 2 chains, artist, album
// and title order start at T + 4, T + 6 and T + 8.
int32_t CVTSBuilder::SongDispatch(int32_t order, int32_t T) const
{
    const int32_t chains = UDVDMenu::PageCount(int32_t(fSongs.size()), CXPGCI::kSongsPerChain);
    return T + fTitleSetCount + order * chains + 1;
}

// Category 0 stands for artists and 1 for albums. The pages that list the groups are written
// first, then the song pages of each group in the same sequence.
void CVTSBuilder::WriteGroupPages(CBigFile& vob, ChapterList& cells, bool pal, int32_t T, int32_t& page,
                                  int32_t category)
{
    const auto& groups = category == 0 ? fSongIndexes.artistGroups : fSongIndexes.albumGroups;
    const int32_t dispatch = SongDispatch(category, T);
    const int32_t listPerPage = SmartListPerPage(int32_t(groups.size()));
    // Kept because WriteSmartArea advances `page`, while the parent pages below are counted from
    // the start of the list.
    const int32_t listFirst = page;

    // Every list's first page is known before the first is written: the buttons lead forward.
    std::vector<uint32_t> firstPages;
    // With the list starting at page 10 and 8 groups at 6 a page, the list takes pages 10 and 11
    // and the first group starts at 12. This sum has to count pages exactly as WriteSmartArea
    // writes them, or buttons would lead to the wrong group.
    int32_t next = listFirst + UDVDMenu::PageCount(int32_t(groups.size()), listPerPage);
    for (const std::vector<uint32_t>& group : groups) {
        firstPages.push_back(uint32_t(next));
        next += UDVDMenu::PageCount(int32_t(group.size()), SmartListPerPage(int32_t(group.size())));
    }

    std::vector<TCFString> names;
    for (const std::vector<uint32_t>& group : groups) {
        // Names in a group may differ in case; the first song's spelling is the one shown.
        const DVDSongInfo& song = fSongs[group.front()];
        names.push_back(category == 0 ? song.artist : song.album);
    }
    WriteSmartArea(vob, cells, pal, T, page,
                   UDVDMenu::GetMusicMenuText(category == 0 ? UDVDMenu::kArtistsHeadingText
                                                            : UDVDMenu::kAlbumsHeadingText),
                   names, firstPages, uint32_t(fPlan.ParentOfCategory(category)), 1, false, dispatch, false);

    // The number of songs in the groups already written, which is the position of the next group's
    // first song in the flattened order.
    uint32_t before = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        std::vector<TCFString> titles;
        std::vector<uint32_t> ids;
        for (uint32_t song : groups[g]) {
            titles.push_back(fSongs[song].title);
            ids.push_back(fSongs[song].identifier);
        }
        // The page whose button leads to this group, so that upward returns there: with 6 a page
        // and the list starting at 10, group 7 has 7 / 6 + 10 = 11.
        const uint32_t parent = uint32_t(int32_t(g) / listPerPage + listFirst);
        // Packs the songs before the group into the upper 16 bits and its own count into the
        // lower: 5 before and 3 in the group give 0x00050003. WriteSmartArea takes the two apart
        // again.
        const uint32_t value = before << 16 | uint32_t(groups[g].size());
        WriteSmartArea(vob, cells, pal, T, page, names[g], titles, ids, parent, value, true, dispatch, true);
        before += uint32_t(groups[g].size());
    }
}

void CVTSBuilder::WriteArtistPages(CBigFile& vob, ChapterList& cells, bool pal, int32_t T, int32_t& page)
{
    WriteGroupPages(vob, cells, pal, T, page, 0);
}

void CVTSBuilder::WriteAlbumPages(CBigFile& vob, ChapterList& cells, bool pal, int32_t T, int32_t& page)
{
    WriteGroupPages(vob, cells, pal, T, page, 1);
}

// Titles and titleIds both follow byTitle, so they match entry by entry. The page value holds just
// the count, as no songs come before this list.
void CVTSBuilder::WriteSongPages(CBigFile& vob, ChapterList& cells, bool pal, int32_t T, int32_t& page)
{
    std::vector<TCFString> titles;
    for (uint32_t song : fSongIndexes.byTitle)
        titles.push_back(fSongs[song].title);
    WriteSmartArea(vob, cells, pal, T, page, UDVDMenu::GetMusicMenuText(UDVDMenu::kSongsHeadingText), titles,
                   fSongIndexes.titleIds, uint32_t(fPlan.ParentOfCategory(2)), uint32_t(titles.size()), true,
                   SongDispatch(2, T), true);
}

// Writes one list over as many pages as it needs. With `songList` the buttons stand for songs,
// found by their position in the order; otherwise they lead to the page numbers in `targets`. An
// empty list, or one whose targets don't match its texts in number, throws.
void CVTSBuilder::WriteSmartArea(CBigFile& vob, ChapterList& cells, bool pal, int32_t, int32_t& page,
                                 const TCFString& heading, const std::vector<TCFString>& texts,
                                 const std::vector<uint32_t>& targets, uint32_t parent, uint32_t pageValue,
                                 bool shuffle, int32_t dispatch, bool songList)
{
    const int32_t n = int32_t(texts.size());
    if (n <= 0 || targets.size() != texts.size())
        LException::Throw(kErrParam);
    const tAudioMenuMeasurements* layout = fTheme->GetAudioMenuMeasurements(TitleButtonsWanted(n));
    if (!layout)
        LException::Throw(kErrNilPointer);
    const int32_t perPage = SmartListPerPage(n);
    const uint32_t before = pageValue >> 16;
    const uint32_t count = pageValue & 0xFFFF;
    for (int32_t f = 0; f < n; f += perPage) {
        const int32_t m = std::min(perPage, n - f);
        // In a song list, paging runs on across groups: with 5 songs before, 3 in the group and 20
        // in all, a single page still has both buttons, since 5 > 0 and 5 + 3 < 20.
        const ListPage list{m, shuffle, f > 0 || before > 0, f + m < n || before + count < fSongs.size()};
        HLInfo info;
        UDVDMenu::CreateAudioHLInfo(info, m, list.shuffle, list.backward, 1, list.forward, pal, *layout);
        // The position passed for a song list is that of the page's first song in the whole order:
        // 5 songs before the group and f = 6 give 11.
        if (songList)
            SetSmartMenuLeafButtonCmds(info, parent, int32_t(before) + f, page, dispatch);
        else
            SetSmartMenuPageButtonCmds(info, parent, targets, f, page, dispatch);
        auto spec = NewListPageSpec<DVDAudioMenuPageSpec>(fThemeFile, layout, list, heading);
        // Fills just the first of a button's three texts, hence the step of 3.
        for (int32_t i = 0; i < m; ++i)
            spec->buttonTexts[size_t(3 * i)] = texts[size_t(f + i)];
        SetListPageLayers(*spec, *layout, list, false, false);
        const QImage picture = UDVDMenu::CreateAudioMenuGWorld(*spec);
        SetListPageLayers(*spec, *layout, list, false, true);
        const QImage overlay = UDVDMenu::CreateAudioMenuSubpictureGWorld(*spec);
        // Every page of the list is written with the same page value, while the commands set above
        // differ from page to page.
        WriteMenuCell(vob, cells, pal, picture, &overlay, info, pageValue);
        ++page;
    }
}
