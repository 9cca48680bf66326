#include "images/cd/UDiscInfo.h"

#include <gtest/gtest.h>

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

}  // namespace
