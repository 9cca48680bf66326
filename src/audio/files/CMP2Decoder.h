#pragma once

#include <array>
#include <cstdint>
#include <span>

// What the frame headers of an MPEG audio stream of Layer I or II tell.
struct MP2Info {
    uint8_t lowSampleRate = 0;      // 1 for the half rates of MPEG-2 (16, 22.05 and 24 kHz)
    uint8_t layer = 0;              // 1 or 2
    int16_t channels = 0;           // 1 or 2
    uint32_t frameCount = 0;        // of the whole file; headers alone do not tell it
    uint32_t sampleRate = 0;        // Hz
    uint32_t bitRate = 0;           // bit/s
    double averageFrameLength = 0;  // bytes, padding spread over the frames
    int32_t frameLength = 0;        // bytes of the last frame parsed, with its padding
    int32_t samplesPerFrame = 0;    // 384 or 1,152
};

// Decodes the frames of one MPEG audio stream of Layer I or II, in order, to two-channel PCM. The
// synthesis filter carries state from each frame to the next, so a decoder serves one stream, and a
// reader that jumps decodes a frame or two before the one it wants (PrimingFrames).
class CMP2Decoder {
public:
    // The audio frames one coded frame decodes to, at most (Layer II; Layer I gives 384).
    static constexpr int32_t kMaxFrames = 1152;

    // The header fields of the frame being decoded, and what follows from them.
    struct frame_params {
        int32_t version = 0;  // 1 MPEG-1, 0 the half rates of MPEG-2
        int32_t layer = 0;    // 1, 2 or 3
        int32_t hasCRC = 0;
        int32_t bitRateIndex = 0;
        int32_t sampleRateIndex = 0;
        int32_t padding = 0;
        int32_t privateBit = 0;
        int32_t mode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
        int32_t modeExtension = 0;
        int32_t copyright = 0;
        int32_t original = 0;
        int32_t emphasis = 0;
        int32_t channels = 0;
        int32_t jsBound = 0;       // the first subband whose samples both channels share
        int32_t subbandLimit = 0;  // subbands from here on carry nothing
        int32_t tableNumber = 0;   // Layer II allocation table, 0 to 4
    };

    CMP2Decoder();
    ~CMP2Decoder();
    CMP2Decoder(const CMP2Decoder&) = delete;
    CMP2Decoder& operator=(const CMP2Decoder&) = delete;

    // Decodes the frame at `frame`, of which `length` bytes are held (bits past them read as zeros),
    // into two interleaved channels: 32-bit floats in -1 to 1 with `floatOutput`, else signed 16-bit
    // samples in the machine's byte order. A single channel goes to both. `destination` has room for
    // kMaxFrames two-channel frames. A frame whose header is not valid gives kMaxFrames frames of
    // silence, one whose check word is wrong or whose allocations are not allowed its own length of
    // silence, after which the filter starts again from silence. Returns the bytes written.
    int32_t DecodeFrame(const uint8_t* frame, int32_t length, bool floatOutput, void* destination);
    // Back to the silence the decoder starts with.
    void Reset();
    const frame_params& GetFrameParams() const { return fParams; }
    // The frames to decode before the one wanted after a jump, so that it comes out as it does when
    // the stream is decoded from its start.
    static constexpr int32_t PrimingFrames(int32_t layer) { return layer == 1 ? 2 : 1; }

    // The consecutive frames from the buffer's first byte, up to its last 4 bytes: 0 when every header
    // met is valid (the info then tells the last), -50 otherwise. The frame count is left 0.
    static int32_t ParseMP2(const uint8_t* buffer, uint32_t length, MP2Info& info);
    // The offset of the first frame header in the buffer and the frame's length; -1 for none.
    static int32_t FindMP2Sync(const uint8_t* buffer, int32_t length, int32_t& frameLength);
    // The distance from the header at the buffer's first byte to the next header; 0 for none.
    static int32_t GetMP2ChunkLength(const uint8_t* buffer, int32_t length);
    // Whether the four header bytes (big-endian) start a frame of Layer I or II; sets its length.
    static bool IsValidMP2Sync(uint32_t header, int32_t& frameLength);

private:
    static constexpr int kChannels = 2;
    static constexpr int kSubbands = 32;
    static constexpr int kRing = 1024;

    // One set of 32 subband samples of a channel through the filter bank: 32 output samples at `out`,
    // every second one.
    void SubBandSynthesis(int channel, const float* subbands, float* out);
    void ClearRing(int channel);
    // The frame's samples from the output, a single channel copied to both, as DecodeFrame writes them;
    // the bytes written.
    int32_t WriteOutput(int32_t frames, bool floatOutput, void* destination);
    // The side information and samples of the frame through the filter bank into the output; false
    // for a damaged frame or a wrong check word.
    bool DecodeLayerI(std::span<const uint8_t> frame);
    bool DecodeLayerII(std::span<const uint8_t> frame);

    frame_params fParams;
    // Dequantised samples of one granule: channel, set of 32, subband.
    std::array<std::array<std::array<float, kSubbands>, 3>, kChannels> fFraction{};
    std::array<std::array<float, kRing>, kChannels> fRing{};
    std::array<int32_t, kChannels> fRingOffset{64, 64};
    // The frame's samples as floats, before they are rounded for 16-bit output.
    std::array<float, kMaxFrames * kChannels> fOutput{};
};
