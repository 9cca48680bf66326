#pragma once

#include <cstdint>
#include <memory>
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

struct VolumeItem {
    std::string name;  // one path component, never "/" or ".."
    bool folder = false;
    int64_t size = 0;
    int64_t modified = 0;  // seconds since 1970, UTC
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
    // kErrFileNotFound for a path that names nothing.
    virtual int32_t Find(const std::string& path, VolumeItem& item) = 0;
    // The items of a folder; kErrFolderNotFound when the path is not one.
    virtual int32_t List(const std::string& path, std::vector<VolumeItem>& items) = 0;
    // kErrNotAFile for a folder.
    virtual int32_t Open(const std::string& path, std::unique_ptr<VolumeFile>& file) = 0;
};

// The UDF volume of an image, through libudfread; null and an error when there is none. The source must
// outlive the tree.
std::unique_ptr<VolumeTree> OpenUdfVolume(ByteSource& source, int32_t& error);

}  // namespace platform
