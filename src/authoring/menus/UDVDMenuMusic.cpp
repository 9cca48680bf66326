#include "authoring/menus/UDVDMenuMusic.h"

#include <QCollator>

#include <algorithm>

namespace UDVDMenu {

namespace {

constexpr int16_t kMusicMenuStrings = 8117;

TCFString OrFallback(const TCFString& text, int32_t item)
{
    return text.IsEmpty() ? GetMusicMenuText(item) : text;
}

// A list of song indexes cut wherever the order sees a new key.
template <class KeyLess>
std::vector<std::vector<uint32_t>> Groups(const std::vector<uint32_t>& sorted, KeyLess keyLess)
{
    std::vector<std::vector<uint32_t>> groups;
    for (uint32_t song : sorted) {
        if (groups.empty() || keyLess(groups.back().front(), song))
            groups.emplace_back();
        groups.back().push_back(song);
    }
    return groups;
}

std::vector<uint32_t> Identifiers(const std::vector<DVDSongInfo>& songs, const std::vector<uint32_t>& order)
{
    std::vector<uint32_t> ids;
    ids.reserve(order.size());
    for (uint32_t song : order)
        ids.push_back(songs[song].identifier);
    return ids;
}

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

DVDSongInfo MakeSongInfo(const DVDMenuAsset::Song& song, int32_t assetPosition, int32_t songNumber)
{
    DVDSongInfo info;
    info.artist = OrFallback(song.artist, kUnknownArtistText);
    info.album = OrFallback(song.album, kUnknownAlbumText);
    info.title = OrFallback(song.description.IsEmpty() ? song.title : song.description, kUnknownTitleText);
    info.identifier = uint32_t(assetPosition) << 16 | (uint32_t(songNumber) & 0xFFFF);
    return info;
}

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

bool TitleCompare::operator()(uint32_t a, uint32_t b) const
{
    return CompareMenuTexts((*songs)[a].title, (*songs)[b].title) < 0;
}

bool AlbumCompare::operator()(uint32_t a, uint32_t b) const
{
    const int32_t byAlbum = CompareMenuTexts((*songs)[a].album, (*songs)[b].album);
    return byAlbum != 0 ? byAlbum < 0 : CompareMenuTexts((*songs)[a].title, (*songs)[b].title) < 0;
}

bool ArtistCompare::operator()(uint32_t a, uint32_t b) const
{
    const int32_t byArtist = CompareMenuTexts((*songs)[a].artist, (*songs)[b].artist);
    return byArtist != 0 ? byArtist < 0 : CompareMenuTexts((*songs)[a].title, (*songs)[b].title) < 0;
}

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

    order = all;
    std::stable_sort(order.begin(), order.end(), AlbumCompare{&songs});
    indexes.albumGroups = Groups(order, [&songs](uint32_t a, uint32_t b) {
        return CompareMenuTexts(songs[a].album, songs[b].album) < 0;
    });

    indexes.byTitle = all;
    std::stable_sort(indexes.byTitle.begin(), indexes.byTitle.end(), TitleCompare{&songs});

    indexes.artistIds = Identifiers(songs, Flattened(indexes.artistGroups));
    indexes.albumIds = Identifiers(songs, Flattened(indexes.albumGroups));
    indexes.titleIds = Identifiers(songs, indexes.byTitle);
    return indexes;
}

int32_t PageCount(int32_t items, int32_t perPage)
{
    if (items <= 0)
        return 0;
    perPage = std::max(perPage, 1);
    return (items + perPage - 1) / perPage;
}

}  // namespace UDVDMenu
