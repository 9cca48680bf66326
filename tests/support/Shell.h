#pragma once

#include <cstdint>
#include <string>

struct ShellResult {
    int status = 0;      // 128 + the signal when one ended the command
    std::string output;  // standard output and standard error together
};

// Runs an outside tool through sh.
ShellResult Shell(const std::string& command);
// The output of a command that has to succeed; throws with that output when it does not.
std::string ShellOutput(const std::string& command);
// The pictures of the file's first video stream that ffprobe decodes: a stream's own count, which
// time stamps that start again or lie cannot change.
int64_t DecodedPictures(const std::string& file);
// The majority verdict of ffmpeg's interlace detector over the file's pictures: "TFF", "BFF" or
// "Progressive", by the motion between their fields; "none" when it gives none.
std::string DetectedFields(const std::string& file);
// `text` as one word of a command.
std::string Quoted(const std::string& text);
// Writes the first third of the file `whole` into `cut` with head -c, as a copy or a download that
// stopped leaves it; false when the tool failed.
bool WriteFirstThird(const std::string& whole, const std::string& cut);
