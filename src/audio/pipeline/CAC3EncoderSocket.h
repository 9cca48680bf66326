#pragma once

#include "audio/pipeline/CSoundSocket.h"

#include <memory>
#include <vector>

namespace platform::media {
class Ac3Encoder;
}

// Encodes 64-bit float sound, mono, stereo or 5.1, into an AC-3 stream written to a byte sink: the frames
// written gather into blocks of 1,536, each full block becomes one A/52 frame at once, and the final
// flush pads the last block with silence. Each socket encodes with a codec state of its own.
class CAC3EncoderSocket : public CSoundPushSocket {
public:
    static constexpr int kBlockFrames = 1536;
    // Audio coding modes.
    static constexpr int kDualMono = 0;
    static constexpr int kMono = 1;
    static constexpr int kStereo = 2;
    // Three front and two surround channels with the low frequencies: six channels in the movie
    // library's 5.1 order.
    static constexpr int kSurround = 7;

    // The channels a coding mode takes.
    static int ChannelsOf(int codingMode);

    // A destination whose frames are not bytes: -50. Dual mono is carried as stereo, its two programmes
    // each in its own channel.
    CAC3EncoderSocket(const TRackPtr<CDataPushSocket>& destination, int rate, int codingMode,
                      int kilobitsPerSecond, bool dynamicRange);
    // Pads and encodes a partial block that Finish did not, unless an exception is unwinding; an error
    // here cannot be reported, which is why a caller finishes the stream first.
    ~CAC3EncoderSocket() override;

    // Takes the frames (null: silence) at the current position and answers the frames taken since the
    // start. A failed encode keeps its block, which the next write encodes again.
    int32_t Write(const void* buffer, int32_t frames, int64_t position) override;
    // Final: pads and encodes a partial block; either way the destination is flushed alike.
    void Flush(bool final) override;
    // The end of the stream: the last frame encoded and written, the destination flushed; errors are
    // thrown.
    void Finish() { Flush(true); }

    // Only the channels the coding mode has.
    void SetChannels(int channels) override;

private:
    void EncodeBlock(const double* samples);

    TRackPtr<CDataPushSocket> fDestination;
    int fCodingMode = kStereo;
    int fKilobitsPerSecond = 192;
    bool fDynamicRange = false;
    int32_t fGathered = 0;
    int64_t fPosition = 0;
    bool fFinished = false;
    std::vector<double> fBlock;
    std::unique_ptr<platform::media::Ac3Encoder> fEncoder;
};
