#pragma once

#include "core/types/TCFString.h"

#include <cstdint>

// How to go on with a disc that already has sessions.
namespace multisession {
constexpr int16_t kDLOG = 7010;
constexpr int32_t kItemRadios = 3;
constexpr int32_t kItemMessage = 8;
constexpr int32_t kItemNote = 7;
// The choices: 0 a new session of its own, 1 append to the last session, 2 its second import mode.
constexpr int16_t kFirstChoice = 0;
constexpr int16_t kLastChoice = 2;
}  // namespace multisession

// Asks how to continue the disc whose last session has that name; `choice` is 0, 1 or 2 on entry and
// on exit (another value fails with -50). False on Cancel. While the user cannot be reached (a log runs,
// or the program may not ask now) nothing is shown, the choice stays and the answer is true.
bool RunMultiSessionDLOG(const TCFString& lastSessionName, int16_t& choice);
