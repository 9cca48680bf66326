#include "platform/media/Ac3Codec.h"

#include "platform/Errors.h"
#include "platform/Failure.h"
#include "platform/media/LibraryLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <mutex>
#include <string>

namespace platform::media {

struct Ac3CodecState {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    // Of the codec, or kErrUnimplemented when this system's library lacks it.
    explicit Ac3CodecState(const AVCodec* codec)
    {
        // A damaged frame becomes silence; the library's messages about it go to the log.
        RouteLibraryLog();
        if (!codec)
            Fail(kErrUnimplemented);
        context = avcodec_alloc_context3(codec);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!context || !frame || !packet) {
            Free();
            Fail(kErrNilPointer);
        }
        // The caller's thread does the work: no threads of the codec's own.
        context->thread_count = 1;
    }
    ~Ac3CodecState() { Free(); }
    void Free()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
};

bool Ac3Encoder::IsAvailable()
{
    return avcodec_find_encoder(AV_CODEC_ID_AC3) != nullptr;
}

Ac3Encoder::Ac3Encoder(int rate, int channels, int kilobitsPerSecond)
    : fState(std::make_unique<Ac3CodecState>(avcodec_find_encoder(AV_CODEC_ID_AC3)))
{
    const AVCodec* codec = fState->context->codec;
    if (channels != 1 && channels != 2 && channels != 6)
        Fail(kErrParam);
    fChannels = channels;
    Ac3CodecState& state = *fState;
    state.context->sample_rate = rate;
    state.context->bit_rate = int64_t(kilobitsPerSecond) * 1000;
    state.context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&state.context->ch_layout, channels);
    if (avcodec_open2(state.context, codec, nullptr) < 0 || state.context->frame_size != kFrameSamples)
        Fail(kErrParam);
    state.frame->nb_samples = kFrameSamples;
    state.frame->format = AV_SAMPLE_FMT_FLTP;
    state.frame->sample_rate = rate;
    if (av_channel_layout_copy(&state.frame->ch_layout, &state.context->ch_layout) < 0 ||
        av_frame_get_buffer(state.frame, 0) < 0)
        Fail(kErrNilPointer);
}

Ac3Encoder::~Ac3Encoder() = default;

std::vector<uint8_t> Ac3Encoder::EncodeBlock(const double* interleaved)
{
    Ac3CodecState& state = *fState;
    if (av_frame_make_writable(state.frame) < 0)
        Fail(kErrNilPointer);
    for (int c = 0; c < fChannels; ++c) {
        auto* plane = reinterpret_cast<float*>(state.frame->data[c]);
        for (int i = 0; i < kFrameSamples; ++i)
            plane[i] = float(interleaved[i * fChannels + c]);
    }
    if (avcodec_send_frame(state.context, state.frame) < 0)
        Fail(kErrIO);
    const int received = avcodec_receive_packet(state.context, state.packet);
    if (received < 0)
        Fail(kErrIO);
    std::vector<uint8_t> bytes(state.packet->data, state.packet->data + state.packet->size);
    av_packet_unref(state.packet);
    return bytes;
}

}  // namespace platform::media

namespace platform::media {

bool Ac3Decoder::IsAvailable()
{
    return avcodec_find_decoder(AV_CODEC_ID_AC3) != nullptr;
}

namespace {

// A decoder as it starts: nothing of an earlier frame is left in it.
std::unique_ptr<Ac3CodecState> OpenDecoder(int downmixChannels, double dynamicRange)
{
    auto state = std::make_unique<Ac3CodecState>(avcodec_find_decoder(AV_CODEC_ID_AC3));
    AVDictionary* options = nullptr;
    if (downmixChannels == 1 || downmixChannels == 2)
        av_dict_set(&options, "downmix", downmixChannels == 1 ? "mono" : "stereo", 0);
    // The noise that stands in for bits the encoder dropped follows each frame's own bytes, so that a
    // frame sounds the same whether it was reached in order or by a seek.
    av_dict_set(&options, "cons_noisegen", "1", 0);
    av_dict_set(&options, "drc_scale", std::to_string(std::clamp(dynamicRange, 0.0, 6.0)).c_str(), 0);
    const int opened = avcodec_open2(state->context, state->context->codec, &options);
    av_dict_free(&options);
    if (opened < 0)
        Fail(kErrParam);
    return state;
}

}  // namespace

Ac3Decoder::Ac3Decoder(int downmixChannels, double dynamicRange)
    : fState(OpenDecoder(downmixChannels, dynamicRange)), fDownmixChannels(downmixChannels),
      fDynamicRange(dynamicRange)
{
}

Ac3Decoder::~Ac3Decoder() = default;

void Ac3Decoder::Reset()
{
    // A flushed codec keeps the overlap of the last frame it decoded, which a frame decoded next after
    // a seek would be mixed with: a new one is what the stream's start is decoded with. One that has
    // been given nothing yet is as new; opening a codec is most of the work of a short read.
    if (fFresh)
        return;
    fState = OpenDecoder(fDownmixChannels, fDynamicRange);
    fFresh = true;
}

namespace {

Ac3Channel ChannelOf(AVChannel channel)
{
    switch (channel) {
    case AV_CHAN_FRONT_LEFT: return Ac3Channel::kLeft;
    case AV_CHAN_FRONT_CENTER: return Ac3Channel::kCentre;
    case AV_CHAN_FRONT_RIGHT: return Ac3Channel::kRight;
    case AV_CHAN_SIDE_LEFT:
    case AV_CHAN_BACK_LEFT: return Ac3Channel::kLeftSurround;
    case AV_CHAN_SIDE_RIGHT:
    case AV_CHAN_BACK_RIGHT: return Ac3Channel::kRightSurround;
    case AV_CHAN_BACK_CENTER: return Ac3Channel::kSurround;
    case AV_CHAN_LOW_FREQUENCY: return Ac3Channel::kLfe;
    default: return Ac3Channel::kOther;
    }
}

// One channel's 1,536 samples, every `stride`-th from `samples`, into its plane.
void CopyChannel(const float* samples, size_t stride, std::vector<float>& plane)
{
    for (size_t i = 0; i < 1536; ++i)
        plane[i] = samples[i * stride];
}

}  // namespace

bool Ac3Decoder::DecodeFrame(std::span<const uint8_t> frame)
{
    Ac3CodecState& state = *fState;
    if (frame.empty() || av_new_packet(state.packet, int(frame.size())) < 0)
        return false;
    std::copy(frame.begin(), frame.end(), state.packet->data);
    fFresh = false;
    const int sent = avcodec_send_packet(state.context, state.packet);
    av_packet_unref(state.packet);
    if (sent < 0 || avcodec_receive_frame(state.context, state.frame) < 0)
        return false;
    const AVFrame& decoded = *state.frame;
    const int channels = decoded.ch_layout.nb_channels;
    const bool planar = decoded.format == AV_SAMPLE_FMT_FLTP;
    if (decoded.nb_samples != 1536 || channels < 1 || (!planar && decoded.format != AV_SAMPLE_FMT_FLT)) {
        av_frame_unref(state.frame);
        return false;
    }
    // The planes are kept from frame to frame: a stream keeps its channels.
    fChannels.assign(size_t(channels), Ac3Channel::kOther);
    fPlanes.resize(size_t(channels));
    for (std::vector<float>& plane : fPlanes)
        plane.resize(1536);
    for (int c = 0; c < channels; ++c) {
        fChannels[size_t(c)] =
            ChannelOf(av_channel_layout_channel_from_index(&decoded.ch_layout, unsigned(c)));
        if (planar)
            CopyChannel(reinterpret_cast<const float*>(decoded.extended_data[c]), 1, fPlanes[size_t(c)]);
        else
            CopyChannel(reinterpret_cast<const float*>(decoded.data[0]) + c, size_t(channels),
                        fPlanes[size_t(c)]);
    }
    av_frame_unref(state.frame);
    return true;
}

}  // namespace platform::media
