/*
 * Runs one decoding job from the source queues to the destination queues. The decoder socket
 * drives it: it takes AC-3 data from the source socket and pushes PCM into the destination socket,
 * and the end of the source is flagged once that push returns.
 */
#include "media/convert/threads/CAC3AudioMediaDecoder.h"

#include "audio/pipeline/CAC3DecoderSocket.h"
#include "core/prefs/CVeskoPrefs.h"
#include "media/convert/threads/CMediaEncoderBufferQueuesSockets.h"
#include "platform/media/Ac3Codec.h"

namespace {

constexpr int32_t kPushFrames = 16384;
constexpr double kPushParameter = 0.5;
constexpr double kThirdLevel = 1.0;
constexpr int32_t kSurroundChannels = 6;

}  // namespace

CAC3AudioMediaDecoder::CAC3AudioMediaDecoder(int32_t sampleRate, int32_t channels)
    : fSampleRate(sampleRate), fChannels(channels)
{
    SetThreadName("CAC3AudioMediaDecoder");
}

int32_t CAC3AudioMediaDecoder::EncodeSelf()
{
    // 5.1 stays 5.1, in the order the AC-3 encoder takes it; other counts are mixed to mono or stereo.
    using platform::media::Ac3Channel;
    const bool surround = fChannels == kSurroundChannels;
    // The channel count here must agree with the output chosen for the decoder below. Six channels
    // stay six; 1 gives mono and any other count, such as 5, gives stereo.
    const CSoundTraits format(CSampleType(CSampleType::k16Bit),
                              surround                            ? kSurroundChannels
                              : OutputChannelMode(fChannels) == 1 ? 1
                                                                  : 2,
                              fSampleRate);
    TRackPtr<CDataPullSocket> source(new CMediaEncoderBufferQueuesDataPullSocket(fSrcQueues));
    TRackPtr<CSoundPushSocket> destination(
        new CMediaEncoderBufferQueuesSoundPushSocket(format, fDstQueues, kMediaBufferPCM));
    // Without the preferences (a tool, a test) the full dynamic-range control applies.
    const double drcHigh = gPrefs ? gPrefs->GetDolbyDRCHigh() : 1.0;
    const double drcLow = gPrefs ? gPrefs->GetDolbyDRCLow() : 1.0;
    // The surround form names its channels in output order and takes only the high range-control
    // value; the mixing form takes both.
    TRackPtr<CAC3DecoderSocket> decoder(
        surround
            ? new CAC3DecoderSocket(source,
                                    {Ac3Channel::kLeft, Ac3Channel::kRight, Ac3Channel::kCentre,
                                     Ac3Channel::kLfe, Ac3Channel::kLeftSurround, Ac3Channel::kRightSurround},
                                    drcHigh)
            : new CAC3DecoderSocket(source, OutputChannelMode(fChannels), false, drcHigh, drcLow,
                                    kThirdLevel));
    decoder->PushSoundTo(destination, kPushParameter, kPushFrames, nullptr);
    // Set only after the push has returned, when the decoder has no more sound to deliver through
    // it.
    fEndOfSource = true;
    return 0;
}
