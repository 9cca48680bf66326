// The header readers on headers written bit by bit, and on the frames of real encoders' streams.
#include "media/convert/mpeg/CMPEGTool.h"

#include "MPEGFixtures.h"

#include "core/BitIO.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <sstream>

namespace {

BitIO Reader(const std::vector<uint8_t>& bytes)
{
    return BitIO::ForReading(bytes);
}

}  // namespace

TEST(MPEGTool, SequenceHeadersGiveTheFrameDurationOfTheirRateCode)
{
    // Each pair is a rate code and its frame length in 90 kHz ticks, rounded to the nearest tick.
    // Code 1 is 24000/1001 pictures a second, so 90000 * 1001 / 24000 = 3753.75 gives 3754; code 7
    // gives 1501.5 and so 1502, while code 4 is exactly 3003. Codes 0 and 15 name no rate and must
    // give 0.
    const std::pair<int32_t, int32_t> durations[] = {{1, 3754}, {2, 3750}, {3, 3600}, {4, 3003}, {5, 3000},
                                                     {6, 1800}, {7, 1502}, {8, 1500}, {0, 0},    {15, 0}};
    for (const auto& [code, duration] : durations) {
        // 720 x 576, aspect 2, the rate code, 9.8 Mbit/s, marker, VBV 112, not constrained.
        std::vector<uint8_t> bytes(8);
        // This reader works on the vector itself, so the fields put through it land in bytes. They
        // start after the 00 00 01 B3 start code, which the header reader does not expect, and
        // fill 62 of the 64 bits.
        BitIO io(bytes);
        io.PutBits(12, 720);
        io.PutBits(12, 576);
        io.PutBits(4, 2);
        io.PutBits(4, uint32_t(code));
        // The bit rate field counts units of 400 bit/s: 24500 * 400 = 9800000, the value expected
        // below.
        io.PutBits(18, 24500);
        io.PutBits(1, 1);
        io.PutBits(10, 112);
        io.PutBits(1, 0);
        BitIO in = Reader(bytes);
        MPEGTool_VideoFrameInfo info;
        CMPEGTool::GetVideoInfoFromSequenceHeader(&in, &info);
        EXPECT_EQ(info.frameDuration, duration) << code;
        EXPECT_EQ(info.width, 720);
        EXPECT_EQ(info.height, 576);
        EXPECT_EQ(info.bitRate, 9800000);
        EXPECT_EQ(info.vbvBufferSize, 112);
    }
}

TEST(MPEGTool, UserDataGivesCaptionsSceneChangesAndTimeStamps)
{
    {
        const std::vector<uint8_t> captions{0x43, 0x43, 0x01, 0xF8, 0x9E};
        BitIO in = Reader(captions);
        MPEGTool_VideoFrameInfo info;
        CMPEGTool::GetVideoInfoFromUserData(&in, &info);
        EXPECT_EQ(info.closedCaptions, 1);
        // Captions are recognised without moving the reader, so it still stands at the first byte
        // after the call.
        EXPECT_EQ(in.GetBytePosition(), 0);
    }
    // A scene change item, an unknown one, a time stamp with every bit set, then the end.
    const std::vector<uint8_t> items{0x01, 0x03, 0x80, 0x07, 0x04, 0xAA, 0xBB, 0x02,
                                     0x07, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    // An item is a type byte, a length byte and its data, and the length counts all of them. The
    // walk goes from 0 by 3 to 3, by 4 over the unknown type to 7, and by 7 to 14, where the zero
    // type ends it. A length taken as data only would miss the time stamp.
    BitIO in = Reader(items);
    MPEGTool_VideoFrameInfo info;
    CMPEGTool::GetVideoInfoFromUserData(&in, &info);
    EXPECT_EQ(info.sceneChange, 1);
    // The time stamp has 33 bits: the low word takes 32 of them and the high word the remaining
    // one.
    EXPECT_EQ(info.userDataTimeLow, 0xFFFFFFFFu);
    EXPECT_EQ(info.userDataTimeHigh, 1u);
    EXPECT_EQ(info.closedCaptions, 0);
    // A length that runs past the buffer ends the walk at its end.
    const std::vector<uint8_t> overlong{0x05, 0xFF, 0x01};
    // The item claims 255 bytes where the buffer holds three. The check is that the call comes
    // back; the record keeps no expected values here.
    BitIO past = Reader(overlong);
    CMPEGTool::GetVideoInfoFromUserData(&past, &info);
    SUCCEED();
}

TEST(MPEGTool, AudioHeadersAreFoundPastGarbageAndOnlyForLayersOneAndTwo)
{
    // 48 kHz, 192 kbit/s Layer II, after three bytes of garbage.
    const std::vector<uint8_t> layer2{0x12, 0x34, 0x56, 0xFF, 0xFD, 0xA4, 0x00, 0x00, 0x00};
    // The buffer ends long before the 576 bytes of the frame, so size and duration have to come
    // from the header alone.
    BitIO in = Reader(layer2);
    MPEGTool_AudioFrameInfo info;
    CMPEGTool::GetAudioInfo(&in, &info);
    EXPECT_EQ(info.skippedBytes, 3);
    // A Layer II frame at 48 kHz holds 1152 samples, which makes 144 * 192000 / 48000 = 576 bytes
    // and 1152 * 90000 / 48000 = 2160 ticks.
    EXPECT_EQ(info.frameSize, 576);
    EXPECT_EQ(info.duration, 2160);
    EXPECT_EQ(info.layer, 2);
    EXPECT_EQ(info.samplingRate, 48000u);

    // Layer III only: the first reader scans to the end and leaves the record; the second clears it.
    const std::vector<uint8_t> layer3{0xFF, 0xFB, 0x90, 0x00, 0x00, 0x00, 0x00, 0x00};
    BitIO scan = Reader(layer3);
    MPEGTool_AudioFrameInfo untouched;
    // Any value other than 0 would do: it tells a record left alone, still 77, from one that was
    // cleared.
    untouched.bitRate = 77;
    CMPEGTool::GetAudioInfo(&scan, &untouched);
    EXPECT_EQ(untouched.bitRate, 77);
    BitIO second = Reader(layer3);
    EXPECT_EQ(CMPEGTool::GetAudioInfo2(&second, &untouched, true), 0);
    EXPECT_EQ(untouched.bitRate, 0);
    EXPECT_EQ(CMPEGTool::GetAudioInfo2(nullptr, &untouched, true), 0);
}

TEST(MPEGTool, AC3HeadersInEitherByteOrder)
{
    // 48 kHz, frmsizecod 28 (384 kbit/s), acmod 2.
    const std::vector<uint8_t> normal{0x0B, 0x77, 0x12, 0x34, 0x1C, 0x40, 0x40, 0x00};
    std::vector<uint8_t> swapped(normal.size());
    // Swapping goes by 16-bit words, so the sync word 0B 77 becomes 77 0B. It needs an even number
    // of bytes, which the eight here are.
    for (size_t i = 0; i < normal.size(); i += 2) {
        swapped[i] = normal[i + 1];
        swapped[i + 1] = normal[i];
    }
    // The cast gives both list elements one pointer type, without which the loop's list would not
    // compile. Going by pointer also lets the body tell the two orders apart by address.
    for (const std::vector<uint8_t>* bytes : {&normal, static_cast<const std::vector<uint8_t>*>(&swapped)}) {
        BitIO in = Reader(*bytes);
        MPEGTool_AC3AudioFrameInfo info;
        CMPEGTool::GetAC3AudioInfo(&in, &info);
        // At 48 kHz a frame is 1536 samples or 32 ms: 384000 * 0.032 / 8 = 1536 bytes, and 0.032 *
        // 90000 = 2880 ticks. That bytes and samples share the number 1536 is particular to this
        // bit rate.
        EXPECT_EQ(info.frameSize, 1536);
        EXPECT_EQ(info.duration, 2880u);
        EXPECT_EQ(info.bitRate, 384000);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.byteSwapped, bytes == &swapped);
        EXPECT_EQ(in.GetBytePosition(), 8);
        // Two zero bytes in front make the scanning reader search for the sync word, and it must
        // report the distance it went.
        std::vector<uint8_t> padded{0x00, 0x00};
        padded.insert(padded.end(), bytes->begin(), bytes->end());
        BitIO scan = Reader(padded);
        CMPEGTool::GetAC3AudioInfo2(&scan, &info, true);
        EXPECT_EQ(info.syncOffset, 2);
        // The two readers use different units for the same field: the first one gives 384000
        // bit/s, this one 384 kbit/s.
        EXPECT_EQ(info.bitRate, 384);
        EXPECT_EQ(info.samplesPerFrame, 1536);
    }
}

TEST(MPEGTool, TimeStampsAreReadAndShiftedInPlace)
{
    // An ISO/IEC 13818-1 header with only a PTS and an extension field that the length steps over.
    std::vector<uint8_t> header{0x81, 0x81, 0x08, 0x21, 0x00, 0x05, 0xBF, 0x21, 0x1E, 0x60, 0xE8, 0x77};
    BitIO in = Reader(header);
    // Starting from 99 shows that a missing DTS is written as 0 and not just left as it was.
    Int64 dts = 99;
    Int64 pts = 0;
    CMPEGTool::GetDtsPts(&in, &dts, &pts, 0);
    EXPECT_EQ(int64_t(dts), 0);
    // The 33 bits come in groups of 3, 15 and 15, each followed by a marker bit: 0, 2 and 0x5F90
    // make 65536 + 24464 = 90000, one second.
    EXPECT_EQ(int64_t(pts), (int64_t(0) << 30) | (2 << 15) | 0x5F90);
    EXPECT_EQ(in.GetBytePosition(), 11);

    // The largest time stamp plus one wraps to 0, written back with its marker bits.
    std::vector<uint8_t> field{0x0F, 0xFF, 0xFF, 0xFF, 0xFF};
    BitIO io(field);
    io.SetBitPosition(4);  // after the prefix bits
    // GetClock adds its second argument to the time stamp, stores the sum in the same bits and
    // returns it. 2^33 - 1 plus 1 does not fit 33 bits and becomes 0, so just the three marker
    // bits stay set.
    EXPECT_EQ(int64_t(CMPEGTool::GetClock(&io, 1)), 0);
    EXPECT_THAT(field, testing::ElementsAre(0x01, 0x00, 0x01, 0x00, 0x01));
    // A fresh reader with a shift of 0 confirms that the stored field reads back as the value
    // returned.
    BitIO again(field);
    again.SetBitPosition(4);
    EXPECT_EQ(int64_t(CMPEGTool::GetClock(&again, 0)), 0);
}

TEST(MPEGTool, MovieTimesRoundUpToWholeFrames)
{
    // At 2997 units a second a frame of 29.97 video lasts 100 units or 3003 ticks. 3004 ticks is
    // one tick into the second frame and so becomes 200; in the other direction 101 units count as
    // 200, which are 6006 ticks.
    EXPECT_EQ(int64_t(CMPEGTool::MovieTimeFrom90000(3004, 2997)), 200);
    EXPECT_EQ(int64_t(CMPEGTool::MovieTimeTo90000(101, 2997)), 6006);
    // A scale of 600 has no such frame rounding: one unit is simply 90000 / 600 = 150 ticks.
    EXPECT_EQ(int64_t(CMPEGTool::MovieTimeFrom90000(90000, 600)), 600);
    EXPECT_EQ(int64_t(CMPEGTool::MovieTimeTo90000(1, 600)), 150);
    // The unknown time is a mark, not a quantity, and passes through unscaled. A scale of 0 gives
    // 0 instead of a division by zero.
    EXPECT_EQ(int64_t(CMPEGTool::MovieTimeFrom90000(mpeg::kUnknownTime, 600)), mpeg::kUnknownTime);
    EXPECT_EQ(int64_t(CMPEGTool::MovieTimeTo90000(5, 0)), 0);
    EXPECT_EQ(int64_t(ScaleTime(7, 0, 3)), 0);
}

// Frame by frame through streams that ffmpeg wrote, the sizes and durations are those ffprobe gives.
TEST(MPEGTool, RealAudioStreamsReadFrameByFrame)
{
    struct Case {
        const char* codec;
        int32_t rate;
        bool ac3;
    };
    // 22050 Hz lies below 32000 Hz, the lowest MPEG-1 rate, so that stream has to be read with the
    // tables for lower sampling frequencies.
    for (const Case& c : {Case{"-c:a mp2 -b:a 384k", 48000, false}, Case{"-c:a mp2 -b:a 64k", 22050, false},
                          Case{"-c:a ac3 -b:a 448k", 48000, true}, Case{"-c:a ac3 -b:a 96k", 32000, true}}) {
        TempFolder folder;
        const auto file = folder / (c.ac3 ? "a.ac3" : "a.mp2");
        const auto bytes = MakeWithFFmpeg(file, ToneSource(c.rate, 2, 2) + " " + c.codec);
        std::istringstream probe(ShellOutput(
            "ffprobe -v error -show_entries packet=size,duration_ts -of csv=p=0 " + Quoted(file.string())));
        size_t offset = 0;
        std::string line;
        int frames = 0;
        while (std::getline(probe, line)) {
            // ffprobe prints the fields in its own order, whatever the order of the request: the
            // duration comes first, and the size is the number after the comma.
            const int32_t size = std::stoi(line.substr(line.find(',') + 1));
            BitIO io =
                BitIO::ForReading(std::span<const uint8_t>(bytes.data() + offset, bytes.size() - offset));
            int32_t frameSize = 0;
            if (c.ac3) {
                MPEGTool_AC3AudioFrameInfo info;
                CMPEGTool::GetAC3AudioInfo(&io, &info);
                frameSize = info.frameSize;
                EXPECT_EQ(info.samplingRate, c.rate);
            } else {
                MPEGTool_AudioFrameInfo info;
                CMPEGTool::GetAudioInfo(&io, &info);
                frameSize = info.frameSize;
                EXPECT_EQ(info.skippedBytes, 0);
                EXPECT_EQ(int32_t(info.samplingRate), c.rate);
                EXPECT_EQ(info.lowerSamplingFrequency, c.rate < 32000 ? 1u : 0u);
            }
            // A wrong size stops the test here, since the readers for later frames start where the
            // sizes so far add up to.
            ASSERT_EQ(frameSize, size) << c.codec << " frame " << frames;
            offset += size_t(size);
            ++frames;
        }
        EXPECT_EQ(offset, bytes.size());
        // Had ffprobe listed nothing, the loop would have compared no frame at all.
        EXPECT_GT(frames, 10);
    }
}
