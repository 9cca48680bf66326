#include "images/cd/UDiscInfo.h"

#include "platform/scsi/SimulatedDrive.h"
#include "recording/devices/CMMCDrive.h"
#include "recording/devices/UDeviceList.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(DiscInfo, MediumTypes)
{
    struct Case {
        uint8_t mediumClass;
        bool appendable;
        bool erasable;
        UDiscInfo::eMediumType type;
    };
    const Case cases[] = {
        {0, false, false, UDiscInfo::kCDROM},     {0, true, false, UDiscInfo::kCDR},
        {0, false, true, UDiscInfo::kCDRW},       {0, true, true, UDiscInfo::kCDRW},
        {1, false, true, UDiscInfo::kDVDRClosed}, {1, true, true, UDiscInfo::kDVDRW},
        {2, true, false, UDiscInfo::kDDCDR},      {9, false, true, UDiscInfo::kBDRE},
        {9, true, true, UDiscInfo::kBDRE},        {9, true, false, UDiscInfo::kBDR},
        {10, false, false, UDiscInfo::kBDR},      {11, false, false, UDiscInfo::kBDRDL},
        {11, true, true, UDiscInfo::kBDREDL},     {12, false, false, UDiscInfo::kCDROM},
        {4, false, false, UDiscInfo::kDVDRAM},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UDiscInfo::DeriveMediumType(c.mediumClass, c.appendable, c.erasable), c.type)
            << int(c.mediumClass) << c.appendable << c.erasable;
    EXPECT_FALSE(UDiscInfo::IsDVDMediumType(UDiscInfo::eMediumType(8)));
    EXPECT_TRUE(UDiscInfo::IsDVDMediumType(UDiscInfo::eMediumType(9)));
    EXPECT_FALSE(UDiscInfo::IsBDMediumType(UDiscInfo::eMediumType(21)));
    EXPECT_TRUE(UDiscInfo::IsBDMediumType(UDiscInfo::eMediumType(22)));
    EXPECT_EQ(UDiscInfo::GetMediumTypeString(UDiscInfo::eMediumType(0)),
              UDiscInfo::GetMediumTypeString(UDiscInfo::eMediumType(27)));
    EXPECT_EQ(UDiscInfo::GetMediumTypeString(UDiscInfo::kDVDPlusRW), TCFString("DVD+RW"));
}

TEST(DiscInfo, FileSystemsAndVolumeNames)
{
    EXPECT_FALSE(UDiscInfo::IsHybrid(0x10));
    EXPECT_FALSE(UDiscInfo::IsHybrid(0x03));
    EXPECT_TRUE(UDiscInfo::IsHybrid(0x11));
    EXPECT_TRUE(UDiscInfo::IsHybrid(0x12));
    EXPECT_TRUE(UDiscInfo::IsHybrid(0x30));
    EXPECT_EQ(UDiscInfo::GetNthFileSystemName(0x12, 1), TCFString(8129, 3));
    EXPECT_EQ(UDiscInfo::GetNthFileSystemName(0x12, 2), TCFString(8129, 6));
    EXPECT_TRUE(UDiscInfo::GetNthFileSystemName(0x12, 3).IsEmpty());
    EXPECT_EQ(TCFString(8129, 6), TCFString("ISO 9660"));

    UDiscInfo::tTrackInfo track;
    track.fileSystems = UDiscInfo::kFSHFS | UDiscInfo::kFSISO9660;
    track.volumeNames[0] = "Mac Side";
    track.volumeNames[4] = "PC_SIDE";
    EXPECT_EQ(UDiscInfo::GetVolumeName(&track, true), TCFString("Mac Side"));
    EXPECT_EQ(UDiscInfo::GetVolumeName(&track, false), TCFString("PC_SIDE"));
    EXPECT_EQ(UDiscInfo::GetNthVolumeName(&track, 2), TCFString("PC_SIDE"));
    EXPECT_EQ(UDiscInfo::GetTrackDetailString(4, track), TCFString(8128, 18) + TCFString(" Hybrid"));
    EXPECT_EQ(UDiscInfo::GetTrackDetailString(6, track), TCFString("ISO 9660 PC_SIDE"));
    EXPECT_TRUE(UDiscInfo::GetTrackDetailString(7, track).IsEmpty());
    bool blank = true;
    EXPECT_FALSE(UDiscInfo::IsDVDRAM(nullptr, blank));
    EXPECT_FALSE(blank);
}

using platform::scsi::MediumKind;

// The recorder of a simulated drive that holds a new medium of that kind.
std::unique_ptr<CMMCDrive> SimulatedRecorder(const std::filesystem::path& state, MediumKind kind)
{
    if (platform::scsi::CreateSimulatedMedium(state.string(), kind, 4096) != kNoErr)
        return nullptr;
    ::setenv(platform::scsi::kSimulatedDrivesVariable, state.c_str(), 1);
    if (UDeviceList::Scan(nullptr, kScanAll) != kNoErr || UDeviceList::NumDevices() < 1)
        return nullptr;
    return CMMCDrive::Create(UDeviceList::NthDevicePtr(0)->fDevice);
}

TEST(DiscInfo, DVDRAMAndWhetherItIsBlank)
{
    StartThreadLayer();
    TempFolder folder;
    const std::filesystem::path state = folder / "drive.state";
    bool blank = false;
    {
        std::unique_ptr<CMMCDrive> recorder = SimulatedRecorder(state, MediumKind::kCdR);
        ASSERT_NE(recorder, nullptr);
        EXPECT_FALSE(UDiscInfo::IsDVDRAM(recorder.get(), blank));
    }
    {
        std::unique_ptr<CMMCDrive> recorder = SimulatedRecorder(state, MediumKind::kDvdRam);
        ASSERT_NE(recorder, nullptr);
        EXPECT_TRUE(UDiscInfo::IsDVDRAM(recorder.get(), blank));
        EXPECT_TRUE(blank);
    }
    // Data in the first blocks: a DVD-RAM that is not blank.
    std::vector<uint8_t> medium = ReadBytes(state.string() + platform::scsi::kMediumSuffix);
    medium.resize(std::max<size_t>(medium.size(), 4096 * 2048));
    medium[5 * 2048 + 7] = 0x55;
    WriteBytes(state.string() + platform::scsi::kMediumSuffix, medium);
    {
        ::setenv(platform::scsi::kSimulatedDrivesVariable, state.c_str(), 1);
        ASSERT_EQ(UDeviceList::Scan(nullptr, kScanAll), kNoErr);
        std::unique_ptr<CMMCDrive> recorder = CMMCDrive::Create(UDeviceList::NthDevicePtr(0)->fDevice);
        ASSERT_NE(recorder, nullptr);
        EXPECT_TRUE(UDiscInfo::IsDVDRAM(recorder.get(), blank));
        EXPECT_FALSE(blank);
    }
    ::unsetenv(platform::scsi::kSimulatedDrivesVariable);
}

}  // namespace
