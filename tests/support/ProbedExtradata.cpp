/*
 * Runs ffprobe on a movie and turns the hex dump of its extradata back into bytes, skipping lines
 * until the dump starts and stopping at the first line that is not part of it.
 */
#include "support/ProbedExtradata.h"

#include "support/Shell.h"

#include <sstream>
#include <string>

std::vector<uint8_t> ProbedExtradata(const std::filesystem::path& movie)
{
    // The dump is lines of an offset, 16 bytes in groups of two, then their text.
    std::istringstream lines(ShellOutput("ffprobe -v error -select_streams v:0 -show_streams -show_data " +
                                         Quoted(movie.string())));
    std::vector<uint8_t> bytes;
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line.rfind("extradata=", 0) == 0) {
            inside = true;
            continue;
        }
        if (!inside)
            continue;
        constexpr size_t kOffsetEnd = 8;
        // In "00000000: 0164 0028" the colon is at index 8 and the digits start at 10. Eight
        // groups of four digits with their spaces fill 40 columns, which leaves out the text
        // column.
        constexpr size_t kHexStart = 10;
        constexpr size_t kHexWidth = 40;
        if (line.size() <= kHexStart || line[kOffsetEnd] != ':')
            break;
        std::string hex;
        for (const char c : line.substr(kHexStart, kHexWidth))
            if (c != ' ')
                hex += c;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}
