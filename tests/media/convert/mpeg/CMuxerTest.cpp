// The program-stream muxer's own rules: its clock, its packet layout, navigation packs and failures.
#include "MPEGFixtures.h"

#include "media/convert/mpeg/CMPEGTool.h"

#include "core/BitIO.h"
#include "core/LException.h"
#include "media/convert/mpeg/CMuxerInput.h"
#include "media/convert/mpeg/MPEGErrors.h"
#include "support/ErrorOf.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

namespace {

struct Streams {
    std::vector<uint8_t> video;
    std::vector<uint8_t> audio;
};

const Streams& PalStreams()
{
    static const Streams streams = [] {
        TempFolder folder;
        Streams s;
        s.video = MakeWithFFmpeg(folder / "v.m2v",
                                 GrainyVideoSource("720x576", "25", 3) +
                                     " -c:v mpeg2video -b:v 5000k -maxrate 8000k -bufsize 1835k -g 12"
                                     " -f mpeg2video");
        s.audio = MakeWithFFmpeg(folder / "a.ac3", ToneSource(48000, 2, 3) + " -c:a ac3 -b:a 192k -f ac3");
        return s;
    }();
    return streams;
}

}  // namespace

TEST(ProgramStreamMuxer, ClockStepsAndStartDelayFollowTheRateAndBuffers)
{
    CMuxer muxer(1260000, 2048);
    EXPECT_EQ(muxer.GetSCRStep(), 43886);
    EXPECT_EQ(muxer.GetProgramMuxRate(), 25200);
    MemoryStream empty({});
    CMuxerInputMPEG1Video video(&empty, 0xE0, 1, 224, false, true, 2048, 0);
    CMuxerInputSubpicture subpicture(&empty);
    CMuxerInputAC3Audio audio(&empty, 0xBD, 1, 58, 2048, 0);
    muxer.AddInput(&video);
    muxer.AddInput(&subpicture);
    muxer.AddInput(&audio);
    EXPECT_EQ(muxer.Prepare(0, 0), 0);
    EXPECT_EQ(muxer.GetInitialDelay().Get27m(), 7592278);
    EXPECT_EQ(muxer.GetInitialDelay().Get90k(), 25307);
    EXPECT_EQ(muxer.GetMaxSCRDistance(), 30000);
}

TEST(ProgramStreamMuxer, PaddingPacketsFillExactlyTheirSize)
{
    for (const MuxerFormat format : {kMuxerFormatMPEG1, kMuxerFormatMPEG2}) {
        for (const int32_t size : {7, 8, 9, 2000, 2001}) {
            CMuxer muxer(1260000, 2048);
            muxer.SetMPEGFormat(format);
            std::vector<uint8_t> bytes(2100, 0xAA);
            BitIO io(bytes.data(), int64_t(bytes.size()));
            muxer.GeneratePaddingPacket(io, size);
            if (size < 8) {
                EXPECT_EQ(io.GetBytePosition(), 0);
                continue;
            }
            EXPECT_EQ(io.GetBytePosition(), size);
            EXPECT_THAT(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
                        testing::ElementsAre(0, 0, 1, 0xBE));
            EXPECT_EQ(bytes[4] << 8 | bytes[5], size - 6);
            EXPECT_EQ(bytes[size_t(size)], 0xAA);
        }
    }
}

TEST(ProgramStreamMuxer, LateDataIsToleratedUpToTheLimitPerSecond)
{
    CMuxer muxer(1260000, 2048);
    muxer.SetMaxOverrunsPerSecond(100);
    for (int i = 0; i < 100; ++i)
        muxer.DoBufferOverrun();
    EXPECT_EQ(ErrorOf([&] { muxer.DoBufferOverrun(); }), kErrMuxerLateData);
    CMuxer strict(1260000, 2048);
    EXPECT_EQ(ErrorOf([&] { strict.DoBufferOverrun(); }), kErrMuxerLateData);
}

// Every stream's first packet carries its decoder buffer size; no other does. Time stamps of every
// packet lie ahead of the pack's clock, and in 2048-byte packs each unit begins with a navigation pack.
TEST(ProgramStreamMuxer, PacketsCarryTheBufferFieldOnceAndStampsAheadOfTheClock)
{
    MuxSetup setup;
    setup.audio = AudioKind::kAC3;
    const MuxResult mux = Multiplex(setup, PalStreams().video, PalStreams().audio);
    ASSERT_EQ(mux.result, 0);
    std::map<int32_t, int> stdFields;
    for (const PESPacket& p : WalkPackets(mux.stream)) {
        if (p.streamId != 0xE0 && p.streamId != 0xBD)
            continue;
        const uint8_t* h = mux.stream.data() + p.offset + 6;
        stdFields[p.streamId] += (h[1] & 1) ? 1 : 0;
        if ((h[1] & 1) && stdFields[p.streamId] == 1) {
            EXPECT_EQ(p.offset % 2048, 14) << "the first packet of " << p.streamId;
        }
        if (p.pts >= 0) {
            const int64_t pack = p.offset - p.offset % 2048;
            BitIO io = BitIO::ForReading(std::span<const uint8_t>(mux.stream.data() + pack + 4, 10));
            const int64_t scr = CMPEGTool::GetSCR(&io, nullptr, nullptr, 0);
            EXPECT_GE(p.dts >= 0 ? p.dts : p.pts, scr) << "packet at " << p.offset;
        }
    }
    EXPECT_EQ(stdFields[0xE0], 1);
    EXPECT_EQ(stdFields[0xBD], 1);
    // The reports cover every sector, with the navigation packs marked.
    int32_t sectors = 0;
    int32_t navs = 0;
    for (const auto& r : mux.reports) {
        if (r.type == kMuxerInfoSector) {
            sectors += r.size / 2048;
            navs += (r.flags & muxerinfo::kNavPack) != 0;
        }
    }
    EXPECT_EQ(int64_t(sectors) * 2048, int64_t(mux.stream.size()));
    EXPECT_EQ(navs, 7);  // 75 pictures in GOPs of 12
}

// The measuring pass has no output and no navigation data yet: its empty sectors hold the places, and
// the stream written later has exactly its size and layout.
TEST(ProgramStreamMuxer, MeasuringPassMatchesTheWrittenStream)
{
    MuxSetup measuring;
    measuring.audio = AudioKind::kAC3;
    measuring.navPacks = false;
    measuring.withOutput = false;
    const MuxResult first = Multiplex(measuring, PalStreams().video, PalStreams().audio);
    ASSERT_EQ(first.result, 0);
    MuxSetup writing = measuring;
    writing.navPacks = true;
    writing.withOutput = true;
    const MuxResult second = Multiplex(writing, PalStreams().video, PalStreams().audio);
    ASSERT_EQ(second.result, 0);
    ASSERT_EQ(first.reports.size(), second.reports.size());
    for (size_t i = 0; i < first.reports.size(); ++i) {
        EXPECT_EQ(first.reports[i].size, second.reports[i].size) << i;
        EXPECT_EQ(first.reports[i].scr, second.reports[i].scr) << i;
        EXPECT_EQ(first.reports[i].flags, second.reports[i].flags) << i;
    }
}

TEST(ProgramStreamMuxer, ADVDStreamWithoutNavigationDataFails)
{
    MuxSetup setup;
    setup.audio = AudioKind::kAC3;
    setup.navPacks = false;
    const MuxResult mux = Multiplex(setup, PalStreams().video, PalStreams().audio);
    EXPECT_EQ(mux.result, kErrNoNavigationPack);
    // Nothing reports the stream as made.
    for (const auto& r : mux.reports)
        EXPECT_NE(r.type, kMuxerInfoEnd);
}

TEST(ProgramStreamMuxer, AFailedWriteStillEndsTheStream)
{
    MemoryStream video(PalStreams().video);
    CMuxerInputMPEG1Video input(&video, 0xE0, 1, 224, false, true, 2048, 0);
    CMuxer muxer(1260000, 2048);
    muxer.SetMPEGFormat(kMuxerFormatMPEG2);
    muxer.AddInput(&input);
    MemoryOutput output;
    output.failAt = 1;  // the first data sector, after the system header
    muxer.SetOutput(&output);
    const unsigned char ids[] = {0xE0};
    muxer.AddSequenceEndCodes(1, ids);
    muxer.SetDoISOEndCode(1);
    ASSERT_EQ(muxer.Prepare(0, 0), 0);
    EXPECT_EQ(muxer.Mux(), kErrDiskFull);
    ASSERT_EQ(output.bytes.size(), 3u * 2048);
    EXPECT_EQ(output.bytes[2048 + 14 + 3], 0xE0);  // the sequence end sector
    EXPECT_EQ(output.bytes[2048 + 14 + 10], 0xB7);
    EXPECT_THAT(std::vector<uint8_t>(output.bytes.end() - 4, output.bytes.end()),
                testing::ElementsAre(0, 0, 1, 0xB9));
}

// With chapters, the picture that closes a chapter's segment is marked, and the navigation pack that
// follows carries the segment's end time.
TEST(ProgramStreamMuxer, ChapterSegmentsEndAtTheirNavigationPack)
{
    MemoryStream video(PalStreams().video);
    CMuxerInputMPEG1Video input(&video, 0xE0, 1, 224, false, true, 2048, 0);
    MediaChapterSpec chapters;
    chapters.count = 2;
    chapters.items[0] = {0, 36000};  // 0.4 s: the first GOP of 12 pictures at 25 a second is 43200
    chapters.items[1] = {43200, 10 * 90000};
    input.SetChapterSpec(chapters);
    CMuxer muxer(1260000, 2048);
    muxer.SetMPEGFormat(kMuxerFormatMPEG2);
    muxer.AddInput(&input);
    muxer.SetChapterSpec(chapters);
    MemoryOutput output;
    RecordingInfoClient client(true);
    muxer.SetOutput(&output);
    muxer.SetInfoClient(&client);
    muxer.SetUseNavPacks(true);
    muxer.SetWriteEmptySectors(false);
    ASSERT_EQ(muxer.Prepare(0, 0), 0);
    ASSERT_EQ(muxer.Mux(), 0);
    // Every picture from the one that fills the chapter to the end of its GOP closes the segment; the
    // segment ends when the last of them has been shown.
    int64_t shownUntil = -1;
    int64_t ended = -1;
    for (const auto& r : client.reports) {
        if (r.type != kMuxerInfoSector)
            continue;
        if (ended < 0 && (r.flags & muxerinfo::kVideo) && (r.flags & muxerinfo::kSegmentEnd))
            shownUntil = std::max(shownUntil, r.pts + r.duration);
        if (ended < 0 && r.flags == (muxerinfo::kNavPack | muxerinfo::kSegmentEnd | muxerinfo::kPTSValid))
            ended = r.pts;
    }
    ASSERT_GT(shownUntil, 0);
    EXPECT_EQ(ended, shownUntil);
    // That is where the second chapter's unit begins: 12 pictures after the first was shown.
    const auto first = std::find_if(client.reports.begin(), client.reports.end(), [](const auto& r) {
        return (r.flags & muxerinfo::kVideo) && (r.flags & muxerinfo::kPTSValid);
    });
    ASSERT_NE(first, client.reports.end());
    EXPECT_EQ(ended - first->pts, 12 * 3600);
}
