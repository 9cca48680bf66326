/*
 * Runs command lines through popen and collects their merged output and exit status. ShellOutput
 * builds on Shell and turns a nonzero status into an exception, and the ffprobe and ffmpeg helpers
 * parse what it returns. File names have to pass through Quoted before they join a command.
 */
#include "support/Shell.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <sys/wait.h>

ShellResult Shell(const std::string& command)
{
    // Some file-system tools live in sbin, which is not on an ordinary user's path.
    const std::string script = "PATH=$PATH:/usr/sbin:/sbin; exec 2>&1 </dev/null; " + command;
    FILE* pipe = popen(script.c_str(), "re");
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    ShellResult result;
    char buffer[4096];
    // The pipe is drained to its end before pclose, so a command with much output cannot block on
    // a full pipe while it is waited for.
    while (const size_t count = fread(buffer, 1, sizeof buffer, pipe))
        result.output.append(buffer, count);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string ShellOutput(const std::string& command)
{
    ShellResult result = Shell(command);
    if (result.status != 0)
        throw std::runtime_error(command + "\nended with " + std::to_string(result.status) + ":\n" +
                                 result.output);
    return std::move(result.output);
}

std::string Quoted(const std::string& text)
{
    // A single quote cannot stand inside single quotes, so each one closes the word, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string word = "'";
    for (const char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

bool WriteFirstThird(const std::string& whole, const std::string& cut)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(whole, error);
    // The division rounds down, so a file of 10 bytes is cut to 3. When the size cannot be read,
    // no command runs.
    return !error &&
           Shell("head -c " + std::to_string(size / 3) + " " + Quoted(whole) + " > " + Quoted(cut)).status ==
               0;
}

int64_t DecodedPictures(const std::string& file)
{
    return std::stoll(ShellOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                  "stream=nb_read_frames -of csv=p=0 " +
                                  Quoted(file) + " 2>/dev/null"));
}

std::string DetectedFields(const std::string& file)
{
    // The || true keeps a grep without a match from making ShellOutput throw; the missing line
    // then ends as "none".
    const std::string said =
        ShellOutput("ffmpeg -nostdin -v info -i " + Quoted(file) +
                    " -an -vf idet -f null - 2>&1 | grep 'Multi frame detection' || true");
    std::smatch m;
    if (!std::regex_search(said, m, std::regex("TFF: *([0-9]+) BFF: *([0-9]+) Progressive: *([0-9]+)")))
        return "none";
    const int tff = std::stoi(m[1]), bff = std::stoi(m[2]), progressive = std::stoi(m[3]);
    // TFF has to beat both other counts: 5 TFF, 0 BFF and 5 progressive give "Progressive".
    return tff > bff && tff > progressive ? "TFF" : bff > progressive ? "BFF" : "Progressive";
}
