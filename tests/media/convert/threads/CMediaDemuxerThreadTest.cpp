#include "MediaGraphTesting.h"

#include "core/types/TFSSpec.h"
#include "media/convert/mpeg/CMPEGTool.h"
#include "media/convert/settings/CMediaInformation.h"
#include "media/convert/threads/CFileProducer.h"
#include "media/convert/threads/CMediaDemuxer.h"
#include "media/convert/threads/CMediaMuxerNV_PCKClient.h"
#include "media/convert/threads/CMediaScanner.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class Demuxing : public testing::Test {
protected:
    void SetUp() override { StartThreadLayer(); }
    TempFolder fFolder;
};

TEST_F(Demuxing, GetDataAnswersWholeRequestsUntilTheSourceEnds)
{
    struct Case {
        int32_t held;
        std::vector<int32_t> requests;
        std::vector<int32_t> answers;
    };
    const std::vector<Case> cases = {
        {600, {1000, 1000, 1}, {kErrEndOfFile, kErrEndOfFile, kErrEndOfFile}},
        {600, {600, 1}, {0, kErrEndOfFile}},
        {600, {100, 500, 10}, {0, 0, kErrEndOfFile}},
    };
    for (const Case& c : cases) {
        CMediaEncoderBufferQueues source(256, 8, kMediaBufferMPEGSystem);
        const auto bytes = RandomBytes(static_cast<size_t>(c.held), 5);
        source.WriteData(bytes.data(), c.held, kMediaBufferMPEGSystem, false);
        source.WriteEOD();
        CMediaDemuxer demuxer(0, nullptr, nullptr);
        demuxer.SetSrcQueues(&source);
        std::vector<uint8_t> got;
        for (size_t i = 0; i < c.requests.size(); ++i) {
            std::vector<uint8_t> block(static_cast<size_t>(c.requests[i]), 0xAA);
            EXPECT_EQ(demuxer.GetData(block.data(), c.requests[i]), c.answers[i])
                << c.held << " request " << i;
            const size_t fresh = std::min(block.size(), bytes.size() - std::min(bytes.size(), got.size()));
            got.insert(got.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(fresh));
        }
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), got.begin()));
    }
}

TEST_F(Demuxing, PutDataRoutesVideoAndMPEGAudioAndDropsTheRest)
{
    CMediaEncoderBufferQueues video(64, 8, kMediaBufferMPEGVideo);
    CMediaEncoderBufferQueues audio(64, 8, kMediaBufferMPEGAudio);
    Int64 firstVideo = 5;
    Int64 firstAudio = 5;
    CMediaDemuxer demuxer(0, &firstVideo, &firstAudio);
    EXPECT_EQ(firstVideo, -1);
    EXPECT_EQ(firstAudio, -1);
    const uint8_t block[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(demuxer.PutData(0xE0, block, 10), 0);  // no queue yet: dropped
    demuxer.SetDstQueues(&video);
    demuxer.SetDstAudioQueues(&audio);
    for (int32_t id : {0xE0, 0xEF, 0xC0, 0xDF, 0xBD, 0xBE, 0xF0})
        EXPECT_EQ(demuxer.PutData(id, block, 10), 0);
    // Each block is a buffer of its own.
    EXPECT_EQ(video.GetQueueBufferCount(), 2);
    EXPECT_EQ(audio.GetQueueBufferCount(), 2);
    CMediaEncoderBuffer* buffer = audio.GetBuffer();
    EXPECT_EQ(buffer->GetBufferType(), kMediaBufferMPEGAudio);
    EXPECT_EQ(buffer->GetBufferSize(), 10);
    audio.PutFreeBuffer(buffer);
}

struct DemuxedGraph {
    int32_t error = 0;
    std::shared_ptr<Collected> video = std::make_shared<Collected>();
    std::shared_ptr<Collected> audio = std::make_shared<Collected>();
    Int64 firstVideo = 0;
    Int64 firstAudio = 0;
};

// A program stream through producer, demuxer thread and two consumers.
DemuxedGraph DemuxThroughGraph(const fs::path& file)
{
    DemuxedGraph result;
    GraphController controller;
    const TFSSpec spec = TFSSpec::FromPOSIXPath(file.string());
    CMediaEncoderBufferQueues source(CFileProducer::kDefaultReadSize, 40, kMediaBufferMPEGSystem);
    CMediaEncoderBufferQueues videoQueue(600000, 12, kMediaBufferMPEGVideo);
    CMediaEncoderBufferQueues audioQueue(6000, 1200, kMediaBufferMPEGAudio);
    auto* producer = new CFileProducer(&spec, kMediaBufferMPEGSystem, CFileProducer::kDefaultReadSize, 0, 0);
    auto* demuxer = new CMediaDemuxer(0, &result.firstVideo, &result.firstAudio);
    auto* videoConsumer = new CollectingConsumer(result.video);
    auto* audioConsumer = new CollectingConsumer(result.audio);
    producer->SetQueues(&source);
    demuxer->SetSrcQueues(&source);
    demuxer->SetDstQueues(&videoQueue);
    demuxer->SetDstAudioQueues(&audioQueue);
    videoConsumer->SetQueues(&videoQueue);
    audioConsumer->SetQueues(&audioQueue);
    EXPECT_EQ(producer->Initialize(), 0);
    for (CMediaThread* thread :
         std::initializer_list<CMediaThread*>{producer, demuxer, videoConsumer, audioConsumer})
        thread->Start();
    EXPECT_TRUE(controller.RunToEnd(60));
    result.error = controller.Error();
    return result;
}

// Against ffmpeg's own copy of its elementary streams.
TEST_F(Demuxing, TheDemuxerThreadSplitsAProgramStreamAsFFmpegDoes)
{
    const fs::path& sample = SampleProgramStream();
    const fs::path video = fFolder / "video.m2v";
    const fs::path audio = fFolder / "audio.mp2";
    ShellOutput("ffmpeg -v error -nostdin -i " + Quoted(sample.string()) +
                " -map 0:v -c copy -f mpeg2video " + Quoted(video.string()) + " -map 0:a -c copy -f mp2 " +
                Quoted(audio.string()));

    const DemuxedGraph graph = DemuxThroughGraph(sample);
    EXPECT_EQ(graph.error, 0);
    EXPECT_TRUE(graph.video->sawEOD);
    EXPECT_TRUE(graph.audio->sawEOD);
    EXPECT_TRUE(graph.video->bytes == ReadBytes(video))
        << graph.video->bytes.size() << " of " << fs::file_size(video);
    // Audio that starts before the picture is cut: what is left is the end of ffmpeg's.
    const auto wholeAudio = ReadBytes(audio);
    ASSERT_FALSE(graph.audio->bytes.empty());
    ASSERT_LE(graph.audio->bytes.size(), wholeAudio.size());
    EXPECT_TRUE(std::equal(graph.audio->bytes.rbegin(), graph.audio->bytes.rend(), wholeAudio.rbegin()));
    EXPECT_GE(graph.firstVideo, 0);
    EXPECT_GE(graph.firstAudio, 0);
}

// A stream that stops inside a pack is damaged, not finished: the graph fails rather than pass the
// part before the cut off as the whole.
TEST_F(Demuxing, AProgramStreamCutInsideAPackFailsTheGraph)
{
    const std::vector<uint8_t> whole = ReadBytes(SampleProgramStream());
    ASSERT_GT(whole.size(), 100000u);
    for (const size_t keep : {whole.size() / 2 + 701, whole.size() - 9}) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(keep));
        const fs::path file = fFolder / "cut.mpg";
        WriteBytes(file, cut);
        EXPECT_EQ(DemuxThroughGraph(file).error, kErrEndOfFile) << keep << " of " << whole.size();
    }
}

class EntryClient : public CMediaMuxerNV_PCKClient {
public:
    void PutNV_PCK_Info(MediaInformationEntry* entry) override
    {
        std::lock_guard<std::mutex> lock(fLock);
        fEntries.push_back(*entry);
    }
    bool GetNV_PCK_Data(unsigned char*) override { return false; }
    CMediaInformation* GetMediaInformation() override { return nullptr; }
    std::vector<MediaInformationEntry> Entries()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fEntries;
    }

private:
    std::mutex fLock;
    std::vector<MediaInformationEntry> fEntries;
};

struct Picture {
    int64_t sector = 0;
    int64_t index = 0;  // in stored order
};

// The I pictures of a stream of 2324-byte packs, as ffprobe lists its packets in stored order.
std::vector<Picture> IPicturesOf(const fs::path& file)
{
    std::istringstream lines(
        ShellOutput("ffprobe -v error -select_streams v -show_entries packet=pos,flags -of csv=p=0 " +
                    Quoted(file.string())));
    std::vector<Picture> pictures;
    std::string line;
    int64_t index = 0;
    while (std::getline(lines, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        if (line.find('K', comma) != std::string::npos)
            pictures.push_back({std::stoll(line.substr(0, comma)) / CMediaScanner::kSectorSize, index});
        ++index;
    }
    return pictures;
}

std::vector<MediaInformationEntry> Scan(const fs::path& file)
{
    GraphController controller;
    EntryClient client;
    auto* scanner = new CMediaScanner(TFSSpec::FromPOSIXPath(file.string()));
    scanner->SetNV_PCKClient(&client);
    EXPECT_EQ(scanner->Initialize(), 0);
    scanner->Start();
    EXPECT_TRUE(controller.RunToEnd(60));
    EXPECT_EQ(controller.Error(), 0);
    return client.Entries();
}

// A Video CD pack: an MPEG-1 pack header, one video packet of `video` and padding to the sector's size;
// `sound` goes in an audio packet before it.
std::vector<uint8_t> VideoCDPack(const std::vector<uint8_t>& video, const std::vector<uint8_t>& sound = {})
{
    std::vector<uint8_t> pack = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x83};
    const auto packet = [&](uint8_t stream, const std::vector<uint8_t>& payload) {
        const size_t length = payload.size() + 1;
        pack.insert(pack.end(), {0x00, 0x00, 0x01, stream, uint8_t(length >> 8), uint8_t(length), 0x0F});
        pack.insert(pack.end(), payload.begin(), payload.end());
    };
    if (!sound.empty())
        packet(0xC0, sound);
    packet(0xE0, video);
    const size_t padding = CMediaScanner::kSectorSize - pack.size() - 6;
    pack.insert(pack.end(), {0x00, 0x00, 0x01, 0xBE, uint8_t(padding >> 8), uint8_t(padding)});
    pack.resize(CMediaScanner::kSectorSize, 0xFF);
    return pack;
}

// A picture's start code split by the end of a pack's video is still a picture: missed, it put every later
// entry of the track a picture early (an encoder packs its video without regard for start codes, so
// whether ffmpeg's own track splits one depends on where its bytes fall). Bytes of other packets that look
// like a picture start code are not one.
TEST(Scanner, APictureWhoseStartCodeCrossesAPackBoundaryIsCounted)
{
    // 352x288 at 25 pictures a second; an I picture; and a P picture split after its first three bytes.
    const std::vector<uint8_t> sequence = {0x00, 0x00, 0x01, 0xB3, 0x16, 0x01,
                                           0x20, 0x13, 0xFF, 0xFF, 0xE0, 0x18};
    const std::vector<uint8_t> iPicture = {0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0xFF, 0xF8, 0x12, 0x34};
    const std::vector<uint8_t> pPicture = {0x00, 0x00, 0x01, 0x00, 0x00, 0x50, 0x00, 0x00, 0x56};
    std::vector<uint8_t> first = sequence;
    first.insert(first.end(), iPicture.begin(), iPicture.end());
    first.insert(first.end(), pPicture.begin(), pPicture.begin() + 3);
    std::vector<uint8_t> second(pPicture.begin() + 3, pPicture.end());
    // Then an I picture split after its start code, before its header.
    second.insert(second.end(), iPicture.begin(), iPicture.begin() + 4);
    std::vector<uint8_t> third(iPicture.begin() + 4, iPicture.end());
    const std::vector<uint8_t> lookalike = {0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0xFF, 0xF8};

    EntryClient client;
    MPEGTool_VideoFrameInfo info;
    CMediaScanner::ScanState state;
    const std::vector<uint8_t> packs[] = {VideoCDPack(first), VideoCDPack(second, lookalike),
                                          VideoCDPack(third)};
    for (int32_t n = 0; n < 3; ++n)
        CMediaScanner::ScanSector(packs[n], n + 7, info, state, &client);
    const auto entries = client.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].mFirstSector, 7);
    EXPECT_EQ(entries[0].mVideoStart, 0);
    // The second I picture starts in the second pack, its header in the third, after two pictures.
    EXPECT_EQ(entries[1].mFirstSector, 8);
    EXPECT_EQ(entries[1].mVideoStart, 2 * 3600);
    EXPECT_EQ(state.runningTime, 3 * 3600);
}

TEST_F(Demuxing, TheScannerFindsTheIPicturesOfAVideoCDTrackWhereFFprobeDoes)
{
    const fs::path track = fFolder / "track.mpg";
    ShellOutput(
        "ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=352x288:rate=25:d=6 -f lavfi -i sine=f=800:d=6 "
        "-vf noise=alls=16:allf=t+u -target pal-vcd " +
        Quoted(track.string()));
    const auto expected = IPicturesOf(track);
    ASSERT_GT(expected.size(), 2u);
    const auto entries = Scan(track);
    ASSERT_EQ(entries.size(), expected.size());
    constexpr int64_t kPALFrame = 3600;
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].mFirstSector, expected[i].sector) << i;
        EXPECT_EQ(entries[i].mSectorCount, 1);
        EXPECT_EQ(entries[i].mVideoStart, expected[i].index * kPALFrame) << i;
        EXPECT_EQ(entries[i].mAudioStart, entries[i].mVideoStart);
    }

    // A short last sector repeats the start of one that held an I picture: only its own bytes count,
    // so the picture behind them is not reported twice.
    const auto bytes = ReadBytes(track);
    const auto second = static_cast<size_t>(expected[1].sector * CMediaScanner::kSectorSize);
    std::vector<uint8_t> cut(
        bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(second + CMediaScanner::kSectorSize));
    cut.insert(cut.end(), bytes.begin() + static_cast<std::ptrdiff_t>(second),
               bytes.begin() + static_cast<std::ptrdiff_t>(second + 40));
    const fs::path shortTrack = fFolder / "short.mpg";
    WriteBytes(shortTrack, cut);
    EXPECT_EQ(Scan(shortTrack).size(), 2u);

    // An empty file gives nothing and ends well.
    const fs::path empty = fFolder / "empty.mpg";
    WriteBytes(empty, {});
    EXPECT_TRUE(Scan(empty).empty());
}

}  // namespace
