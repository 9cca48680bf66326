/*
 * Measures the peak of a source and, separately, prepares a source with state after a jump. The
 * measurer reads chunk by chunk, through a float converter if the sample type needs one, and keeps
 * the lowest and highest values until the frames are done or the source runs short. The stabilizer
 * compares each explicit position with fExpected, the frame at which the source would go on, and
 * on a mismatch reads earlier frames first. Its reads of the source therefore have to keep
 * fExpected up to date.
 */
#include "audio/pipeline/CSoundMeasures.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>

CAmplitudeMeasurer::CAmplitudeMeasurer(const TRackPtr<CSoundPullSocket>& source, int32_t chunkFrames)
    : fChunkFrames(chunkFrames)
{
    if (!source || chunkFrames < 1)
        LException::Throw(kErrParam);
    fSource = NativelyHandledSampleType(source->GetSampleType())
                  ? source
                  : source->MakeTraitsConverter(
                        CSoundTraits(CSampleType::kFloat32, source->GetChannels(), source->GetSampleRate()),
                        0.5, chunkFrames);
    fBuffer.resize(size_t(chunkFrames) * size_t(fSource->GetFrameSize()));
}

bool CAmplitudeMeasurer::NativelyHandledSampleType(const CSampleType& type)
{
    return type == CSampleType::k16Bit || type == CSampleType::kSwapped16Bit || type == CSampleType::kFloat32;
}

double CAmplitudeMeasurer::MeasurePeakAmplitude(int64_t frames, int64_t position)
{
    const bool open = frames == CDataSocket::kOpenLength;
    const int64_t limit = open ? fChunkFrames : frames;
    double lowest = 0;
    double highest = 0;
    const CSampleType type = fSource->GetSampleType();
    const int channels = fSource->GetChannels();
    for (int64_t measured = 0; measured < limit;) {
        const auto n = int32_t(std::min<int64_t>(fChunkFrames, limit - measured));
        const int32_t delivered = fSource->ReadBounded(fBuffer.data(), n, position);
        const int64_t samples = int64_t(delivered) * channels;
        if (type == CSampleType::kFloat32) {
            const auto* values = reinterpret_cast<const float*>(fBuffer.data());
            for (int64_t i = 0; i < samples; ++i) {
                const double v = values[i];
                // Both extremes start at 0, so silence gives 0; a NaN fails both comparisons and
                // is ignored.
                if (v < lowest)
                    lowest = v;
                if (v > highest)
                    highest = v;
            }
        } else {
            const bool swapped = type == CSampleType::kSwapped16Bit;
            int16_t low = 0;
            int16_t high = 0;
            for (int64_t i = 0; i < samples; ++i) {
                uint16_t bits = 0;
                std::memcpy(&bits, fBuffer.data() + 2 * i, 2);
                // A swapped sample read as 0x0080 becomes 0x8000, which is -32768 as int16_t.
                if (swapped)
                    bits = uint16_t(bits << 8 | bits >> 8);
                const auto v = int16_t(bits);
                low = std::min(low, v);
                high = std::max(high, v);
            }
            // Both ends of the 16-bit range measure as full scale.
            lowest = std::min(lowest, low / 32768.0);
            highest = std::max(highest, high / 32767.0);
        }
        if (delivered < n)
            break;
        if (position != CDataSocket::kCurrentPosition)
            position += n;
        // With an open length `measured` stays at 0, so the loop asks for full chunks until a
        // short read ends it.
        if (!open)
            measured += n;
    }
    return std::max(-lowest, highest);
}

CStabilizerSocket::CStabilizerSocket(const TRackPtr<CSoundPullSocket>& source, int32_t preRollFrames)
    : CSoundPullSocket(source ? CSoundTraits(*source) : CSoundTraits(CSampleType(), 0, 0)), fSource(source),
      fPreRoll(std::max(preRollFrames, 0))
{
    if (!fSource)
        LException::Throw(kErrParam);
}

int32_t CStabilizerSocket::Read(void* buffer, int32_t frames, int64_t position)
{
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t silent = 0;
    if (position != kCurrentPosition && position != fExpected) {
        if (position < 0) {
            // Before the first frame there is nothing to hear: silence, then the source from its start.
            silent = int32_t(std::min<int64_t>(-position, frames));
            if (silent > 0)
                GetSampleType().FillWithSilence(out, int64_t(silent) * GetChannels());
            out += int64_t(silent) * GetFrameSize();
            frames -= silent;
            position = 0;
        }
        // With a pre-roll of 1000, a jump to 5000 first reads frames 4000 to 4999; a jump to 300
        // has only frames 0 to 299 to read.
        const int64_t start = std::max<int64_t>(position - fPreRoll, 0);
        const auto count = int32_t(position - start);
        if (count > 0 && frames > 0) {
            void* into = out;
            // The pre-roll goes into the caller's buffer when it fits, since the real read starts
            // at the same address and overwrites it. Otherwise it goes to the scratch, which is
            // sized for the longest pre-roll.
            if (frames < count) {
                if (int64_t(fScratch.size()) < int64_t(count) * GetFrameSize())
                    fScratch.resize(size_t(fPreRoll) * size_t(GetFrameSize()));
                into = fScratch.data();
            }
            const int32_t got = fSource->ReadBounded(into, count, start);
            fExpected = start + got;
            // The source ended within the pre-roll, so nothing is left at the wanted position.
            if (got < count)
                return silent;
        } else {
            fExpected = start;
            position = start;
        }
    }
    if (frames <= 0)
        return silent;
    const int32_t got = fSource->ReadBounded(out, frames, position);
    // For an explicit read fExpected equals `position` by now, so adding the delivered frames
    // gives the place where the source goes on.
    fExpected += got;
    return silent + got;
}
