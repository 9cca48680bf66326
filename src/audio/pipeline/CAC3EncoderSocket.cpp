/*
 * Turns float frames of any count into fixed blocks and hands each encoded block to the byte
 * destination. Write fills fBlock or encodes straight from the caller's buffer, and Flush(true)
 * completes a partial block by writing silence through Write itself. fGathered says how much of
 * fBlock is waiting: it drops to zero only after EncodeBlock returns, so a throw leaves a full
 * block behind as the mark of work still to do.
 */
#include "audio/pipeline/CAC3EncoderSocket.h"

#include "core/LException.h"
#include "core/Log.h"
#include "platform/Errors.h"
#include "platform/media/Ac3Codec.h"

#include <algorithm>
#include <cstring>
#include <exception>

CAC3EncoderSocket::CAC3EncoderSocket(const TRackPtr<CDataPushSocket>& destination, int rate, int codingMode,
                                     int kilobitsPerSecond, bool dynamicRange)
    : CSoundPushSocket(CSoundTraits(CSampleType::kFloat64, ChannelsOf(codingMode), rate)),
      fDestination(destination), fCodingMode(codingMode), fKilobitsPerSecond(kilobitsPerSecond),
      fDynamicRange(dynamicRange)
{
    if (!fDestination || fDestination->GetFrameSize() != 1 ||
        (codingMode != kSurround && (codingMode < kDualMono || codingMode > kStereo)))
        LException::Throw(kErrParam);
    fBlock.assign(size_t(kBlockFrames) * size_t(ChannelsOf(codingMode)), 0.0);
}

int CAC3EncoderSocket::ChannelsOf(int codingMode)
{
    return codingMode == kMono ? 1 : codingMode == kSurround ? 6 : 2;
}

CAC3EncoderSocket::~CAC3EncoderSocket()
{
    if (std::uncaught_exceptions() > 0 || fFinished)
        return;
    try {
        Flush(true);
    } catch (...) {
        LogCaught();
    }
}

void CAC3EncoderSocket::SetChannels(int channels)
{
    if (channels != ChannelsOf(fCodingMode))
        LException::Throw(kErrParam);
    CSoundPushSocket::SetChannels(channels);
}

void CAC3EncoderSocket::EncodeBlock(const double* samples)
{
    // The codec is opened at the first block, so that a socket that never gets a frame costs nothing.
    if (!fEncoder)
        fEncoder =
            std::make_unique<platform::media::Ac3Encoder>(GetSampleRate(), GetChannels(), fKilobitsPerSecond);
    const std::vector<uint8_t> frame = fEncoder->EncodeBlock(samples);
    fDestination->Write(frame.data(), int32_t(frame.size()), kCurrentPosition);
}

int32_t CAC3EncoderSocket::Write(const void* buffer, int32_t frames, int64_t position)
{
    // Sound can only be appended: an explicit position must equal the count of frames already
    // taken.
    if (position != kCurrentPosition && position != fPosition)
        LException::Throw(kErrParam);
    if (fFinished && frames > 0)
        LException::Throw(kErrParam);  // the stream has ended
    const int channels = GetChannels();
    const auto* samples = static_cast<const double*>(buffer);
    // A block whose encoding failed is tried again before anything new is taken.
    if (fGathered == kBlockFrames && frames > 0) {
        EncodeBlock(fBlock.data());
        fGathered = 0;
    }
    while (frames > 0) {
        // With 1,000 frames gathered and 2,000 offered, m is 536: that completes the block, and
        // the remaining 1,464 are gathered for the next one.
        const int32_t m = std::min(frames, kBlockFrames - fGathered);
        if (!samples) {
            std::fill_n(fBlock.begin() + fGathered * channels, m * channels, 0.0);
        } else if (fGathered == 0 && m == kBlockFrames) {
            // The counters move only after this succeeds, so frames whose direct encoding throws
            // are not counted as taken. Gathered frames are counted before their block is encoded.
            EncodeBlock(samples);  // straight from the caller's frames
            samples += int64_t(m) * channels;
            frames -= m;
            fPosition += m;
            continue;
        } else {
            std::memcpy(fBlock.data() + fGathered * channels, samples, size_t(m) * channels * sizeof(double));
            samples += int64_t(m) * channels;
        }
        frames -= m;
        fPosition += m;
        fGathered += m;
        if (fGathered == kBlockFrames) {
            EncodeBlock(fBlock.data());
            fGathered = 0;
        }
    }
    return int32_t(std::min<int64_t>(fPosition, INT32_MAX));
}

void CAC3EncoderSocket::Flush(bool final)
{
    if (final && !fFinished) {
        // A full block here is one whose encoding failed. Padding it would mean a Write of zero
        // frames, which does not retry, so it is encoded directly.
        if (fGathered == kBlockFrames) {
            EncodeBlock(fBlock.data());
            fGathered = 0;
        } else if (fGathered > 0) {
            Write(nullptr, kBlockFrames - fGathered, kCurrentPosition);
        }
        // Set only once the last block is encoded, so a final flush that threw before this can be
        // repeated.
        fFinished = true;
    }
    fDestination->Flush(final);
}
