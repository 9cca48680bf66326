/*
 * Runs lsdvd on the disc and turns each title line it prints into a length in seconds and the rest
 * of that line.
 */
#include "support/dvd/Lsdvd.h"

#include "support/Shell.h"

#include <regex>

std::vector<LsdvdTitle> LsdvdTitles(const std::filesystem::path& disc)
{
    // The closing `true` lets the command succeed even when lsdvd fails.
    const std::string listing = ShellOutput("lsdvd " + Quoted(disc.string()) + " 2>/dev/null || true");
    std::vector<LsdvdTitle> titles;
    const std::regex line("Title: [0-9]+, Length: ([0-9]+):([0-9]+):([0-9.]+) (Chapters: [^\n]*)");
    // A length of 01:02:03.500 becomes 3600 + 120 + 3.5 = 3723.5 seconds.
    for (std::sregex_iterator m(listing.begin(), listing.end(), line), end; m != end; ++m)
        titles.push_back({std::stod((*m)[1]) * 3600 + std::stod((*m)[2]) * 60 + std::stod((*m)[3]), (*m)[4]});
    return titles;
}

LsdvdTitle FirstLsdvdTitle(const std::filesystem::path& disc)
{
    std::vector<LsdvdTitle> titles = LsdvdTitles(disc);
    return titles.empty() ? LsdvdTitle{} : titles.front();
}
