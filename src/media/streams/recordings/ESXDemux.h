#pragma once

// A light transport-stream scanner: the map of one program (see TSProgramFollower) tells which PIDs carry
// which kind of elementary stream, and each piece of elementary payload goes to DataArrived with its codec.
// Its class-wide finders recognise the start of an elementary stream in a byte buffer and describe it.
// Nothing here throws: finders answer -1 and the scanner skips packets it cannot use.

#include "core/types/Int64.h"
#include "media/streams/recordings/TSProgramFollower.h"

#include <cstdint>
#include <map>
#include <vector>

class TSSectionPMT;
class TSSectionPMT_Stream;

namespace esx {
constexpr uint32_t kMPEGVideo = 0x6D707620;   // 'mpv '
constexpr uint32_t kMPEG4Video = 0x6D703476;  // 'mp4v'
constexpr uint32_t kH264Video = 0x68323634;   // 'h264'
constexpr uint32_t kMPEGAudio = 0x6D706120;   // 'mpa '
constexpr uint32_t kAC3Audio = 0x61632D33;    // 'ac-3'
constexpr uint32_t kAACAudio = 0x61616320;    // 'aac '
constexpr uint32_t kLPCMAudio = 0x6C70636D;   // 'lpcm'
constexpr uint32_t kLATMAudio = 0x6C61746D;   // 'latm': AAC in LOAS/LATM frames

// Stream kinds, numbered as the recorder's stream types.
enum Kind : uint8_t {
    kKindMPEGVideo = 0,
    kKindMPEGAudio = 1,
    kKindVBI = 2,
    kKindNotFollowed = 5,
    kKindAC3 = 6,
    kKindDTS = 7,
    kKindLPCM = 8,
    kKindMPEG4Video = 10,
    kKindLATM = 11,
    kKindAAC = 12,
    kKindH264 = 13,
};
constexpr int32_t kPIDs = 8192;

// The kind of a program map's stream, kKindNotFollowed for one that no recording reads.
uint8_t KindOfStream(const TSSectionPMT_Stream& stream);
}  // namespace esx

struct ESXVideoInfo {
    uint32_t codec = 0;
    int32_t pid = -1;
    int32_t streamID = 0;
    int32_t width = 0;
    int32_t height = 0;
    double pixelAspectRatio = 0;
    double frameRate = 0;
    int32_t bitRate = 0;
    uint8_t hasSequenceExtension = 0;
    uint8_t progressiveSequence = 0;
    uint8_t chromaFormat = 0;
    uint8_t hasPictureCodingExtension = 0;
    uint8_t pictureStructure = 0;
    uint8_t topFieldFirst = 0;
    uint8_t repeatFirstField = 0;
    uint8_t progressiveFrame = 0;
};

struct ESXAudioInfo {
    uint32_t codec = 0;
    int32_t pid = -1;
    int32_t streamID = 0;
    int16_t channels = 0;
    int32_t sampleRate = 0;
    int32_t bitRate = 0;
    int32_t frameSize = 0;
    int32_t samplesPerFrame = 0;
    int32_t language = 0;
};

class ESXDemux {
public:
    ESXDemux();
    virtual ~ESXDemux() = default;

    // `count` packets of 188 bytes; a packet that lost its sync byte ends the scan.
    void FeedTSData(const uint8_t* packets, int32_t count);
    void ProcessPMT(const TSSectionPMT& pmt);
    // Follows the program whose map lists `pid`; below 0, the first program of the association table.
    void FollowProgramOf(int32_t pid) { fPrograms.FollowProgramOf(pid); }

    virtual void DataArrived(uint32_t /*codec*/, int32_t /*streamId*/, int32_t /*pid*/, int32_t /*unitStart*/,
                             bool /*continuityNonZero*/, const uint8_t* /*payload*/, int32_t /*length*/)
    {
    }

    static int32_t FindSequenceHeader(const uint8_t* bytes, int32_t length, ESXVideoInfo& info);
    static int32_t FindVideoObject(const uint8_t* bytes, int32_t length, ESXVideoInfo& info);
    static int32_t FindAVCSequence(const uint8_t* bytes, int32_t length, ESXVideoInfo& info);
    static int32_t FindMP2Sync(const uint8_t* bytes, int32_t length, ESXAudioInfo& info, bool confirm);
    static int32_t FindAC3Sync(const uint8_t* bytes, int32_t length, ESXAudioInfo& info, bool confirm);
    static int32_t FindAACSync(const uint8_t* bytes, int32_t length, ESXAudioInfo& info, bool confirm);
    // The first LOAS frame that carries its stream's configuration (the rate and channels); frames that
    // refer back to an earlier one tell nothing and are passed over.
    static int32_t FindLATMSync(const uint8_t* bytes, int32_t length, ESXAudioInfo& info);
    static int32_t GetPCMInfo(const uint8_t* bytes, int32_t length, ESXAudioInfo& info);
    // The PES header's length, or -1; the time stamps are 0 unless present.
    static int32_t GetPESHeaderLength(const uint8_t* bytes, int32_t length, Int64& pts, Int64& dts);

protected:
    std::vector<uint8_t> fKinds;      // by PID
    std::vector<uint8_t> fStreamIDs;  // of each PID's current PES
    // The three letters of each stream's ISO 639 language descriptor in the program map, packed, by PID.
    std::map<int32_t, uint32_t> fMapLanguages;

private:
    void ScanPacket(const uint8_t* packet);

    TSProgramFollower fPrograms;
};
