#include "platform/media/ContinuousClock.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

#include <algorithm>

namespace platform::media {

namespace {

// The packets of one stream come in time order, give or take their coder's reordering; one this far
// before the last is a clock set back. A clock may also run on through a stretch without packets (a
// broadcast's pause): only a leap longer than anything a stream leaves out is taken for a jump.
constexpr int64_t kLeastStepBack = AV_TIME_BASE / 10;
constexpr int64_t kLeastLeap = 10 * int64_t{AV_TIME_BASE};

}  // namespace

ContinuousClock::ContinuousClock(const AVFormatContext* format)
    : fFormat(format), fJumps(format && format->iformat && (format->iformat->flags & AVFMT_TS_DISCONT))
{
}

void ContinuousClock::Mend(AVPacket& packet)
{
    if (!fJumps || packet.stream_index < 0 || unsigned(packet.stream_index) >= fFormat->nb_streams)
        return;
    const AVStream& stream = *fFormat->streams[packet.stream_index];
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO &&
        stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return;
    // Decoding order is the one a stream's clock keeps to.
    const int64_t stamp = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    if (stamp == AV_NOPTS_VALUE)
        return;
    if (fLast.size() <= unsigned(packet.stream_index))
        fLast.resize(size_t(packet.stream_index) + 1, kNoTime);
    int64_t& last = fLast[size_t(packet.stream_index)];
    int64_t time = av_rescale_q(stamp, stream.time_base, AV_TIME_BASE_Q) + fOffset;
    // The part after a jump begins where the latest stream of the part before it ended, so that its
    // pictures and sound keep together as they were recorded.
    if (last != kNoTime && (time < last - kLeastStepBack || time > last + kLeastLeap)) {
        fOffset += fEnd - time;
        time = fEnd;
    }
    if (fOffset != 0) {
        const int64_t shift = av_rescale_q(fOffset, AV_TIME_BASE_Q, stream.time_base);
        if (packet.pts != AV_NOPTS_VALUE)
            packet.pts += shift;
        if (packet.dts != AV_NOPTS_VALUE)
            packet.dts += shift;
    }
    // A packet that tells no length lasts as long as the step to it from the one before.
    const int64_t length = packet.duration > 0
                               ? av_rescale_q(packet.duration, stream.time_base, AV_TIME_BASE_Q)
                           : last != kNoTime && time > last ? time - last
                                                            : 0;
    last = time;
    fEnd = fEnd == kNoTime ? time + length : std::max(fEnd, time + length);
}

}  // namespace platform::media
