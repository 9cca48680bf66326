#pragma once

#include "audio/pipeline/CSoundSocket.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform::media {
class Ac3Decoder;
enum class Ac3Channel;
}  // namespace platform::media

// What the header of an A/52 sync frame says, from its first seven bytes in standard byte order.
struct AC3FrameInfo {
    int sampleRate = 0;
    int kilobitsPerSecond = 0;
    int codingMode = 0;  // acmod, 0 to 7
    bool lfe = false;
    int frameBytes = 0;

    // Nothing when the bytes hold no sync word or an impossible rate or size.
    static std::optional<AC3FrameInfo> Parse(const uint8_t* bytes, size_t count);
};

// Turns an AC-3 elementary stream, read as bytes from its source, into interleaved 64-bit float sound in
// the layout asked for: frame k of the stream is sample frames 1,536 k to 1,536 k + 1,535. A source of
// known length is read at any frame, through an index of its frames when it is short or their sizes
// change, else by their common size; one of open length is read front to back. Streams in either byte
// order, with a fixed prefix before each frame, are read. Each socket decodes with a codec state of its
// own.
class CAC3DecoderSocket : public CSoundPullSocket {
public:
    static constexpr int kFrameSamples = 1536;
    static constexpr int kMostFrameBytes = 3840;

    // `codingMode` is the layout wanted (acmod 0 to 7), with an LFE channel when `lfe` is set. A start
    // that holds no AC-3 frame: -208.
    CAC3DecoderSocket(const TRackPtr<CDataPullSocket>& source, int codingMode, bool lfe, double drcHigh,
                      double drcLow, double thirdLevel);
    // The channels of `layout`, in its order, where a channel the stream lacks is silence: a layer that
    // takes 5.1 in another order than a coding mode's is given it so.
    CAC3DecoderSocket(const TRackPtr<CDataPullSocket>& source,
                      std::vector<platform::media::Ac3Channel> layout, double drcHigh);
    ~CAC3DecoderSocket() override;

    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override;

    // The decoded sample frames of AC-3 frame `frame`, decoding it first when the cache lacks it.
    const double* LoadAC3Packet(int64_t frame);
    // The channels of a layout: its full-bandwidth channels, and one more with LFE.
    static int ModeToChanCount(bool lfe, int codingMode);
    // The offset of every frame's sync word from `prefix` on, then the stream's length; empty when the
    // first MiB holds frames of one size only. A header that is not one ends the index there: what
    // follows is padding.
    static std::vector<uint64_t> CollectChunks(const TRackPtr<CDataPullSocket>& source, uint32_t prefix);

private:
    static constexpr int kSlots = 16;
    static constexpr int kWindow = 4096;

    bool Streaming() const { return fFrames == kOpenLength; }
    // A slot's samples, taken from the heap when the slot is first used.
    double* Slot(int slot);
    // Decodes the frame's bytes into the slot, or only into the codec's state for a slot below 0.
    void DecodeInto(int slot, int64_t frame, uint8_t* bytes, size_t count);
    // The bytes of frame `frame` of a stream of known length, from its sync word on, read into the read
    // buffer.
    bool FrameBytes(int64_t frame, uint8_t*& bytes, size_t& count);

    TRackPtr<CDataPullSocket> fSource;
    std::vector<platform::media::Ac3Channel> fLayout;
    double fAverageFrameBytes = 0;
    int fFrameBytes = 0;
    int fPrefix = 0;
    bool fSwapped = false;
    int64_t fFrames = 0;
    int64_t fPosition = 0;
    int64_t fEndFrame = -1;
    std::array<int64_t, kSlots> fTags{};
    std::array<std::unique_ptr<double[]>, kSlots> fCache;
    std::vector<uint64_t> fIndex;
    std::vector<uint8_t> fBuffer;
    std::vector<uint8_t> fFrame;  // the frame being decoded, in standard byte order
    int fHeld = 0;
    int64_t fLastDecoded = -2;
    std::unique_ptr<platform::media::Ac3Decoder> fDecoder;
};
