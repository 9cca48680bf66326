/*
 * Compresses 16-bit PCM from the source queue into MPEG audio through the codec. EncodeSelf copies
 * the settings into fParams and runs the codec, which calls back through mOwner for input in
 * DoAudioRead and output in DoAudioWrite. Both callbacks record queue exceptions as the callback
 * error, and each checks that error first, so one failure stops reading and writing alike.
 */
#include "media/convert/threads/CMPEGAudioMediaEncoderNano.h"

#include "core/LException.h"
#include "media/convert/UPauseEncoder.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "media/convert/threads/CMediaEncoderProgressHandler.h"
#include "media/convert/threads/MKDLWork.h"
#include "platform/Errors.h"

CMPEGAudioMediaEncoderNano::CMPEGAudioMediaEncoderNano(const TMediaSettingsAudio& settings)
    : CMPEGAudioMediaEncoder(settings)
{
    SetThreadName("CMPEGAudioMediaEncoderNano");
}

CMPEGAudioMediaEncoderNano::~CMPEGAudioMediaEncoderNano() = default;

int32_t CMPEGAudioMediaEncoderNano::EncodeSelf()
{
    // Progress starts from zero on each run.
    fSamplesRead = 0;
    fParams.mKind = MKDL::kAudioEncoder;
    fParams.mOwner = this;
    fParams.mReadProc = MKDLReadProc(&StaticAudioReadProc);
    fParams.mWriteProc = MKDLWriteBytesProc(&StaticAudioWriteProc);
    fParams.mLayer = fSettings.mLayer;
    fParams.mSampleRate = fSettings.mSampleRate;
    fParams.mChannels = fSettings.mChannels;
    fParams.mBitRate = fSettings.mBitRate;
    // Any non-zero setting becomes exactly 1.
    fParams.mErrorProtection = fSettings.mErrorProtection != 0 ? 1 : 0;
    fParams.mAudioMode = 0;
    return RunMKDLWork(fParams);
}

int32_t CMPEGAudioMediaEncoderNano::StaticAudioReadProc(MKDL::Params* params, void* buffer, int32_t samples)
{
    auto* self = params ? static_cast<CMPEGAudioMediaEncoderNano*>(params->mOwner) : nullptr;
    return self ? self->DoAudioRead(buffer, samples) : kErrParam;
}

int32_t CMPEGAudioMediaEncoderNano::StaticAudioWriteProc(MKDL::Params* params, const void* bytes,
                                                         int32_t length)
{
    auto* self = params ? static_cast<CMPEGAudioMediaEncoderNano*>(params->mOwner) : nullptr;
    return self ? self->DoAudioWrite(bytes, length) : kErrParam;
}

int32_t CMPEGAudioMediaEncoderNano::DoAudioRead(void* buffer, int32_t samples)
{
    UPauseEncoder::BlockWhilePaused();
    // The codec gets 0 for an error as well as for the end of the input; the recorded error tells
    // them apart.
    if (GetAdjustedCallbackError() != 0 || fEndOfSource || !fSrcQueues || samples <= 0)
        return 0;
    // A sample is one 16-bit value of one channel, so 1,152 samples ask for 2,304 bytes. ReadData
    // then lowers the count to what it delivered.
    int32_t bytes = samples * 2;
    try {
        if (fSrcQueues->ReadData(buffer, bytes) == kMediaBufferEOD)
            fEndOfSource = true;
    } catch (const LException& failure) {
        UpdateCallbackError(failure.GetErrorCode());
        return 0;
    }
    const int32_t n = bytes / 2;
    fSamplesRead += n;
    // Both figures count samples, so the handler can relate them directly.
    if (CMediaEncoderProgressHandler* handler = GetProgressHandler())
        handler->ProgressChanged(fSamplesRead, fNumberOfSamples);
    return n;
}

int32_t CMPEGAudioMediaEncoderNano::DoAudioWrite(const void* bytes, int32_t length)
{
    UPauseEncoder::BlockWhilePaused();
    if (GetAdjustedCallbackError() == 0 && fDstQueues && length > 0) {
        try {
            fDstQueues->WriteData(bytes, length, kMediaBufferMPEGAudio, false);
        } catch (const LException& failure) {
            UpdateCallbackError(failure.GetErrorCode());
        }
    }
    // Returns 0 while all is well or the recorded error, not a byte count as the audio decoder's
    // write callback does.
    return GetAdjustedCallbackError();
}
