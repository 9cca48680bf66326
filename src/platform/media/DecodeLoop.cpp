#include "platform/media/DecodeLoop.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <limits>
#include <vector>

namespace platform::media {

namespace {

// A declared length a little beyond the last packet's end is common (an edit list, a header rounded up)
// and costs nothing to hold the last picture over; a second more is a missing part.
constexpr int64_t kShortSlack = AV_TIME_BASE;

}  // namespace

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
            fContainerEnded = true;
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        Note(*packet);
        // A damaged packet is refused by the decoder and passed over.
        if (packet->stream_index == stream)
            avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
    }
}

void DecodeLoop::Note(const AVPacket& read)
{
    if (read.stream_index < 0 || unsigned(read.stream_index) >= format->nb_streams)
        return;
    const int64_t at = read.pts != AV_NOPTS_VALUE ? read.pts : read.dts;
    if (at == AV_NOPTS_VALUE)
        return;
    const int64_t length = std::max<int64_t>(read.duration, 0);
    if (at > std::numeric_limits<int64_t>::max() - length)
        return;
    const int64_t end =
        av_rescale_q(at + length, format->streams[read.stream_index]->time_base, AV_TIME_BASE_Q);
    fReached = fReachKnown ? std::max(fReached, end) : end;
    fReachKnown = true;
}

int64_t DecodeLoop::Start() const
{
    return format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
}

double DecodeLoop::Held(int64_t reached) const
{
    // In doubles: a damaged file's time stamps may lie anywhere in the 64 bits.
    return std::max(0.0, double(reached) - double(Start()));
}

bool DecodeLoop::ShortOf(int64_t reached) const
{
    return Held(reached) < double(format->duration - kShortSlack);
}

int64_t DecodeLoop::ReachOfAllStreams()
{
    std::vector<AVDiscard> discards(format->nb_streams);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        discards[i] = format->streams[i]->discard;
        format->streams[i]->discard = AVDISCARD_DEFAULT;
    }
    // From a few seconds before the declared end: the other streams of a whole file reach it there, and
    // those of a file cut off have nothing there to give.
    constexpr int64_t kTail = 5 * int64_t{AV_TIME_BASE};
    const int64_t start = Start();
    const int64_t back = std::max<int64_t>(0, format->duration - kTail);
    const int64_t target = start > std::numeric_limits<int64_t>::max() - back ? start : start + back;
    // An end that cannot be sought counts as reached.
    int64_t reached = std::numeric_limits<int64_t>::max();
    if (av_seek_frame(format, -1, target, AVSEEK_FLAG_BACKWARD) >= 0) {
        AVPacket* read = av_packet_alloc();
        while (read && av_read_frame(format, read) >= 0) {
            Note(*read);
            av_packet_unref(read);
        }
        av_packet_free(&read);
        reached = fReachKnown ? fReached : start;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = discards[i];
    return reached;
}

double DecodeLoop::ShortReach()
{
    if (!fContainerEnded || !format || format->duration == AV_NOPTS_VALUE ||
        format->duration <= kShortSlack || format->duration_estimation_method != AVFMT_DURATION_FROM_STREAM)
        return -1;
    if (fShortChecked)
        return fShortReach;
    fShortChecked = true;
    int64_t reached = fReachKnown ? fReached : Start();
    if (ShortOf(reached))
        reached = ReachOfAllStreams();
    if (ShortOf(reached))
        fShortReach = Held(reached) / AV_TIME_BASE;
    return fShortReach;
}

}  // namespace platform::media
