#pragma once

#include "audio/pipeline/CSoundSocket.h"

#include <array>
#include <memory>
#include <vector>

namespace platform::media {
class PcmResampler;
}

// Delivers its source's sound at another rate, as 32-bit float. The time axis is cut into blocks whose
// lengths at the two rates are in the exact ratio of the rates; each block is converted on its own from
// its stretch of input with context on both sides, so that a block comes out the same whatever order
// the blocks are read in. N source frames become round(N x out / in) frames: the last block is padded
// with silence, not dropped.
class CSampleRateConverter : public CSoundPullSocket {
public:
    CSampleRateConverter(const TRackPtr<CSoundPullSocket>& source, int rate, double parameter = 0.5);
    ~CSampleRateConverter() override;

    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override;

    // The output frames of block `block`, converting it first when the cache lacks it.
    const float* LoadChunk(int64_t block);
    static int64_t GCD(int64_t a, int64_t b);

private:
    static constexpr int kSlots = 16;

    float* Slot(int slot) { return fCache.data() + size_t(slot) * size_t(fBlockOut) * size_t(GetChannels()); }
    int64_t OutputLength(int64_t inputFrames) const;

    TRackPtr<CSoundPullSocket> fInput;
    int64_t fPosition = 0;
    int fSourceRate = 0;
    int64_t fSourceFrames = 0;  // or kOpenLength until the end is found
    bool fOpen = false;
    int32_t fBlockIn = 0;
    int32_t fBlockOut = 0;
    int32_t fContextIn = 0;  // input frames of context on each side of a block
    int32_t fContextOut = 0;
    std::array<int64_t, kSlots> fTags{};
    std::vector<float> fCache;
    std::vector<float> fInputBuffer;
    std::vector<float> fOutputBuffer;
    std::unique_ptr<platform::media::PcmResampler> fResampler;
};
