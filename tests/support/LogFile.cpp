/*
 * Sends the platform log to a temporary folder by setting XDG_STATE_HOME before the reopen, and
 * reads the file afresh for each question asked of it.
 */
#include "support/LogFile.h"

#include "platform/Log.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

LogFile::LogFile(uint64_t rotateBytes, int keptFiles)
{
    setenv("XDG_STATE_HOME", fFolder.Path().c_str(), 1);
    platform::ReopenLog(rotateBytes, keptFiles);
}

LogFile::~LogFile()
{
    platform::ReopenLog();  // the next line goes wherever the restored environment says
}

std::filesystem::path LogFile::Path() const
{
    return platform::LogPath();
}

std::string LogFile::Text() const
{
    std::ifstream in(Path());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string LogFile::MissingInOrder(const std::vector<std::string>& texts) const
{
    const std::string text = Text();
    size_t at = 0;
    for (const std::string& wanted : texts) {
        const size_t found = text.find(wanted, at);
        if (found == std::string::npos)
            return wanted;
        // The next search starts past this match, so a text listed twice must be logged twice:
        // {"a", "a"} against "a" returns the second "a".
        at = found + wanted.size();
    }
    return std::string();
}
