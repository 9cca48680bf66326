#include "platform/FolderWatch.h"

#include "platform/MainLoop.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Changes of a folder that make a listing of it out of date.
constexpr uint32_t kListingEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kGoneEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
// A copy into the folder writes many times; its listing is told once it has settled a little.
constexpr double kSettleSeconds = 0.1;

}  // namespace

class FolderWatch::Impl {
public:
    ~Impl() { Stop(); }

    bool Watch(const std::string& path, Handler onChange)
    {
        Stop();
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            return false;
        fDescriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fDescriptor < 0)
            return false;
        if (::inotify_add_watch(fDescriptor, path.c_str(), kListingEvents | IN_ONLYDIR) < 0) {
            Stop();
            return false;
        }
        fPath = path;
        fHandler = std::move(onChange);
        fNotifier = std::make_unique<QSocketNotifier>(fDescriptor, QSocketNotifier::Read);
        QObject::connect(fNotifier.get(), &QSocketNotifier::activated, [this] { Drain(); });
        return true;
    }

    void Stop()
    {
        fSettle.Remove();
        fNotifier.reset();
        if (fDescriptor >= 0)
            ::close(fDescriptor);
        fDescriptor = -1;
        fGone = false;
    }

    bool IsWatching() const { return fDescriptor >= 0; }

    std::string fPath;

private:
    void Drain()
    {
        alignas(inotify_event) std::array<char, 8192> buffer{};
        for (;;) {
            const ssize_t count = ::read(fDescriptor, buffer.data(), buffer.size());
            if (count <= 0)
                break;
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= count;) {
                inotify_event event{};
                std::memcpy(&event, buffer.data() + at, sizeof event);
                if ((event.mask & kGoneEvents) != 0)
                    fGone = true;
                at += ssize_t(sizeof(inotify_event)) + ssize_t(event.len);
            }
        }
        if (fGone)
            fNotifier->setEnabled(false);
        if (!fSettle.IsInstalled())
            fSettle.Install(kSettleSeconds, 0);
    }

    void Tell()
    {
        // The handler may stop or replace this watch, so everything it needs is taken first.
        const bool gone = fGone;
        const Handler handler = fHandler;
        if (gone)
            Stop();
        if (handler)
            handler();
    }

    int fDescriptor = -1;
    bool fGone = false;
    Handler fHandler;
    std::unique_ptr<QSocketNotifier> fNotifier;
    LoopTimer fSettle{[this] { Tell(); }};
};

FolderWatch::FolderWatch() : fImpl(std::make_unique<Impl>()) {}

FolderWatch::~FolderWatch() = default;

bool FolderWatch::Watch(const std::string& path, Handler onChange)
{
    const bool watching = fImpl->Watch(path, std::move(onChange));
    if (!watching)
        fImpl->fPath.clear();
    return watching;
}

void FolderWatch::Stop()
{
    fImpl->Stop();
    fImpl->fPath.clear();
}

bool FolderWatch::IsWatching() const
{
    return fImpl->IsWatching();
}

const std::string& FolderWatch::Path() const
{
    return fImpl->fPath;
}

}  // namespace platform
