#pragma once

#include "builders/udf/CUDFBuilder.h"
#include "core/types/TFSSpec.h"
#include "images/CImageReader.h"
#include "platform/Errors.h"
#include "platform/ImageVolume.h"
#include "platform/MainLoop.h"
#include "platform/MountInfo.h"
#include "support/ByteView.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// An image held in memory, for the parsers' tests of damaged images.
class MemoryImage : public platform::ByteSource {
public:
    explicit MemoryImage(std::vector<uint8_t> bytes) : fBytes(std::move(bytes)) {}
    int64_t Length() const override { return int64_t(fBytes.size()); }
    // The bytes may have changed since the last read: they are looked at afresh each time.
    int32_t ReadAt(int64_t offset, std::span<uint8_t> into) override
    {
        return ByteView(fBytes).ReadAt(offset, into);
    }
    std::vector<uint8_t>& Bytes() { return fBytes; }

private:
    std::vector<uint8_t> fBytes;
};

// A folder of files with long, mixed-case and non-ASCII names, nested, some empty, one of several
// sectors of random bytes.
inline void MakeSampleFolder(const std::filesystem::path& folder)
{
    WriteBytes(folder / "VIDEO_TS" / "VTS_01_1.VOB", RandomBytes(3 * 1024 * 1024 + 77, 7));
    WriteText(folder / "VIDEO_TS" / "VIDEO_TS.IFO", "not really an IFO\n");
    WriteText(folder / "Folder with Ümlaut" / "a rather long name of a file.txt", "text\n");
    WriteText(folder / "Folder with Ümlaut" / "deeper" / "still" / "leaf", "leaf\n");
    WriteText(folder / "empty file", "");
    std::filesystem::create_directories(folder / "empty folder");
}

// The sectors a builder streams, kept in memory.
class MemorySink : public CSectorSink {
public:
    void PutSectors(std::span<const uint8_t> sectors) override
    {
        bytes.insert(bytes.end(), sectors.begin(), sectors.end());
    }
    std::vector<uint8_t> bytes;
};

// The program's own volume of a folder, made in memory and written to `image`: CISOBuilder's is ISO 9660
// with Joliet names, CUDFBuilder's has UDF beside them.
template <class Builder>
void MakeOwnImage(const std::filesystem::path& folder, const std::filesystem::path& image)
{
    Builder builder;
    ASSERT_EQ(
        builder.AddHFSNode(nullptr, TFSSpec::FromPOSIXPath(folder.string()), nullptr, true, nullptr, nullptr),
        0);
    builder.PrepareToBuild(nullptr);
    MemorySink sink;
    builder.Build(sink, nullptr);
    WriteBytes(image, sink.bytes);
}

inline void MakeOwnUDFImage(const std::filesystem::path& folder, const std::filesystem::path& image)
{
    MakeOwnImage<CUDFBuilder>(folder, image);
}

// Names of every kind a user's folder holds, with dates from either side of 2038.
inline void MakeNamesFolder(const std::filesystem::path& folder)
{
    WriteText(folder / "DATA" / "back\\slash.txt", "a");
    WriteText(folder / "emoji 🎬🍿.txt", "bb");
    WriteText(folder / "日本語 ノート.txt", "ccc");
    WriteText(folder / "colon: star* what?.txt", "d");
    WriteText(folder / std::string(200, 'L'), "e");
    WriteBytes(folder / "DATA" / "deep" / "random.bin", RandomBytes(300000, 4));
    ShellOutput("touch -d '2000-02-29 12:34:56 UTC' " +
                Quoted((folder / "DATA" / "deep" / "random.bin").string()));
    ShellOutput("touch -d '2038-01-19 03:14:08 UTC' " + Quoted((folder / "emoji 🎬🍿.txt").string()));
    ShellOutput("touch -d '1999-12-31 23:59:59 UTC' " + Quoted((folder / "DATA" / "deep").string()));
}

// A test with a sample folder (`source` in its temporary folder) to make images of, and their readers.
class SampleFolderTest : public testing::Test {
protected:
    void SetUp() override { MakeSampleFolder(fTemp / "source"); }

    std::unique_ptr<CImageReader> Open(const std::filesystem::path& image)
    {
        std::unique_ptr<CImageReader> reader;
        std::string message;
        EXPECT_EQ(OpenImageReader(image.string(), reader, message), kNoErr) << message;
        return reader;
    }

    TempFolder fTemp;
};

// The image that `options` make of `folder` with genisoimage.
inline std::filesystem::path MakeISO(const TempFolder& temp, const std::string& name,
                                     const std::string& options, const std::filesystem::path& folder)
{
    const auto image = temp / name;
    ShellOutput("genisoimage -quiet " + options + " -o " + Quoted(image) + " " + Quoted(folder) + " 2>&1");
    return image;
}

// Every path under a volume tree with its kind and size, for comparing two ways of reading one image.
inline void WalkTree(platform::VolumeTree& tree, const std::string& path, std::vector<std::string>& lines,
                     int depth = 0)
{
    std::vector<platform::VolumeItem> items;
    if (tree.List(path, items) != 0 || depth > 16)
        return;
    for (const auto& item : items) {
        const std::string child = (path == "/" ? "" : path) + "/" + item.name;
        lines.push_back(child + (item.folder ? "/" : " " + std::to_string(item.size)));
        if (item.folder)
            WalkTree(tree, child, lines, depth + 1);
    }
}

// Why this machine cannot mount with FUSE; empty when it can.
inline std::string WhyNoFuseMounts()
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return "this machine offers no /dev/fuse to mount with";
    if (Shell("command -v fusermount3").status != 0)
        return "fusermount3 is not installed";
    return {};
}

// The main loop that mount and unmount events are posted to.
inline void StartMainLoop()
{
    static int argc = 1;
    static char name[] = "images_tests";
    static char* argv[] = {name, nullptr};
    platform::InitializeMainLoop(argc, argv);
}

// The file system the kernel lists at the mount point; empty when nothing is mounted there.
inline std::string MountTypeAt(const std::string& mountPoint)
{
    std::vector<platform::MountEntry> table;
    platform::ReadMountInfo(table);
    for (const auto& mount : table)
        if (mount.mountPoint == mountPoint)
            return mount.fileSystem;
    return {};
}

// `fusermount3 -u` at the mount point. The kernel hands the closing of the last files to the helper
// after their close returns, and an unmount that comes first finds the volume busy: it is asked again
// for a moment. The status of the last attempt.
inline int UnmountWithFusermount(const std::string& mountPoint)
{
    int status = 1;
    for (int attempt = 0; attempt < 40; ++attempt) {
        status = Shell("fusermount3 -u " + Quoted(mountPoint) + " 2>/dev/null").status;
        if (status == 0 || MountTypeAt(mountPoint).empty())
            return status;
        ::usleep(50 * 1000);
    }
    return status;
}

// Makes `image` afresh by a shell command in which $I stands for the image's path.
inline void MakeImageBy(std::string command, const std::filesystem::path& image)
{
    std::filesystem::remove(image);
    for (size_t at; (at = command.find("$I")) != std::string::npos;)
        command.replace(at, 2, Quoted(image.string()));
    ShellOutput("(" + command + ") >/dev/null 2>&1");
}

// The little-endian 32-bit number at `at` of an image's bytes.
inline uint32_t GetLE32(const std::vector<uint8_t>& image, size_t at)
{
    return uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 | uint32_t(image[at + 2]) << 16 |
           uint32_t(image[at + 3]) << 24;
}

// Where in an image the descriptor of a name lies: the file identifier whose name is `name`, encoded
// as the builder encodes it.
inline std::vector<size_t> IdentifierOffsets(const std::vector<uint8_t>& image, const std::u16string& name)
{
    std::vector<uint8_t> encoded;
    const bool wide = std::any_of(name.begin(), name.end(), [](char16_t c) { return c > 0xFF; });
    encoded.push_back(wide ? 16 : 8);
    for (const char16_t c : name) {
        if (wide)
            encoded.push_back(uint8_t(c >> 8));
        encoded.push_back(uint8_t(c));
    }
    std::vector<size_t> found;
    for (auto at = image.begin();
         (at = std::search(at, image.end(), encoded.begin(), encoded.end())) != image.end(); ++at) {
        const size_t name_at = size_t(at - image.begin());
        for (size_t use = 0; use < 64 && name_at >= 38 + use; use += 2) {
            const size_t start = name_at - 38 - use;
            if (image[start] == 1 && image[start + 1] == 1 && image[start + 19] == encoded.size() &&
                image[start + 36] == use)
                found.push_back(start);
        }
    }
    return found;
}

inline size_t IdentifierOffset(const std::vector<uint8_t>& image, const std::u16string& name)
{
    const std::vector<size_t> found = IdentifierOffsets(image, name);
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? 0 : found[0];
}

// The file entry of an item, found by the block its identifier names.
inline size_t EntryOffset(const std::vector<uint8_t>& image, size_t identifier)
{
    const uint32_t block = GetLE32(image, identifier + 24);
    for (size_t at = 0; at + 2048 <= image.size(); at += 2048) {
        const uint16_t id = uint16_t(image[at] | image[at + 1] << 8);
        if ((id == 261 || id == 266) && GetLE32(image, at + 12) == block)
            return at;
    }
    ADD_FAILURE() << "no file entry at block " << block;
    return 0;
}
