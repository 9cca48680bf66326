#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What lsdvd lists of a disc's titles, for tests that judge a written disc (a folder or an image).
struct LsdvdTitle {
    double seconds = 0;  // its length
    std::string rest;    // its line from "Chapters:" on: chapters, cells, streams
};

// Every title lsdvd lists, in order; none when it reads no disc there.
std::vector<LsdvdTitle> LsdvdTitles(const std::filesystem::path& disc);
// The first of them; a length of 0 when there is none.
LsdvdTitle FirstLsdvdTitle(const std::filesystem::path& disc);
