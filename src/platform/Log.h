#pragma once

#include "platform/SourceLocation.h"
#include <cstdint>
#include <string>
#include <string_view>

// The program's one log: $XDG_STATE_HOME/quilvar/quilvar.log, which a user can send with a report of a
// fault. Each line carries its time (UTC, to the millisecond) and the thread that wrote it. The file is
// rotated to quilvar.log.1, .2 ... once it passes its size, so that all of them stay within a few MB.
// Safe from any thread and any process of the program; a log that cannot be written is left alone,
// never a failure of its own. Nothing secret (a password, a key) is ever given to it.
namespace platform {

constexpr uint64_t kLogRotateBytes = 2 * 1024 * 1024;
constexpr int kLogKeptFiles = 2;  // quilvar.log.1 and quilvar.log.2 beside the one being written

// One line, or several: each line of the text gets the stamp.
void Log(std::string_view text) noexcept;

// The file being written: the state folder as the environment gives it now.
std::string LogPath();
// Closes the file, so that the next line opens it again where the environment then says; with limits
// other than 0, rotates at that size and keeps that many old files. For tests and the tools.
void ReopenLog(uint64_t rotateBytes = 0, int keptFiles = 0);

// A source file's name from src/ down, without the folders of the machine it was built on.
std::string_view SourceFileName(const char* path) noexcept;
// "core/LException.cpp:12 (Throw)": a place in the program as the log and alerts show it.
std::string SourcePlace(const platform::SourceLocation& where);

// The words for the exception being handled, for a catch (...) that gives up: its code, message and
// the place that raised it for the program's own exception, what() for another, else "unknown".
using CaughtDescriber = std::string (*)();
// Installed by the layer that owns the program's exception; answers the one installed before.
CaughtDescriber SetCaughtDescriber(CaughtDescriber describer);
std::string DescribeCaught() noexcept;

// Logs the exception being handled with the place of the catch. Call only inside a catch block.
void LogCaught(const platform::SourceLocation& where = platform::SourceLocation::current()) noexcept;

}  // namespace platform
