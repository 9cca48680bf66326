#include "audio/pipeline/CSampleRateConverter.h"

#include "audio/pipeline/BlockCache.h"
#include "audio/pipeline/CSoundConverterInputSocket.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/media/PcmResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Blocks this long at the lower rate keep the cost of starting the converter afresh for each small.
constexpr int64_t kLeastBlockFrames = 4096;

}  // namespace

int64_t CSampleRateConverter::GCD(int64_t a, int64_t b)
{
    while (b != 0)
        a = std::exchange(b, a % b);
    return a;
}

CSampleRateConverter::CSampleRateConverter(const TRackPtr<CSoundPullSocket>& source, int rate, double)
    : CSoundPullSocket(CSoundTraits(CSampleType::kFloat32, source ? source->GetChannels() : 0, rate))
{
    if (!source || rate < 1 || source->GetSampleRate() < 1 || source->GetChannels() < 1)
        LException::Throw(kErrParam);
    fInput =
        TRackPtr<CSoundPullSocket>(new CSoundConverterInputSocket(source, CSampleType::kFloat32, {}, 0x4000));
    fSourceRate = source->GetSampleRate();
    fSourceFrames = fInput->GetFrameCount();
    fOpen = fSourceFrames == kOpenLength;
    const int64_t g = GCD(fSourceRate, rate);
    const int64_t unitIn = fSourceRate / g, unitOut = rate / g;
    // A chain's sound is heard or written: the filter that folds nothing above the new half rate back.
    fResampler = std::make_unique<platform::media::PcmResampler>(
        fSourceRate, rate, GetChannels(), platform::media::PcmResampler::Quality::kBest);
    // The context is whole units of the ratio, so that it maps to a whole number of output frames.
    const int64_t contextUnits = (fResampler->ContextFrames() + unitIn - 1) / unitIn;
    fContextIn = int32_t(contextUnits * unitIn);
    fContextOut = int32_t(contextUnits * unitOut);
    const int64_t units =
        std::max<int64_t>((kLeastBlockFrames + std::min(unitIn, unitOut) - 1) / std::min(unitIn, unitOut), 1);
    if (units * std::max(unitIn, unitOut) > 0x100000)
        LException::Throw(kErrParam);  // rates too far apart in their ratio for blocks of sane size
    fBlockIn = int32_t(units * unitIn);
    fBlockOut = int32_t(units * unitOut);
    fTags.fill(-1);
    const size_t channels = size_t(GetChannels());
    fCache.resize(size_t(kSlots) * size_t(fBlockOut) * channels);
    fInputBuffer.resize(size_t(fBlockIn + 2 * fContextIn) * channels);
    fOutputBuffer.resize(size_t(fBlockOut + 2 * fContextOut) * channels);
}

CSampleRateConverter::~CSampleRateConverter() = default;

int64_t CSampleRateConverter::OutputLength(int64_t inputFrames) const
{
    return int64_t(std::llround(double(inputFrames) * GetSampleRate() / fSourceRate));
}

int64_t CSampleRateConverter::GetFrameCount() const
{
    return fSourceFrames == kOpenLength ? kOpenLength : OutputLength(fSourceFrames);
}

const float* CSampleRateConverter::LoadChunk(int64_t block)
{
    bool held = false;
    const int slot = PickBlockSlot(fTags, block, held);
    if (held)
        return Slot(slot);
    float* const out = Slot(slot);
    const size_t channels = size_t(GetChannels());
    const int64_t start = block * fBlockIn;
    if (fSourceFrames != kOpenLength && start >= fSourceFrames) {
        std::fill_n(out, size_t(fBlockOut) * channels, 0.0f);
        return out;
    }
    // The block's input with its context; before the first frame and after the last is silence.
    const int64_t from = start - fContextIn;
    const int32_t wanted = fBlockIn + 2 * fContextIn;
    std::fill(fInputBuffer.begin(), fInputBuffer.end(), 0.0f);
    const int64_t skip = std::max<int64_t>(-from, 0);
    const auto ask = int32_t(wanted - skip);
    const int32_t got = fInput->ReadBounded(fInputBuffer.data() + skip * channels, ask, from + skip);
    if (got < ask && fOpen) {
        // The end of a source of open length: it is known now.
        const int64_t end = from + skip + got;
        if (end < fSourceFrames || fSourceFrames == kOpenLength)
            fSourceFrames = std::max<int64_t>(end, 0);
    }
    fResampler->Convert(fInputBuffer.data(), wanted, fOutputBuffer.data(), fBlockOut + 2 * fContextOut);
    std::memcpy(out, fOutputBuffer.data() + size_t(fContextOut) * channels,
                size_t(fBlockOut) * channels * sizeof(float));
    return out;
}

int32_t CSampleRateConverter::Read(void* buffer, int32_t frames, int64_t position)
{
    if (position != kCurrentPosition)
        fPosition = position;
    const size_t channels = size_t(GetChannels());
    auto* out = static_cast<float*>(buffer);
    int32_t total = 0;
    while (total < frames) {
        // The stream ends where the source's converted frames do, once the source's length is known.
        if (fSourceFrames != kOpenLength && fPosition >= OutputLength(fSourceFrames))
            break;
        if (fPosition < 0) {
            const auto n = int32_t(std::min<int64_t>(-fPosition, frames - total));
            std::fill_n(out, size_t(n) * channels, 0.0f);
            out += size_t(n) * channels;
            fPosition += n;
            total += n;
            continue;
        }
        const int64_t block = fPosition / fBlockOut;
        const float* chunk = LoadChunk(block);
        const int64_t offset = fPosition - block * fBlockOut;
        int64_t n = std::min<int64_t>(frames - total, fBlockOut - offset);
        if (fSourceFrames != kOpenLength)
            n = std::min(n, OutputLength(fSourceFrames) - fPosition);
        if (n <= 0)
            break;
        std::memcpy(out, chunk + size_t(offset) * channels, size_t(n) * channels * sizeof(float));
        out += size_t(n) * channels;
        fPosition += n;
        total += int32_t(n);
    }
    return total;
}
