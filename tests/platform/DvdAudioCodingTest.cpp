#include "platform/DvdAudioCoding.h"

#include <gtest/gtest.h>

// The stream numbers that DVD-Video gives each coding: the first stream of a title set's AC-3 sound is
// private stream 1's 0x80, its second DTS stream 0x89, its LPCM 0xA0 and its MPEG audio the MPEG audio
// stream 0xC0 (pack stream id 0xC0, not a sub-stream).
TEST(DvdAudioCoding, EachModeNamesTheStreamsDVDVideoGivesIt)
{
    struct Case {
        uint32_t mode;
        uint32_t physical;
        uint8_t stream;
    };
    const Case cases[] = {
        {0, 0, 0x80}, {0, 7, 0x87}, {2, 0, 0xC0}, {3, 3, 0xC3}, {4, 1, 0xA1},
        {6, 1, 0x89}, {7, 0, 0x90}, {1, 0, 0},    {5, 2, 0},    {0, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " stream " << c.physical);
        EXPECT_EQ(dvdaudio::StreamNumber(c.mode, c.physical), c.stream);
    }
    EXPECT_FALSE(dvdaudio::FromIfo(1));
    EXPECT_FALSE(dvdaudio::FromIfo(5));
    EXPECT_FALSE(dvdaudio::FromIfo(8));
    EXPECT_TRUE(dvdaudio::IsMPEG(dvdaudio::FromIfo(3)->coding));
    EXPECT_EQ(dvdaudio::FromIfo(7)->coding, dvdaudio::Coding::SDDS);
}
