#include "platform/Log.h"

#include "platform/Errors.h"
#include "platform/Files.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char* kLogFolderName = "quilvar";
constexpr const char* kLogFileName = "quilvar.log";

struct LogFile {
    std::mutex lock;
    int fd = -1;
    std::string path;
    uint64_t rotateBytes = kLogRotateBytes;
    int keptFiles = kLogKeptFiles;
};

LogFile& TheLog()
{
    // Left to the end of the process on purpose: a thread still at work while the program exits may log
    // after the statics are destroyed, and a destroyed path would name a file of garbage.
    static LogFile* const log = new LogFile;
    return *log;
}

std::atomic<CaughtDescriber> sDescriber{nullptr};

std::string StateFolder()
{
    std::string state;
    if (GetStandardFolder(StandardFolder::kState, state) != kNoErr || state.empty())
        return std::string();
    return state + "/" + kLogFolderName;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Holding the lock.
void CloseLog(LogFile& log)
{
    if (log.fd >= 0)
        ::close(log.fd);
    log.fd = -1;
}

bool OpenLog(LogFile& log)
{
    if (log.fd >= 0)
        return true;
    const std::string folder = StateFolder();
    if (folder.empty())
        return false;
    MakeFolders(folder, 0700);
    log.path = folder + "/" + kLogFileName;
    log.fd = ::open(log.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    return log.fd >= 0;
}

// Another process of the program may have rotated the file already: only the one that still finds it
// past the size renames, and both then write to the new one.
void RotateIfFull(LogFile& log, size_t adding)
{
    struct stat open = {};
    if (::fstat(log.fd, &open) != 0 || static_cast<uint64_t>(open.st_size) + adding <= log.rotateBytes)
        return;
    struct stat named = {};
    const bool stillNamed =
        ::stat(log.path.c_str(), &named) == 0 && named.st_ino == open.st_ino && named.st_dev == open.st_dev;
    if (stillNamed && open.st_size > 0) {
        for (int older = log.keptFiles; older > 1; --older) {
            const std::string from = log.path + "." + std::to_string(older - 1);
            const std::string to = log.path + "." + std::to_string(older);
            ::rename(from.c_str(), to.c_str());
        }
        if (log.keptFiles > 0)
            ::rename(log.path.c_str(), (log.path + ".1").c_str());
        else
            ::unlink(log.path.c_str());
    } else if (stillNamed) {
        return;  // a single line longer than the limit goes into an empty file
    }
    CloseLog(log);
    OpenLog(log);
}

std::string Stamp()
{
    const auto now = std::chrono::system_clock::now();
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc = {};
    ::gmtime_r(&seconds, &utc);
    char threadName[32] = {};
    ::pthread_getname_np(::pthread_self(), threadName, sizeof threadName);
    char stamp[96] = {};
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03dZ [%ld %s] ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis),
                  static_cast<long>(::syscall(SYS_gettid)), threadName);
    return stamp;
}

}  // namespace

void Log(std::string_view text) noexcept
{
    try {
        const std::string stamp = Stamp();
        std::string lines;
        while (!text.empty() || lines.empty()) {
            const size_t end = text.find('\n');
            lines += stamp;
            lines += text.substr(0, end);
            lines += '\n';
            if (end == std::string_view::npos)
                break;
            text.remove_prefix(end + 1);
        }
        LogFile& log = TheLog();
        const std::lock_guard<std::mutex> guard(log.lock);
        // Opened for each line and closed again: the log holds no descriptor between lines, so that a
        // job that must leave none open leaves none, and a file rotated by another process is followed.
        if (!OpenLog(log))
            return;
        RotateIfFull(log, lines.size());
        if (log.fd >= 0)
            WriteAll(log.fd, lines);
        CloseLog(log);
    } catch (...) {  // a log that cannot be written must not become a failure of its own
    }
}

std::string LogPath()
{
    const std::string folder = StateFolder();
    return folder.empty() ? std::string() : folder + "/" + kLogFileName;
}

void ReopenLog(uint64_t rotateBytes, int keptFiles)
{
    LogFile& log = TheLog();
    const std::lock_guard<std::mutex> guard(log.lock);
    CloseLog(log);
    log.rotateBytes = rotateBytes != 0 ? rotateBytes : kLogRotateBytes;
    log.keptFiles = keptFiles != 0 ? keptFiles : kLogKeptFiles;
}

std::string_view SourceFileName(const char* path) noexcept
{
    std::string_view name = path != nullptr ? path : "";
    // The compiler is given the file as the build machine names it (absolute, or relative to the
    // build folder): the part from the source tree's src/ down is the same on every machine.
    if (const size_t src = name.rfind("/src/"); src != std::string_view::npos)
        name.remove_prefix(src + 5);
    else if (name.starts_with("src/"))
        name.remove_prefix(4);
    while (name.starts_with("./") || name.starts_with("../"))
        name.remove_prefix(name.find('/') + 1);
    return name;
}

std::string SourcePlace(const platform::SourceLocation& where)
{
    std::string place(SourceFileName(where.file_name()));
    place += ":" + std::to_string(where.line());
    // The function's bare name: its return type and parameters say nothing a reader needs.
    std::string_view function = where.function_name();
    if (const size_t open = function.find('('); open != std::string_view::npos)
        function = function.substr(0, open);
    if (const size_t space = function.rfind(' '); space != std::string_view::npos)
        function.remove_prefix(space + 1);
    if (const size_t scope = function.rfind("::"); scope != std::string_view::npos)
        function.remove_prefix(scope + 2);
    if (!function.empty())
        place += " (" + std::string(function) + ")";
    return place;
}

CaughtDescriber SetCaughtDescriber(CaughtDescriber describer)
{
    return sDescriber.exchange(describer);
}

std::string DescribeCaught() noexcept
{
    try {
        if (const CaughtDescriber describer = sDescriber.load())
            return describer();
        try {
            throw;
        } catch (const std::exception& failure) {
            return failure.what();
        } catch (...) {
            return "unknown";
        }
    } catch (...) {
        return "unknown";
    }
}

void LogCaught(const platform::SourceLocation& where) noexcept
{
    try {
        Log("caught at " + SourcePlace(where) + ": " + DescribeCaught());
    } catch (...) {  // the log must not turn a handled failure into another
    }
}

}  // namespace platform
