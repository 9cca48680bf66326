#pragma once

#include "support/TestFiles.h"

#include <filesystem>
#include <string>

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

private:
    SavedHome fSaved;
    TempFolder fFolder;
};
