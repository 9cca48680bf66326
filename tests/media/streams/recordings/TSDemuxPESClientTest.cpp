// PES packets rebuilt from transport packets: bounded and unbounded lengths, MPEG audio split frame by
// frame, headers that claim more than the packet holds, and the buffers they end up in.
#include "media/streams/recordings/ElementaryStreamBuffer.h"
#include "media/streams/recordings/TSDemuxPESClientNoQueue.h"

#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gmock/gmock.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Arrival {
    int32_t length = 0;
    int64_t pts = -1;
    int32_t status = 0;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> gaps;
};

class Receiver : public TSPESReceiver {
public:
    int32_t PESArrived(int32_t, TSPESBufferNoQueue* buffer) override
    {
        arrivals.push_back({buffer->fLength, int64_t(buffer->fPTS), buffer->fStatus,
                            std::vector<uint8_t>(buffer->Buffer(), buffer->Buffer() + buffer->fLength),
                            buffer->fGaps});
        return 0;
    }
    std::vector<Arrival> arrivals;
};

std::vector<uint8_t> PESHeader(uint8_t id, uint16_t length, int64_t pts)
{
    std::vector<uint8_t> h = {0, 0, 1, id, uint8_t(length >> 8), uint8_t(length), 0x80, 0x80, 5};
    h.push_back(uint8_t(0x21 | (pts >> 29 & 0x0E)));
    h.push_back(uint8_t(pts >> 22));
    h.push_back(uint8_t(pts >> 14 | 1));
    h.push_back(uint8_t(pts >> 7));
    h.push_back(uint8_t(pts << 1 | 1));
    return h;
}

// Transport packets of one PID carrying `pes`, the last one padded by an adaptation field.
std::vector<uint8_t> Packetize(int pid, const std::vector<uint8_t>& pes, int& counter)
{
    std::vector<uint8_t> out;
    for (size_t at = 0; at < pes.size();) {
        const size_t n = std::min<size_t>(184, pes.size() - at);
        std::vector<uint8_t> p = {0x47, uint8_t((at == 0 ? 0x40 : 0) | pid >> 8), uint8_t(pid),
                                  uint8_t((n < 184 ? 0x30 : 0x10) | (counter++ & 15))};
        if (n < 184) {
            const size_t field = 184 - n - 1;
            p.push_back(uint8_t(field));
            if (field > 0) {
                p.push_back(0);
                p.resize(p.size() + field - 1, 0xFF);
            }
        }
        p.insert(p.end(), pes.begin() + long(at), pes.begin() + long(at + n));
        out.insert(out.end(), p.begin(), p.end());
        at += n;
    }
    return out;
}

// A Layer II frame of 48 kHz, 64 kbit/s: 192 bytes.
std::vector<uint8_t> Mp2Frame(uint8_t fill)
{
    std::vector<uint8_t> frame(192, fill);
    frame[0] = 0xFF;
    frame[1] = 0xFD;
    frame[2] = 0x44;
    frame[3] = 0xC4;
    return frame;
}

class PESClient : public testing::Test {
protected:
    void SetUp() override { StartThreadLayer(); }
};

void Feed(TSDemux& demux, const std::vector<uint8_t>& bytes)
{
    demux.AddPackets(bytes.data(), int32_t(bytes.size() / 188), 0);
}

}  // namespace

TEST_F(PESClient, AnUnboundedVideoPESArrivesAtTheNextUnitStartOrInBufferSizedPieces)
{
    Receiver receiver;
    TSDemux demux;
    TSDemuxPESClientNoQueue client(0, kTSPESBufferVideo, 1000, &receiver, false);
    demux.AddClient(0x100, 0, &client);
    int counter = 0;
    std::vector<uint8_t> first = PESHeader(0xE0, 0, 90000);
    first.resize(first.size() + 2500, 0x11);
    Feed(demux, Packetize(0x100, first, counter));
    // 2500 bytes in a buffer of 1000: two whole pieces so far, the second without a time stamp.
    ASSERT_EQ(receiver.arrivals.size(), 2u);
    EXPECT_EQ(receiver.arrivals[0].pts, 90000);
    EXPECT_EQ(receiver.arrivals[1].pts, -1);
    std::vector<uint8_t> second = PESHeader(0xE0, 0, 93003);
    second.resize(second.size() + 10, 0x22);
    Feed(demux, Packetize(0x100, second, counter));
    ASSERT_EQ(receiver.arrivals.size(), 3u);
    int32_t total = 0;
    for (const Arrival& a : receiver.arrivals)
        total += a.length;
    EXPECT_EQ(total, 2500);
    // The end of the stream hands over what is held.
    client.Flush();
    ASSERT_EQ(receiver.arrivals.size(), 4u);
    EXPECT_EQ(receiver.arrivals[3].pts, 93003);
    EXPECT_EQ(receiver.arrivals[3].length, 10);
}

TEST_F(PESClient, MPEGAudioArrivesWholeWhenBoundedAndFrameByFrameWhenNot)
{
    std::vector<uint8_t> frames;
    for (uint8_t fill : {0x01, 0x02, 0x03}) {
        const auto frame = Mp2Frame(fill);
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    for (const bool bounded : {true, false}) {
        Receiver receiver;
        TSDemux demux;
        TSDemuxPESClientNoQueue client(0, kTSPESBufferAudio, 10240, &receiver, true);
        demux.AddClient(0x101, 0, &client);
        std::vector<uint8_t> pes = PESHeader(0xC0, bounded ? uint16_t(8 + frames.size()) : 0, 180000);
        pes.insert(pes.end(), frames.begin(), frames.end());
        int counter = 0;
        Feed(demux, Packetize(0x101, pes, counter));
        client.Flush();
        if (bounded) {
            ASSERT_EQ(receiver.arrivals.size(), 1u);
            EXPECT_EQ(receiver.arrivals[0].length, 576);
            EXPECT_EQ(receiver.arrivals[0].pts, 180000);
        } else {
            ASSERT_EQ(receiver.arrivals.size(), 3u);
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(receiver.arrivals[i].length, 192) << i;
                EXPECT_EQ(receiver.arrivals[i].bytes[4], uint8_t(i + 1)) << i;
                EXPECT_EQ(receiver.arrivals[i].pts, i == 0 ? 180000 : -1) << i;
            }
        }
    }
}

// A PES whose header runs past its packet is lost, and the next one arrives marked as following a
// break; a video PES that lost a packet to a continuity gap arrives without it, the place marked, and
// what follows is whole.
TEST_F(PESClient, AHeaderLongerThanItsPacketLosesItsPESAndALostPacketIsMarkedInIts)
{
    Receiver receiver;
    TSDemux demux;
    TSDemuxPESClientNoQueue client(0, kTSPESBufferVideo, 100000, &receiver, false);
    demux.AddClient(0x100, 0, &client);
    int counter = 0;
    std::vector<uint8_t> damaged = PESHeader(0xE0, 0, 90000);
    damaged[8] = 250;  // PES_header_data_length beyond the packet
    damaged.resize(184, 0x33);
    Feed(demux, Packetize(0x100, damaged, counter));
    std::vector<uint8_t> good = PESHeader(0xE0, 0, 93003);
    good.resize(400, 0x44);
    auto packets = Packetize(0x100, good, counter);
    Feed(demux, packets);
    // The second packet of the next PES lost.
    std::vector<uint8_t> lost = PESHeader(0xE0, 0, 96006);
    lost.resize(400, 0x55);
    auto lostPackets = Packetize(0x100, lost, counter);
    lostPackets.erase(lostPackets.begin() + 188, lostPackets.begin() + 376);
    Feed(demux, lostPackets);
    std::vector<uint8_t> after = PESHeader(0xE0, 0, 99009);
    after.resize(300, 0x66);
    Feed(demux, Packetize(0x100, after, counter));
    client.Flush();
    ASSERT_EQ(receiver.arrivals.size(), 3u);
    EXPECT_EQ(receiver.arrivals[0].pts, 93003);
    EXPECT_EQ(receiver.arrivals[0].length, 400 - 14);
    EXPECT_EQ(receiver.arrivals[0].status & pes::kStatusBroken, pes::kStatusBroken);
    EXPECT_EQ(receiver.arrivals[1].pts, 96006);
    EXPECT_EQ(receiver.arrivals[1].length, 400 - 14 - 184);
    EXPECT_EQ(receiver.arrivals[1].gaps, std::vector<int32_t>{184 - 14});
    EXPECT_EQ(receiver.arrivals[1].status & pes::kStatusBroken, 0);
    EXPECT_EQ(receiver.arrivals[2].pts, 99009);
    EXPECT_TRUE(receiver.arrivals[2].gaps.empty());
    EXPECT_EQ(receiver.arrivals[2].status & pes::kStatusBroken, 0);
}

namespace {

// The sizes of the video packets of a transport stream, as ffprobe reads them.
std::vector<int32_t> VideoPacketSizes(const std::filesystem::path& file)
{
    std::istringstream lines(ShellOutput(
        "ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 " + Quoted(file.string())));
    std::vector<int32_t> sizes;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            sizes.push_back(std::stoi(line));
    return sizes;
}

// The PES packets of a stream fed block by block to one client of the video PID.
std::vector<Arrival> VideoPES(const std::vector<uint8_t>& stream)
{
    Receiver receiver;
    TSDemux demux;
    TSDemuxPESClientNoQueue client(0, kTSPESBufferVideo, 1 << 20, &receiver, false);
    demux.AddClient(0x100, 0, &client);
    for (size_t at = 0; at < stream.size(); at += 188 * 64)
        Feed(demux, std::vector<uint8_t>(stream.begin() + long(at),
                                         stream.begin() + long(std::min(stream.size(), at + 188 * 64))));
    demux.Flush();
    return receiver.arrivals;
}

}  // namespace

// Two recordings joined as a broadcaster splices programmes: the second's counters start afresh. Where
// the splice is signalled, every picture on both sides comes through whole; where it is not, the jump
// is taken for a loss, but the picture before it ended in a padded packet and the one after it starts
// with its header, so that none is cut. A packet a receiver marked as damaged is the only part lost of
// its picture, its place marked.
TEST_F(PESClient, ASignalledSpliceKeepsEveryPictureAndADamagedPacketLosesOnlyItsOwn)
{
    TempFolder folder;
    for (const char* name : {"first", "second"})
        ShellOutput(
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=1,noise=alls=20:allf=t "
            "-c:v mpeg2video -q:v 4 -f mpegts -mpegts_start_pid 0x100 " +
            Quoted((folder / (std::string(name) + ".ts")).string()));
    std::vector<int32_t> sizes = VideoPacketSizes(folder / "first.ts");
    const std::vector<int32_t> secondSizes = VideoPacketSizes(folder / "second.ts");
    ASSERT_GE(sizes.size(), 20u);
    sizes.insert(sizes.end(), secondSizes.begin(), secondSizes.end());

    std::vector<uint8_t> first = ReadBytes(folder / "first.ts");
    std::vector<uint8_t> second = ReadBytes(folder / "second.ts");
    ASSERT_EQ(first.size() % 188, 0u);
    // The second's video counters run on from a number the first's never reach next, so the join is a
    // jump whatever ffmpeg's packet count.
    int last = -1;
    for (size_t at = 0; at < first.size(); at += 188)
        if (TS::Of(&first[at]).PID() == 0x100 && TS::Of(&first[at]).HasPayload())
            last = first[at + 3] & 0x0F;
    ASSERT_GE(last, 0);
    size_t splice = 0;
    for (size_t at = 0; at < second.size(); at += 188) {
        uint8_t* packet = &second[at];
        if (TS::Of(packet).PID() != 0x100)
            continue;
        if (splice == 0)
            splice = at + 1;
        packet[3] = uint8_t((packet[3] & 0xF0) | (((packet[3] & 0x0F) + last + 6) & 0x0F));
    }
    ASSERT_GT(splice--, 0u);
    ASSERT_TRUE(TS::Of(&second[splice]).HasAdaptationField() &&
                TS::Of(&second[splice]).AdaptationFieldLength() > 0)
        << "ffmpeg's first picture carries its clock in an adaptation field";

    const auto joined = [&](bool signalled) {
        std::vector<uint8_t> stream = first;
        std::vector<uint8_t> tail = second;
        if (signalled)
            tail[splice + 5] |= 0x80;
        stream.insert(stream.end(), tail.begin(), tail.end());
        return stream;
    };
    const auto lengths = [](const std::vector<Arrival>& arrivals) {
        std::vector<int32_t> out;
        for (const Arrival& a : arrivals)
            out.push_back(a.length);
        return out;
    };
    const std::vector<Arrival> spliced = VideoPES(joined(true));
    EXPECT_EQ(lengths(spliced), sizes);
    for (const Arrival& a : spliced)
        EXPECT_EQ(a.status & pes::kStatusBroken, 0);

    const std::vector<Arrival> jumped = VideoPES(joined(false));
    EXPECT_EQ(lengths(jumped), sizes);
    for (const Arrival& a : jumped)
        EXPECT_TRUE(a.gaps.empty());

    // A packet in the middle of the third picture marked as damaged in transport, though its counter
    // runs on as if nothing were wrong.
    std::vector<uint8_t> damaged = joined(true);
    int starts = 0;
    for (size_t at = 0; at < damaged.size(); at += 188) {
        if (TS::Of(&damaged[at]).PID() != 0x100)
            continue;
        if (TS::Of(&damaged[at]).PayloadUnitStart())
            ++starts;
        else if (starts == 3) {
            damaged[at + 1] |= 0x80;
            break;
        }
    }
    std::vector<int32_t> thirdShort = sizes;
    thirdShort[2] -= 184;
    const std::vector<Arrival> marked = VideoPES(damaged);
    EXPECT_EQ(lengths(marked), thirdShort);
    ASSERT_EQ(marked.size(), sizes.size());
    for (size_t i = 0; i < marked.size(); ++i)
        EXPECT_EQ(marked[i].gaps.size(), i == 2 ? 1u : 0u) << i;
}

TEST(ElementaryStreamBuffer, EditsStayInsideTheBytesHeld)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    ElementaryStreamBuffer buffer(kEStreamBufferVideo, 5, bytes);
    buffer.TruncateStart(6);
    EXPECT_EQ(buffer.Length(), 5);
    const uint8_t more[] = {9, 9};
    buffer.InsertDataAtPos(more, 2, 5);
    buffer.InsertDataAtPos(more, 1, 1);
    buffer.InsertDataAtPos(more, 0, 0);
    EXPECT_THAT(std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Length()),
                testing::ElementsAre(1, 9, 2, 3, 4, 5, 9, 9));
    buffer.TruncateStart(3);
    buffer.TruncateEnd(2);
    buffer.TruncateEnd(-1);
    EXPECT_THAT(std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Length()),
                testing::ElementsAre(3, 4));
    buffer.fCaptionPosition = 9;
    buffer.fPictureCount = 3;
    buffer.SetPTS(10, 20);
    const auto copy = buffer.Clone();
    EXPECT_EQ(copy->Length(), 2);
    EXPECT_EQ(copy->fStartTime, 10);
    EXPECT_EQ(copy->fCaptionPosition, 9);
    buffer.Flush();
    EXPECT_EQ(buffer.Length(), 0);
    EXPECT_EQ(buffer.fPictureCount, 0);
    EXPECT_EQ(copy->Data()[0], 3);
}
