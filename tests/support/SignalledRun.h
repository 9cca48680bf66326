#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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

// A command-line tool whose source is cut short while it reads it.
struct CutRun {
    bool cut = false;  // the tool had read as far as asked when the source was cut
    int status = -1;   // its exit status, or 128 + the signal that ended it
    std::string output;
};

// Runs `program` with `arguments`, waits until it has read `readPast` bytes (all its reads, which are of
// `source` but for a little), cuts `source` to `cutTo` bytes and waits for the tool to end. A tool that
// ends before it has read so far is reported with cut false.
CutRun RunAndCutWhileRead(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& source, int64_t readPast, int64_t cutTo);

// Everything under `folder`, relative to it, hidden entries included, sorted.
std::vector<std::string> EverythingUnder(const std::filesystem::path& folder);

// For each of SIGINT, SIGTERM and SIGHUP: runs `program` with the arguments made for an output `name` in a
// folder of its own that already holds an old file of that name, signals it once its first megabyte of
// work shows there, and expects the shell's status for the signal within two seconds, the old file as it
// was, nothing else beside it and nothing in the run's TMPDIR.
void ExpectEachStopSignalLeavesTheOldOutput(
    const std::filesystem::path& program,
    const std::function<std::vector<std::string>(const std::filesystem::path& output)>& arguments,
    const std::string& name);
