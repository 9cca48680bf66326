/*
 * Runs isoinfo on an image and picks the VIDEO_TS files out of its text listing.
 */
#include "IsoListing.h"

#include "support/Shell.h"

#include <regex>
#include <sstream>

std::map<std::string, int64_t> VideoTSOffsets(const std::filesystem::path& image, bool joliet)
{
    std::istringstream lines(
        ShellOutput("isoinfo -l " + std::string(joliet ? "-J " : "") + "-i " + Quoted(image.string())));
    std::map<std::string, int64_t> sectors;
    bool inVideoTS = false;
    const std::regex entry(R"(\[\s*(\d+)\s+\d+\]\s+(\S+?)(;1)?\s*$)");
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Directory listing of ", 0) == 0)
            inVideoTS = line.find("/VIDEO_TS/") != std::string::npos;
        // File lines start with a dash, folder lines with a d. The lazy name match leaves a
        // closing `;1` out of the key.
        std::smatch match;
        if (inVideoTS && line.rfind("-", 0) == 0 && std::regex_search(line, match, entry))
            sectors[match[2]] = std::stoll(match[1]);
    }
    // Copied first, because the loop brings this entry itself to 0.
    const int64_t ifo = sectors.at("VIDEO_TS.IFO");
    for (auto& [name, sector] : sectors)
        sector -= ifo;
    return sectors;
}
