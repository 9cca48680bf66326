#pragma once

#include "support/TestFiles.h"

#include <filesystem>
#include <string>
#include <vector>

// The program's log written into a folder of the test's own, and read back as a user would send it.
class LogFile {
public:
    // rotateBytes 0 keeps the program's own size.
    explicit LogFile(uint64_t rotateBytes = 0, int keptFiles = 0);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    std::filesystem::path Path() const;
    // The log as it stands, empty when nothing has been written.
    std::string Text() const;
    const std::filesystem::path& Folder() const { return fFolder.Path(); }
    // The first of the texts that the log does not hold after the ones before it; empty when it holds
    // them all in that order.
    std::string MissingInOrder(const std::vector<std::string>& texts) const;

private:
    SavedHome fSaved;
    TempFolder fFolder;
};
