#pragma once

#include "platform/Errors.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The volume inside a disc image, as the mount helper serves it: a random-access source of the image's
// bytes below, a read-only tree of folders and files above.
namespace platform {

// The bytes of an image, read at any offset. Readers of every image container implement it.
class ByteSource {
public:
    ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;
    virtual ~ByteSource() = default;

    virtual int64_t Length() const = 0;
    // Fills all of `into` from `offset`: kNoErr, kErrEndOfFile when the range passes the end (nothing is
    // promised about `into` then), or the error of the container. Safe from several threads at once.
    virtual int32_t ReadAt(int64_t offset, std::span<uint8_t> into) = 0;
};

// A source read through while a volume is opened. It keeps the first read that failed other than by
// passing the end, so that the opener tells a disk that cannot read a volume's descriptors from an
// image that holds none.
class WatchedSource : public ByteSource {
public:
    explicit WatchedSource(ByteSource& inner) : fInner(inner) {}

    int64_t Length() const override { return fInner.Length(); }
    int32_t ReadAt(int64_t offset, std::span<uint8_t> into) override
    {
        const int32_t error = fInner.ReadAt(offset, into);
        if (error != kNoErr && error != kErrEndOfFile) {
            std::lock_guard hold(fLock);
            if (!fFailedAt)
                fFailedAt = offset;
        }
        return error;
    }
    // Where the first failed read began; empty while none has failed.
    std::optional<int64_t> FailedAt() const
    {
        std::lock_guard hold(fLock);
        return fFailedAt;
    }

private:
    ByteSource& fInner;
    mutable std::mutex fLock;
    std::optional<int64_t> fFailedAt;
};

struct VolumeItem {
    std::string name;  // one path component of valid UTF-8, never "", "/", "." or ".."
    bool folder = false;
    bool link = false;  // a symbolic link; `linkTarget` is what it points at, as the volume holds it
    std::string linkTarget;
    int64_t size = 0;
    // Seconds since 1970, UTC, negative before it; empty when the volume records no time. 0 is a time
    // like any other: the first second of 1970.
    std::optional<int64_t> modified;
    // Permission bits as the volume records them (Rock Ridge, UDF); 0 when it records none, and the
    // server gives read-only defaults.
    uint32_t permissions = 0;
    // The same nonzero number for every name of one file (hard links); 0 when unknown.
    uint64_t fileNumber = 0;
    uint32_t linkCount = 0;  // names the volume says the file has; 0 when unknown
};

// An open file of a volume tree. Reads may come from several threads at once.
class VolumeFile {
public:
    VolumeFile() = default;
    VolumeFile(const VolumeFile&) = delete;
    VolumeFile& operator=(const VolumeFile&) = delete;
    virtual ~VolumeFile() = default;

    // Up to into.size() bytes from `offset`; `done` is short only at the end of the file.
    virtual int32_t Read(int64_t offset, std::span<uint8_t> into, size_t& done) = 0;
};

// A read-only file system. Paths are absolute ("/", "/VIDEO_TS/VTS_01_1.VOB") and compared exactly.
class VolumeTree {
public:
    VolumeTree() = default;
    VolumeTree(const VolumeTree&) = delete;
    VolumeTree& operator=(const VolumeTree&) = delete;
    virtual ~VolumeTree() = default;

    virtual std::string VolumeName() const = 0;
    // What the tree found that it could not read (an extent beyond the image, a folder that contains
    // itself, a length no volume can have), one line each naming the path. Such an item is not hidden:
    // it is listed, and reading it fails with kErrIO. Grows as folders are first read.
    virtual std::vector<std::string> Problems() const { return {}; }
    // Whether the item at the path is listed but cannot be read whole: its entry, its data or, for a
    // folder, its list of items. A path that names nothing is not damaged.
    virtual bool IsDamaged(const std::string& /*path*/) { return false; }
    // kErrFileNotFound for a path that names nothing.
    virtual int32_t Find(const std::string& path, VolumeItem& item) = 0;
    // The items of a folder; kErrFolderNotFound when the path is not one.
    virtual int32_t List(const std::string& path, std::vector<VolumeItem>& items) = 0;
    // kErrNotAFile for a folder.
    virtual int32_t Open(const std::string& path, std::unique_ptr<VolumeFile>& file) = 0;
};

// The UDF volume of an image; null and an error when there is none. The source must outlive the tree.
// kErrUdfRevisionNotRead for a volume recorded in a way that is not read (a metadata partition, a
// virtual allocation table); `message` then says which revision and why. kErrIO when a read of the
// image failed before the volume was found, with `message` naming the byte.
std::unique_ptr<VolumeTree> OpenUdfVolume(ByteSource& source, int32_t& error);
std::unique_ptr<VolumeTree> OpenUdfVolume(ByteSource& source, int32_t& error, std::string& message);

}  // namespace platform
