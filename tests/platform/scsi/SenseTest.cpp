/*
 * Decodes SCSI sense bytes written out by hand in both the fixed and the descriptor layout,
 * encodes one Sense and decodes it again, and checks how command blocks are built. Everything
 * happens in memory, with no drive or transport opened.
 */
#include "platform/scsi/Mmc.h"
#include "platform/scsi/Transport.h"

#include <gtest/gtest.h>

using namespace platform::scsi;
namespace mmc = platform::mmc;

TEST(ScsiSense, FixedFormatGivesKeyCodeAndAddress)
{
    // The top bit of byte 0 marks the information field as valid: 0xF0 is the fixed format 0x70
    // with that bit set. Bytes 3 to 6 then hold the address, and the code and its qualifier stand
    // in bytes 12 and 13.
    const std::vector<uint8_t> bytes = {0xF0, 0, 0x03, 0x00, 0x01, 0x02, 0x03, 10, 0,
                                        0,    0, 0,    0x11, 0x00, 0,    0,    0,  0};
    const Sense sense = ParseSense(bytes);
    EXPECT_TRUE(sense.Is(mmc::kMediumError, mmc::kAscUnrecoveredReadError));
    EXPECT_TRUE(sense.hasInformation);
    EXPECT_EQ(sense.information, 0x010203u);
}

TEST(ScsiSense, DescriptorFormatGivesKeyCodeAddressAndProgress)
{
    // Key 2, 04/08, an information descriptor (type 0) and a progress descriptor (type 2).
    const std::vector<uint8_t> bytes = {0x72, 0x02, 0x04, 0x08, 0,    0,    0,    20, 0x00, 0x0A,
                                        0x80, 0,    0,    0,    0,    0,    0,    0,  0x12, 0x34,
                                        0x02, 0x06, 0,    0,    0x80, 0x40, 0x00, 0};
    const Sense sense = ParseSense(bytes);
    EXPECT_TRUE(sense.Is(mmc::kNotReady, mmc::kAscLongWriteInProgress));
    EXPECT_EQ(sense.information, 0x1234u);
    EXPECT_TRUE(sense.hasProgress);
    EXPECT_EQ(sense.progress, 0x4000);
}

TEST(ScsiSense, ShortOrUnknownDataGivesNoSense)
{
    // Cut-off data must not be read past its end: {0x70, 0, 0x05} stops before byte 12, so its
    // codes stay 0, and 0x12 is neither layout's response code.
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{}, {0x70}, {0x70, 0, 0x05}, {0x12, 0x05, 0x24, 0}, {0x72, 0x05}}) {
        const Sense sense = ParseSense(bytes);
        EXPECT_EQ(sense.asc, 0);
        EXPECT_EQ(sense.ascq, 0);
    }
    // A key without its codes is still a key.
    EXPECT_EQ(ParseSense(std::vector<uint8_t>{0x70, 0, 0x05}).key, mmc::kIllegalRequest);
}

TEST(ScsiSense, FixedSenseRoundTrips)
{
    Sense sense;
    sense.key = mmc::kIllegalRequest;
    sense.asc = 0x21;
    sense.ascq = 0x02;
    sense.hasInformation = true;
    sense.information = 77;
    const Sense back = ParseSense(MakeFixedSense(sense));
    EXPECT_TRUE(back.Is(mmc::kIllegalRequest, mmc::kAscInvalidAddressForWrite));
    EXPECT_EQ(back.information, 77u);
}

TEST(ScsiCommand, LengthFollowsTheGroupAndFieldsAreBigEndian)
{
    Command read = Command::Make(mmc::kRead10, Direction::kFromDevice);
    EXPECT_EQ(read.length, 10);
    read.Put32(2, 0x01020304);
    EXPECT_EQ(read.block[2], 1);
    EXPECT_EQ(read.block[5], 4);
    EXPECT_EQ(read.Get32(2), 0x01020304u);
    EXPECT_EQ(Command::Make(mmc::kTestUnitReady).length, 6);
    EXPECT_EQ(Command::Make(mmc::kRead12).length, 12);
    // Four bytes from offset 8 would end at 12, beyond the 10 bytes of this command.
    EXPECT_THROW(read.Put32(8, 1), std::exception);
}
