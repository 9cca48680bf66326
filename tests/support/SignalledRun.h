#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A command-line tool started, signalled once its work shows, and waited for.
struct SignalledRun {
    bool grew = false;              // something under the watched folder reached the size asked for
    bool endedInTime = false;       // it ended within the stop's allowance after the signal
    int status = -1;                // its exit status, or 128 + the signal that ended it
    std::string output;             // standard output and standard error together
    std::vector<std::string> left;  // what is under the watched folder afterwards, relative to it
};

// Runs `program` with `arguments` (its environment plus TMPDIR=`temporary` when that is given), waits
// until a file under `watched` holds at least `bytes`, sends `signal` and waits up to `allowance` seconds
// for the tool to end; one that has not ended by then is killed. A tool that ends before its work shows
// is reported with grew false.
SignalledRun RunAndSignal(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& watched, int64_t bytes, int signal, double allowance,
                          const std::filesystem::path& temporary = {});

// Everything under `folder`, relative to it, hidden entries included, sorted.
std::vector<std::string> EverythingUnder(const std::filesystem::path& folder);
