#include "platform/FolderWatch.h"

#include "platform/MainLoop.h"

#include <QSocketNotifier>

#include <array>
#include <cstring>
#include <map>
#include <set>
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

// One inotify instance serves every watch of the process: closing an instance makes the kernel wait for
// its readers to finish, which costs far more than a watch removed from a living one. Folders watched
// twice share the kernel's watch, so it is removed only when its last watcher stops.
class Watches {
public:
    static Watches& Shared()
    {
        static Watches watches;
        return watches;
    }

    // The kernel's watch of the folder at `path` for `watcher`; -1 when it cannot be had.
    int Add(const std::string& path, FolderWatch::Impl* watcher)
    {
        if (!Open())
            return -1;
        const int descriptor = ::inotify_add_watch(fDescriptor, path.c_str(), kListingEvents | IN_ONLYDIR);
        if (descriptor >= 0)
            fWatchers[descriptor].insert(watcher);
        return descriptor;
    }

    void Remove(int descriptor, FolderWatch::Impl* watcher)
    {
        const auto found = fWatchers.find(descriptor);
        if (found == fWatchers.end())
            return;
        found->second.erase(watcher);
        if (found->second.empty()) {
            fWatchers.erase(found);
            ::inotify_rm_watch(fDescriptor, descriptor);
        }
    }

private:
    bool Open()
    {
        if (fDescriptor >= 0)
            return true;
        fDescriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fDescriptor < 0)
            return false;
        fNotifier = std::make_unique<QSocketNotifier>(fDescriptor, QSocketNotifier::Read);
        QObject::connect(fNotifier.get(), &QSocketNotifier::activated, [this] { Drain(); });
        return true;
    }

    void Drain();

    int fDescriptor = -1;
    std::unique_ptr<QSocketNotifier> fNotifier;
    std::map<int, std::set<FolderWatch::Impl*>> fWatchers;
};

class FolderWatch::Impl {
public:
    ~Impl() { Stop(); }

    bool Watch(const std::string& path, Handler onChange)
    {
        Stop();
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            return false;
        fDescriptor = Watches::Shared().Add(path, this);
        if (fDescriptor < 0)
            return false;
        fPath = path;
        fHandler = std::move(onChange);
        return true;
    }

    void Stop()
    {
        fSettle.Remove();
        if (fDescriptor >= 0)
            Watches::Shared().Remove(fDescriptor, this);
        fDescriptor = -1;
        fGone = false;
    }

    bool IsWatching() const { return fDescriptor >= 0; }

    // A change of the folder; `gone` when the folder itself went away or can no longer be watched.
    void Changed(bool gone)
    {
        if (gone) {
            fGone = true;
            // The kernel has dropped its watch, and the number may be given to another folder.
            Watches::Shared().Remove(fDescriptor, this);
        }
        if (!fSettle.IsInstalled())
            fSettle.Install(kSettleSeconds, 0);
    }

    std::string fPath;

private:
    void Tell()
    {
        // The handler may stop or replace this watch, so everything it needs is taken first.
        const bool gone = fGone;
        const Handler handler = fHandler;
        if (gone) {
            fDescriptor = -1;
            Stop();
        }
        if (handler)
            handler();
    }

    int fDescriptor = -1;
    bool fGone = false;
    Handler fHandler;
    LoopTimer fSettle{[this] { Tell(); }};
};

void Watches::Drain()
{
    alignas(inotify_event) std::array<char, 8192> buffer{};
    for (;;) {
        const ssize_t count = ::read(fDescriptor, buffer.data(), buffer.size());
        if (count <= 0)
            break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= count;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            at += ssize_t(sizeof(inotify_event)) + ssize_t(event.len);
            const auto found = fWatchers.find(event.wd);
            if (found == fWatchers.end())
                continue;
            const bool gone = (event.mask & kGoneEvents) != 0;
            // Telling may remove watchers of this folder, so they are taken first.
            const std::set<FolderWatch::Impl*> watchers = found->second;
            if (gone)
                fWatchers.erase(found);
            for (FolderWatch::Impl* watcher : watchers)
                watcher->Changed(gone);
        }
    }
}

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
