#pragma once

#include "authoring/menus/DVDMenuAsset.h"
#include "core/types/TCFString.h"

#include <cstdint>
#include <vector>

// One song of a music folder on the disc, with the texts its menus show.
struct DVDSongInfo {
    TCFString artist;
    TCFString album;
    TCFString title;
    uint32_t identifier = 0;  // the asset's position (1-based) << 16 | the song's number in its folder
};

// The song lists of the smart music menus. Indexes are positions in the song vector.
struct DVDSongIndexes {
    std::vector<std::vector<uint32_t>> artistGroups;
    std::vector<std::vector<uint32_t>> albumGroups;
    std::vector<uint32_t> byTitle;
    // The song identifiers in artist-group, album-group and title order, for the dispatch chains.
    std::vector<uint32_t> artistIds;
    std::vector<uint32_t> albumIds;
    std::vector<uint32_t> titleIds;
};

namespace UDVDMenu {

// The texts shown for a song without artist, album or title, and the headings of the smart lists.
TCFString GetMusicMenuText(int32_t item);
constexpr int32_t kUnknownArtistText = 77;
constexpr int32_t kUnknownAlbumText = 78;
constexpr int32_t kUnknownTitleText = 79;
constexpr int32_t kArtistsHeadingText = 80;
constexpr int32_t kAlbumsHeadingText = 81;
constexpr int32_t kSongsHeadingText = 82;

// A song's record: the title is its first description, else its title; empty texts get the fallbacks.
DVDSongInfo MakeSongInfo(const DVDMenuAsset::Song& song, int32_t assetPosition, int32_t songNumber);

// Case-blind order of menu texts; <0, 0, >0.
int32_t CompareMenuTexts(const TCFString& a, const TCFString& b);

// Orders of song indexes: by title; by album, then title; by artist, then title.
struct TitleCompare {
    const std::vector<DVDSongInfo>* songs = nullptr;
    bool operator()(uint32_t a, uint32_t b) const;
};
struct AlbumCompare {
    const std::vector<DVDSongInfo>* songs = nullptr;
    bool operator()(uint32_t a, uint32_t b) const;
};
struct ArtistCompare {
    const std::vector<DVDSongInfo>* songs = nullptr;
    bool operator()(uint32_t a, uint32_t b) const;
};

// Sorts stably, so that songs the orders hold equal keep their collection order, and groups the songs
// whose artist (album) the order holds equal, so that "X" and "x" are one artist.
DVDSongIndexes CreateSongIndexes(const std::vector<DVDSongInfo>& songs);

// A chapter's start, in 90 kHz ticks from the first chapter's, as its button shows it: [H:]MM:SS.
TCFString ChapterStartText(int64_t ticks);

// The pages a list of `items` fills at `perPage` a page (0 for an empty list).
int32_t PageCount(int32_t items, int32_t perPage);

}  // namespace UDVDMenu
