// Plays a written DVD-Video folder with libdvdnav, as a player would, and says how far it got:
//   play_check FOLDER [--menu]
// FOLDER holds VIDEO_TS. With --menu the player has to reach a title from first play through button 1 of
// the first menu it shows; without, it has to enter a title from first play, through a menu or not.
// Prints one line; exits 1 when no title is reached.
#include "support/dvd/Player.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

int main(int argc, char** argv)
{
    const bool menu = argc == 3 && std::strcmp(argv[2], "--menu") == 0;
    if (argc != 2 && !menu) {
        std::fprintf(stderr, "usage: play_check FOLDER [--menu]\n");
        return 2;
    }
    const std::filesystem::path disc = argv[1];
    constexpr int32_t kFirstButton = 1;
    const int32_t throughMenu = TitleThroughMenu(disc, kFirstButton);
    if (throughMenu > 0) {
        std::printf("ok    play: first play, then button 1 of the menu, reaches title %d\n", throughMenu);
        return 0;
    }
    const std::vector<int32_t> played = menu ? std::vector<int32_t>{} : TitlesPlayed(disc, 1);
    if (!played.empty()) {
        std::printf("ok    play: first play reaches title %d\n", played.front());
        return 0;
    }
    std::printf("FAIL  play: the player reaches no title from first play%s\n",
                menu ? " through button 1 of a menu" : "");
    return 1;
}
