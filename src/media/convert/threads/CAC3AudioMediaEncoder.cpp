/*
 * Runs one AC-3 encoding job between the source and destination queues. Here the source socket
 * drives: it pushes blocks of PCM into the encoder socket, which writes its output to the
 * destination socket.
 */
#include "media/convert/threads/CAC3AudioMediaEncoder.h"

#include "audio/pipeline/CAC3EncoderSocket.h"
#include "media/convert/threads/CMediaEncoderBufferQueuesSockets.h"

namespace {

// Blocks of this many frames go from the queue to the encoder.
constexpr int32_t kPushFrames = 16384;
constexpr double kPushParameter = 0.5;

}  // namespace

CAC3AudioMediaEncoder::CAC3AudioMediaEncoder(const TMediaSettingsAudio& settings)
    : CMPEGAudioMediaEncoder(settings)
{
    SetThreadName("CAC3AudioMediaEncoder");
}

int32_t CAC3AudioMediaEncoder::ChannelMode(const TMediaSettingsAudio& settings)
{
    // Any count other than 1 or 6 is coded as a two-channel mode, and only there does the dual
    // mono setting count.
    switch (settings.mChannels) {
    case 1: return CAC3EncoderSocket::kMono;
    case 6: return CAC3EncoderSocket::kSurround;
    default: return settings.mAC3DualMono ? CAC3EncoderSocket::kDualMono : CAC3EncoderSocket::kStereo;
    }
}

int32_t CAC3AudioMediaEncoder::EncodeSelf()
{
    const CSoundTraits format(CSampleType(CSampleType::k16Bit), fSettings.mChannels, fSettings.mSampleRate);
    TRackPtr<CMediaEncoderBufferQueuesSoundPullSocket> source(
        new CMediaEncoderBufferQueuesSoundPullSocket(format, fSrcQueues));
    TRackPtr<CDataPushSocket> destination(
        new CMediaEncoderBufferQueuesDataPushSocket(fDstQueues, kMediaBufferAC3));
    // The settings hold bits a second and the encoder is given thousands: 448000 becomes 448.
    TRackPtr<CAC3EncoderSocket> encoder(
        new CAC3EncoderSocket(destination, fSettings.mSampleRate, ChannelMode(fSettings),
                              fSettings.mBitRate / 1000, fSettings.mAC3DynamicRange != 0));
    source->PushSoundTo(TRackPtr<CSoundPushSocket>(encoder), kPushParameter, kPushFrames, nullptr);
    // Must follow the last push and come before the end is flagged, so that the encoder is
    // finished by then.
    encoder->Finish();
    fEndOfSource = true;
    return 0;
}
