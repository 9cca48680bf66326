// DVD LPCM sample packing, against the layout's worked examples and against ffmpeg's DVD encoder.
#include "media/convert/mpeg/DVDAPack.h"

#include "MPEGFixtures.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

using testing::ElementsAre;

TEST(DVDAPack, GroupsPutUpperWordsBeforeLowBits)
{
    // A group holds two samples per channel. The 24-bit samples 01 02 03 and 04 05 06 give their
    // upper words first, 01 02 04 05, then their low bytes 03 and 06.
    std::vector<uint8_t> mono24{1, 2, 3, 4, 5, 6};
    DVDAPack24(mono24.data(), 6, 1);
    EXPECT_THAT(mono24, ElementsAre(1, 2, 4, 5, 3, 6));

    // A 20-bit sample has its last four bits in the upper half of the third byte. The halves 3 and
    // 6 share one byte, 36, so six bytes become five.
    std::vector<uint8_t> mono20{0x01, 0x02, 0x30, 0x04, 0x05, 0x60};
    const auto plain20 = mono20;
    DVDAPack20(mono20.data(), 6, 1);
    EXPECT_THAT(std::vector<uint8_t>(mono20.begin(), mono20.begin() + 5),
                ElementsAre(0x01, 0x02, 0x04, 0x05, 0x36));
    std::vector<uint8_t> back(6);
    DVDAUnpack20(mono20.data(), back.data(), 5, 1);
    EXPECT_EQ(back, plain20);

    // Two stereo groups in place, and a byte beyond whole groups that stays where it is.
    std::vector<uint8_t> stereo(25);
    // A stereo group takes 12 plain bytes and 10 packed ones. Two groups use 24 of the 25 bytes,
    // so the second packed group begins at 10 with what stood at 12.
    for (size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = uint8_t(0x10 + i);
    DVDAPack20(stereo.data(), 25, 2);
    EXPECT_EQ(stereo[10], 0x10 + 12);  // the second group's left upper word
    EXPECT_EQ(stereo[11], 0x10 + 13);
    EXPECT_EQ(stereo[24], 0x10 + 24);

    // Six channels: the twelve upper words come first.
    std::vector<uint8_t> six(36);
    for (size_t i = 0; i < six.size(); ++i)
        six[i] = uint8_t(i);
    // Twelve samples put the low bytes at 24 and up. The last sample's upper word moves from 33 to
    // 22, while its low byte stays at 35.
    DVDAPack24(six.data(), 36, 6);
    for (size_t s = 0; s < 12; ++s) {
        EXPECT_EQ(six[2 * s], 3 * s);
        EXPECT_EQ(six[24 + s], 3 * s + 2);
    }
    std::vector<uint8_t> untouched{9, 9, 9, 9, 9, 9};
    DVDAPack24(untouched.data(), 6, 0);
    DVDAPack24(untouched.data(), 6, 9);
    EXPECT_THAT(untouched, ElementsAre(9, 9, 9, 9, 9, 9));
}

TEST(DVDAPack, UnpackingUndoesPackingForEveryLayout)
{
    for (int32_t channels = 1; channels <= 8; ++channels) {
        const auto plain = RandomBytes(size_t(6 * channels * 37), unsigned(channels));
        auto packed = plain;
        DVDAPack24(packed.data(), int32_t(packed.size()), channels);
        std::vector<uint8_t> back(plain.size());
        DVDAUnpack24(packed.data(), back.data(), int32_t(packed.size()), channels);
        EXPECT_EQ(back, plain) << channels;

        auto twenty = plain;
        // Packing to 20 bits has no room for the lower half of each third byte. It is cleared
        // first, or the round trip could not give equal bytes.
        for (size_t i = 2; i < twenty.size(); i += 3)
            twenty[i] &= 0xF0;
        auto packed20 = twenty;
        DVDAPack20(packed20.data(), int32_t(packed20.size()), channels);
        // The length passed is the packed one: for one channel, 222 plain bytes make 222 / 6 * 5 =
        // 185.
        DVDAUnpack20(packed20.data(), back.data(), int32_t(twenty.size() / 6 * 5), channels);
        EXPECT_EQ(back, twenty) << channels;
    }
}

// The packs our muxer writes carry the bytes that ffmpeg's DVD encoder makes of the same samples, and the
// demuxer turns ffmpeg's packs back into the samples.
TEST(DVDAPack, PacketsEqualThoseOfAnotherEncoder)
{
    for (const int bits : {16, 24}) {
        TempFolder folder;
        const auto plainFile = folder / "plain.raw";
        const std::string format = bits == 24 ? "s24be" : "s16be";
        const auto plain = MakeWithFFmpeg(
            plainFile, "-f lavfi -i sine=frequency=997:sample_rate=48000:duration=2 -f lavfi -i "
                       "anoisesrc=sample_rate=48000:duration=2:amplitude=0.2 -filter_complex "
                       "\"[0][1]amix=inputs=2,aformat=channel_layouts=stereo:sample_fmts=s32\" -c:a pcm_" +
                           format + " -f " + format);
        const auto video = MakeWithFFmpeg(folder / "v.m2v", GrainyVideoSource("720x576", "25", 2) +
                                                                " -c:v mpeg2video -b:v 5000k -maxrate 8000k"
                                                                " -bufsize 1835k -g 12 -f mpeg2video");
        const auto theirs = MakeWithFFmpeg(folder / "theirs.vob",
                                           "-i " + Quoted((folder / "v.m2v").string()) + " -f " + format +
                                               " -ar 48000 -ac 2 -i " + Quoted(plainFile.string()) +
                                               " -map 0 -map 1 -c:v copy -c:a pcm_dvd -bits_per_raw_sample " +
                                               std::to_string(bits) + " -f vob");
        MuxSetup setup;
        setup.audio = AudioKind::kLPCM;
        setup.lpcmBits = bits;
        const MuxResult ours = Multiplex(setup, video, plain);
        ASSERT_EQ(ours.result, 0);

        // The 7 bytes skipped are the LPCM header, counting the substream number that WalkPackets
        // leaves in the payload. Joining the rest removes the packet boundaries, which may differ
        // between the two muxers.
        auto lpcm = [](const std::vector<uint8_t>& stream) {
            std::vector<uint8_t> bytes;
            for (const PESPacket& p : WalkPackets(stream)) {
                if (p.streamId == 0xBD && p.substream == 0xA0 && p.payloadSize > 7)
                    bytes.insert(bytes.end(), stream.begin() + p.payload + 7,
                                 stream.begin() + p.payload + p.payloadSize);
            }
            return bytes;
        };
        const auto ourBytes = lpcm(ours.stream);
        const auto theirBytes = lpcm(theirs);
        // At 16 and 24 bits packing does not change the size, so the lengths compare directly. A
        // short tail may be missing, but an empty stream must not pass.
        ASSERT_GE(theirBytes.size(), plain.size() * 9 / 10) << bits;
        // The comparison below takes its length from their bytes alone, so ours must be at least
        // as long or it would read past the end.
        ASSERT_GE(ourBytes.size(), theirBytes.size()) << bits;
        EXPECT_TRUE(std::equal(theirBytes.begin(), theirBytes.end(), ourBytes.begin())) << bits;

        CollectingOutput split;
        ASSERT_EQ(Demultiplex(theirs, split), 0);
        // The demuxer delivers this audio under 0xC0, not under its packet id 0xBD. If nothing
        // arrived, the lookup makes an empty vector and the size check fails.
        const auto& back = split.streams[0xC0];
        ASSERT_GE(back.size(), plain.size() * 9 / 10);
        EXPECT_TRUE(std::equal(back.begin(), back.end(), plain.begin())) << bits;
    }
}
