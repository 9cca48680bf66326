#include "platform/media/DecodeLoop.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform::media {

int DecodeLoop::Next(AVFrame* frame)
{
    for (;;) {
        const int got = avcodec_receive_frame(codec, frame);
        if (got == 0 || got == AVERROR_EOF)
            return got;
        if (got != AVERROR(EAGAIN) && failures == Failures::kStop)
            return got;
        if (ended || (packetLimit > 0 && packets >= packetLimit))
            return AVERROR_EOF;
        ++packets;
        if (av_read_frame(format, packet) < 0) {
            ended = true;
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        // A damaged packet is refused by the decoder and passed over.
        if (packet->stream_index == stream)
            avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
    }
}

}  // namespace platform::media
