// Whole passes of a job over a stream that needs no re-encoding, and what becomes of their failures.
#include "core/CProgressIndicator.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/CMediaConverterDataConsumer.h"
#include "media/convert/MediaConverterErrors.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/threads/CMediaEncoder.h"
#include "media/convert/threads/CMediaEncoderBuffer.h"

#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/streams/RecordingWriter.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Both the size of one navigation pack and the unit in which mFirstSector counts: a unit whose
// first sector is 3 starts at byte 6144 of the stream.
constexpr int32_t kSector = 2048;
// Must not be zero: the rest of a test pack's body is zero, so only a non-zero byte tells a slot
// filled from the packs file from one left as padding.
constexpr uint8_t kMarker = 0x5A;

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

class JobFixture : public testing::Test {
protected:
    void SetUp() override
    {
        StartThreadLayer();
        // PassTimesFollowWhatIsReEncoded expects the re-encoded video's path in exactly this
        // folder.
        UMediaConvertedItems::SetFolder((fFolder / "items").string());
        fVideo = fFolder / "clip.m2v";
        // A DVD-compliant elementary stream, grainy, a few seconds.
        ShellOutput(
            "ffmpeg -v error -y -f lavfi -i 'testsrc2=size=720x576:rate=25,noise=alls=16:allf=t+u' -t 3 "
            "-c:v mpeg2video -b:v 5000k -maxrate 7000k -bufsize 1835k -g 12 " +
            Quoted(fVideo.string()));
    }
    // The folder is set through a static function and so outlives the test. It is replaced here
    // while fFolder still exists, as members are destroyed only after TearDown.
    void TearDown() override { UMediaConvertedItems::SetFolder({}); }

    // Pass 1 of the stream for a PAL DVD.
    void Prepare(CMediaConverter& job)
    {
        const TFSSpec video = Spec(fVideo);
        const CFileInfo info(video);
        job.SetVideoTFSSpec(&video, &info, false);
        TMediaSettingsSystemDVD settings(kMediaSettingsVideoStandardPAL, kMediaSettingsAudioFormatMPEG, 48000,
                                         2, 16);
        settings.UpdateAllFromFileInfo(nullptr, &info, nullptr, kMediaSettingsSystemDVD, true, true, true);
        job.SetSettings(settings);
        job.DoPrepare();
        // An ASSERT in a helper returns from the helper alone, so the calling test is marked
        // failed but its body still runs on.
        ASSERT_FALSE(job.GetVideoNeedsReEncoding());
        job.DoPass0();
        job.DoPass1(0, nullptr, false);
        // More than one unit is needed by the test that supplies a single pack: with one unit that
        // pack would be enough and nothing would be missing.
        ASSERT_GT(job.GetMediaInformation()->GetMediaInformationCount(), 1);
    }

    // One navigation pack per unit, or fewer, each marked.
    fs::path WritePacks(int32_t count)
    {
        std::vector<uint8_t> packs(size_t(count) * kSector, 0);
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* p = &packs[size_t(i) * kSector];
            // With the two zero bytes before it this makes the start code 00 00 01 BA of a pack
            // header. The 0x44 after it holds the bits 01 that mark MPEG-2, and a marker bit among
            // clock bits of zero.
            p[2] = 1;
            p[3] = 0xBA;
            p[4] = 0x44;
            p[kSector - 1] = kMarker;
        }
        // Every call writes to this same path, so a job has to be done with its packs before the
        // next call replaces them.
        const fs::path path = fFolder / "packs";
        WriteBytes(path, packs);
        return path;
    }

    TempFolder fFolder;
    fs::path fVideo;
};

TEST_F(JobFixture, NavigationPacksLandInTheSlotsOfTheirUnits)
{
    CMediaConverter job;
    Prepare(job);
    // Copied before pass 2, so that the slots checked below are those pass 1 laid out.
    const CMediaInformation units = *job.GetMediaInformation();
    const TFSSpec packs = Spec(WritePacks(units.GetMediaInformationCount()));
    job.SetNV_PCKDataTFSSpec(&packs);
    const fs::path out = fFolder / "out.vob";
    CMediaConverterDataConsumerFile file(Spec(out), 0, 0, false);
    job.SetDataConsumer(&file);
    job.DoPass2(0, nullptr);
    // Closed before the size and the bytes are checked, because the file is read back by its path
    // while the consumer is still in scope.
    file.Close();
    EXPECT_EQ(job.GetPass2Size(), job.GetMediaSize());
    const std::vector<uint8_t> stream = ReadBytes(out);
    ASSERT_EQ(int64_t(stream.size()), job.GetMediaSize());
    // Units are numbered from 1, and the count itself is the last valid number.
    for (int32_t n = 1; n <= units.GetMediaInformationCount(); ++n) {
        MediaInformationEntry unit;
        ASSERT_TRUE(units.GetIndMediaInformation(n, unit));
        const size_t at = size_t(unit.mFirstSector) * kSector;
        // The same as at + kSector <= stream.size(), which keeps the index of the marker in range:
        // in a stream of 4096 bytes a slot at 2048 gives 4096 < 4097 and passes.
        ASSERT_LT(at + kSector, stream.size() + 1);
        EXPECT_EQ(stream[at + kSector - 1], kMarker) << "unit " << n;
    }
    // At this log level ffmpeg prints errors only, so empty output means that the whole stream was
    // decoded without one.
    EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(out.string()) + " -f null - 2>&1"), "");
}

TEST_F(JobFixture, MissingNavigationDataFailsThePassInsteadOfLeavingPadding)
{
    CMediaConverter job;
    Prepare(job);
    const TFSSpec packs = Spec(WritePacks(1));  // one pack for many units
    job.SetNV_PCKDataTFSSpec(&packs);
    CMediaConverterDataConsumerFile file(Spec(fFolder / "out.vob"), 0, 0, false);
    job.SetDataConsumer(&file);
    // Any error code will do here; what counts is that the pass throws instead of ending normally.
    EXPECT_NE(ErrorOf([&] { job.DoPass2(0, nullptr); }), 0);
}

TEST_F(JobFixture, TheVirtualPassEndsExactlyAtTheMeasuredSize)
{
    CMediaConverter job;
    Prepare(job);
    const TFSSpec packs = Spec(WritePacks(job.GetMediaInformation()->GetMediaInformationCount()));
    job.SetNV_PCKDataTFSSpec(&packs);
    // No data consumer is set for a virtual pass: the caller pulls the stream with
    // ReadVirtualPass2.
    job.StartVirtualPass2();
    std::vector<uint8_t> all(size_t(job.GetMediaSize()));
    job.ReadVirtualPass2(all.data(), int32_t(all.size()));
    uint8_t more = 0;
    // The three reads differ by state: the first past the end reports the end of the file, another
    // after that is a misuse of the pass, and one after EndVirtualPass2 finds no pass at all.
    EXPECT_EQ(ErrorOf([&] { job.ReadVirtualPass2(&more, 1); }), kErrEndOfFile);
    EXPECT_EQ(ErrorOf([&] { job.ReadVirtualPass2(&more, 1); }), kErrAssertion);
    job.EndVirtualPass2();
    EXPECT_EQ(ErrorOf([&] { job.ReadVirtualPass2(&more, 1); }), kErrNilPointer);
}

TEST_F(JobFixture, AReaderOfABrokenPassLearnsTheThreadsFailure)
{
    CMediaConverter job;
    Prepare(job);
    const TFSSpec packs = Spec(WritePacks(job.GetMediaInformation()->GetMediaInformationCount()));
    job.SetNV_PCKDataTFSSpec(&packs);
    // The input is damaged between the passes: nothing of it is video any more.
    WriteBytes(fVideo, std::vector<uint8_t>(fs::file_size(fVideo), 0));
    // Stays 0 if every read succeeds, which the first check below then reports as a failure.
    int32_t error = 0;
    try {
        // Inside the try together with the reads, since the damage may show at the start or only
        // once data is asked for.
        job.StartVirtualPass2();
        std::vector<uint8_t> block(32 * kSector);
        // Reads blocks of 65536 bytes and a shorter last one: of 100000 bytes the second read asks
        // for 34464, after which left is negative and the loop ends.
        for (int64_t left = job.GetMediaSize(); left > 0; left -= int64_t(block.size()))
            job.ReadVirtualPass2(block.data(), int32_t(std::min<int64_t>(left, int64_t(block.size()))));
    } catch (const LException& failure) {
        error = failure.GetErrorCode();
    }
    // Not a short read, nor a wait for ever: the code of the thread that failed.
    EXPECT_NE(error, 0);
    EXPECT_NE(error, kErrEndOfFile);
    EXPECT_NE(error, kErrAssertion);
    // Called after the failure too, as the exception left the virtual pass started.
    job.EndVirtualPass2();
}

// Where the first sequence header from `from` on begins a packet of the video: a cut an edit makes.
int64_t SequenceStartFrom(const std::vector<uint8_t>& ts, int videoPID, size_t from)
{
    constexpr size_t kPacket = 188;
    constexpr uint8_t kSequenceHeader[] = {0, 0, 1, 0xB3};
    // Rounds down to a packet boundary, so the result may lie up to 187 bytes before `from`: 1000
    // becomes 940. A partial packet at the end is not looked at.
    for (size_t at = from / kPacket * kPacket; at + kPacket <= ts.size(); at += kPacket) {
        const uint8_t* p = ts.data() + at;
        // The PID is the low 5 bits of the second byte and all of the third. Bit 0x40 says that a
        // new unit of payload begins in this packet, so a cut here splits none of the video's. A
        // sequence header that runs over into the next packet is not found.
        if (((p[1] & 0x1F) << 8 | p[2]) == videoPID && (p[1] & 0x40) &&
            std::search(p + 4, p + kPacket, std::begin(kSequenceHeader), std::end(kSequenceHeader)) !=
                p + kPacket)
            return int64_t(at);
    }
    // With no such packet the whole recording counts as kept.
    return int64_t(ts.size());
}

// The part of a recording kept by an edit, one of its streams passed and the other encoded again: pass 2
// reads the stream it passes from the same stretch of the source that pass 1 laid out, not from the
// whole file.
TEST_F(JobFixture, AnEditedRecordingsSecondPassReadsOnlyTheStretchItKeeps)
{
    const RecordingSpec large = HDRecordingSpec();
    struct Case {
        RecordingSpec spec;
        bool videoReEncoded;
    };
    // The two cases mirror each other: the default recording passes its video and re-encodes its
    // sound, the HD one re-encodes its video and passes its sound. Each thus has one stream that
    // pass 2 reads from the source.
    const Case cases[] = {{RecordingSpec{}, false}, {large, true}};
    for (const Case& c : cases) {
        TempFolder folder;
        RecordingSpec spec = c.spec;
        spec.seconds = 6;
        const Recording recording = WriteRecording(folder.Path(), "show", spec);
        const std::vector<uint8_t> bytes = ReadBytes(recording.ts);
        // The edit keeps the recording up to a GOP near its middle.
        const int64_t kept = SequenceStartFrom(bytes, recording.videoPID, bytes.size() / 2);
        const fs::path cut = folder / "cut.ts";
        // The same bytes as the range given to the job, as a file of their own: its picture count
        // is the reference for the output.
        ShellOutput("head -c " + std::to_string(kept) + " " + Quoted(recording.ts.string()) + " > " +
                    Quoted(cut.string()));
        const TFSSpec source = Spec(recording.ts);
        const CFileInfo info(source);
        CMediaConverter job;
        job.SetVideoTFSSpec(&source, &info, false);
        job.SetAudioTFSSpec(&source, &info);
        TMediaSettingsSystemDVD settings(kMediaSettingsVideoStandardNTSC, kMediaSettingsAudioFormatAC3, 48000,
                                         2, 16);
        settings.UpdateAllFromFileInfo(nullptr, &info, &info, kMediaSettingsSystemDVD, false, true, true);
        job.SetSettings(settings);
        job.SetFileRanges({{0, kept}});
        job.DoPrepare();
        ASSERT_EQ(job.GetVideoNeedsReEncoding(), c.videoReEncoded);
        // Exactly one of the two streams may be re-encoded, or the case would not test what it is
        // for.
        ASSERT_NE(job.GetAudioNeedsReEncoding(), c.videoReEncoded);
        job.DoPass0();
        job.DoPass1(0, nullptr, false);
        const TFSSpec packs = Spec(WritePacks(job.GetMediaInformation()->GetMediaInformationCount()));
        job.SetNV_PCKDataTFSSpec(&packs);
        const fs::path out = folder / "out.vob";
        CMediaConverterDataConsumerFile file(Spec(out), 0, 0, false);
        job.SetDataConsumer(&file);
        ASSERT_EQ(ErrorOf([&] { job.DoPass2(0, nullptr); }), 0) << c.videoReEncoded;
        file.Close();
        EXPECT_EQ(job.GetPass2Size(), job.GetMediaSize());
        // The pictures of the stretch, every one, and none from past it.
        EXPECT_EQ(DecodedPictures(out), DecodedPictures(cut));
        // Without this the equality above would prove nothing: were both counts the same, a pass
        // that read the whole recording would meet it too.
        EXPECT_LT(DecodedPictures(cut), DecodedPictures(recording.ts));
        EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(out.string()) + " -f null - 2>&1"), "");
    }
}

// Cancels at the first progress step that shows work done.
class CancelOnProgress : public CProgressIndicator {
public:
    void SetProgress(int64_t done) override { fDone = done; }
    void CheckCancelCondition() override
    {
        // A check made while the progress is still 0 lets the job go on, so the cancellation meets
        // a pass that is already under way.
        if (fDone > 0)
            LException::Throw(kErrUserCanceled);
    }
    int64_t fDone = 0;
};

TEST_F(JobFixture, ACancelledEncodeEndsEveryThreadAndKeepsNoFinishedName)
{
    CMediaConverter job;
    const TFSSpec video = Spec(fVideo);
    const CFileInfo info(video);
    job.SetVideoTFSSpec(&video, &info, false);
    job.SetSettings(
        TMediaSettingsSystemDVD(kMediaSettingsVideoStandardPAL, kMediaSettingsAudioFormatMPEG, 48000, 2, 16));
    // The clip is compliant and would be passed as it is; without an encoder at work the counts
    // below would be zero anyway.
    job.SetForceReEncoding(true);
    job.DoPrepare();
    // Taken before the passes, because the name is needed after Cleanup to show that no such file
    // was made.
    const TFSSpec finished = job.GetPass2VideoSpec();
    CancelOnProgress progress;
    job.SetProgressIndicator(&progress, 0);
    job.DoPass0();
    EXPECT_EQ(ErrorOf([&] { job.DoPass1(0, nullptr, false); }), kErrUserCanceled);
    job.Cleanup();
    // These counters are static and so shared by the whole process: an encoder or queue element
    // left over from another test would show here as well.
    EXPECT_EQ(CMediaEncoder::sNumberOfEncoders.load(), 0);
    EXPECT_EQ(CMediaEncoderBuffer::sNumberOfQueueElements.load(), 0);
    // The part written stays under its temporary name, never the finished one.
    EXPECT_FALSE(fs::exists(finished.GetPOSIXPath()));
}

TEST_F(JobFixture, PassTimesFollowWhatIsReEncoded)
{
    CMediaConverter job;
    const TFSSpec video = Spec(fVideo);
    const CFileInfo info(video);
    job.SetVideoTFSSpec(&video, &info, false);
    job.SetSettings(
        TMediaSettingsSystemDVD(kMediaSettingsVideoStandardPAL, kMediaSettingsAudioFormatMPEG, 48000, 2, 16));
    job.SetForceReEncoding(true);
    job.DoPrepare();
    // Durations count in units of 1/90000 s and the division drops the rest: 270000 gives 3, but
    // 269999 gives 2.
    const int32_t seconds = int32_t(info.GetDuration() / 90000);
    ASSERT_GT(seconds, 1);
    // For a clip of 3 whole seconds pass 1 is rated at 300 and pass 2 at 24.
    EXPECT_EQ(job.GetTimeForPass1(), 100 * seconds);
    EXPECT_EQ(job.GetTimeForPass2(), 8 * seconds);
    // The re-encode goes to a temporary name in the converted-items folder.
    EXPECT_EQ(fs::path(job.GetPass2VideoSpec().GetPOSIXPath()).parent_path(), fFolder / "items");

    // The same job is prepared a second time. Nothing forces the re-encoding now: a 720x576 MPEG-2
    // picture is no Video CD picture, so the settings alone call for it.
    job.SetForceReEncoding(false);
    TMediaSettingsSystemVCD vcd(kMediaSettingsVideoStandardPAL, &info);
    job.SetSettings(vcd);
    job.DoPrepare();
    EXPECT_TRUE(job.GetVideoNeedsReEncoding());
    // Half the DVD's figure for the same clip: 150 instead of 300 for 3 seconds.
    EXPECT_EQ(job.GetTimeForPass1(), 50 * seconds);
}

}  // namespace
