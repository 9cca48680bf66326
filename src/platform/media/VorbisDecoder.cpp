/*
 * Turns Vorbis packets into interleaved floats through libavcodec. Create opens the codec from the
 * three headers and works out once which library plane holds each channel of the format's order.
 * Decode then sends one packet, takes every frame the codec has ready and uses that table to
 * interleave the planes onto the end of the caller's vector. The context, packet and frame in the
 * state are reused from call to call, so calls on one object must not overlap.
 */
#include "platform/media/VorbisDecoder.h"

#include "platform/media/LibavHandles.h"
#include "platform/media/LibraryLog.h"

#include <algorithm>
#include <cstring>

namespace platform::media {

struct VorbisDecoder::State {
    CodecContextPtr context;
    PacketPtr packet;
    FramePtr frame;
    // For each channel in the format's order, the library's plane that holds it.
    std::vector<int> planes;
    // Scratch for Decode, pointed at the planes of each frame in turn; the pointers are stale once
    // that frame is unreferenced.
    std::vector<const float*> ordered;
};

namespace {

// Planar floats interleaved.
void Interleave(const float* const* planes, int channels, int frames, float* out)
{
    // With two channels, frame 3 of channel 1 lands at out[7].
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out[size_t(f) * size_t(channels) + size_t(c)] = planes[c][f];
}

// The speakers of each count of channels in the order the format stores them, which the library changes
// to its own.
std::vector<AVChannel> FormatOrder(int channels)
{
    switch (channels) {
    case 1: return {AV_CHAN_FRONT_CENTER};
    case 2: return {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_RIGHT};
    case 3: return {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_CENTER, AV_CHAN_FRONT_RIGHT};
    case 4: return {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_RIGHT, AV_CHAN_BACK_LEFT, AV_CHAN_BACK_RIGHT};
    case 5:
        return {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_CENTER, AV_CHAN_FRONT_RIGHT, AV_CHAN_BACK_LEFT,
                AV_CHAN_BACK_RIGHT};
    case 6:
        return {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_CENTER, AV_CHAN_FRONT_RIGHT,
                AV_CHAN_BACK_LEFT,  AV_CHAN_BACK_RIGHT,   AV_CHAN_LOW_FREQUENCY};
    case 7:
        return {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_CENTER, AV_CHAN_FRONT_RIGHT,  AV_CHAN_SIDE_LEFT,
                AV_CHAN_SIDE_RIGHT, AV_CHAN_BACK_CENTER,  AV_CHAN_LOW_FREQUENCY};
    case 8:
        return {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_CENTER, AV_CHAN_FRONT_RIGHT, AV_CHAN_SIDE_LEFT,
                AV_CHAN_SIDE_RIGHT, AV_CHAN_BACK_LEFT,    AV_CHAN_BACK_RIGHT,  AV_CHAN_LOW_FREQUENCY};
    // An empty list makes Create keep the library's own plane order.
    default: return {};
    }
}

}  // namespace

VorbisDecoder::VorbisDecoder() : fState(std::make_unique<State>()) {}
// Defined here because the unique_ptr needs the complete State to destroy it.
VorbisDecoder::~VorbisDecoder() = default;

std::unique_ptr<VorbisDecoder> VorbisDecoder::Create(std::span<const std::vector<uint8_t>> headers)
{
    if (headers.size() != 3)
        return nullptr;
    RouteLibraryLog();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_VORBIS);
    if (!codec)
        return nullptr;
    std::unique_ptr<VorbisDecoder> decoder(new VorbisDecoder);
    State& s = *decoder->fState;
    s.context.reset(avcodec_alloc_context3(codec));
    s.packet.reset(av_packet_alloc());
    s.frame.reset(av_frame_alloc());
    if (!s.context || !s.packet || !s.frame)
        return nullptr;
    // The headers as the library takes them: their count less one, the sizes of all but the last in
    // the container's lacing, then the three one after another.
    std::vector<uint8_t> extra{2};
    // A size is written as 255s and a remainder below 255: 600 gives 255, 255, 90. An exact 255
    // gives 255, 0, since the closing byte is what ends the number.
    for (size_t h = 0; h < 2; ++h) {
        size_t size = headers[h].size();
        for (; size >= 255; size -= 255)
            extra.push_back(255);
        extra.push_back(uint8_t(size));
    }
    for (const auto& header : headers)
        extra.insert(extra.end(), header.begin(), header.end());
    // Allocated with the library's allocator because the context takes ownership; the zeroed
    // padding lets its bit readers run past the end.
    s.context->extradata = static_cast<uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!s.context->extradata)
        return nullptr;
    std::memcpy(s.context->extradata, extra.data(), extra.size());
    s.context->extradata_size = int(extra.size());
    s.context->thread_count = 1;
    // The channel count is known only after opening, when the codec has parsed the headers.
    if (avcodec_open2(s.context.get(), codec, nullptr) < 0 || s.context->ch_layout.nb_channels < 1)
        return nullptr;
    decoder->fChannels = s.context->ch_layout.nb_channels;
    const std::vector<AVChannel> order = FormatOrder(decoder->fChannels);
    for (int c = 0; c < decoder->fChannels; ++c) {
        // For three channels the library holds left, right, centre and the format wants left,
        // centre, right, so the table becomes 0, 2, 1. A speaker missing from the library's layout
        // falls back to the plane of the same number.
        const int plane = order.empty()
                              ? -1
                              : av_channel_layout_index_from_channel(&s.context->ch_layout, order[size_t(c)]);
        s.planes.push_back(plane < 0 ? c : plane);
    }
    s.ordered.resize(size_t(decoder->fChannels));
    return decoder;
}

int32_t VorbisDecoder::Decode(std::span<const uint8_t> packet, std::vector<float>& samples)
{
    State& s = *fState;
    // An empty packet would tell the library that the stream has ended, and it would refuse later
    // packets. The upper bound keeps the size plus padding within an int.
    if (packet.empty() || packet.size() > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
        return 0;
    if (av_new_packet(s.packet.get(), int(packet.size())) < 0)
        return 0;
    std::memcpy(s.packet->data, packet.data(), packet.size());
    const int sent = avcodec_send_packet(s.context.get(), s.packet.get());
    // Released before the result is checked, so a refused packet does not leak when the next call
    // allocates into the same object.
    av_packet_unref(s.packet.get());
    if (sent < 0)
        return 0;
    int32_t frames = 0;
    while (avcodec_receive_frame(s.context.get(), s.frame.get()) == 0) {
        AVFrame& frame = *s.frame;
        // The plane table and the interleaving hold only for planar floats with the channel count
        // found at opening; other frames are dropped.
        if (frame.format == AV_SAMPLE_FMT_FLTP && frame.ch_layout.nb_channels == fChannels &&
            frame.nb_samples > 0) {
            const size_t at = samples.size();
            samples.resize(at + size_t(frame.nb_samples) * size_t(fChannels));
            // extended_data lists all planes, even beyond the eight that data can hold.
            for (size_t c = 0; c < s.ordered.size(); ++c)
                s.ordered[c] = reinterpret_cast<const float*>(frame.extended_data[s.planes[c]]);
            Interleave(s.ordered.data(), fChannels, frame.nb_samples, samples.data() + at);
            frames += frame.nb_samples;
        }
        av_frame_unref(&frame);
    }
    return frames;
}

void VorbisDecoder::Restart()
{
    // Drops the overlap kept from the last packet but leaves the codec open, so the headers are
    // not needed again.
    avcodec_flush_buffers(fState->context.get());
}

}  // namespace platform::media
