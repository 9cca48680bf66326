/*
 * Covers the parsing of mount table text, the lookup of a path's volume, the test for a mount
 * root, and whether repeated reads of the table notice changes. Only the first test works on fixed
 * text. The others use the running system's table, so they compare two ways to one answer, or the
 * table before and after a mount. Where the system cannot tell mount roots or allows no mount, the
 * test concerned is skipped.
 */
#include "platform/MountInfo.h"

#include "platform/Errors.h"
#include "platform/Files.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

TEST(MountInfo, LinesGiveTheirFieldsAndMalformedOnesAreSkipped)
{
    // The first three lines are kept. The others lack the options after the source, have a letter
    // in the device number, have the separator where the parent id belongs, or end before the
    // mount options. "\040" is the octal escape for a space.
    const std::string table = "29 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
                              "30 29 8:2 /srv/data /mnt/my\\040data ro,nosuid - ext4 /dev/sda2 rw\n"
                              "31 29 11:0 / /media/disc rw - udf /dev/sr0 ro,uid=1000\n"
                              "40 29 8:3 / /no-super-options rw - ext4 /dev/sda3\n"
                              "41 29 8:3x / /bad-number rw - ext4 /dev/sda3 rw\n"
                              "42 - 8:3 / /early-separator rw - ext4 /dev/sda3 rw\n"
                              "43 29 8:3 / /short\n";
    const auto mounts = platform::ParseMountInfo(table);
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].device, makedev(8, 2));
    EXPECT_EQ(mounts[0].root, "/");
    EXPECT_FALSE(mounts[0].readOnly);
    EXPECT_EQ(mounts[1].root, "/srv/data");
    EXPECT_EQ(mounts[1].mountPoint, "/mnt/my data");
    // Mount 30 has ro before the separator and rw after it, mount 31 the reverse: either one alone
    // makes the entry read-only.
    EXPECT_TRUE(mounts[1].readOnly);  // by the mount's options
    EXPECT_EQ(mounts[2].fileSystem, "udf");
    EXPECT_EQ(mounts[2].source, "/dev/sr0");
    EXPECT_TRUE(mounts[2].readOnly);  // by the file system's options
}

TEST(MountInfo, ATableReadOnceFindsTheSameVolumesAsEachLookup)
{
    std::vector<platform::MountEntry> table;
    ASSERT_EQ(platform::ReadMountInfo(table), kNoErr);
    for (const std::string& path :
         std::vector<std::string>{"/", "/proc", std::filesystem::temp_directory_path().string()}) {
        platform::VolumeInfo each;
        platform::VolumeInfo once;
        const int32_t error = platform::GetVolumeOf(path, each);
        // The error is compared with that of the other lookup, not with kNoErr, so what counts is
        // that both ways agree.
        EXPECT_EQ(platform::GetVolumeOf(path, table, once), error) << path;
        EXPECT_EQ(once.refNum, each.refNum) << path;
        EXPECT_EQ(once.mountPoint, each.mountPoint) << path;
    }
    platform::VolumeInfo missing;
    EXPECT_NE(platform::GetVolumeOf("/no/such/path", table, missing), kNoErr);
}

// Whether a path is where a volume is mounted, as util-linux's mountpoint judges it: the mount points
// of the table and the folders and files that are none.
TEST(MountInfo, MountRootsAreTheMountPointsOfTheTable)
{
    std::vector<platform::MountEntry> table;
    ASSERT_EQ(platform::ReadMountInfo(table), kNoErr);
    const TempFolder temp;
    WriteText(temp / "file", "x");
    std::vector<std::string> paths = {"/", temp.Path().string(), (temp / "file").string(),
                                      temp.Path().parent_path().string()};
    // The limit bounds the shell runs, as each path checked below starts one.
    for (size_t i = 0; i < table.size() && i < 24; ++i)
        paths.push_back(table[i].mountPoint);
    for (const std::string& path : paths) {
        std::error_code error;
        // The overloads with an error code do not throw, so a mount point that cannot be reached
        // counts as missing and is skipped.
        if (std::filesystem::is_symlink(path, error) || !std::filesystem::exists(path, error))
            continue;
        bool root = false;
        const int32_t result = platform::IsMountRoot(path, root);
        if (result == kErrUnimplemented)
            GTEST_SKIP() << "the system does not tell mount roots";
        ASSERT_EQ(result, kNoErr) << path;
        EXPECT_EQ(root, Shell("mountpoint -q " + Quoted(path)).status == 0) << path;
    }
    // Starts as true, so the last check proves that a failed call sets it to false.
    bool root = true;
    EXPECT_NE(platform::IsMountRoot("/no/such/path", root), kNoErr);
    EXPECT_FALSE(root);
}

// The table is kept between reads; a mount that comes or goes in between is in the next read all the same.
TEST(MountInfo, AMountMadeOrRemovedBetweenReadsIsSeenAtOnce)
{
    const auto has = [](const std::string& mountPoint) {
        std::vector<platform::MountEntry> table;
        EXPECT_EQ(platform::ReadMountInfo(table), kNoErr);
        return std::any_of(table.begin(), table.end(),
                           [&](const platform::MountEntry& entry) { return entry.mountPoint == mountPoint; });
    };
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quilvar-mount-table-test";
    std::filesystem::create_directories(folder);
    // This read comes before the mount, so the next one has an earlier table to differ from.
    ASSERT_FALSE(has(folder.string()));
    if (std::system(("mount -t tmpfs -o size=1m tmpfs '" + folder.string() + "' 2>/dev/null").c_str()) != 0) {
        std::filesystem::remove(folder);
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    const bool seenMounted = has(folder.string());
    // The unmount must come before the folder is removed, because remove throws on a folder that
    // is still a mount point.
    std::system(("umount '" + folder.string() + "'").c_str());
    const bool seenUnmounted = !has(folder.string());
    std::filesystem::remove(folder);
    EXPECT_TRUE(seenMounted);
    EXPECT_TRUE(seenUnmounted);
}
