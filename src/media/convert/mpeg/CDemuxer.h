#pragma once

#include "core/types/Int64.h"
#include "media/convert/mpeg/CMPEGTool.h"

#include <cstdint>
#include <vector>

// Where the demuxer reads the program stream.
class CDemuxerInput {
public:
    virtual ~CDemuxerInput() = default;
    // 0 when all n bytes were delivered, -39 otherwise (the end of the input).
    virtual int32_t GetData(void* destination, int32_t n) = 0;
    // The next n bytes read where the input holds them, for an input that can hand them over without
    // copying; they stay valid until the next read. Null, with nothing read, where they must be read
    // with GetData.
    virtual const uint8_t* GetDataInPlace(int32_t /*n*/) { return nullptr; }
};

// Where the separated streams go: 0xE0 the video, 0xC0 the chosen audio whatever its kind.
class CDemuxerOutput {
public:
    virtual ~CDemuxerOutput() = default;
    virtual int32_t PutData(int32_t streamId, const void* data, int32_t n) = 0;
};

// Told of the streams' parameters as their headers pass.
class CDemuxerControl {
public:
    virtual ~CDemuxerControl() = default;
    virtual void SetDemuxerAudioDrift(int32_t) {}
    virtual void SetIsMPEG2() {}
    virtual void NewVideoFrameInfo(MPEGTool_VideoFrameInfo*) {}
    virtual void NewAudioFrameInfo(MPEGTool_AudioFrameInfo*) {}
    virtual void NewSystemInfo(MPEGTool_SystemInfo*) {}
};

// Splits an MPEG-1 or MPEG-2 program stream into its video and one chosen audio stream, written in
// large blocks that start at sequence headers, and cuts audio that starts before the video.
class CDemuxer {
public:
    static constexpr int32_t kPacketBufferSize = 65536;
    static constexpr int32_t kVideoBufferSize = 2500000;
    static constexpr int32_t kAudioBufferSize = 56000;
    static constexpr int32_t kVideoStreamId = 0xE0;
    static constexpr int32_t kAudioStreamId = 0xC0;

    // `audioSelector` 0 takes the first audio stream met; otherwise its low 3 bits number the stream.
    CDemuxer(CDemuxerControl* control, CDemuxerInput* input, CDemuxerOutput* output,
             unsigned char audioSelector, Int64* firstVideoPTS, Int64* firstAudioPTS);
    virtual ~CDemuxer();
    CDemuxer(const CDemuxer&) = delete;
    CDemuxer& operator=(const CDemuxer&) = delete;

    virtual void AllowResync(bool allow) { fAllowResync = allow; }
    // Reads the whole input. 0 at its end, -39 when it ends inside a header or packet (what was whole is
    // flushed either way), or the first error; output errors are thrown.
    virtual int32_t Demux(bool unused = false);
    virtual Int64 GetFirstVideoPTS() const { return fFirstVideoPTS; }
    virtual Int64 GetFirstAudioPTS() const { return fFirstAudioPTS; }
    virtual double GetAudioStartDrift() const { return fDrift; }
    // 0x100 + the code's last byte, or 0 when the input ended.
    virtual int32_t ScanToNextStartCode(CDemuxerInput* input);
    virtual int32_t DoPack();
    virtual int32_t DoSystemHeader();
    virtual int32_t DoUnusedPacket();
    virtual int32_t DoPacket(unsigned char streamId);
    virtual void FlushPackets(bool final);
    virtual void UpdateVideoBuffer();
    virtual void UpdateAudioBuffer();

    // The chosen audio: stream id and substream id (-1 until chosen; substream -1 for MPEG audio).
    int32_t GetAudioStreamId() const { return fAudioStream; }
    int32_t GetAudioSubstreamId() const { return fAudioSubstream; }

private:
    // A structure's length and its body, at fBody: in the input where it holds it, else in fPacket.
    int32_t ReadBody(int32_t& length);
    void NoteFirstPTS(int64_t& first);
    bool ChooseAudio(unsigned char streamId, int32_t substream);
    int32_t AppendVideo(const uint8_t* data, int32_t n);
    int32_t DoVideoPayload(const uint8_t* data, int32_t n, bool hasDTS);
    int32_t DoAudioPayload(unsigned char streamId, const uint8_t* data, int32_t n, bool first);
    int32_t AppendAudio(const uint8_t* data, int32_t n);
    void FlushAll(bool final);
    void CutIncompleteLastFrame();

    CDemuxerControl* fControl = nullptr;
    CDemuxerInput* fInput = nullptr;
    CDemuxerOutput* fOutput = nullptr;
    std::vector<uint8_t> fPacket;
    const uint8_t* fBody = nullptr;  // the body read last
    std::vector<uint8_t> fVideo;
    int32_t fVideoHeld = 0;
    std::vector<uint8_t> fAudio;
    int32_t fAudioHeld = 0;
    int32_t fAudioTail = 0;  // the last held bytes, kept back for the next flush
    bool fAllowResync = true;
    double fDrift = 0;
    int64_t fFirstVideoPTS = 0;
    int64_t fFirstAudioPTS = 0;
    int32_t fFirstTemporalReference = -1;
    int64_t fCurrentPTS = 0;
    Int64* fFirstVideoPTSOut = nullptr;
    Int64* fFirstAudioPTSOut = nullptr;
    bool fDriftReported = false;
    unsigned char fAudioSelector = 0;
    int32_t fAudioStream = -1;
    int32_t fAudioSubstream = -1;
    int32_t fLPCMBits = 16;
    int32_t fLPCMChannels = 2;
    MPEGTool_VideoFrameInfo fVideoInfo;
    bool fZeroAlreadyRead = false;
    bool fAudioWritten = false;
    bool fMPEG2Seen = false;
    std::vector<uint8_t> fLPCMCarry;  // packed LPCM bytes short of a whole group
};
