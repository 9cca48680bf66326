#pragma once

#include <cstdint>
#include <string>

// Raises `error`, which a reader of the movie at `path` answered: when it is a read that failed, with the
// file and the byte it failed at in words (platform::media::TakeReadFailure), which every job that reads
// movies shows its user in place of a code.
[[noreturn]] void ThrowMovieFailure(int32_t error, const std::string& path);
