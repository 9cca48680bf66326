#pragma once

// MPEG audio frames of a recording decoded and encoded again, as stereo AAC LC or as MP3, one source
// frame at a time. An encoder may hold samples back: a frame in can give no frame out, and the end of
// the stream drains what is held.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace platform::media {
class AacEncoder;
class MpegFrameDecoder;
}  // namespace platform::media
class CMP3Encoder;

class CMPEGAudioTranscoder {
public:
    virtual ~CMPEGAudioTranscoder();
    // The frame (null: the end of the stream) is transcoded; the frames it completes are queued.
    virtual void TranscodeFromMP2(const uint8_t* frame, int32_t length) = 0;
    // The next output frame, or false when none is queued.
    bool TakeFrame(std::vector<uint8_t>& frame);
    bool HasFrame() const { return !fReady.empty(); }

protected:
    // Decodes one source frame to stereo samples, a single channel copied to both.
    void DecodeStereo(const uint8_t* frame, int32_t length, std::vector<int16_t>& stereo);

    std::unique_ptr<platform::media::MpegFrameDecoder> fDecoder;
    std::deque<std::vector<uint8_t>> fReady;
};

class CAACTranscoder : public CMPEGAudioTranscoder {
public:
    CAACTranscoder();
    ~CAACTranscoder() override;
    // Always two channels out; with `adts` each frame carries its header, as a file of AAC frames
    // alone needs. 0, or the encoder's failure.
    int32_t Init(int32_t sampleRate, int32_t bitRate, bool adts = false);
    void TranscodeFromMP2(const uint8_t* frame, int32_t length) override;

private:
    std::unique_ptr<platform::media::AacEncoder> fEncoder;
    int32_t fSampleRate = 0;
    bool fADTS = false;
    bool fDrained = false;
};

class CMP3Transcoder : public CMPEGAudioTranscoder {
public:
    CMP3Transcoder();
    ~CMP3Transcoder() override;
    // Stereo in and out. 0, or -50 when the encoder will not start.
    int32_t Init(int32_t sampleRate, int32_t bitRate);
    void TranscodeFromMP2(const uint8_t* frame, int32_t length) override;

private:
    std::unique_ptr<CMP3Encoder> fEncoder;
    std::vector<int16_t> fHeld;
    bool fDrained = false;
};
