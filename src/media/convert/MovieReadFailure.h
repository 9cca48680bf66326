#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <optional>
#include <string>

// The words of the read of the movie at `path` that last failed on this thread, naming the file and the
// byte (platform::media::TakeReadFailure), taken away; none when no read failed.
std::optional<TCFString> TakeMovieReadFailure(const std::string& path);

// Raises `error`, which a reader of the movie at `path` answered: when it is a read that failed, with the
// file and the byte it failed at in words, which every job that reads movies shows its user in place of
// a code.
[[noreturn]] void ThrowMovieFailure(int32_t error, const std::string& path);
