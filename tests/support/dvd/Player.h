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
