#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

class Watches;

// Tells of changes in one folder: entries added, removed, renamed or rewritten, and the folder itself
// going away. Changes that come close together are told once, on the main event loop, about a tenth of a
// second after the first; a folder that goes away is told once more and then no longer watched.
class FolderWatch {
public:
    using Handler = std::function<void()>;

    FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    ~FolderWatch();

    // Watches the folder at `path` in place of any watched before; false when it cannot be watched (it
    // is missing or not a folder, or the system has no watches left), and then nothing is watched.
    bool Watch(const std::string& path, Handler onChange);
    void Stop();
    bool IsWatching() const;
    const std::string& Path() const;

private:
    friend class Watches;
    class Impl;
    std::unique_ptr<Impl> fImpl;
};

}  // namespace platform
