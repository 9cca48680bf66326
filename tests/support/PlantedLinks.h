#pragma once

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Links planted in a writer's folder under the names it might write aside, each pointing at one bait
// file kept elsewhere: a writer that opens, truncates or renames through any of them changes the bait
// or the link.
class PlantedLinks {
public:
    PlantedLinks(const std::filesystem::path& folder, std::vector<std::string> names);
    // At the names that writers have been known to put a file aside under for `target`.
    PlantedLinks(const std::filesystem::path& folder, const std::string& target);

    static std::vector<std::string> UsualAsideNames(const std::string& target);

    // The bait holds what it held and every planted name is still a link to it.
    ::testing::AssertionResult Untouched() const;
    const std::filesystem::path& Bait() const { return fBait; }
    const std::vector<std::string>& Names() const { return fNames; }

private:
    TempFolder fBaitFolder;
    std::filesystem::path fBait;
    std::filesystem::path fFolder;
    std::vector<std::string> fNames;
};
