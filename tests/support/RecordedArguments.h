#pragma once

#include <filesystem>
#include <string>

// A shell script that writes each of its arguments by the printf format `each` into the file that the
// shell word `record` names. The record is written aside and moved into place, so that whoever waits for
// it never reads it half written.
std::string ArgumentRecorder(const std::string& record, const std::string& each = "%s\\n");
// The text of `record` once it is there, or "" when a minute went by without it; the main loop runs
// while it waits when `events`.
std::string WaitForRecord(const std::filesystem::path& record, bool events = false);
