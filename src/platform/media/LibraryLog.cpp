#include "platform/media/LibraryLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

namespace platform::media {

namespace {

std::atomic<LibraryLogHook> sHook{nullptr};

// A message may come in pieces, each continuing the line of the one before on its thread.
struct PendingLine {
    std::string text;
    int printPrefix = 1;
};
thread_local PendingLine tPending;

std::atomic<uint64_t> sMemoryFailures{0};

// The libraries' words for memory they could not get: a buffer pool's, a decoder's, or the system's
// (ENOMEM's text). Their messages are formats, whose fixed text says what failed.
constexpr std::string_view kMemoryFailureWords[] = {"get_buffer() failed", "allocate memory",
                                                    "Cannot allocate", "Out of memory"};

bool SaysMemoryRanOut(const char* format)
{
    const std::string_view text(format != nullptr ? format : "");
    return std::any_of(std::begin(kMemoryFailureWords), std::end(kMemoryFailureWords),
                       [&](std::string_view words) { return text.find(words) != std::string_view::npos; });
}

void TakeMessage(void* context, int level, const char* format, va_list arguments)
{
    if (level > AV_LOG_WARNING)
        return;
    if (level <= AV_LOG_ERROR && SaysMemoryRanOut(format))
        ++sMemoryFailures;
    const LibraryLogHook hook = sHook.load();
    if (!hook)
        return;
    char piece[1024];
    va_list copy;
    va_copy(copy, arguments);
    av_log_format_line2(context, level, format, copy, piece, int(sizeof piece), &tPending.printPrefix);
    va_end(copy);
    tPending.text += piece;
    for (size_t end = tPending.text.find('\n'); end != std::string::npos; end = tPending.text.find('\n')) {
        const std::string line = tPending.text.substr(0, end);
        tPending.text.erase(0, end + 1);
        if (!line.empty())
            hook(line.c_str());
    }
}

}  // namespace

uint64_t LibraryMemoryFailures()
{
    return sMemoryFailures.load();
}

bool MemoryRunsShort(size_t bytes)
{
    const std::unique_ptr<uint8_t[]> probe(new (std::nothrow) uint8_t[std::max<size_t>(bytes, 1)]);
    return !probe;
}

LibraryLogHook SetLibraryLog(LibraryLogHook hook)
{
    return sHook.exchange(hook);
}

void RouteLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(TakeMessage);
    });
}

// Programs route the messages from their start, before anything reaches a library by a way that does
// not call RouteLibraryLog.
[[maybe_unused]] const bool kRoutedAtStart = (RouteLibraryLog(), true);

}  // namespace platform::media
