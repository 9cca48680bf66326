/*
 * Feeds an MPEG audio stream from the source queue to the codec and passes the decoded PCM to the
 * destination queue. EncodeSelf registers two static callbacks and runs the codec, which pulls
 * input through DecoderRead and pushes samples through DecoderWrite. The callbacks find the object
 * again through mOwner. Queue exceptions inside them are recorded as the callback error instead of
 * passing through the codec.
 */
#include "media/convert/threads/CMPEGAudioMediaDecoder.h"

#include "core/LException.h"
#include "media/convert/UPauseEncoder.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "media/convert/threads/MKDLWork.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>

// The rate and channel count serve the getters; the decoding itself does not use them.
CMPEGAudioMediaDecoder::CMPEGAudioMediaDecoder(int32_t sampleRate, int32_t channels)
    : fSampleRate(sampleRate), fChannels(channels)
{
    SetThreadName("CMPEGAudioMediaDecoder");
}

CMPEGAudioMediaDecoder::~CMPEGAudioMediaDecoder() = default;

int32_t CMPEGAudioMediaDecoder::EncodeSelf()
{
    fParams.mKind = MKDL::kAudioDecoder;
    fParams.mOwner = this;
    fParams.mReadProc = MKDLReadProc(&StaticDecoderRead);
    fParams.mWriteProc = MKDLWriteSamplesProc(&StaticDecoderWrite);
    return RunMKDLWork(fParams);
}

int32_t CMPEGAudioMediaDecoder::StaticDecoderRead(MKDL::Params* params, void* buffer, int32_t count)
{
    auto* self = params ? static_cast<CMPEGAudioMediaDecoder*>(params->mOwner) : nullptr;
    return self ? self->DecoderRead(buffer, count) : kErrParam;
}

int32_t CMPEGAudioMediaDecoder::StaticDecoderWrite(MKDL::Params* params, int32_t sampleRate, int32_t channels,
                                                   const void* samples, int32_t bytes)
{
    auto* self = params ? static_cast<CMPEGAudioMediaDecoder*>(params->mOwner) : nullptr;
    return self ? self->DecoderWrite(sampleRate, channels, samples, bytes) : kErrParam;
}

int32_t CMPEGAudioMediaDecoder::DecoderRead(void* buffer, int32_t n)
{
    UPauseEncoder::BlockWhilePaused();
    if (n <= 0 || !buffer)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    // What a look-ahead left buffered goes first.
    int32_t given = std::min(n, fReadAheadCount - fReadAheadOffset);
    // With 300 bytes left over and 1,000 wanted, the 300 are copied here and the queue is asked
    // for 700; if it ends after 200, the call returns 500.
    if (given > 0) {
        std::memcpy(out, fReadAhead.data() + fReadAheadOffset, size_t(given));
        fReadAheadOffset += given;
    }
    // After an error or the end of the source, the leftover bytes are still handed over, and the
    // following call returns 0.
    if (given == n || fEndOfSource || !fSrcQueues || GetAdjustedCallbackError() != 0)
        return given;
    int32_t length = n - given;
    try {
        if (fSrcQueues->ReadData(out + given, length) == kMediaBufferEOD)
            fEndOfSource = true;
    } catch (const LException& failure) {
        UpdateCallbackError(failure.GetErrorCode());
        return given;
    }
    return given + length;
}

// Unlike DecoderRead, this catches nothing, so a queue exception reaches the caller.
void CMPEGAudioMediaDecoder::CheckReadBuffer(int32_t n)
{
    n = std::min<int32_t>(n, kReadAheadBytes);
    const int32_t unread = fReadAheadCount - fReadAheadOffset;
    if (fEndOfSource || !fSrcQueues || unread >= n)
        return;
    // Unread bytes move to the front to make room behind them; the ranges may overlap, hence
    // memmove. With 96 unread and 1,000 wanted, 904 more are read.
    std::memmove(fReadAhead.data(), fReadAhead.data() + fReadAheadOffset, size_t(unread));
    fReadAheadOffset = 0;
    fReadAheadCount = unread;
    int32_t length = n - unread;
    if (fSrcQueues->ReadData(fReadAhead.data() + unread, length) == kMediaBufferEOD)
        fEndOfSource = true;
    fReadAheadCount += length;
}

int32_t CMPEGAudioMediaDecoder::DecoderWrite(int32_t /*sampleRate*/, int32_t /*channels*/,
                                             const void* samples, int32_t bytes)
{
    UPauseEncoder::BlockWhilePaused();
    if (fDstQueues && bytes > 0) {
        try {
            fDstQueues->WriteData(samples, bytes, kMediaBufferPCM, true);
        } catch (const LException& failure) {
            return UpdateCallbackError(failure.GetErrorCode());
        }
    }
    // Reports the whole block as taken, even when there is no destination queue.
    return bytes;
}
