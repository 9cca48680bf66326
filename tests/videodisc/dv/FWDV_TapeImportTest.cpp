/*
 * Plays a synthetic DV tape through the scene detector, the sequence importer and the automatic
 * import, and checks the resulting scenes, sound runs and file. Tape builds the bytes, Stamp
 * writes time code and sample size into them, and a ReplayingLayer hands them to a reader as
 * camera frames. Reads complete in real time on the layer's own thread, while the importer's
 * timeouts follow fNow, which the tests move themselves. A tape is therefore played out before the
 * clock is advanced.
 */
#include "videodisc/dv/FWDV_TapeImport.h"

#include "ReplayingLayer.h"
#include "core/CProgressIndicator.h"
#include "core/Failure.h"
#include "media/streams/video/DVFrameParameters.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A DV frame is a row of 80-byte blocks, and the top three bits of a block's first byte give its
// section: 1 is subcode, 3 is audio.
constexpr size_t kBlock = 80;
constexpr size_t kFrame = kDVFrameBytesPAL;

// Packs two decimal digits into one byte, 15 becoming 0x15; it holds for 0 to 99, and Stamp stays
// below 60.
uint8_t BCD(int value)
{
    return uint8_t((value / 10) << 4 | (value % 10));
}

// Gives frame `index` of the tape the title time code `position` (in frames at 25 a second), with the
// colour-frame bit that a camera sets, and the sample size `bits` in its sound source packs.
void Stamp(std::vector<uint8_t>& tape, size_t index, int position, int bits)
{
    // At 25 frames a second a minute has 1500 frames, so position 140 is 5 seconds and 15 frames.
    // The hours stay zero, so the code wraps after 90000 positions.
    const int frames = position % 25, seconds = position / 25 % 60, minutes = position / 1500 % 60;
    uint8_t* frame = tape.data() + index * kFrame;
    for (size_t at = 0; at + kBlock <= kFrame; at += kBlock) {
        uint8_t* block = frame + at;
        if (block[0] >> 5 == 1) {
            for (size_t i = 0; i < 6; ++i) {
                // Six sync blocks of 8 bytes follow the 3-byte block ID; 3 bytes of their own ID
                // come before the 5-byte pack, which puts the first pack at byte 6. Pack 0x13 is
                // the title time code.
                uint8_t* pc = block + 6 + 8 * i;
                if (pc[0] == 0x13) {
                    pc[1] = uint8_t(0x40 | BCD(frames));
                    pc[2] = uint8_t(0x80 | BCD(seconds));
                    pc[3] = uint8_t(0x80 | BCD(minutes));
                    pc[4] = 0xC0;
                }
            }
        } else if (block[0] >> 5 == 3 && block[3] == 0x50) {
            // The low three bits of the pack's last byte hold the quantisation, 0 for 16 bits and
            // 1 for 12. The mask keeps the sampling rate and the other bits above them.
            block[7] = uint8_t((block[7] & 0xF8) | (bits == 12 ? 1 : 0));
        }
    }
}

// A tape of `count` frames whose time code jumps by 100 frames before each frame of `breaks`, and
// whose sound turns to 12 bits from frame `soundChange` on.
std::vector<uint8_t> Tape(size_t count, std::vector<size_t> breaks, size_t soundChange)
{
    std::vector<uint8_t> tape = PALTape(int(count));
    EXPECT_EQ(tape.size(), count * kFrame);
    int position = 0;
    for (size_t i = 0; i < count; ++i) {
        if (std::find(breaks.begin(), breaks.end(), i) != breaks.end())
            position += 100;
        // With a break at 40, frame 39 has position 39 and frame 40 has 140. A soundChange at or
        // past the count leaves the whole tape at 16 bits.
        Stamp(tape, i, position++, i >= soundChange ? 12 : 16);
    }
    return tape;
}

TEST(FWDVSceneDetectorTest, SceneBreaksNeedAJumpPastTheFirstFramesOfAScene)
{
    const std::vector<uint8_t> tape = Tape(1, {}, 99);
    std::vector<uint8_t> frame(tape.begin(), tape.begin() + long(kFrame));
    struct Case {
        const char* name;
        int jumpAt;  // frames after the first
        int jump;
        bool breaks;
    };
    for (const Case& c : {Case{"100 after 30", 30, 100, true}, Case{"exactly 75", 30, 75, false},
                          Case{"76", 30, 76, true}, Case{"within the first 25", 20, 100, false}}) {
        SCOPED_TRACE(c.name);
        FWDV_SceneDetector detector;
        int position = 0;
        int breaks = 0;
        for (int i = 0; i <= c.jumpAt; ++i) {
            // The position already stands one past the last frame, so adding jump - 1 makes the
            // difference between the two frames equal to jump: with 100 at frame 30, 29 is
            // followed by 129. A difference of 75 is still the same scene, 76 is not.
            if (i == c.jumpAt)
                position += c.jump - 1;
            Stamp(frame, 0, position++, 16);
            breaks +=
                detector.Detect(frame.data(), int32_t(frame.size()), 25) & FWDV_SceneDetector::kSceneBreak;
        }
        EXPECT_EQ(breaks, c.breaks ? 1 : 0);
        EXPECT_EQ(detector.GetSampleSize(), 16);
    }
}

class FWDVTapeImportTest : public ::testing::Test {
protected:
    // Reads until the tape gives no more, with the clock standing still.
    void Play(FWDV_Reader& reader, FWDV_SequenceImporter& importer)
    {
        // The spin limit ends the loop if the reader does not stop; at 200 microseconds a turn it
        // allows at least four seconds.
        for (int spins = 0; spins < 20000 && reader.IsReading(); ++spins) {
            reader.SpendTime();
            importer.IdleLoop();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        reader.SpendTime();
    }

    FWDV_Clock::time_point fNow = FWDV_Clock::now();
    FWDV_Now fClock = [this] { return fNow; };
    TempFolder fFolder;
};

TEST_F(FWDVTapeImportTest, ATapeBecomesScenesOverOneFileAndRunsOfOneSoundFormat)
{
    // Breaks at 40 and 90 give scenes of 40, 50 and 70 frames; the sound change at 100 falls
    // inside the third scene, which shows that it does not start a new one.
    const std::vector<uint8_t> tape = Tape(160, {40, 90}, 100);
    ReplayingLayer layer(tape, kDVFrameBytesPAL);
    layer.fDevices = {Camera("camera", 7, 1, {kDVMediaTypeVideo})};
    layer.fTapeOpcode = kAVCPlay;
    layer.fTapeMode = kAVCPlayForward;
    FWDV_Reader reader(nullptr, &layer);
    ASSERT_EQ(reader.Open(), kNoErr);
    const TFSSpec file = TFSSpec::FromPOSIXPath((fFolder / "Tape 1.dv").string());
    TRackPtr<FWDV_StoreArray> output;
    std::vector<SVideoSegment> segments;
    {
        FWDV_SequenceImporter importer(reader, true, &file, -1, fClock);
        EXPECT_EQ(layer.fCommands.back()[2], kAVCPlay);
        Play(reader, importer);
        EXPECT_EQ(importer.GetError(), 0);
        EXPECT_EQ(importer.GetOutput().Get(), nullptr);  // still running
        fNow += std::chrono::seconds(6);
        EXPECT_TRUE(importer.SeemsToBeEndOfTape());
        importer.IdleLoop();
        EXPECT_EQ(importer.GetError(), 0);  // the tape still plays
        // 16 seconds of silence in total end the import though the camera still reports play;
        // after the first 6 it merely looked like the end of the tape.
        fNow += std::chrono::seconds(10);
        importer.IdleLoop();
        EXPECT_EQ(importer.GetError(), kImportFinished);
        EXPECT_EQ(importer.GetFramesWritten(), 160);
        // The scenes are fetched once the import has finished, as the output is null until then,
        // and the TRackPtr keeps them past the importer's destructor.
        output = importer.GetOutput();
        importer.MarkSuccess();
        importer.GetSegments(segments);
    }
    EXPECT_EQ(layer.fCommands.back()[3], kAVCWindStop);
    ASSERT_TRUE(output);
    ASSERT_EQ(output->GetMemberCount(), 3);
    const int32_t expected[] = {40, 50, 70};
    int64_t sum = 0;
    for (int32_t i = 0; i < 3; ++i) {
        TRackPtr<FWDV_Store> scene = output->GetMember(i);
        EXPECT_EQ(scene->GetFrameCount(), expected[i]);
        EXPECT_EQ(scene->GetFrameSize(), kDVFrameBytesPAL);
        sum += scene->GetLength();
    }
    // 40 + 50 + 70 frames of 144000 bytes make 23040000, the size of the file, so no bytes are
    // lost or counted twice at a break.
    EXPECT_EQ(sum, int64_t(tape.size()));
    EXPECT_EQ(fs::file_size(fFolder / "Tape 1.dv"), tape.size());
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].size, int64_t(100 * kFrame));
    EXPECT_EQ(segments[0].bitsPerSample, 16);
    EXPECT_EQ(segments[1].size, int64_t(60 * kFrame));
    EXPECT_EQ(segments[1].bitsPerSample, 12);
    // The file is a DV file that another reader takes.
    EXPECT_EQ(ShellOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " +
                          Quoted((fFolder / "Tape 1.dv").string())),
              "dvvideo\npcm_s16le\n");
}

TEST_F(FWDVTapeImportTest, APausedCameraEndsTheImportAndAFailedOneLeavesNoFile)
{
    ReplayingLayer layer(Tape(30, {}, 99), kDVFrameBytesPAL);
    layer.fDevices = {Camera("camera", 7, 1, {kDVMediaTypeVideo})};
    layer.fTapeOpcode = kAVCPlay;
    layer.fTapeMode = kAVCPlayForwardPause;
    FWDV_Reader reader(nullptr, &layer);
    ASSERT_EQ(reader.Open(), kNoErr);
    std::string path;
    {
        FWDV_SequenceImporter importer(reader, true, nullptr, -1, fClock);
        path = importer.GetTapeFile()->GetFile().GetPOSIXPath();
        Play(reader, importer);
        EXPECT_EQ(importer.GetError(), 0);
        // A paused transport needs a shorter silence than a playing one: 4 seconds finish the
        // import here, where 6 did not in the test above.
        fNow += std::chrono::seconds(4);
        importer.IdleLoop();
        EXPECT_EQ(importer.GetError(), kImportFinished);
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(path));  // no success was marked: the tape file goes

    // A removed camera fails the import.
    {
        ReplayingLayer other(Tape(3, {}, 99), kDVFrameBytesPAL);
        other.fDevices = {Camera("camera", 5, 1, {kDVMediaTypeVideo})};
        FWDV_Reader second(nullptr, &other);
        ASSERT_EQ(second.Open(), kNoErr);
        FWDV_SequenceImporter importer(second, true, nullptr, -1, fClock);
        other.Send(5, kDVEventDeviceRemoved);
        importer.IdleLoop();
        EXPECT_EQ(importer.GetError(), kErrDVInterrupted);
    }
    FWDV_Reader closed(nullptr, &layer);
    EXPECT_EQ(ErrorOf([&] { FWDV_SequenceImporter importer(closed, true, nullptr, -1); }), kErrParam);
}

// Records the import's stages; asks to stop after `stopAfter` polls.
class ImportProgress : public CProgressIndicator {
public:
    explicit ImportProgress(int stopAfter = -1) : fStopAfter(stopAfter) {}
    void SetString(const TCFString& text, bool) override { fTexts.push_back(text.UTF8()); }
    void SetProgress(int64_t done) override { fDone = done; }
    void CheckCancelCondition() override
    {
        // With stopAfter 1 the first poll passes and the second throws. A negative value leaves
        // the polls uncounted and the import running.
        if (fStopAfter >= 0 && ++fPolls > fStopAfter)
            LException::Throw(kErrQuietCancel);
    }
    int fStopAfter = -1;
    int fPolls = 0;
    int64_t fDone = 0;
    std::vector<std::string> fTexts;
};

TEST_F(FWDVTapeImportTest, TheAutomaticImportRunsFromTheCameraCheckToTheFinishedTape)
{
    const std::vector<uint8_t> tape = Tape(40, {30}, 99);
    ReplayingLayer layer(tape, kDVFrameBytesPAL);
    layer.fDevices = {Camera("camera", 7, 1, {kDVMediaTypeVideo})};
    layer.fTapeOpcode = kAVCPlay;
    layer.fTapeMode = kAVCPlayForward;
    // Time runs fast: every look at the clock is a tenth of a second later.
    FWDV_Now fast = [this] { return fNow += std::chrono::milliseconds(100); };
    const TFSSpec file = TFSSpec::FromPOSIXPath((fFolder / "Tape.dv").string());
    ImportProgress progress;
    TRackPtr<FWDV_StoreArray> output;
    std::vector<SVideoSegment> segments;
    {
        FWDV_AutomaticImport import(&progress, &file, false, nullptr, nullptr, nullptr, -1, true, &layer,
                                    nullptr, fast);
        ASSERT_EQ(import.DoIt(output, segments), kNoErr);
        EXPECT_EQ(import.GetState(), FWDV_AutomaticImport::kAutoImportDone);
        EXPECT_FALSE(import.GetReader().IsOpen());
    }
    ASSERT_TRUE(output);
    ASSERT_EQ(output->GetMemberCount(), 2);
    EXPECT_EQ(output->GetMember(0)->GetFrameCount(), 30);
    EXPECT_EQ(output->GetMember(1)->GetFrameCount(), 10);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].size, int64_t(tape.size()));
    EXPECT_EQ(fs::file_size(fFolder / "Tape.dv"), tape.size());
    EXPECT_EQ(progress.fDone, 1000);
    EXPECT_THAT(progress.fTexts, ::testing::Contains(::testing::HasSubstr("Importing")));
    EXPECT_THAT(progress.fTexts.back(), ::testing::HasSubstr("imported"));
}

TEST_F(FWDVTapeImportTest, NoCameraOrAnEarlyStopLeavesNothing)
{
    ReplayingLayer layer(Tape(30, {}, 99), kDVFrameBytesPAL);
    layer.fTapeOpcode = kAVCPlay;
    layer.fTapeMode = kAVCPlayForward;
    const TFSSpec file = TFSSpec::FromPOSIXPath((fFolder / "Tape.dv").string());
    TRackPtr<FWDV_StoreArray> output;
    std::vector<SVideoSegment> segments;
    ImportProgress progress;
    // No camera, and no dialog to wait for one.
    EXPECT_EQ(FWDV_DoAutomaticImport(&progress, output, segments, &file, false, nullptr, nullptr, nullptr, -1,
                                     true, &layer),
              kErrQuietCancel);
    EXPECT_FALSE(output);

    // The user stops before the first frame: nothing stays.
    layer.fDevices = {Camera("camera", 7, 1, {kDVMediaTypeVideo})};
    // The second poll throws, and FWDV_DoAutomaticImport turns that into its return value, so no
    // exception reaches the test.
    ImportProgress stopping(1);
    EXPECT_EQ(FWDV_DoAutomaticImport(&stopping, output, segments, &file, false, FWDV_ProgressCancel(),
                                     nullptr, nullptr, -1, true, &layer),
              kErrQuietCancel);
    EXPECT_FALSE(output);
    EXPECT_FALSE(fs::exists(fFolder / "Tape.dv"));
    EXPECT_EQ(layer.fCommands.back()[3], kAVCWindStop);
}

}  // namespace
