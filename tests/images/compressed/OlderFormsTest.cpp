// The older image form (a block map in the file's resource fork), the headers of wrapped images, and
// the run boundaries that a compressed HFS volume gets.
#include "images/compressed/CCompressedFile.h"
#include "images/compressed/CMemResource.h"
#include "images/compressed/RunCodecs.h"

#include "core/CRC16.h"
#include "core/types/TFSSpec.h"
#include "platform/Files.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>

using namespace udif;

namespace {

namespace fs = std::filesystem;

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

void Put(std::vector<uint8_t>& bytes, size_t at, uint64_t value, size_t width)
{
    for (size_t i = width; i-- > 0; value >>= 8)
        bytes[at + i] = uint8_t(value);
}

// A block map of raw and zero entries over `data`, kept as resource 'bcem' 128 of the file.
void WriteOldImage(const fs::path& path, std::span<const uint8_t> data, uint8_t secondType)
{
    WriteBytes(path, data);
    const uint32_t sectors = uint32_t(data.size() / 512);
    std::vector<uint8_t> map(128 + 3 * 12, 0);
    Put(map, 68, sectors + 8, 4);  // eight zero sectors follow the stored ones
    Put(map, 124, 3, 4);
    // Entry 0: raw, all stored sectors; entry 1: zeros (or another type); entry 2: the end.
    Put(map, 128, 0, 3), map[131] = 0x02, Put(map, 132, 0, 4), Put(map, 136, data.size(), 4);
    Put(map, 140, sectors, 3), map[143] = secondType;
    Put(map, 152, sectors + 8, 3), map[155] = 0xFF;
    CMemResource fork(size_t(4096));
    ASSERT_EQ(fork.AddResource(map, kOldBlockMapType, kOldBlockMapId, "", 0), kNoErr);
    ASSERT_EQ(platform::WriteResourceFork(path.string(), fork.GetForkData()), kNoErr);
}

TEST(OlderForms, ABlockMapInTheResourceForkIsRead)
{
    TempFolder folder;
    const fs::path image = folder / "old.img";
    const std::vector<uint8_t> data = RandomBytes(20 * 512, 4);
    WriteOldImage(image, data, 0x00);
    CCompressedFile file(Spec(image), CCompressedFile::kFormatRead);
    file.OpenFork(kFileReadPermission, false);
    ASSERT_TRUE(file.IsCompressedOpen());
    ASSERT_EQ(file.GetLength(), 28 * 512);
    std::vector<uint8_t> back(28 * 512);
    file.Read(back.data(), int32_t(back.size()), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    EXPECT_TRUE(std::all_of(back.begin() + 20 * 512, back.end(), [](uint8_t b) { return b == 0; }));
    file.Close();

    // Entry types that this reader does not take make the whole image unreadable.
    WriteOldImage(image, data, 0x81);
    CCompressedFile refused(Spec(image), CCompressedFile::kFormatRead);
    EXPECT_EQ(ErrorOf([&] { refused.OpenFork(kFileReadPermission, false); }), kErrParam);
}

std::vector<uint8_t> MacBinaryHeader(bool version3)
{
    std::vector<uint8_t> header(128, 0);
    header[1] = 5;
    std::memcpy(&header[2], "Image", 5);
    Put(header, 83, 1000, 4);
    if (version3)
        std::memcpy(&header[102], "mBIN", 4);
    header[123] = 129;
    Put(header, 124, CRC16(header.data(), 124, 0), 2);
    return header;
}

TEST(OlderForms, WrappedImagesAreRecognisedByTheirHeaders)
{
    const std::vector<uint8_t> two = MacBinaryHeader(false);
    EXPECT_TRUE(CCompressedFile::IsValidMacBinaryHeader(two, 128 + 1000));
    EXPECT_FALSE(CCompressedFile::IsValidMacBinaryHeader(two, 128 + 999));  // the forks do not fit
    EXPECT_TRUE(CCompressedFile::IsValidMacBinaryHeader(MacBinaryHeader(true), 2000));
    std::vector<uint8_t> one = two;
    one[124] ^= 1;  // no longer version II: version I needs bytes 101 to 125 zero
    EXPECT_FALSE(CCompressedFile::IsValidMacBinaryHeader(one, 2000));
    std::fill(one.begin() + 101, one.begin() + 126, uint8_t(0));
    EXPECT_TRUE(CCompressedFile::IsValidMacBinaryHeader(one, 2000));

    const uint8_t appleDouble[] = {0x00, 0x05, 0x16, 0x07};
    EXPECT_FALSE(CCompressedFile::IsValidAppleSingleHeader(appleDouble, 25));
    EXPECT_TRUE(CCompressedFile::IsValidAppleSingleHeader(appleDouble, 26));
}

// An HFS volume's allocation area and its alternate master directory block start runs of their own.
TEST(OlderForms, AnHFSVolumeIsCutAtItsLandmarks)
{
    TempFolder folder;
    const fs::path volume = folder / "hfs.img";
    WriteBytes(volume, std::vector<uint8_t>(4 * 1024 * 1024, 0));
    // hformat keeps its current volume in a file of the home folder: one of the test's own.
    ShellOutput("HOME=" + Quoted(folder.Path().string()) + " hformat -l Backup " + Quoted(volume.string()) +
                " >/dev/null 2>&1");
    const std::vector<uint8_t> bytes = ReadBytes(volume);
    const fs::path image = folder / "hfs.dmg";
    {
        CCompressedFile file(Spec(image), CCompressedFile::kFormatZlib);
        file.OpenFork(kFileReadWritePermission, false);
        file.Write(bytes.data(), int32_t(bytes.size()), 0);
        file.Close();
    }
    CCompressedFile file(Spec(image), CCompressedFile::kFormatRead);
    file.OpenFork(kFileReadPermission, false);
    std::vector<uint8_t> back(bytes.size());
    file.Read(back.data(), int32_t(back.size()), 0);
    EXPECT_TRUE(back == bytes);
    std::vector<int64_t> starts;
    for (const udif::Run& run : file.GlobalTable()->runs)
        starts.push_back(run.firstSector);
    const int64_t firstAllocation = bytes[1024 + 28] << 8 | bytes[1024 + 29];
    const int64_t alternate = int64_t(bytes.size() / 512) - 2;
    EXPECT_THAT(starts, testing::Contains(firstAllocation));
    EXPECT_THAT(starts, testing::Contains(alternate));
    EXPECT_THAT(starts, testing::Contains(alternate + 1));
    // The list names the table after the volume.
    const std::vector<uint8_t>& list = file.PartitionList();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&list[520 + 16])), "Backup");
}

// A disk with an Apple partition map: one table per partition, named after it, that outside tools
// read back as the same disk.
TEST(OlderForms, APartitionedDiskGetsATablePerPartition)
{
    TempFolder folder;
    const fs::path volume = folder / "hfs.img";
    WriteBytes(volume, std::vector<uint8_t>(2 * 1024 * 1024, 0));
    ShellOutput("HOME=" + Quoted(folder.Path().string()) + " hformat -l Inside " + Quoted(volume.string()) +
                " >/dev/null 2>&1");
    const std::vector<uint8_t> hfs = ReadBytes(volume);
    constexpr uint32_t kFirst = 64;
    std::vector<uint8_t> disk(kFirst * 512 + hfs.size(), 0);
    disk[0] = 'E', disk[1] = 'R', disk[2] = 0x02;
    Put(disk, 4, disk.size() / 512, 4);
    const struct {
        uint32_t first, count;
        const char* name;
        const char* type;
    } entries[] = {{1, 63, "Apple", "Apple_partition_map"},
                   {kFirst, uint32_t(hfs.size() / 512), "Inside", "Apple_HFS"}};
    for (size_t i = 0; i < 2; ++i) {
        const size_t at = 512 * (i + 1);
        disk[at] = 'P', disk[at + 1] = 'M';
        Put(disk, at + 4, 2, 4);
        Put(disk, at + 8, entries[i].first, 4);
        Put(disk, at + 12, entries[i].count, 4);
        std::strcpy(reinterpret_cast<char*>(&disk[at + 16]), entries[i].name);
        std::strcpy(reinterpret_cast<char*>(&disk[at + 48]), entries[i].type);
    }
    std::copy(hfs.begin(), hfs.end(), disk.begin() + kFirst * 512);
    const fs::path image = folder / "disk.dmg";
    {
        CCompressedFile file(Spec(image), CCompressedFile::kFormatZlib);
        file.OpenFork(kFileReadWritePermission, false);
        file.Write(disk.data(), int32_t(disk.size()), 0);
        file.Close();
    }
    const fs::path converted = folder / "disk.img";
    ShellOutput("dmg2img " + Quoted(image.string()) + " " + Quoted(converted.string()) + " 2>&1");
    EXPECT_TRUE(ReadBytes(converted) == disk);
    const std::string listing = ShellOutput("7z l -tdmg " + Quoted(image.string()) + " 2>&1");
    EXPECT_THAT(listing, testing::HasSubstr("0.ddm"));
    EXPECT_THAT(listing,
                testing::ContainsRegex("32256 +[0-9]+ +1.Apple_partition_map"));  // up to the next partition
    EXPECT_THAT(listing, testing::HasSubstr("2.hfs"));

    const std::vector<uint8_t> file = ReadBytes(image);
    const std::string text(file.begin(), file.end());
    EXPECT_THAT(text, testing::HasSubstr("Inside (Apple_HFS : 1)"));
    EXPECT_THAT(text, testing::HasSubstr("<string>DDM</string>"));
    Trailer trailer;
    ASSERT_TRUE(Trailer::Parse(std::span<const uint8_t>(file).last(kTrailerSize), trailer));
    EXPECT_EQ(trailer.imageVariant, 1u);
    CCompressedFile read(Spec(image), CCompressedFile::kFormatRead);
    read.OpenFork(kFileReadPermission, false);
    std::vector<uint8_t> back(disk.size());
    read.Read(back.data(), int32_t(back.size()), 0);
    EXPECT_TRUE(back == disk);
    // The HFS volume's landmarks are found inside its partition.
    std::vector<int64_t> starts;
    for (const udif::Run& run : read.GlobalTable()->runs)
        starts.push_back(run.firstSector);
    EXPECT_THAT(starts, testing::Contains(int64_t(disk.size() / 512) - 2));
}

}  // namespace
