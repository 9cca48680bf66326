/*
 * Runs a Python script as a child process and learns its port from what it prints first. The
 * constructor returns only once that port has been read, so a caller can use it at once. The log
 * is read afresh on each request, and `fPid` tells whether there is still a process to end: it
 * goes back to -1 once the child has been reaped.
 */
#include "support/sharing/SharingPeer.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

SharingPeer::SharingPeer(std::vector<std::string> options)
{
    char folder[] = "/tmp/sharing-peer-XXXXXX";
    if (!mkdtemp(folder))
        throw std::runtime_error("no folder for the sharing peer");
    fFolder = folder;
    fImage = fFolder / "disc.img";
    fLog = fFolder / "commands.log";
    std::vector<std::string> words{"python3",       Script().string(), "--image",
                                   fImage.string(), "--log",           fLog.string()};
    words.insert(words.end(), options.begin(), options.end());
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("no pipe for the sharing peer");
    fPid = fork();
    if (fPid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only if execvp fails. _exit skips the exit handlers and unflushed stdio buffers
        // that the child copied from the test process.
        _exit(127);
    }
    // If the parent kept this write end open, a child that died without printing would leave
    // fscanf waiting instead of meeting end of file.
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    unsigned port = 0;
    const bool started = stream && std::fscanf(stream, "PORT %u", &port) == 1;
    if (stream)
        std::fclose(stream);
    if (!started) {
        Kill();
        throw std::runtime_error("the sharing peer did not start");
    }
    fPort = uint16_t(port);
}

SharingPeer::~SharingPeer()
{
    Kill();
    std::error_code ignored;
    fs::remove_all(fFolder, ignored);
}

fs::path SharingPeer::Script()
{
    return fs::path(SHARING_PEER_SCRIPT);
}

std::vector<std::string> SharingPeer::LogLines() const
{
    std::vector<std::string> lines;
    std::ifstream in(fLog);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> SharingPeer::LogLinesOnceHolding(const std::string& prefix, double seconds) const
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        std::vector<std::string> lines = LogLines();
        const bool holds = std::any_of(lines.begin(), lines.end(),
                                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
        // The log is read before the clock is checked, so even `seconds` of 0 gives one look, and
        // a timeout returns the lines there are instead of failing.
        if (holds || std::chrono::steady_clock::now() >= giveUp)
            return lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void SharingPeer::Kill()
{
    if (fPid <= 0)
        return;
    kill(fPid, SIGKILL);
    // Waiting here leaves no zombie, and the destructor removes the folder only after the child is
    // gone.
    waitpid(fPid, nullptr, 0);
    fPid = -1;
}

bool SharingPeer::WaitForExit(double seconds)
{
    if (fPid <= 0)
        return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(fPid, nullptr, WNOHANG) == fPid) {
            // Forgetting the reaped pid keeps a later Kill from signalling an unrelated process
            // that was given the same number.
            fPid = -1;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}
