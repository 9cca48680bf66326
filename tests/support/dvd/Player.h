#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

// What a DVD player (libdvdnav) does with a disc folder, for tests that judge a written disc.

// The titles it enters from first play, touching nothing, until it has entered `count` or stops.
std::vector<int32_t> TitlesPlayed(const std::filesystem::path& disc, size_t count);

// The title it reaches from first play through button `button` of the first menu it shows; 0 when it
// reaches none.
int32_t TitleThroughMenu(const std::filesystem::path& disc, int32_t button);

// What a player does from first play: through button `button` of the first menu it shows (if it shows
// one) into a title, which it then plays until the title ends or the disc stops.
struct PlayedTitle {
    int32_t title = 0;         // the title it entered, 0 when none
    bool throughMenu = false;  // it showed a menu, and the button took it on
    int32_t cells = 0;         // cell changes inside the title
    int64_t blocks = 0;        // blocks of video it read there
};
PlayedTitle PlayFromFirstPlay(const std::filesystem::path& disc, int32_t button = 1);

// Where a player gets from first play by pressing `buttons` in turn, one on each menu page it shows:
// the title and chapter it starts, 0 when it reaches none, and the button count of each page pressed.
struct ReachedChapter {
    int32_t title = 0;
    int32_t chapter = 0;
    std::vector<int32_t> pageButtons;
};
ReachedChapter ChapterThroughMenus(const std::filesystem::path& disc, const std::vector<int32_t>& buttons);
