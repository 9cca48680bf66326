/*
 * Tests how the muxer divides its output into units and whether the stream it makes is a valid DVD
 * program stream. The first tests hand sector reports straight to AddMuxerInfo and look at the
 * units the client receives. The last one runs a real graph, in which two file producers feed the
 * muxer through queues and a consumer collects its output, and has ffmpeg, ffprobe and dvdauthor
 * judge the result. Both ways use the same recording client, which the muxer calls for navigation
 * packs and with finished units.
 */
#include "MediaGraphTesting.h"

#include "core/types/TFSSpec.h"
#include "media/convert/settings/CMediaInformation.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/threads/CFileProducer.h"
#include "media/convert/threads/CMediaMuxerMulti.h"
#include "media/convert/threads/CMediaMuxerNV_PCKClient.h"
#include "media/streams/video/DVDUtils.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

namespace fs = std::filesystem;
using namespace muxerinfo;

// The job's side of the muxer: keeps the units and supplies navigation packs of the usual layout.
class RecordingClient : public CMediaMuxerNV_PCKClient {
public:
    void PutNV_PCK_Info(MediaInformationEntry* entry) override
    {
        // In a graph run the muxer calls from its own thread, hence the lock. The entry is copied,
        // so what is recorded is its state at the moment it is handed over; later changes to it
        // are not seen.
        std::lock_guard<std::mutex> lock(fLock);
        fUnits.push_back(*entry);
    }
    bool GetNV_PCK_Data(unsigned char* sector) override
    {
        MakeNavPack(sector);
        return true;
    }
    // Points into the client itself, so the client has to outlive the muxer that uses it.
    CMediaInformation* GetMediaInformation() override { return &fInformation; }

    std::vector<MediaInformationEntry> Units()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fUnits;
    }
    CMediaInformation fInformation;

private:
    // Pack header, system header, then the PCI and DSI packets, with empty payloads.
    static void MakeNavPack(unsigned char* sector)
    {
        // Clears the whole sector first; the pieces copied in below cover only the headers, and
        // the rest must be zero.
        std::fill(sector, sector + 2048, 0);
        const uint8_t pack[] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xF8};
        const uint8_t system[] = {0,    0,    1,    0xBB, 0,    0x12, 0x80, 0xC4, 0xE1, 0,    0xE1, 0xFF,
                                  0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02};
        std::copy(std::begin(pack), std::end(pack), sector);
        // The pack header is 14 bytes long and the system header 24, so the latter ends at 38,
        // which is 0x26, just where the PCI packet begins.
        std::copy(std::begin(system), std::end(system), sector + 14);
        const uint8_t pci[] = {0, 0, 1, 0xBF, 0x03, 0xD4, 0x00};
        const uint8_t dsi[] = {0, 0, 1, 0xBF, 0x03, 0xFA, 0x01};
        std::copy(std::begin(pci), std::end(pci), sector + 0x26);
        std::copy(std::begin(dsi), std::end(dsi), sector + 0x400);
    }

    std::mutex fLock;
    std::vector<MediaInformationEntry> fUnits;
};

// One call of AddMuxerInfo, reduced to the arguments these tests vary.
struct Report {
    MuxerInfoType type;
    int32_t bytes;
    int64_t pts;
    int32_t duration;
    int32_t flags;
};

// Feeds the muxer thread's unit collection the reports a muxer would make.
std::vector<MediaInformationEntry> Collect(const TMediaSettingsSystem& settings,
                                           const std::vector<Report>& reports)
{
    RecordingClient client;
    Int64 bytes = 0;
    // The muxer is never started: its collection code runs on the test's thread, and no queues are
    // needed.
    CMediaMuxerMulti muxer(&settings, 0, &bytes);
    muxer.SetNV_PCKClient(&client);
    int64_t scr = 0;
    for (const Report& r : reports) {
        // The same 0xE0 goes with sound and navigation reports too, so the expected results rest
        // on the flags and not on this number.
        muxer.AddMuxerInfo(r.type, r.bytes, 0xE0, scr, 0, 0, r.pts, r.duration, r.flags);
        // Start and end reports take a step as well, so the report at index n carries n times
        // 1000.
        scr += 1000;
    }
    return client.Units();
}

class MuxerUnits : public testing::Test {
protected:
    void SetUp() override { StartThreadLayer(); }
    TMediaSettingsSystemDVD fDVD{kMediaSettingsVideoStandardPAL, kMediaSettingsAudioFormatMPEG, 48000, 2, 16};
    TMediaSettingsSystemSVCD fSVCD{kMediaSettingsVideoStandardPAL};
};

constexpr int32_t kVideoPTS = kVideo | kPTSValid;
// A time counts only with kPTSValid set. That is what tells a real time of 0 from none.
constexpr int32_t kAudioPTS = kAudio | kPTSValid;

TEST_F(MuxerUnits, NavigationPacksCutUnitsAndAUnitStartingAtZeroIsKept)
{
    const auto units = Collect(fDVD, {
                                         {kMuxerInfoStart, 0, 0, 0, 0},
                                         {kMuxerInfoSector, 2048, 0, 0, kNavPack},
                                         {kMuxerInfoSector, 2048, 0, 3600, kVideoPTS | kKeyFrame},
                                         {kMuxerInfoSector, 2048, 0, 2160, kAudioPTS},
                                         {kMuxerInfoSector, 2048, 3600, 3600, kVideoPTS},
                                         {kMuxerInfoSector, 2048, 0, 0, kNavPack},
                                         {kMuxerInfoSector, 2048, 7200, 3600, kVideoPTS | kKeyFrame},
                                         {kMuxerInfoEnd, 0, 0, 0, 0},
                                     });
    // The second navigation pack closes the first unit, and the end report hands over the second,
    // which nothing else would close.
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].mFirstSector, 0);
    // Sectors 0 to 3. The key frame in sector 1 does not cut, since on a DVD the navigation packs
    // do that.
    EXPECT_EQ(units[0].mSectorCount, 4);
    EXPECT_EQ(units[0].mVideoStart, 0);
    // An end is the last start plus its duration: 3600 + 3600 for video, 0 + 2160 for audio.
    EXPECT_EQ(units[0].mVideoEnd, 7200);
    EXPECT_EQ(units[0].mAudioStart, 0);
    EXPECT_EQ(units[0].mAudioEnd, 2160);
    EXPECT_EQ(units[0].mLastVideoSector, 3);
    EXPECT_EQ(units[1].mFirstSector, 4);
    EXPECT_EQ(units[1].mSectorCount, 2);
    EXPECT_EQ(units[1].mVideoStart, 7200);
    EXPECT_EQ(units[1].mAudioStart, 0);  // no audio in it: the table's 0
    // The clock of the navigation pack that opens the unit: it is the report at index 5.
    EXPECT_EQ(units[1].mSCR, 5000);
}

TEST_F(MuxerUnits, WithoutNavigationPacksKeyFramesCutUnits)
{
    const auto units = Collect(fSVCD, {
                                          {kMuxerInfoStart, 0, 0, 0, 0},
                                          {kMuxerInfoSector, 2324, 1000, 3600, kVideoPTS | kKeyFrame},
                                          {kMuxerInfoSector, 2324, 4600, 3600, kVideoPTS},
                                          {kMuxerInfoSector, 2324, 8200, 3600, kVideoPTS | kKeyFrame},
                                          {kMuxerInfoEnd, 0, 0, 0, 0},
                                      });
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].mSectorCount, 2);
    // The key frame that cuts belongs to the new unit: sectors 0 and 1 are the first, and 2 starts
    // the second.
    EXPECT_EQ(units[1].mFirstSector, 2);
    EXPECT_EQ(units[1].mVideoStart, 8200);
}

TEST_F(MuxerUnits, SegmentEndsSummariesAndReferencePictures)
{
    // Reports that a reference picture ended before this sector, while the sector itself already
    // carries new video.
    const int32_t kRef = kVideoPTS | kReferenceEnded;
    const auto units =
        Collect(fDVD, {
                          {kMuxerInfoStart, 0, 0, 0, 0},
                          {kMuxerInfoSector, 2048, 0, 0, kNavPack},
                          {kMuxerInfoSector, 2048, 100, 3600, kVideoPTS},
                          {kMuxerInfoSector, 2048, 3700, 3600, kRef},
                          {kMuxerInfoSector, 2048, 7300, 3600, kRef},
                          {kMuxerInfoSector, 2048, 10900, 3600, kRef},
                          {kMuxerInfoSector, 2048, 14500, 3600, kRef},  // a fourth: not kept
                          {kMuxerInfoSector, 2048, 99999, 0, CMediaMuxerMulti::kNavPackEndingSegment},
                          {kMuxerInfoSector, 2048, 20000, 3600, kVideoPTS},
                          // The summaries form one more unit, handed over at the end.
                          {kMuxerInfoStreamSummary, 0, 30000, 0, kVideoPTS},
                          {kMuxerInfoStreamSummary, 0, 31000, 0, kAudioPTS},
                          {kMuxerInfoEnd, 0, 0, 0, 0},
                      });
    ASSERT_EQ(units.size(), 3u);
    // The time in the segment-ending pack goes to the unit it closes, not to the one it opens.
    EXPECT_EQ(units[0].mSequenceEndTime, 99999);
    // Each reference ends in the video sector before the one that reports it.
    EXPECT_EQ(units[0].mReferenceEndSector[0], 1);
    // The sectors reporting an end are 2, 3 and 4, so the ends lie in 1, 2 and 3. There is room
    // for three, and the report from sector 5 is dropped.
    EXPECT_EQ(units[0].mReferenceEndSector[1], 2);
    EXPECT_EQ(units[0].mReferenceEndSector[2], 3);
    // The segment-ending pack is itself the first sector of the next unit.
    EXPECT_EQ(units[1].mFirstSector, 6);
    EXPECT_EQ(units[1].mVideoStart, 20000);
    // Summaries carry no bytes, so their unit has times but no sectors. Code that walks the units
    // has to expect that.
    EXPECT_EQ(units[2].mSectorCount, 0);
    EXPECT_EQ(units[2].mVideoStart, 30000);
    EXPECT_EQ(units[2].mAudioStart, 31000);
    // The video summary closes the last unit of pictures, not the one of summaries.
    EXPECT_EQ(units[1].mSequenceEndTime, 30000);
    EXPECT_EQ(units[2].mSequenceEndTime, 0);
}

}  // namespace

namespace {

// Grainy PAL DVD video and MPEG audio as elementary streams, made once by ffmpeg.
struct DVDStreams {
    // Must stay the first member: the two paths below are built from it, and members are
    // initialized in the order they are declared.
    TempFolder folder;
    fs::path video = folder / "video.m2v";
    fs::path audio = folder / "audio.mp2";
    DVDStreams()
    {
        // 3.2 seconds at 25 pictures a second are 80 pictures. With at most 12 in a group that
        // makes at least seven groups, enough for the muxer to cut several units. The noise keeps
        // the pictures from compressing to almost nothing.
        ShellOutput("ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=720x576:rate=25:d=3.2 -f lavfi -i "
                    "sine=f=1000:r=48000:d=3.2 "
                    "-vf noise=alls=20:allf=t+u -c:v mpeg2video -b:v 5M -maxrate 8M -bufsize 1835k -g 12 "
                    "-map 0:v -f mpeg2video " +
                    Quoted(video.string()) + " -map 1:a -c:a mp2 -b:a 224k -ar 48000 -ac 2 -f mp2 " +
                    Quoted(audio.string()));
    }
};

const DVDStreams& Streams()
{
    // Made on the first call and kept for later ones, so both passes read the same files and tests
    // that never ask for them do not run ffmpeg.
    static DVDStreams streams;
    return streams;
}

struct MuxRun {
    std::vector<MediaInformationEntry> units;
    std::vector<uint8_t> stream;
    int64_t counted = 0;
    int32_t error = 0;
};

// One pass of the muxer over the elementary streams; without output it only collects the units.
MuxRun Mux(const TMediaSettingsSystem& settings, bool withOutput)
{
    MuxRun run;
    // The client and the counter stand outside the block below, so they outlive the muxer's run
    // and are read after the graph is gone.
    RecordingClient client;
    Int64 counter = 0;
    {
        GraphController controller;
        const TFSSpec videoSpec = TFSSpec::FromPOSIXPath(Streams().video.string());
        const TFSSpec audioSpec = TFSSpec::FromPOSIXPath(Streams().audio.string());
        CMediaEncoderBufferQueues videoQueue(CFileProducer::kDefaultReadSize, 40, kMediaBufferMPEGVideo);
        CMediaEncoderBufferQueues audioQueue(CFileProducer::kDefaultReadSize, 40, kMediaBufferMPEGAudio);
        // A buffer holds 16 whole sectors, 32768 bytes for a DVD, so sectors need not be split
        // between buffers.
        CMediaEncoderBufferQueues outQueue(settings.mMux.mSectorSize * 16, 100, kMediaBufferMPEGSystem);
        auto* video =
            new CFileProducer(&videoSpec, kMediaBufferMPEGVideo, CFileProducer::kDefaultReadSize, 0, 0);
        auto* audio =
            new CFileProducer(&audioSpec, kMediaBufferMPEGAudio, CFileProducer::kDefaultReadSize, 0, 0);
        auto* muxer = new CMediaMuxerMulti(&settings, 0, &counter);
        // Shared with the consumer, so the bytes can be read here whatever becomes of it. Without
        // a consumer they stay empty.
        auto out = std::make_shared<Collected>();
        CollectingConsumer* consumer = withOutput ? new CollectingConsumer(out) : nullptr;
        video->SetQueues(&videoQueue);
        audio->SetQueues(&audioQueue);
        // The index tells the sources apart: video is 0 and audio is 1.
        muxer->SetSrcQueues(&videoQueue, 0);
        muxer->SetSrcQueues(&audioQueue, 1);
        muxer->SetNV_PCKClient(&client);
        // With no destination queue the muxer has nowhere to write. That is the measuring pass,
        // which still counts bytes and reports units.
        if (consumer) {
            muxer->SetDstQueues(&outQueue);
            consumer->SetQueues(&outQueue);
        }
        // All threads are wired up and initialized before the first one starts, so none runs
        // against a neighbour that is not ready.
        EXPECT_EQ(video->Initialize(), 0);
        EXPECT_EQ(audio->Initialize(), 0);
        EXPECT_EQ(muxer->Initialize(), 0);
        video->Start();
        audio->Start();
        muxer->Start();
        if (consumer)
            consumer->Start();
        EXPECT_TRUE(controller.RunToEnd(120));
        // Error and bytes are fetched only after the run has ended, when the consumer has nothing
        // more to add.
        run.error = controller.Error();
        run.stream = out->bytes;
    }
    run.units = client.Units();
    run.counted = counter;
    return run;
}

TEST_F(MuxerUnits, ADVDStreamDecodesCleanlyWithItsUnitsAtTheNavigationPacks)
{
    const MuxRun pass2 = Mux(fDVD, true);
    ASSERT_EQ(pass2.error, 0);
    ASSERT_FALSE(pass2.stream.empty());
    ASSERT_EQ(pass2.stream.size() % 2048, 0u);
    EXPECT_EQ(pass2.counted, static_cast<int64_t>(pass2.stream.size()));

    TempFolder folder;
    const fs::path vob = folder / "ours.vob";
    WriteBytes(vob, pass2.stream);
    // At this log level ffmpeg prints nothing but errors, and 2>&1 brings them into the output, so
    // an empty string means it decoded without complaint.
    EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(vob.string()) + " -f null - 2>&1"), "");
    const std::string streams =
        ShellOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + Quoted(vob.string()));
    EXPECT_NE(streams.find("mpeg2video"), std::string::npos) << streams;
    EXPECT_NE(streams.find("mp2"), std::string::npos) << streams;
    // The authoring tool takes it as a title's VOB.
    const std::string disc = Quoted((folder / "disc").string());
    // The second call writes the disc's top-level tables and runs only if the first accepted the
    // title, so the status covers both.
    const ShellResult authored =
        Shell("VIDEO_FORMAT=PAL dvdauthor -o " + disc + " -t " + Quoted(vob.string()) +
              " && VIDEO_FORMAT=PAL dvdauthor -o " + disc + " -T");
    EXPECT_EQ(authored.status, 0) << authored.output;

    ASSERT_FALSE(pass2.units.empty());
    int64_t sectors = 0;
    for (const MediaInformationEntry& unit : pass2.units) {
        if (unit.mSectorCount == 0)
            continue;  // the closing summary
        const size_t at = static_cast<size_t>(unit.mFirstSector) * 2048;
        // Checked before the pointer is formed, so a wrong sector number fails the test instead of
        // reading past the stream.
        ASSERT_LT(at, pass2.stream.size());
        EXPECT_TRUE(dvdutils::DVDUtils::IsNavPack(dvdutils::ConstPack(pass2.stream.data() + at, 2048)))
            << unit.mFirstSector;
        sectors += unit.mSectorCount;
    }
    EXPECT_EQ(pass2.units.front().mFirstSector, 0);
    // Together the units must cover the whole stream; a sector that no unit or two units counted
    // would upset the sum.
    EXPECT_EQ(sectors * 2048, static_cast<int64_t>(pass2.stream.size()));

    // The measuring pass writes nothing and finds the same units and size.
    const MuxRun pass1 = Mux(fDVD, false);
    ASSERT_EQ(pass1.error, 0);
    // The counter has to advance without output too, so that the size measured in the first pass
    // holds for the second.
    EXPECT_EQ(pass1.counted, pass2.counted);
    // Stops the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(pass1.units.size(), pass2.units.size());
    for (size_t i = 0; i < pass1.units.size(); ++i) {
        EXPECT_EQ(pass1.units[i].mFirstSector, pass2.units[i].mFirstSector);
        EXPECT_EQ(pass1.units[i].mSectorCount, pass2.units[i].mSectorCount);
        EXPECT_EQ(pass1.units[i].mVideoStart, pass2.units[i].mVideoStart);
    }
}

}  // namespace
