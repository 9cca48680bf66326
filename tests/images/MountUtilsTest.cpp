// Volume utilities over the volumes of mounted images and over device names.
#include "images/UImageMounter.h"
#include "images/UMountUtils.h"

#include "support/images/ImageFixtures.h"

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/MainLoop.h"

#include <gmock/gmock.h>

#include <unistd.h>

namespace {

TEST(MountUtils, WholeDisksOfPartitionsFollowTheKernelsNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"sdb1", "sdb"},        {"sdb", "sdb"},           {"sdaa12", "sdaa"}, {"nvme0n1p2", "nvme0n1"},
        {"nvme0n1", "nvme0n1"}, {"mmcblk0p1", "mmcblk0"}, {"sr0", "sr0"},     {"loop3", "loop3"},
    };
    for (const auto& [partition, whole] : cases)
        EXPECT_EQ(UMountUtils::WholeDiskName(partition), whole) << partition;
}

TEST(MountUtils, StatusNeedsAVolumeAndUnknownNumbersStayAsTheyAre)
{
    uint32_t status = 7;
    EXPECT_EQ(UMountUtils::GetVolumeStatus(0, status), kErrParam);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(UMountUtils::SetVolumeStatus(5, UMountUtils::kEjectLocked), kErrParam);
    int16_t volume = -31000;
    UVolumePool::UpdateVRefNum(volume);
    EXPECT_EQ(volume, -31000);
    int16_t found = 5;
    EXPECT_EQ(UVolumePool::BSDNameToVRefNum("no-such-device", found), kErrNoSuchVolume);
    EXPECT_EQ(found, 0);
}

TEST(MountUtils, AMountedImageIsLockedFoundAgainAndEjected)
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "this machine offers no /dev/fuse to mount with";
    StartMainLoop();
    const TempFolder temp;
    MakeSampleFolder(temp / "source");
    const auto iso = MakeISO(temp, "iso.iso", "-J -V Locked", temp / "source");
    const auto udf = MakeISO(temp, "udf.iso", "-udf -V Other", temp / "source");
    int16_t isoVolume = 0, udfVolume = 0;
    std::string message;
    ASSERT_EQ(UImageMounter::InspectAndMount(iso.string(), isoVolume, message), kNoErr) << message;
    ASSERT_EQ(UImageMounter::InspectAndMount(udf.string(), udfVolume, message), kNoErr) << message;
    EXPECT_TRUE(IsISOVolume(isoVolume));
    EXPECT_FALSE(IsISOVolume(udfVolume));

    std::string device;
    ASSERT_EQ(UMountUtils::GetPartitionIDForVolume(isoVolume, device), kNoErr);
    int16_t again = 0;
    ASSERT_EQ(UVolumePool::BSDNameToVRefNum(device, again), kNoErr);
    EXPECT_EQ(again, isoVolume);

    ASSERT_EQ(UMountUtils::SetVolumeStatus(isoVolume, UMountUtils::kEjectLocked | UMountUtils::kMountLocked),
              kNoErr);
    uint32_t status = 0;
    ASSERT_EQ(UMountUtils::GetVolumeStatus(isoVolume, status), kNoErr);
    EXPECT_EQ(status, UMountUtils::kEjectLocked | UMountUtils::kMountLocked);
    EXPECT_EQ(UMountUtils::GetVolumeStatus(udfVolume, status), kNoErr);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(UMountUtils::SetVolumeStatus(isoVolume, 0), kNoErr);

    EXPECT_EQ(UMountUtils::EjectVolume(isoVolume), kNoErr);
    EXPECT_EQ(UMountUtils::EjectVolume(udfVolume), kNoErr);
    std::vector<std::string> images;
    EXPECT_EQ(UImageMounter::GetAttachedImages(images), kNoErr);
    EXPECT_TRUE(images.empty());
}

}  // namespace
