// The caption and chapter importers the disc encoder and the exports share, and the caption inserter
// that carries captions into a video stream: the stream is made by ffmpeg and read back by ffprobe.

#include "media/convert/CChapterMarkersImporter.h"
#include "media/convert/CClosedCaptionImporter.h"
#include "media/convert/CClosedCaptionInserter.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kMinute = 60 * 90000;

TEST(ChapterMarkersImporter, MarksEveryIntervalUpToTheEndWithinOneToSixtyMinutes)
{
    struct Case {
        int32_t minutes;
        int32_t seconds;
        int32_t result;
        std::vector<int64_t> starts;
    };
    const Case cases[] = {
        {0, 600, kNoErr, {}},
        {-1, 600, kNoErr, {}},
        {61, 600, kErrParam, {}},
        {5, 12 * 60, kNoErr, {0, 5 * kMinute, 10 * kMinute}},
        {5, 10 * 60, kNoErr, {0, 5 * kMinute}},  // a mark at the very end would be an empty chapter
        {60, 150 * 60, kNoErr, {0, 60 * kMinute, 120 * kMinute}},
        {1, 0, kNoErr, {}},
    };
    for (const Case& c : cases) {
        CChapterMarkersImporter importer;
        EXPECT_EQ(importer.InitWithChapterMarkersInterval(c.minutes, c.seconds), c.result) << c.minutes;
        std::vector<int64_t> starts;
        int64_t covered = 0;
        for (const ChapterMarkersSample& sample : importer.Samples()) {
            starts.push_back(sample.time);
            EXPECT_EQ(sample.time, covered) << c.minutes << " minutes: the chapters follow each other";
            covered += sample.duration;
            EXPECT_EQ(sample.name, TCFString::CFPrintf("%zu", starts.size()));
        }
        EXPECT_EQ(starts, c.starts) << c.minutes << " minutes over " << c.seconds << " s";
        if (!starts.empty()) {
            EXPECT_EQ(covered, int64_t(c.seconds) * 90000) << "the last chapter runs to the end";
        }
    }
}

TEST(ClosedCaptionImporter, TakesCaptionFilesByNameOrTypeAndReadsThem)
{
    TempFolder folder;
    const std::string caption = "Scenarist_SCC V1.0\r\n\r\n00:00:01;00\t9420 9420 c845 4c4c 4f80 942f\r\n";
    WriteText(folder / "Talk.scc", caption);
    WriteText(folder / "Shout.SCC", caption);
    WriteText(folder / "Talk.txt", caption);
    WriteText(folder / "Broken.scc", "WEBVTT\n\n00:01.000 --> 00:02.000\nhello\n");
    fs::create_directories(folder / "Folder.scc");

    EXPECT_TRUE(CClosedCaptionImporter::IsValidClosedCaptionFile(
        TFSSpec::FromPOSIXPath((folder / "Talk.scc").string())));
    EXPECT_TRUE(CClosedCaptionImporter::IsValidClosedCaptionFile(
        TFSSpec::FromPOSIXPath((folder / "Shout.SCC").string())));
    EXPECT_FALSE(CClosedCaptionImporter::IsValidClosedCaptionFile(
        TFSSpec::FromPOSIXPath((folder / "Talk.txt").string())));
    EXPECT_FALSE(CClosedCaptionImporter::IsValidClosedCaptionFile(
        TFSSpec::FromPOSIXPath((folder / "Folder.scc").string())));
    EXPECT_FALSE(CClosedCaptionImporter::IsValidClosedCaptionFile(
        TFSSpec::FromPOSIXPath((folder / "Gone.scc").string())));

    CClosedCaptionImporter importer;
    ASSERT_EQ(importer.InitWithFile(TFSSpec::FromPOSIXPath((folder / "Talk.scc").string())), kNoErr);
    ASSERT_EQ(importer.Samples().size(), 1u);
    EXPECT_EQ(importer.Samples()[0].time, 30 * 3003);  // 00:00:01;00 is frame 30
    EXPECT_EQ(importer.Samples()[0].data,
              (std::vector<uint8_t>{0x94, 0x20, 0x94, 0x20, 0xC8, 0x45, 0x4C, 0x4C, 0x4F, 0x80, 0x94, 0x2F}));
    // A file that is no caption file fails and leaves the captions read before.
    EXPECT_EQ(importer.InitWithFile(TFSSpec::FromPOSIXPath((folder / "Broken.scc").string())),
              kErrBadFileFormat);
    EXPECT_EQ(importer.Samples().size(), 1u);
    EXPECT_NE(importer.InitWithFile(TFSSpec::FromPOSIXPath((folder / "Gone.scc").string())), kNoErr);

    // The last caption without a newline after it, and a caption of 600 words (1,200 bytes) before it.
    std::string longLine = "00:00:02;00\t";
    for (int i = 0; i < 600; ++i)
        longLine += i == 0 ? "9420" : " c845";
    WriteText(folder / "Long.scc",
              "Scenarist_SCC V1.0\r\n\r\n" + longLine + "\r\n\r\n00:00:09;00\t942c 942c");
    ASSERT_EQ(importer.InitWithFile(TFSSpec::FromPOSIXPath((folder / "Long.scc").string())), kNoErr);
    ASSERT_EQ(importer.Samples().size(), 2u);
    EXPECT_EQ(importer.Samples()[0].data.size(), 1200u);
    EXPECT_EQ(importer.Samples()[1].data, (std::vector<uint8_t>{0x94, 0x2C, 0x94, 0x2C}));
}

// A GOP is found whichever way the stream is cut into pieces: fed a byte at a time or whole, the
// result is the same, every GOP gets its block, and ffprobe still reads every picture of it.
TEST(ClosedCaptionInserter, GivesEveryGOPItsBlockHoweverTheStreamArrives)
{
    TempFolder folder;
    const fs::path video = folder / "clip.m2v";
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=352x240:rate=30000/1001 -vf noise=alls=12:allf=t "
        "-t 2 -c:v mpeg2video -g 15 -f mpeg2video " +
        Quoted(video.string()));
    const std::vector<uint8_t> stream = ReadBytes(video);
    std::vector<ClosedCaptionSample> samples(1);
    samples[0].time = 20 * 3003;  // picture 20: in the second GOP
    samples[0].duration = 2 * 3003;
    samples[0].data = {0x94, 0x20, 0xC8, 0x45};

    std::vector<uint8_t> whole;
    CClosedCaptionInserter once(samples, 3003);
    once.Put(stream, whole);
    once.Finish(whole);
    std::vector<uint8_t> trickled;
    CClosedCaptionInserter bytewise(samples, 3003);
    for (uint8_t byte : stream)
        bytewise.Put(std::span<const uint8_t>(&byte, 1), trickled);
    bytewise.Finish(trickled);
    EXPECT_EQ(trickled, whole);

    // 60 pictures in GOPs of 15: four blocks of 15 pairs, 6 bytes each after a 9-byte head.
    ASSERT_EQ(whole.size(), stream.size() + 4 * (9 + 15 * 6));
    std::vector<size_t> blocks;
    const uint8_t head[] = {0x00, 0x00, 0x01, 0xB2, 'C', 'C', 0x01, 0xF8};
    for (size_t at = 0; at + sizeof head < whole.size(); ++at)
        if (std::equal(std::begin(head), std::end(head), whole.begin() + ptrdiff_t(at)))
            blocks.push_back(at);
    ASSERT_EQ(blocks.size(), 4u);
    for (size_t block : blocks) {
        EXPECT_EQ(whole[block - 8 + 3], 0xB8) << "right after a GOP header";
        EXPECT_EQ(whole[block + 8], 0x80 | (15 << 1));
    }
    // Pictures 20 and 21 are the fifth and sixth of the second GOP.
    const size_t second = blocks[1] + 9;
    EXPECT_EQ(whole[second + 5 * 6 + 1], 0x94);
    EXPECT_EQ(whole[second + 5 * 6 + 2], 0x20);
    EXPECT_EQ(whole[second + 6 * 6 + 1], 0xC8);
    EXPECT_EQ(whole[second + 6 * 6 + 2], 0x45);
    EXPECT_EQ(whole[second + 4 * 6 + 1], 0x80) << "a picture without a caption has filler";

    const fs::path captioned = folder / "captioned.m2v";
    WriteBytes(captioned, whole);
    EXPECT_EQ(std::stoi(ShellOutput("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of "
                                    "csv=p=0 " +
                                    Quoted(captioned.string()))),
              60);
}

}  // namespace
