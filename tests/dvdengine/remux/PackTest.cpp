/*
 * Tests the reading and forming of single DVD packs. Where possible the reference is independent:
 * ffmpeg extracts the video and ffprobe reports time stamps and frame counts, both run through the
 * shell on files in a temporary folder. The remaining tests write stamps and clocks and read them
 * back, or damage a good pack and expect a particular error code. Generated streams come from
 * MakeDvdStream, which returns the bytes and also leaves them as source.vob for the tools.
 */
#include "dvdengine/remux/Pack.h"

#include "RemuxFixtures.h"
#include "dvdengine/remux/RemuxResults.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace dvdengine;
using namespace dvdengine::remux;

namespace {

TEST(RemuxPack, VideoPayloadsGiveTheElementaryStreamThatFfmpegExtracts)
{
    TempFolder folder;
    std::vector<uint8_t> stream = MakeDvdStream(folder.Path());
    ASSERT_EQ(stream.size() % kPackSize, 0u);
    std::vector<uint8_t> video;
    int navigation = 0, audio = 0;
    for (size_t i = 0; i < stream.size() / kPackSize; ++i) {
        const MutablePack pack = PackAt(stream, i);
        EXPECT_EQ(CheckNotScrambled(pack), S_OK);
        const uint8_t id = PackStreamId(pack);
        navigation += id == kStreamNavigation;
        audio += id == 0x80;
        if (id != kStreamVideo)
            continue;
        PesPacket pes;
        ASSERT_EQ(ReadPesPacket(pack, pes), S_OK) << "pack " << i;
        // Payloads are joined in stream order with the pack and packet headers cut away, which
        // leaves the bare elementary stream.
        video.insert(video.end(), pack.begin() + long(pes.payloadOffset),
                     pack.begin() + long(pes.payloadOffset + pes.payloadLength));
    }
    // Shows that the stream really mixes other packs between the video ones, so the skipping above
    // was exercised.
    EXPECT_GT(navigation, 0);
    EXPECT_GT(audio, 0);
    // Stream copy avoids encoding again, which is what makes a byte for byte comparison possible.
    ShellOutput("ffmpeg -v error -y -i " + Quoted((folder / "source.vob").string()) +
                " -map 0:v -c copy -f mpeg2video " + Quoted((folder / "video.m2v").string()));
    EXPECT_EQ(video, ReadBytes(folder / "video.m2v"));
}

TEST(RemuxPack, TimeStampsMatchFfprobe)
{
    TempFolder folder;
    std::vector<uint8_t> stream = MakeDvdStream(folder.Path(), 1);
    // The interval limits ffprobe to one packet, printed as "pts,dts"; the comparison below cuts
    // the text at its first line end.
    const std::string first =
        ShellOutput("ffprobe -v error -select_streams v -show_entries packet=pts,dts -of csv=p=0 "
                    "-read_intervals %+#1 " +
                    Quoted((folder / "source.vob").string()));
    for (size_t i = 0; i < stream.size() / kPackSize; ++i) {
        const MutablePack pack = PackAt(stream, i);
        // Byte 21 is the flag byte of the PES header, 14 bytes of pack header plus 7. Bit 0x80
        // announces a PTS and 0x40 a DTS; packs without a PTS are passed over.
        if (PackStreamId(pack) != kStreamVideo || !(pack[21] & 0x80))
            continue;
        const uint32_t pts = ReadPTS(pack);
        // A packet without its own DTS is decoded at its PTS, and ffprobe reports the same value
        // twice.
        const uint32_t dts = pack[21] & 0x40 ? ReadDTS(pack) : pts;
        EXPECT_EQ(std::to_string(pts) + "," + std::to_string(dts), first.substr(0, first.find('\n')));
        break;
    }
}

TEST(RemuxPack, TimeStampAndClockRoundTrip)
{
    for (const uint32_t time : {0u, 1u, 90000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x12345678u}) {
        std::array<uint8_t, kPackSize> bytes{};
        const uint8_t header[] = {0, 0, 1, 0xBA};
        std::copy(std::begin(header), std::end(header), bytes.begin());
        // Both flags are set, so the PTS occupies the five bytes at 14 + 9 = 23 and the DTS the
        // five at 28.
        bytes[14 + 7] = 0xC0;
        WriteTS(0x3, std::span<uint8_t, 5>(bytes.data() + 14 + 9, 5), time);
        // The XOR makes the two stamps differ, for example 0 and 0x5555, so reading one field in
        // place of the other is noticed.
        WriteTS(0x1, std::span<uint8_t, 5>(bytes.data() + 14 + 14, 5), time ^ 0x5555);
        EXPECT_EQ(ReadPTS(bytes), time);
        EXPECT_EQ(ReadDTS(bytes), time ^ 0x5555);
        EXPECT_EQ(bytes[14 + 9] >> 4, 0x3);
        // Comes after the stamp checks because it forms a new packet in the same buffer.
        FormPaddingPacket(bytes, time);
        EXPECT_EQ(ReadSCR(bytes), time);
        EXPECT_EQ(PackStreamId(bytes), kStreamPadding);
    }
}

TEST(RemuxPack, PaddingPackIsAWholePackThatFfprobeReads)
{
    TempFolder folder;
    std::vector<uint8_t> stream = MakeDvdStream(folder.Path(), 1);
    std::vector<uint8_t> padded(kPackSize);
    // The padding pack takes the clock of the pack it precedes, so the stream's clock doesn't jump
    // at the join.
    FormPaddingPacket(MutablePack(padded.data(), kPackSize), ReadSCR(PackAt(stream, 0)));
    padded.insert(padded.end(), stream.begin(), stream.end());
    WriteBytes(folder / "padded.vob", padded);
    const std::string count = ShellOutput("ffprobe -v error -count_frames -select_streams v -show_entries "
                                          "stream=nb_read_frames -of default=nw=1:nk=1 " +
                                          Quoted((folder / "padded.vob").string()));
    EXPECT_EQ(count, "25\n");
}

TEST(RemuxPack, ScrambledAndMalformedPacksAreRefused)
{
    TempFolder folder;
    std::vector<uint8_t> stream = MakeDvdStream(folder.Path(), 1);
    // Zero means "not found yet", so the assertion below needs both packs to lie after index 0.
    size_t video = 0, audio = 0;
    for (size_t i = 0; i < stream.size() / kPackSize; ++i) {
        const uint8_t id = PackStreamId(PackAt(stream, i));
        if (id == kStreamVideo && !video)
            video = i;
        if (id == 0x80 && !audio)
            audio = i;
    }
    ASSERT_TRUE(video && audio);
    PesPacket pes;
    for (const size_t index : {video, audio}) {
        // A fresh copy for each case keeps one pack's damage out of the next.
        std::vector<uint8_t> copy = stream;
        const MutablePack pack = PackAt(copy, index);
        pack[20] |= 0x10;  // scrambling control 01
        EXPECT_EQ(CheckNotScrambled(pack), E_COPYPROTECTED);
        EXPECT_EQ(ReadPesPacket(pack, pes), E_COPYPROTECTED);
    }
    // Each damage sets two bytes of the video pack.
    struct Damage {
        size_t offset;
        uint8_t first, second;
    };
    // Bytes 18 and 19 hold the packet length, high byte first: 0xFFFF is 65535, far beyond the
    // pack, and 2 can't even cover the three fixed header bytes. At 21, flags 0xC0 promise ten
    // bytes of stamps while the header length says 4. At 14, the start code 0, 0, 1 becomes 0, 2,
    // 1.
    for (const Damage damage : {Damage{18, 0xFF, 0xFF},     // packet longer than the pack
                                Damage{18, 0x00, 0x02},     // packet shorter than its header
                                Damage{21, 0xC0, 0x04},     // time stamps longer than the header
                                Damage{14, 0x00, 0x02}}) {  // no start code
        std::vector<uint8_t> copy = stream;
        const MutablePack pack = PackAt(copy, video);
        pack[damage.offset] = damage.first;
        pack[damage.offset + 1] = damage.second;
        // Malformed packs give E_FAIL, distinct from the E_COPYPROTECTED of scrambled ones, so
        // callers can tell the two apart.
        EXPECT_EQ(ReadPesPacket(pack, pes), E_FAIL) << damage.offset;
    }
}

}  // namespace
