#pragma once

// A command-line tool asked for --help (or -h) prints its usage on standard output and succeeds, as
// users and scripts expect; a command line it cannot take gets the usage on standard error and status 2.

#include "platform/Log.h"

#include <cstring>
#include <string>

namespace platform {

inline bool AsksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

// Puts the tool's command line into the program's log, where its failures follow it. The tools take no
// secrets on their command lines.
inline void LogCommandLine(int argc, char** argv)
{
    std::string line = "command:";
    for (int i = 0; i < argc; ++i)
        line += std::string(" ") + argv[i];
    Log(line);
}

}  // namespace platform
