#include "platform/media/Ac3Codec.h"

#include "platform/Errors.h"
#include "platform/Failure.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace platform::media {

struct Ac3Encoder::State {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    ~State()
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

Ac3Encoder::Ac3Encoder(int rate, int channels, int kilobitsPerSecond) : fState(std::make_unique<State>())
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AC3);
    if (!codec)
        Fail(kErrUnimplemented);
    if (channels != 1 && channels != 2)
        Fail(kErrParam);
    fChannels = channels;
    State& state = *fState;
    state.context = avcodec_alloc_context3(codec);
    state.frame = av_frame_alloc();
    state.packet = av_packet_alloc();
    if (!state.context || !state.frame || !state.packet)
        Fail(kErrNilPointer);
    state.context->sample_rate = rate;
    state.context->bit_rate = int64_t(kilobitsPerSecond) * 1000;
    state.context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&state.context->ch_layout, channels);
    // One frame per call and no threads of the codec's own: the caller's thread does the work.
    state.context->thread_count = 1;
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
    State& state = *fState;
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
