/*
 * Feeds the muxer and demuxer from memory and records what they produce, so that tests can compare
 * bytes and reports. ffmpeg makes the source streams; Multiplex wraps them as inputs, sets the
 * muxer up for the chosen disc and returns the written stream with the reports made along the way.
 * WalkPackets then parses such a stream on its own, and Demultiplex runs it through the real
 * demuxer into a collecting output. The memory inputs keep a read position that only moves
 * forward, so each object serves a single pass.
 */
#include "MPEGFixtures.h"

#include "core/BitIO.h"
#include "media/convert/mpeg/CMPEGTool.h"
#include "media/convert/mpeg/CMuxerInput.h"
#include "media/convert/mpeg/MPEGErrors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

MemoryStream::MemoryStream(std::vector<uint8_t> bytes, int32_t piece)
    : CMuxerDataStream(65536), fBytes(std::move(bytes)), fPiece(piece)
{
}

int32_t MemoryStream::ReadData(void* destination, int32_t& len)
{
    // A negative length counts as 0 before the cast, which would otherwise turn it into a huge
    // size. With pieces of 4096, a stream of 10000 bytes comes as 4096, 4096, 1808 and then 0; the
    // end shows only as that zero length.
    const size_t n = std::min({size_t(std::max(len, 0)), size_t(fPiece), fBytes.size() - fPosition});
    if (n > 0)
        std::memcpy(destination, fBytes.data() + fPosition, n);
    fPosition += n;
    len = int32_t(n);
    return 0;
}

int32_t MemoryOutput::PutData(const void* data, int32_t size)
{
    // The count goes up on the failing put too, so just one put fails and later ones are stored
    // again. The default of -1 never matches.
    if (puts++ == failAt)
        return kErrDiskFull;
    const auto* b = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), b, b + size);
    return 0;
}

void RecordingInfoClient::AddMuxerInfo(MuxerInfoType type, int32_t sectorSize, int32_t streamId, Int64 scr90k,
                                       Int64, Int64 dts, Int64 pts, int32_t duration, int32_t flags)
{
    reports.push_back({type, sectorSize, streamId, scr90k, dts, pts, duration, flags});
}

bool RecordingInfoClient::GetNV_PCK_Data(uint8_t* sector)
{
    if (!fNavPacks)
        return false;
    // The pack header the muxer put in front stays; then the system header and the two private stream 2
    // packets of the presentation and search tables.
    static constexpr uint8_t kSystemHeader[] = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x12, 0x80, 0xC4,
                                                0xE1, 0x04, 0xE1, 0xFF, 0xB9, 0xE0, 0xE8, 0xB8,
                                                0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02};
    std::memset(sector + 14, 0, kNavPackSize - 14);
    std::memcpy(sector + 14, kSystemHeader, sizeof kSystemHeader);
    static constexpr uint8_t kPCI[] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4, 0x00};
    static constexpr uint8_t kDSI[] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xFA, 0x01};
    // The packets fill the sector exactly: 14 + 24 bytes of headers lead to 38, the first packet's
    // 6 + 980 bytes end at 1024, and the second's 6 + 1018 end at 2048. A changed length must move
    // the offsets with it.
    std::memcpy(sector + 38, kPCI, sizeof kPCI);
    std::memcpy(sector + 1024, kDSI, sizeof kDSI);
    return true;
}

int32_t CollectingOutput::PutData(int32_t streamId, const void* data, int32_t n)
{
    const auto* b = static_cast<const uint8_t*>(data);
    streams[streamId].insert(streams[streamId].end(), b, b + n);
    blocks[streamId] += 1;
    return 0;
}

int32_t MemoryDemuxerInput::GetData(void* destination, int32_t n)
{
    // A request is met whole or not at all. One that asks for more than is left copies nothing and
    // uses up the rest, so the next read of any bytes fails as well.
    if (n < 0 || fBytes.size() - fPosition < size_t(n)) {
        fPosition = fBytes.size();
        return kErrEndOfFile;
    }
    std::memcpy(destination, fBytes.data() + fPosition, size_t(n));
    fPosition += size_t(n);
    return 0;
}

std::vector<uint8_t> MakeWithFFmpeg(const std::filesystem::path& file, const std::string& arguments)
{
    // The arguments go to the shell as they are, so callers quote the paths inside them. The
    // output file comes last because ffmpeg applies the options before it to it.
    ShellOutput("ffmpeg -nostdin -v error -y " + arguments + " " + Quoted(file.string()) + " 2>&1");
    return ReadBytes(file);
}

std::string GrainyVideoSource(const std::string& size, const std::string& rate, double seconds)
{
    std::ostringstream s;
    s << "-f lavfi -i testsrc2=size=" << size << ":rate=" << rate << ":duration=" << seconds
      << ",noise=alls=24:allf=t+u,format=yuv420p";
    return s.str();
}

std::string ToneSource(int32_t rate, int32_t channels, double seconds)
{
    std::ostringstream s;
    s << "-f lavfi -i \"sine=frequency=440:sample_rate=" << rate << ":duration=" << seconds
      << ",aformat=channel_layouts="
      << (channels == 1   ? "mono"
          : channels == 2 ? "stereo"
                          : "5.1")
      << "\"";
    return s.str();
}

MuxResult Multiplex(const MuxSetup& setup, const std::vector<uint8_t>& video,
                    const std::vector<uint8_t>& audio)
{
    const bool dvd = setup.disc == DiscKind::kDVD;
    // Video CDs count the sector with its header for the clock: 75 sectors a second per speed.
    const int32_t muxRate = dvd ? 10080000 / 8 : setup.disc == DiscKind::kVCD ? 176400 : 352800;
    // On CDs the clock counts 2352 bytes a sector, but the inputs fill only 2324 of them; on DVD
    // both are 2048.
    const int32_t packSize = dvd ? 2048 : 2352;
    const int32_t sector = dvd ? 2048 : 2324;
    CMuxer muxer(muxRate, packSize);
    muxer.SetMPEGFormat(setup.disc == DiscKind::kVCD ? kMuxerFormatMPEG1 : kMuxerFormatMPEG2);
    MemoryStream videoStream(video);
    MemoryStream audioStream(audio, 4096);
    const int32_t videoBuffer = dvd ? 224 : setup.disc == DiscKind::kVCD ? 46 : 230;
    CMuxerInputMPEG1Video videoInput(&videoStream, 0xE0, 1, videoBuffer, false, dvd, sector, 0);
    muxer.AddInput(&videoInput);
    std::unique_ptr<CMuxerInput> audioInput;
    switch (setup.audio) {
    case AudioKind::kMPEG:
        audioInput = std::make_unique<CMuxerInputMPEG1Audio>(&audioStream, 0xC0, 0, 32, sector, 0);
        break;
    case AudioKind::kAC3:
        audioInput = std::make_unique<CMuxerInputAC3Audio>(&audioStream, 0xBD, 1, 58, sector, 0);
        break;
    case AudioKind::kLPCM:
        audioInput = std::make_unique<CMuxerInputPCMAudio>(&audioStream, setup.lpcmRate, setup.lpcmChannels,
                                                           setup.lpcmBits);
        break;
    case AudioKind::kNone: break;
    }
    if (audioInput)
        muxer.AddInput(audioInput.get());
    MemoryOutput output;
    RecordingInfoClient client(setup.navPacks);
    if (setup.withOutput)
        muxer.SetOutput(&output);
    muxer.SetInfoClient(&client);
    // This follows the disc, not setup.navPacks, which only decides whether the client supplies
    // the data. A DVD written without that data therefore ends in kErrNoNavigationPack.
    muxer.SetUseNavPacks(dvd);
    muxer.SetWriteEmptySectors(!dvd);
    muxer.SetDoISOEndCode(1);
    muxer.SetMaxOverrunsPerSecond(100);
    MuxResult mux;
    mux.result = muxer.Prepare(0, 0);
    if (mux.result == 0)
        mux.result = muxer.Mux();
    // The bytes are handed over after a failure too, so the stream may be partial; without an
    // output it is empty and only the reports count.
    mux.stream = std::move(output.bytes);
    mux.reports = std::move(client.reports);
    return mux;
}

std::vector<PESPacket> WalkPackets(const std::vector<uint8_t>& stream)
{
    std::vector<PESPacket> packets;
    size_t at = 0;
    auto byte = [&](size_t i) -> uint32_t { return i < stream.size() ? stream[i] : 0; };
    while (at + 4 <= stream.size()) {
        if (byte(at) != 0 || byte(at + 1) != 0 || byte(at + 2) != 1) {
            ++at;
            continue;
        }
        const uint32_t code = byte(at + 3);
        if (code == 0xBA) {
            // An MPEG-2 pack header has 14 bytes plus the stuffing counted in the low three bits
            // of its last byte, so 0xFB there gives 17. An MPEG-1 header has 12.
            if ((byte(at + 4) >> 6) == 1)
                at += 14 + (byte(at + 13) & 7);
            else
                at += 12;
            continue;
        }
        if (code == 0xB9) {
            at += 4;
            continue;
        }
        const size_t length = byte(at + 4) << 8 | byte(at + 5);
        PESPacket packet;
        packet.offset = int64_t(at);
        packet.streamId = int32_t(code);
        // System headers, padding and private stream 2 have no time stamp fields. They are listed
        // with stamps of -1 and no payload, as is a packet cut off by the end of the stream.
        if (code != 0xBB && code != 0xBE && code != 0xBF && at + 6 + length <= stream.size()) {
            BitIO io = BitIO::ForReading(std::span<const uint8_t>(stream.data() + at + 6, length));
            Int64 dts = 0;
            Int64 pts = 0;
            CMPEGTool::GetDtsPts(&io, &dts, &pts, 0);
            // Zero stands for a missing stamp, so a real stamp of 0 is also reported as -1.
            packet.pts = pts ? int64_t(pts) : -1;
            packet.dts = dts ? int64_t(dts) : -1;
            packet.payload = int64_t(at + 6) + io.GetBytePosition();
            packet.payloadSize = int32_t(int64_t(length) - io.GetBytePosition());
            // The substream number is read but stays the first byte of the payload.
            if (code == 0xBD && packet.payloadSize > 0)
                packet.substream = stream[size_t(packet.payload)];
        }
        packets.push_back(packet);
        at += 6 + length;
    }
    return packets;
}

int32_t Demultiplex(const std::vector<uint8_t>& stream, CollectingOutput& output, unsigned char selector)
{
    MemoryDemuxerInput input(stream);
    CDemuxerControl control;
    CDemuxer demuxer(&control, &input, &output, selector, nullptr, nullptr);
    demuxer.AllowResync(false);
    return demuxer.Demux();
}
