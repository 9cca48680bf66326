#pragma once

// MPEG audio: Layer II encoding with an optional CRC, Layer III encoding, and decoding of all three
// layers, through the system's codec libraries. Samples are 16-bit and interleaved; each object serves
// one stream on one thread.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::media {

// MPEG-1 Layer II, the sound of Video CDs and Super Video CDs (which need the CRC).
class Mp2Encoder {
public:
    struct Settings {
        int32_t sampleRate = 44100;
        int32_t channels = 2;      // 1 or 2
        int32_t bitRate = 224000;  // bits a second, one of the layer's rates
        int32_t mode = 0;          // 0 from the channels, 1 stereo, 2 joint stereo, 3 dual channel, 4 mono
        bool errorProtection = false;  // a CRC in every frame
    };

    static bool IsAvailable();
    // -50 for settings the encoder refuses.
    static int32_t Create(const Settings& settings, std::unique_ptr<Mp2Encoder>& encoder);
    ~Mp2Encoder();
    Mp2Encoder(const Mp2Encoder&) = delete;
    Mp2Encoder& operator=(const Mp2Encoder&) = delete;

    // Interleaved samples of the configured channels, machine byte order; the frames made so far are
    // appended to `out`. -50 when the encoder fails.
    int32_t Encode(std::span<const int16_t> interleaved, std::vector<uint8_t>& out);
    // The frames still held, padded with silence to a whole frame.
    int32_t Finish(std::vector<uint8_t>& out);

    struct State;

private:
    Mp2Encoder();
    std::unique_ptr<State> fState;
    int32_t fChannels = 2;
};

// MPEG-1 Layer III through the system's encoder library, in the library's own terms (a handle, its
// parameters, buffers of samples in and bytes out). The library is linked; IsAvailable is false only
// where it lacks its encoder.
class LameEncoder {
public:
    static bool IsAvailable();
    static std::unique_ptr<LameEncoder> Init();  // null when the library cannot make a handle
    ~LameEncoder();
    LameEncoder(const LameEncoder&) = delete;
    LameEncoder& operator=(const LameEncoder&) = delete;

    // Each returns the library's result: 0 or above on success.
    int SetInSampleRate(int rate);
    int SetOutSampleRate(int rate);
    int SetNumChannels(int channels);
    int SetQuality(int quality);
    int SetMode(int mode);  // 1 joint stereo, 3 mono
    int SetBitRate(int kilobitsPerSecond);
    int SetWriteVbrTag(bool write);
    int SetVbr(int mode);  // 0 constant, 2 the library's variable mode
    int InitParams();

    // Bytes written to `out`, or a negative library error.
    int EncodeBuffer(const int16_t* left, const int16_t* right, int frames, std::span<uint8_t> out);
    int EncodeBufferInterleaved(const int16_t* interleaved, int frames, std::span<uint8_t> out);
    // Samples at full scale +-32768.
    int EncodeBufferFloat(const float* left, const float* right, int frames, std::span<uint8_t> out);
    int EncodeFlush(std::span<uint8_t> out);
    int EncodeFlushNoGap(std::span<uint8_t> out);

    struct Handle;

private:
    LameEncoder() = default;
    Handle* fHandle = nullptr;  // the library's, closed by the destructor
};

// MPEG-1 and MPEG-2 audio of any layer, decoded to interleaved 16-bit samples.
class MpegAudioDecoder {
public:
    static std::unique_ptr<MpegAudioDecoder> Create();  // null without a decoder
    ~MpegAudioDecoder();
    MpegAudioDecoder(const MpegAudioDecoder&) = delete;
    MpegAudioDecoder& operator=(const MpegAudioDecoder&) = delete;

    // Feeds stream bytes in order; the samples of every whole frame found are appended to `samples`
    // (machine byte order). Damaged frames are skipped. -36 when the library fails outright.
    int32_t Feed(std::span<const uint8_t> bytes, std::vector<int16_t>& samples);
    // What the frames decoded so far carry; 0 before the first.
    int32_t SampleRate() const { return fRate; }
    int32_t Channels() const { return fChannels; }
    // Whether any frame header has been found.
    bool SawFrame() const { return fRate != 0; }

    struct State;

private:
    MpegAudioDecoder();
    std::unique_ptr<State> fState;
    int32_t fRate = 0;
    int32_t fChannels = 0;
};

}  // namespace platform::media
