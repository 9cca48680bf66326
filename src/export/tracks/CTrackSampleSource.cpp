/*
 * Turns the chunks that a reader thread puts into the shared ring into sample data for a sink. Run
 * starts the reader, takes full chunks one at a time and gives each back once its sound is used.
 * When only the byte order may differ, the bytes go to the sink directly or swapped; otherwise
 * Convert maps the channels, resamples if the rate changes and passes floats to Encode. Flush gets
 * the resampler's tail after the last chunk. Every failure is kept as plain values until
 * FinishConsuming is called to end the reader.
 */
#include "export/tracks/CTrackSampleSource.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/Log.h"
#include "disc/CTrack.h"
#include "platform/Errors.h"
#include "platform/media/PcmResampler.h"
#include "recording/CChunk.h"
#include "recording/CChunkReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kCDSectorSize = 2352;
constexpr int32_t kSourceChannels = 2;
constexpr int32_t kSourceFrameBytes = 4;
// The longest wait for a chunk before the loop looks at the cancel state again.
constexpr int kPollMs = 50;
// Maps -32768 to -1.0 and 32767 to just under 1.0.
constexpr float kFromInt16 = 1.0f / 32768.0f;

// The formats agree in everything but the byte order of their 16-bit samples.
bool SameButOrder(const TrackPCMFormat& a, const TrackPCMFormat& b)
{
    return a.rate == b.rate && a.channels == b.channels && a.bits == b.bits && a.isFloat == b.isFloat &&
           a.isSigned == b.isSigned;
}

void Swap16(std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

int64_t Clamp(double value, double low, double high)
{
    return int64_t(std::lround(std::clamp(value, low, high)));
}

// Appends one sample of `bits` in the byte order asked for.
void PutSample(std::vector<uint8_t>& out, uint64_t value, int bytes, bool bigEndian)
{
    // The value 0x1234 in two bytes goes out as 12 34 big-endian and 34 12 little-endian; bits
    // above the width are cut off.
    for (int i = 0; i < bytes; ++i) {
        const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
        out.push_back(uint8_t(value >> shift));
    }
}

}  // namespace

CTrackSampleSource::CTrackSampleSource(CTrack& track, const TrackPCMFormat& output,
                                       CProgressIndicator* progress)
    : fTrack(track), fOutput(output), fProgress(progress)
{
    // Integer samples may have 8 to 32 bits, float samples exactly 32 or 64.
    if (output.channels < 1 || output.channels > 48 || output.rate < 1 || output.bits < 8 ||
        output.bits > 64 || (output.isFloat && output.bits != 32 && output.bits != 64) ||
        (!output.isFloat && output.bits > 32))
        LException::Throw(kErrParam);
    if (CDiscChunks::cChunks == nullptr)
        LException::Throw(kErrNilPointer);
    fDirect = SameButOrder(output, kTrackSourceFormat);
    // The resampler is set up for the output's channel count because Convert maps the channels
    // before it resamples.
    if (!fDirect && output.rate != kTrackSourceFormat.rate)
        fResampler = std::make_unique<platform::media::PcmResampler>(
            kTrackSourceFormat.rate, output.rate, output.channels,
            platform::media::PcmResampler::Quality::kBest);
}

CTrackSampleSource::~CTrackSampleSource() = default;

int64_t CTrackSampleSource::OutputFrames(int64_t sourceFrames, int32_t outputRate)
{
    // Multiplied first in 64 bits, then truncated: one sector's 588 frames make 588 * 48000 /
    // 44100 = 640 frames at 48,000 Hz.
    return sourceFrames * outputRate / kTrackSourceFormat.rate;
}

void CTrackSampleSource::Run(const Sink& sink)
{
    CDiscChunks& ring = *CDiscChunks::cChunks;
    // The reader runs from here on, so every way out of the loop below has to reach
    // FinishConsuming.
    const std::shared_ptr<CProducerLatch> latch = StartTrackProducer(fTrack, 1);
    // A thread must not wait for the reader while an exception of its own is alive: the failure is taken
    // out of its handler first.
    int32_t failure = kNoErr;
    TCFString message;
    platform::SourceLocation where = platform::SourceLocation::current();
    std::vector<uint8_t> swapped;
    try {
        for (;;) {
            if (fProgress)
                fProgress->CheckCancelCondition();
            CChunk* chunk = ring.TakeFull(kPollMs);
            if (!chunk) {
                // A reader that has ended has queued its last chunk before it did.
                if (latch->IsSignalled() && ring.GetFullQueue().IsEmpty())
                    LException::Throw(kErrIO);
                continue;
            }
            // Copied out now because the chunk must not be read after PopQueue, when the reader
            // may fill it again.
            const int32_t error = chunk->fError;
            const std::optional<GivenUpFailure> raised = chunk->fFailure;
            const bool last = chunk->fEndOfData;
            const int32_t sectors = chunk->fSectorsFilled;
            try {
                if (error == kNoErr && sectors > 0) {
                    if (chunk->fSectorSize != kCDSectorSize)
                        LException::Throw(kErrParam);
                    const std::span<const uint8_t> bytes(chunk->fData, size_t(sectors) * kCDSectorSize);
                    if (!fDirect) {
                        Convert(bytes, sink);
                    } else if (fOutput.bigEndian) {
                        // The swap is done on a copy, as the bytes belong to the ring.
                        swapped.assign(bytes.begin(), bytes.end());
                        Swap16(swapped);
                        sink(swapped);
                    } else {
                        sink(bytes);
                    }
                }
            } catch (...) {
                // A sink that throws must not keep the chunk out of the ring.
                chunk->PopQueue();
                throw;
            }
            chunk->PopQueue();
            if (error != kNoErr)
                RaiseChunkError(error, raised);
            if (fProgress)
                fProgress->UpdateProgress(sectors);
            // Tested after the sink has run, since the last chunk may carry sound as well.
            if (last)
                break;
        }
        if (!fDirect)
            Flush(sink);
    } catch (const LException& error) {
        failure = error.GetErrorCode();
        message = error.GetErrorString();
        where = error.GetWhere();
    } catch (...) {
        LogCaught();
        failure = CurrentExceptionCode();
    }
    FinishConsuming(ring, *latch, failure, message, where);
}

void CTrackSampleSource::Convert(std::span<const uint8_t> source, const Sink& sink)
{
    const int frames = int(source.size() / kSourceFrameBytes);
    const int channels = fOutput.channels;
    fMapped.resize(size_t(frames) * size_t(channels));
    for (int f = 0; f < frames; ++f) {
        const uint8_t* frame = source.data() + size_t(f) * kSourceFrameBytes;
        for (int c = 0; c < channels; ++c) {
            // Mono takes the left channel alone; four channels get left, right, left, right.
            const uint8_t* sample = frame + 2 * (c % kSourceChannels);
            fMapped[size_t(f) * size_t(channels) + size_t(c)] =
                float(int16_t(sample[0] | (sample[1] << 8))) * kFromInt16;
        }
    }
    if (!fResampler) {
        Encode(fMapped.data(), frames, sink);
        return;
    }
    // The resampler may hold frames back and release them in a later call, so the buffer has 256
    // frames to spare: 44,100 frames to 48,000 Hz get room for 48,256.
    const int room = int(OutputFrames(frames, fOutput.rate)) + 256;
    fResampled.resize(size_t(room) * size_t(channels));
    const int made = fResampler->Process(fMapped.data(), frames, fResampled.data(), room);
    Encode(fResampled.data(), made, sink);
}

void CTrackSampleSource::Flush(const Sink& sink)
{
    if (!fResampler)
        return;
    constexpr int kRoom = 4096;
    fResampled.resize(size_t(kRoom) * size_t(fOutput.channels));
    for (;;) {
        // Null input with no frames asks for what the resampler still holds, repeated until it
        // gives nothing more.
        const int made = fResampler->Process(nullptr, 0, fResampled.data(), kRoom);
        if (made <= 0)
            break;
        Encode(fResampled.data(), made, sink);
    }
}

void CTrackSampleSource::Encode(const float* samples, int frames, const Sink& sink)
{
    if (frames <= 0)
        return;
    const size_t count = size_t(frames) * size_t(fOutput.channels);
    const int bytes = (fOutput.bits + 7) / 8;
    fCoded.clear();
    fCoded.reserve(count * size_t(bytes));
    for (size_t i = 0; i < count; ++i) {
        const float sample = samples[i];
        uint64_t value = 0;
        if (fOutput.isFloat && fOutput.bits == 32) {
            uint32_t word = 0;
            std::memcpy(&word, &sample, sizeof word);
            // Float output keeps the sample's bit pattern and is not clipped to full scale.
            value = word;
        } else if (fOutput.isFloat) {
            const double wide = sample;
            std::memcpy(&value, &wide, sizeof value);
        } else {
            // Full scale of the width, rounded and kept inside it.
            const double scale = std::ldexp(1.0, fOutput.bits - 1);
            // At 16 bits the scale is 32768: 0.5 becomes 16384, -1.0 becomes -32768, and 1.0 is
            // held at 32767.
            int64_t level = Clamp(double(sample) * scale, -scale, scale - 1);
            // Moves silence to the middle of the range: at 8 bits, -128 to 127 becomes 0 to 255.
            if (!fOutput.isSigned)
                level += int64_t(scale);
            value = uint64_t(level);
        }
        PutSample(fCoded, value, bytes, fOutput.bigEndian);
    }
    // fCoded is used again for the next piece, so the sink must be done with the bytes when it
    // returns.
    sink(fCoded);
}
