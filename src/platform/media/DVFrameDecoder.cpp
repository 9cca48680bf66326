/*
 * Decodes single DV frames, their picture into a rectangle of a QImage and their sound into
 * interleaved 16-bit stereo at the output rate. The picture goes through a video decoder opened
 * once in Create and then a scaler; the sound is found by opening the frame's bytes as a small DV
 * file in memory and goes through a resampler. Scaler and resampler are kept between calls and
 * rebuilt when the format they serve changes. Both paths use the same packet, so one decoder must
 * not run them at the same time.
 */
#include "platform/media/DVFrameDecoder.h"

#include "platform/Errors.h"
#include "platform/media/MediaFile.h"
#include "platform/media/MediaFileAccess.h"
#include "platform/media/VideoCodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QPainter>

namespace platform::media {

struct DVFrameDecoder::State {
    AVCodecContext* video = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    // The input that the resampler was built for, compared with each frame's sound to tell when it
    // must be rebuilt.
    int resamplerRate = 0;
    int resamplerChannels = 0;
    ~State()
    {
        avcodec_free_context(&video);
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(scaler);
        swr_free(&resampler);
    }
};

DVFrameDecoder::DVFrameDecoder(int32_t outputSampleRate)
    : fState(std::make_unique<State>()), fOutputRate(outputSampleRate)
{
}

DVFrameDecoder::~DVFrameDecoder() = default;

// `decoder` is replaced only on success; after a failure it still holds what the caller had.
int32_t DVFrameDecoder::Create(int32_t outputSampleRate, std::unique_ptr<DVFrameDecoder>& decoder)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    if (!codec || outputSampleRate <= 0)
        return kErrCodecMissing;
    std::unique_ptr<DVFrameDecoder> made(new DVFrameDecoder(outputSampleRate));
    made->fState->video = avcodec_alloc_context3(codec);
    if (!made->fState->video || avcodec_open2(made->fState->video, codec, nullptr) < 0)
        return kErrCodecMissing;
    decoder = std::move(made);
    return kNoErr;
}

int32_t DVFrameDecoder::DecodePicture(std::span<const uint8_t> frame, QImage& into, QRect destination)
{
    State& s = *fState;
    if (frame.empty() || into.isNull() || destination.isEmpty())
        return kErrParam;
    // The bytes are copied because the decoder may read a little past the end of its input, and
    // av_new_packet adds the padding for that.
    if (av_new_packet(s.packet, int(frame.size())) < 0)
        return kErrNotEnoughMemory;
    std::copy(frame.begin(), frame.end(), s.packet->data);
    const int sent = avcodec_send_packet(s.video, s.packet);
    av_packet_unref(s.packet);
    if (sent < 0 || avcodec_receive_frame(s.video, s.frame) < 0)
        return kErrCodecRefused;
    QImage picture(destination.size(), QImage::Format_RGB32);
    // Returns the same scaler while sizes and format stay the same, and otherwise frees it and
    // makes another. BGRA is the byte order of Format_RGB32 on a little-endian machine.
    s.scaler = sws_getCachedContext(s.scaler, s.frame->width, s.frame->height, AVPixelFormat(s.frame->format),
                                    picture.width(), picture.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                    nullptr, nullptr);
    if (!s.scaler) {
        av_frame_unref(s.frame);
        return kErrCodecRefused;
    }
    uint8_t* planes[4] = {picture.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(picture.bytesPerLine()), 0, 0, 0};
    sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, s.frame->height, planes, strides);
    av_frame_unref(s.frame);
    QPainter painter(&into);
    // Painting from a separate picture lets QPainter clip a destination that reaches beyond `into`
    // and convert to the format of `into`.
    painter.drawImage(destination.topLeft(), picture);
    return kNoErr;
}

// Appends to `samples`. The resampler may hold back a few samples for the next call, so frames
// should come in stream order.
int32_t DVFrameDecoder::DecodeSound(std::span<const uint8_t> frame, std::vector<int16_t>& samples)
{
    State& s = *fState;
    std::unique_ptr<MediaFile> file;
    if (MediaFile::Open(std::make_unique<MemoryMediaInput>(frame), file, "dv") != kNoErr)
        return kErrCodecRefused;
    AVFormatContext* format = MediaFileAccess::Format(*file);
    const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // A frame without sound is no error: nothing is appended.
    if (audio < 0)
        return kNoErr;
    AVCodecParameters* par = format->streams[audio]->codecpar;
    // Kept from frame to frame so that its filter runs on across their borders. A change of rate
    // or channel count starts a new one.
    if (!s.resampler || s.resamplerRate != par->sample_rate ||
        s.resamplerChannels != par->ch_layout.nb_channels) {
        swr_free(&s.resampler);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&s.resampler, &stereo, AV_SAMPLE_FMT_S16, fOutputRate, &par->ch_layout,
                                AVSampleFormat(par->format), par->sample_rate, 0, nullptr) < 0 ||
            swr_init(s.resampler) < 0)
            return kErrCodecRefused;
        s.resamplerRate = par->sample_rate;
        s.resamplerChannels = par->ch_layout.nb_channels;
    }
    // Bytes of one sample for all channels: 16-bit stereo gives 2 * 2 = 4, so a packet of 7680
    // bytes holds 1920. An unknown sample format gives 0, which the loop checks before dividing.
    const int bytesPerFrame =
        av_get_bytes_per_sample(AVSampleFormat(par->format)) * par->ch_layout.nb_channels;
    while (av_read_frame(format, s.packet) >= 0) {
        if (s.packet->stream_index == audio && bytesPerFrame > 0) {
            const int in = s.packet->size / bytesPerFrame;
            // An upper bound that counts the samples still held in the resampler; each takes two
            // values in the stereo output.
            const int capacity = swr_get_out_samples(s.resampler, in);
            const size_t at = samples.size();
            samples.resize(at + size_t(capacity) * 2);
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data() + at)};
            const uint8_t* source[1] = {s.packet->data};
            const int made = swr_convert(s.resampler, out, capacity, source, in);
            // Drops the unused room; a failed conversion leaves `samples` as it was before this
            // packet.
            samples.resize(at + size_t(std::max(made, 0)) * 2);
        }
        // Done for the picture's packets too, since av_read_frame hands over a new reference each
        // time.
        av_packet_unref(s.packet);
    }
    return kNoErr;
}

}  // namespace platform::media
