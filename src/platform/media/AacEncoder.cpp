/*
 * Converts between interleaved 16-bit samples and compressed audio through libavcodec. AacEncoder
 * collects samples in a buffer, cuts it into frames of fixed size, turns each into planar floats
 * and collects the packets after every frame sent; Finish pads the remainder and flushes the
 * codec, so it has to be the last call. MpegFrameDecoder works the other way, one whole frame per
 * call, and opens its codec only when the first usable frame shows which layer the stream has.
 * Each object keeps its codec context, frame and packet in a State that is reused from call to
 * call.
 */
#include "platform/media/AacEncoder.h"

#include "platform/Errors.h"
#include "platform/media/LibavHandles.h"
#include "platform/media/LibraryLog.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <mutex>

namespace platform::media {

namespace {
constexpr int32_t kErrNoCodec = -8961;
}  // namespace

// What lasts between calls. held contains samples not yet sent to the codec, and nextPts is the
// position of the next frame, counted in samples per channel.
struct AacEncoder::State {
    CodecContextPtr context;
    FramePtr frame;
    PacketPtr packet;
    int32_t channels = 2;
    std::vector<int16_t> held;  // interleaved
    int64_t nextPts = 0;
};

AacEncoder::AacEncoder() : fState(std::make_unique<State>()) {}
AacEncoder::~AacEncoder() = default;

int32_t AacEncoder::Create(int32_t sampleRate, int32_t channels, int32_t bitRate,
                           std::unique_ptr<AacEncoder>& encoder)
{
    // Cleared first and set only at the end, so the caller has a null pointer after any failure.
    encoder.reset();
    RouteLibraryLog();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr)
        return kErrNoCodec;
    if (sampleRate <= 0 || channels < 1 || channels > 2 || bitRate <= 0)
        return kErrParam;
    std::unique_ptr<AacEncoder> made(new AacEncoder());
    State& s = *made->fState;
    s.context.reset(avcodec_alloc_context3(codec));
    s.frame.reset(av_frame_alloc());
    s.packet.reset(av_packet_alloc());
    if (!s.context || !s.frame || !s.packet)
        return kErrNotEnoughMemory;
    s.context->sample_rate = sampleRate;
    s.context->bit_rate = bitRate;
    // Planar floats: each channel has its own plane, which is why EncodeHeld separates the
    // interleaved samples.
    s.context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // One tick is one sample, so timestamps can be plain sample counts.
    s.context->time_base = AVRational{1, sampleRate};
    av_channel_layout_default(&s.context->ch_layout, channels);
    if (avcodec_open2(s.context.get(), codec, nullptr) < 0)
        return kErrParam;
    s.channels = channels;
    s.frame->format = AV_SAMPLE_FMT_FLTP;
    s.frame->sample_rate = sampleRate;
    // frame_size is known only once the codec is open. Format, sample count and channel layout
    // must all be set before av_frame_get_buffer, which sizes the planes from them.
    s.frame->nb_samples = s.context->frame_size > 0 ? s.context->frame_size : kFrameSamples;
    if (av_channel_layout_copy(&s.frame->ch_layout, &s.context->ch_layout) < 0 ||
        av_frame_get_buffer(s.frame.get(), 0) < 0)
        return kErrNotEnoughMemory;
    encoder = std::move(made);
    return kNoErr;
}

bool AacEncoder::HasCompleteFrame() const
{
    const State& s = *fState;
    // held counts the values of all channels: a stereo frame of 1024 samples needs 2048 of them.
    return s.held.size() >= size_t(s.frame->nb_samples) * size_t(s.channels);
}

// The codec has its extradata from the moment it is opened, so this can be asked before any sample
// is encoded. It is empty when the codec supplied none.
std::vector<uint8_t> AacEncoder::DecoderConfig() const
{
    const AVCodecContext* c = fState->context.get();
    if (c->extradata == nullptr || c->extradata_size <= 0)
        return {};
    return std::vector<uint8_t>(c->extradata, c->extradata + c->extradata_size);
}

static int32_t Drain(AVCodecContext* context, AVPacket* packet, std::vector<std::vector<uint8_t>>& frames)
{
    for (;;) {
        const int result = avcodec_receive_packet(context, packet);
        // Both are normal ends: EAGAIN means the codec wants more input first, EOF that it has
        // been flushed and is empty.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return kNoErr;
        if (result < 0)
            return kErrIO;
        frames.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
}

// Sends the whole frames in held and, with all set, a last one filled up with silence. With 5000
// stereo values and frames of 1024 samples, two frames use 4096 and leave 904; with all set, those
// 904 become 452 samples followed by 572 zeros.
int32_t AacEncoder::EncodeHeld(bool all, std::vector<std::vector<uint8_t>>& frames)
{
    State& s = *fState;
    const size_t frameSamples = size_t(s.frame->nb_samples);
    size_t used = 0;
    while (s.held.size() - used >= frameSamples * size_t(s.channels) || (all && s.held.size() > used)) {
        // The codec may still refer to the buffers of the frame sent before; this gives the frame
        // new ones in that case, so that writing does not alter queued audio.
        if (av_frame_make_writable(s.frame.get()) < 0)
            return kErrIO;
        const size_t available = (s.held.size() - used) / size_t(s.channels);
        const size_t count = std::min(available, frameSamples);
        for (int32_t c = 0; c < s.channels; ++c) {
            auto* plane = reinterpret_cast<float*>(s.frame->data[c]);
            // Dividing by 32768 maps -32768 to -1.0 and 32767 to just under 1.0. Past count the
            // plane is set to zero, as it may still contain the previous frame's samples.
            for (size_t i = 0; i < frameSamples; ++i)
                plane[i] =
                    i < count ? float(s.held[used + i * size_t(s.channels) + size_t(c)]) / 32768.0f : 0.0f;
        }
        used += count * size_t(s.channels);
        s.frame->pts = s.nextPts;
        s.nextPts += int64_t(frameSamples);
        if (avcodec_send_frame(s.context.get(), s.frame.get()) < 0)
            return kErrIO;
        // Collecting after every frame keeps the codec's output from filling up, which would make
        // it refuse the next one.
        if (const int32_t result = Drain(s.context.get(), s.packet.get(), frames); result != kNoErr)
            return result;
        // A short frame is the last. Without this, a single value left over from a stereo pair
        // would give a count of 0, used would not advance and the loop would not end.
        if (count < frameSamples)
            break;
    }
    s.held.erase(s.held.begin(), s.held.begin() + std::ptrdiff_t(std::min(used, s.held.size())));
    return kNoErr;
}

int32_t AacEncoder::Encode(std::span<const int16_t> interleaved, std::vector<std::vector<uint8_t>>& frames)
{
    // What does not fill a frame waits for the next call, so a short input may append nothing to
    // frames.
    fState->held.insert(fState->held.end(), interleaved.begin(), interleaved.end());
    return EncodeHeld(false, frames);
}

int32_t AacEncoder::Finish(std::vector<std::vector<uint8_t>>& frames)
{
    if (const int32_t result = EncodeHeld(true, frames); result != kNoErr)
        return result;
    fState->held.clear();
    // A null frame tells the codec that the input has ended. Drain then runs until EOF, and the
    // codec accepts no further frames.
    if (avcodec_send_frame(fState->context.get(), nullptr) < 0)
        return kErrIO;
    return Drain(fState->context.get(), fState->packet.get(), frames);
}

// layer is the one the context was opened for, and 0 before that.
struct MpegFrameDecoder::State {
    CodecContextPtr context;
    FramePtr frame;
    PacketPtr packet;
    int layer = 0;
};

MpegFrameDecoder::MpegFrameDecoder() : fState(std::make_unique<State>()) {}
MpegFrameDecoder::~MpegFrameDecoder() = default;

std::unique_ptr<MpegFrameDecoder> MpegFrameDecoder::Create()
{
    RouteLibraryLog();
    // Only a check that MPEG audio decoding is present; no codec is opened here, since the layer
    // is not yet known.
    if (avcodec_find_decoder(AV_CODEC_ID_MP2) == nullptr)
        return nullptr;
    std::unique_ptr<MpegFrameDecoder> made(new MpegFrameDecoder());
    made->fState->frame.reset(av_frame_alloc());
    made->fState->packet.reset(av_packet_alloc());
    if (!made->fState->frame || !made->fState->packet)
        return nullptr;
    return made;
}

int32_t MpegFrameDecoder::DecodeFrame(std::span<const uint8_t> frame, std::vector<int16_t>& samples)
{
    State& s = *fState;
    // A frame begins with eleven set bits, the whole first byte and the top three bits of the
    // second. Anything else gives no samples and no error.
    if (frame.size() < 4 || frame[0] != 0xFF || (frame[1] & 0xE0) != 0xE0)
        return kNoErr;
    // The two layer bits count downwards: 3 is layer I, 2 is layer II, 1 is layer III. A second
    // byte of 0xFB has 1 there, so the layer is 3; the reserved value 0 gives 4 and is refused
    // below.
    const int layer = 4 - ((frame[1] >> 1) & 3);
    if (layer < 1 || layer > 3)
        return kNoErr;
    if (!s.context) {
        const AVCodecID id = layer == 1 ? AV_CODEC_ID_MP1 : layer == 2 ? AV_CODEC_ID_MP2 : AV_CODEC_ID_MP3;
        const AVCodec* codec = avcodec_find_decoder(id);
        if (codec == nullptr)
            return kErrIO;
        s.context.reset(avcodec_alloc_context3(codec));
        if (!s.context || avcodec_open2(s.context.get(), codec, nullptr) < 0)
            return kErrIO;
        s.layer = layer;
    }
    // The open codec handles one layer only, so a frame of another is passed over.
    if (layer != s.layer)
        return kNoErr;
    // The frame is copied because the decoder may read a little past the end of its input, and
    // av_new_packet allocates the padding for that.
    if (av_new_packet(s.packet.get(), int(frame.size())) < 0)
        return kErrNotEnoughMemory;
    std::copy(frame.begin(), frame.end(), s.packet->data);
    const int sent = avcodec_send_packet(s.context.get(), s.packet.get());
    av_packet_unref(s.packet.get());
    if (sent < 0)
        return kNoErr;  // a damaged frame decodes to nothing
    while (avcodec_receive_frame(s.context.get(), s.frame.get()) == 0) {
        const AVFrame& f = *s.frame;
        const int channels = f.ch_layout.nb_channels;
        // Taken from the decoded audio, so Channels and SampleRate return 0 until a frame has been
        // decoded.
        fChannels = channels;
        fRate = f.sample_rate;
        for (int i = 0; i < f.nb_samples; ++i) {
            for (int c = 0; c < channels; ++c) {
                float value = 0;
                switch (f.format) {
                case AV_SAMPLE_FMT_S16P:
                    samples.push_back(reinterpret_cast<const int16_t*>(f.data[c])[i]);
                    // This continues the channel loop, not the switch: 16-bit samples are stored
                    // as they are and skip the float conversion below.
                    continue;
                case AV_SAMPLE_FMT_S16:
                    samples.push_back(reinterpret_cast<const int16_t*>(f.data[0])[i * channels + c]);
                    continue;
                case AV_SAMPLE_FMT_FLTP: value = reinterpret_cast<const float*>(f.data[c])[i]; break;
                case AV_SAMPLE_FMT_FLT:
                    value = reinterpret_cast<const float*>(f.data[0])[i * channels + c];
                    break;
                default: break;
                }
                // Full scale, 1.0, becomes 32768, one more than int16_t can represent, so the
                // value is limited to 32767 before the cast.
                samples.push_back(int16_t(std::clamp(value * 32768.0f, -32768.0f, 32767.0f)));
            }
        }
        av_frame_unref(s.frame.get());
    }
    return kNoErr;
}

}  // namespace platform::media
