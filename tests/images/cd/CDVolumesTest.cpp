/*
 * Tests the UCDUtils helpers for CD volumes: device paths, disc IDs, raw sector reads and the
 * extraction of audio tracks. Plain files stand in for devices where that is enough, and AudioCD
 * supplies the disc for the extraction test. That test checks the result with sox and soxi, so
 * both must be installed. Extraction edits the caller's file list in place, which is why the tests
 * keep a copy to compare with.
 */
#include "CDImageFixtures.h"

#include "images/cd/UCDUtils.h"
#include "support/AudioCD.h"
#include "support/CancellingProgress.h"
#include "support/ErrorOf.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(CDVolumes, WholeDevicePaths)
{
    struct Case {
        const char* path;
        bool raw;
        const char* whole;
    };
    // A partition suffix is dropped and the rest of the name kept: nvme0n1p1 loses p1 but not the
    // digits before it. The raw flag changes just the diskN names here, and paths that are not
    // plain names under /dev give an empty string.
    const Case cases[] = {
        {"/dev/disk3s1", true, "/dev/rdisk3"},
        {"/dev/rdisk12", false, "/dev/disk12"},
        {"/dev/sdb2", false, "/dev/sdb"},
        {"/dev/nvme0n1p1", true, "/dev/nvme0n1"},
        {"/dev/mmcblk0p2", false, "/dev/mmcblk0"},
        {"/dev/sr0", true, "/dev/sr0"},
        {"/dev/sda", false, "/dev/sda"},
        {"/tmp/disk3", true, ""},
        {"/dev/../etc/x", true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UCDUtils::MakeWholePath(c.path, c.raw), c.whole) << c.path;
}

TEST(CDVolumes, DiscIDsInOrderOfFirstSight)
{
    std::vector<UCDUtils::CDDATrackSpec> specs(3);
    specs[0].discID = 7;
    specs[1].discID = 9;
    specs[2].discID = 7;
    std::vector<uint32_t> ids;
    // A repeated ID is listed once, at its first place: 7, 9, 7 gives 7, 9.
    UCDUtils::ExtractDiscIDs(specs, ids);
    EXPECT_EQ(ids, (std::vector<uint32_t>{7, 9}));
}

TEST(CDVolumes, RawSectorsOfAnImageFile)
{
    TempFolder folder;
    const std::vector<uint8_t> raw = NumberedSectors(10, 2352);
    WriteBytes(folder / "raw.bin", raw);
    const int descriptor = ::open((folder / "raw.bin").c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    std::vector<uint8_t> sectors(2 * 2352);
    // The last two arguments are count and start, both in sectors: this reads bytes 7,056 to
    // 11,759.
    EXPECT_EQ(UCDUtils::ReadCDX(descriptor, sectors.data(), 2, 3), kNoErr);
    EXPECT_TRUE(std::equal(sectors.begin(), sectors.end(), raw.begin() + 3 * 2352));
    // Sector 9 is the last of the ten, so a read of two from there runs past the end and is an
    // error, even though one sector exists.
    EXPECT_EQ(UCDUtils::ReadCDX(descriptor, sectors.data(), 2, 9), kErrEndOfFile);
    // Starting from 1 shows that the failing call itself sets the size to 0.
    uint32_t size = 1, count = 1;
    EXPECT_NE(UCDUtils::GetDeviceBlockSizeAndCount(descriptor, size, count), kNoErr);  // not a device
    EXPECT_EQ(size, 0u);
    ::close(descriptor);
}

TEST(CDVolumes, PlainFilesAreNoTracks)
{
    TempFolder folder;
    WriteText(folder / "song.aiff", "not a track");
    const TFSSpec file = Spec(folder / "song.aiff");
    EXPECT_FALSE(UCDUtils::IsCDDAVolume(file.GetVolume()));
    EXPECT_EQ(UCDUtils::GetTrackForFile(file), 0u);
    char isrc[13];
    // Filling with a letter proves that the call clears all 13 bytes although it fails.
    std::memset(isrc, 'x', sizeof isrc);
    EXPECT_EQ(UCDUtils::GetISRCForFile(file, isrc), kErrParam);
    EXPECT_EQ(std::count(isrc, isrc + 13, 0), 13);
    uint8_t toc[16];
    EXPECT_EQ(UCDUtils::GetTOCForAudioVolume(file.GetVolume(), toc, sizeof toc), kErrParam);
    std::vector<TFSSpec> files{file};
    UCDUtils::ExtractCDDATracks(files);  // nothing to extract: the list stays
    EXPECT_EQ(files.front(), file);
}

TEST(CDVolumes, TracksOfAnAudioCDAreExtractedInThePlaceOfTheirFiles)
{
    AudioCD cd(
        {"synth 1.1 pinknoise sine 330 remix 1,2 1v0.3,2 norm -3", "synth 1.7 pinknoise sine 262 norm -4"});
    TempFolder converted;
    WriteText(converted / "2 Audio Track.aiff", "an older copy of another disc");
    WriteText(cd.Folder() / "notes.txt", "not a track");
    WriteText(cd.Folder() / "2 Audio Track.aiff", "");
    WriteText(cd.Folder() / "1 Audio Track.aiff", "");
    const std::vector<TFSSpec> before{Spec(cd.Folder() / "notes.txt"),
                                      Spec(cd.Folder() / "2 Audio Track.aiff"),
                                      Spec(cd.Folder() / "1 Audio Track.aiff")};
    // The specs run parallel to the files, one for each at the same index. The first keeps its
    // default values and marks a file that is no track.
    std::vector<UCDUtils::CDDATrackSpec> specs(3);
    specs[1] = {1, cd.DiscID(), 2, 0, 0, {}};
    specs[2] = {2, 0x0BADD15C, 1, 0, 0, {}};  // a disc no drive holds: the file stays

    std::vector<TFSSpec> files = before;
    // A limit far above what this short disc needs, so the first run goes to its end.
    CancellingProgress progress(1 << 30);
    UCDUtils::ExtractCDDATracks(files, specs, Spec(converted.Path()), &progress);
    EXPECT_EQ(files[0], before[0]);
    EXPECT_EQ(files[2], before[2]);
    const std::filesystem::path made = files[1].GetPOSIXPath();
    EXPECT_EQ(made.parent_path(), converted.Path());
    EXPECT_NE(made.filename(), "2 Audio Track.aiff") << "the older copy keeps its name";
    EXPECT_EQ(ReadText(converted / "2 Audio Track.aiff"), "an older copy of another disc");
    // soxi prints samples per channel, and a CD sector holds 588 of them.
    EXPECT_EQ(ShellOutput("soxi -s " + Quoted(made.string())), std::to_string(cd.Size(2) * 588) + "\n");
    // Converting to headerless big-endian samples gives the form in which the disc blocks are
    // compared.
    const ShellResult same =
        Shell("sox " + Quoted(made.string()) + " -t raw -B " + Quoted((converted / "back.raw").string()));
    ASSERT_EQ(same.status, 0) << same.output;
    EXPECT_TRUE(ReadBytes(converted / "back.raw") == cd.BigEndianBlocks(cd.Start(2), cd.Size(2)));

    // Stopped: no file is left, the list stays, and nothing else is tried.
    std::filesystem::remove(converted / "back.raw");
    // Taken after the helper file is removed, so the list holds the old copy and the track made by
    // the first run.
    const std::vector<std::string> names = SortedNames(converted.Path());
    // The first run replaced an entry, so the list has to be restored before the second.
    files = before;
    CancellingProgress stop(10);
    EXPECT_EQ(ErrorOf([&] { UCDUtils::ExtractCDDATracks(files, specs, Spec(converted.Path()), &stop); }), 1);
    EXPECT_EQ(files, before);
    EXPECT_EQ(SortedNames(converted.Path()), names);
}

}  // namespace
