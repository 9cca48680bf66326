#pragma once

#include "media/convert/mpeg/CDemuxer.h"
#include "media/convert/mpeg/CMuxer.h"
#include "media/convert/mpeg/CMuxerDataStream.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// An elementary stream held in memory, handed out in pieces no larger than `piece` bytes as an encoder's
// queue would.
class MemoryStream : public CMuxerDataStream {
public:
    explicit MemoryStream(std::vector<uint8_t> bytes, int32_t piece = 65536);
    int32_t ReadData(void* destination, int32_t& len) override;

private:
    std::vector<uint8_t> fBytes;
    size_t fPosition = 0;
    int32_t fPiece = 0;
};

class MemoryOutput : public CMuxerOutput {
public:
    int32_t PutData(const void* data, int32_t size) override;
    std::vector<uint8_t> bytes;
    int32_t failAt = -1;  // the put (counted from 0) that fails with a disk-full code
    int32_t puts = 0;
};

// Records the muxer's reports and, when `navPacks` is set, answers with navigation packs of the DVD
// layout whose tables are left for the authoring tool to fill.
class RecordingInfoClient : public CMuxerInfoClient {
public:
    struct Report {
        MuxerInfoType type = kMuxerInfoStart;
        int32_t size = 0;
        int32_t streamId = 0;
        int64_t scr = 0;
        int64_t dts = 0;
        int64_t pts = 0;
        int32_t duration = 0;
        int32_t flags = 0;
    };
    explicit RecordingInfoClient(bool navPacks) : fNavPacks(navPacks) {}
    void AddMuxerInfo(MuxerInfoType type, int32_t sectorSize, int32_t streamId, Int64 scr90k, Int64,
                      Int64 dts, Int64 pts, int32_t duration, int32_t flags) override;
    bool GetNV_PCK_Data(uint8_t* sector) override;
    std::vector<Report> reports;

private:
    bool fNavPacks = false;
};

// The separated streams by the id they were written under.
class CollectingOutput : public CDemuxerOutput {
public:
    int32_t PutData(int32_t streamId, const void* data, int32_t n) override;
    std::map<int32_t, std::vector<uint8_t>> streams;
    std::map<int32_t, int32_t> blocks;
};

class MemoryDemuxerInput : public CDemuxerInput {
public:
    explicit MemoryDemuxerInput(const std::vector<uint8_t>& bytes) : fBytes(bytes) {}
    int32_t GetData(void* destination, int32_t n) override;

private:
    const std::vector<uint8_t>& fBytes;
    size_t fPosition = 0;
};

// Runs ffmpeg with `arguments` (inputs, filters, codec) writing `file`, and answers the file's bytes.
std::vector<uint8_t> MakeWithFFmpeg(const std::filesystem::path& file, const std::string& arguments);

// Grainy moving pictures of the given size and rate, as ffmpeg input arguments.
std::string GrainyVideoSource(const std::string& size, const std::string& rate, double seconds);
std::string ToneSource(int32_t rate, int32_t channels, double seconds);

enum class DiscKind { kDVD, kVCD, kSVCD };
enum class AudioKind { kNone, kMPEG, kAC3, kLPCM };

struct MuxSetup {
    DiscKind disc = DiscKind::kDVD;
    AudioKind audio = AudioKind::kNone;
    int32_t lpcmRate = 48000;
    int32_t lpcmChannels = 2;
    int32_t lpcmBits = 16;
    bool navPacks = true;
    bool withOutput = true;
};

struct MuxResult {
    int32_t result = 0;
    std::vector<uint8_t> stream;
    std::vector<RecordingInfoClient::Report> reports;
};

// Multiplexes the streams as the muxer thread sets the muxer up for the disc.
MuxResult Multiplex(const MuxSetup& setup, const std::vector<uint8_t>& video,
                    const std::vector<uint8_t>& audio);

// Whole PES packets of a program stream: stream id (substream for private stream 1), PTS, DTS, payload
// offset and size, by walking its packs.
struct PESPacket {
    int64_t offset = 0;  // of the packet's start code in the stream
    int32_t streamId = 0;
    int32_t substream = -1;
    int64_t pts = -1;
    int64_t dts = -1;
    int64_t payload = 0;
    int32_t payloadSize = 0;
};
std::vector<PESPacket> WalkPackets(const std::vector<uint8_t>& stream);

// Demultiplexes a whole program stream.
int32_t Demultiplex(const std::vector<uint8_t>& stream, CollectingOutput& output, unsigned char selector = 0);
