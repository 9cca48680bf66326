// The ISO 9660 tree read in the process, without the kernel: the same items as the folder the image
// came from, and errors, never a crash or an endless walk, on damaged images.
#include "support/images/ImageFixtures.h"

#include "images/CISOVolume.h"
#include "images/CImageReader.h"
#include "platform/Errors.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <random>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> FolderLines(const fs::path& folder)
{
    std::vector<std::string> lines;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = "/" + fs::relative(it->path(), folder).string();
        lines.push_back(it->is_directory() ? path + "/" : path + " " + std::to_string(it->file_size()));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> TreeLines(platform::VolumeTree& tree)
{
    std::vector<std::string> lines;
    WalkTree(tree, "/", lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Reads every file of the tree to its end; answers the first error.
int32_t ReadEverything(platform::VolumeTree& tree, const std::string& path = "/", int depth = 0)
{
    std::vector<platform::VolumeItem> items;
    if (const int32_t error = tree.List(path, items))
        return error;
    for (const auto& item : items) {
        const std::string child = (path == "/" ? "" : path) + "/" + item.name;
        if (item.folder) {
            if (depth < 32)
                ReadEverything(tree, child, depth + 1);
            continue;
        }
        std::unique_ptr<platform::VolumeFile> file;
        if (const int32_t error = tree.Open(child, file))
            return error;
        std::vector<uint8_t> buffer(65536);
        for (int64_t offset = 0;; offset += int64_t(buffer.size())) {
            size_t done = 0;
            if (const int32_t error = file->Read(offset, buffer, done))
                return error;
            if (done < buffer.size())
                break;
        }
    }
    return kNoErr;
}

uint32_t LE32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// The offset of the directory record named `name` in the folder whose extent starts at `sector`.
size_t RecordOffset(const std::vector<uint8_t>& image, uint32_t sector, const std::string& name)
{
    for (size_t at = size_t(sector) * 2048; image[at] != 0; at += image[at])
        if (image[at + 32] == name.size() && std::memcmp(&image[at + 33], name.data(), name.size()) == 0)
            return at;
    throw std::runtime_error("no record " + name);
}

class ISOVolume : public SampleFolderTest {};

TEST_F(ISOVolume, JolietAndPrimaryTreesListTheFolderWithItsSizes)
{
    for (const char* options :
         {"-J -joliet-long", "-iso-level 4 -allow-lowercase -relaxed-filenames", "-udf"}) {
        SCOPED_TRACE(options);
        auto reader = Open(MakeISO(fTemp, "image.iso", std::string(options) + " -V NAME", fTemp / "source"));
        int32_t error = 0;
        auto tree = OpenImageVolume(*reader, error);
        ASSERT_TRUE(tree) << error;
        EXPECT_EQ(tree->VolumeName(), "NAME");
        EXPECT_EQ(TreeLines(*tree), FolderLines(fTemp / "source"));
        EXPECT_EQ(ReadEverything(*tree), kNoErr);
    }
}

TEST_F(ISOVolume, AFileReadsBackItsBytesFromAnyOffsetAndStopsAtItsEnd)
{
    auto reader = Open(MakeISO(fTemp, "image.iso", "-J", fTemp / "source"));
    int32_t error = 0;
    auto tree = OpenISOVolume(*reader, error);
    ASSERT_TRUE(tree);
    const std::vector<uint8_t> expected = ReadBytes(fTemp / "source" / "VIDEO_TS" / "VTS_01_1.VOB");
    std::unique_ptr<platform::VolumeFile> file;
    ASSERT_EQ(tree->Open("/VIDEO_TS/VTS_01_1.VOB", file), kNoErr);
    for (const int64_t offset :
         {int64_t(0), int64_t(2047), int64_t(expected.size()) - 10, int64_t(expected.size())}) {
        std::vector<uint8_t> buffer(5000);
        size_t done = 0;
        ASSERT_EQ(file->Read(offset, buffer, done), kNoErr);
        ASSERT_EQ(done, std::min<size_t>(buffer.size(), expected.size() - size_t(offset)));
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + long(done), expected.begin() + offset));
    }
    EXPECT_EQ(tree->Open("/VIDEO_TS", file), kErrNotAFile);
    EXPECT_EQ(tree->Open("/missing", file), kErrFileNotFound);
    std::vector<platform::VolumeItem> items;
    EXPECT_EQ(tree->List("/empty file", items), kErrFolderNotFound);
    EXPECT_EQ(tree->List("/../..", items), kErrFileNotFound);
}

TEST_F(ISOVolume, TruncatedAndMutatedImagesGiveErrorsNotCrashes)
{
    const auto image = MakeISO(fTemp, "image.iso", "-J", fTemp / "source");
    const std::vector<uint8_t> bytes = ReadBytes(image);
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> damaged = bytes;
        if (round % 3 == 0) {
            damaged.resize(random() % damaged.size());
        } else {
            // Most of the structure lies in the first sectors after the system area.
            for (int change = 0; change < 1 + round % 20; ++change)
                damaged[16 * 2048 + random() % (30 * 2048)] = uint8_t(random());
        }
        MemoryImage memory(std::move(damaged));
        int32_t error = 0;
        if (auto tree = OpenImageVolume(memory, error)) {
            std::vector<std::string> lines;
            WalkTree(*tree, "/", lines);
            ReadEverything(*tree);
        } else {
            EXPECT_NE(error, kNoErr);
        }
    }
}

TEST_F(ISOVolume, AFolderThatContainsItsOwnAncestorIsNotFollowed)
{
    fs::create_directories(fTemp / "loop" / "A" / "B");
    const auto image = MakeISO(fTemp, "loop.iso", "", fTemp / "loop");
    std::vector<uint8_t> bytes = ReadBytes(image);
    const uint32_t root = LE32(bytes, 16 * 2048 + 156 + 2);
    const uint32_t a = LE32(bytes, RecordOffset(bytes, root, "A") + 2);
    const size_t b = RecordOffset(bytes, a, "B");
    for (int i = 0; i < 4; ++i) {
        bytes[b + 2 + size_t(i)] = uint8_t(root >> (8 * i));  // little-endian half
        bytes[b + 9 - size_t(i)] = uint8_t(root >> (8 * i));  // big-endian half
    }
    MemoryImage memory(bytes);
    int32_t error = 0;
    auto tree = OpenISOVolume(memory, error);
    ASSERT_TRUE(tree);
    platform::VolumeItem item;
    EXPECT_EQ(tree->Find("/A/B", item), kErrFileNotFound);
    std::vector<std::string> lines;
    WalkTree(*tree, "/", lines);
    // Nor is it listed: the mounted volume shows nothing that cannot be opened.
    EXPECT_THAT(lines, testing::ElementsAre("/A/"));
}

TEST_F(ISOVolume, DamagedContainersAreNamedAndRefused)
{
    std::vector<uint8_t> compressed(4096, 0);
    std::memcpy(&compressed[compressed.size() - 512], "koly", 4);
    WriteBytes(fTemp / "image.dmg", compressed);
    WriteText(fTemp / "image.cue", "FILE \"image.bin\" BINARY\n");
    const struct {
        const char* name;
        int32_t error;
        const char* says;
    } cases[] = {
        {"image.dmg", kErrParam, "compressed disk image"},  // read, and found damaged
        {"image.cue", kErrFileNotFound, "data file its cue sheet needs"},
        {"missing.iso", kErrFileNotFound, "no such image"},
        {"source", kErrNotAFile, "not a file"},
    };
    for (const auto& each : cases) {
        std::unique_ptr<CImageReader> reader;
        std::string message;
        EXPECT_EQ(OpenImageReader((fTemp / each.name).string(), reader, message), each.error) << each.name;
        EXPECT_THAT(message, testing::HasSubstr(each.says));
        EXPECT_FALSE(reader);
    }
}

}  // namespace
