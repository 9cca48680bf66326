#include "platform/media/DecodeLoop.h"

#include "platform/media/LibraryLog.h"
#include "platform/media/MediaFileAccess.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string_view>
#include <vector>

namespace platform::media {

namespace {

// A declared length a little beyond the last packet's end is common (an edit list, a header rounded up)
// and costs nothing to hold the last picture over; a second more is a missing part.
constexpr int64_t kShortSlack = AV_TIME_BASE;

// Whether two streams carry the same coding. A program map names MPEG audio by its stream type alone,
// which the library takes for layer 3 until it has looked at the frames of a stream: one that a new map
// lists is named so, whatever layer its frames are of.
bool SameCoding(AVCodecID one, AVCodecID other)
{
    const auto mpegAudio = [](AVCodecID id) {
        return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3;
    };
    return one == other || (mpegAudio(one) && mpegAudio(other));
}

}  // namespace

int64_t SoundStamp(const AVFrame& frame)
{
    return frame.pts != AV_NOPTS_VALUE ? frame.pts : frame.best_effort_timestamp;
}

int DecodeLoop::Next(AVFrame* frame)
{
    for (;;) {
        const int got = avcodec_receive_frame(codec, frame);
        if (got == 0 || got == AVERROR_EOF)
            return got;
        // Memory that ran out is no damage of the stream's to pass over: the pictures would be lost.
        if (got != AVERROR(EAGAIN) && MemoryRanOut(got))
            return AVERROR(ENOMEM);
        if (got != AVERROR(EAGAIN) && failures == Failures::kStop)
            return got;
        if (ended || (packetLimit > 0 && packets >= packetLimit))
            return AVERROR_EOF;
        // A read that failed, here or in a seek, leaves no data to go on with: it is no end.
        if (MediaFileAccess::ReadFailed(*format))
            return AVERROR(EIO);
        ++packets;
        if (const int read = av_read_frame(format, packet); read < 0) {
            if (MediaFileAccess::ReadFailed(*format))
                return AVERROR(EIO);
            if (read == AVERROR(ENOMEM))
                return read;
            // Some demuxers tell a failed read as the end of their data: the input keeps what it met.
            readFailed = read == AVERROR(EIO) || (format->pb && format->pb->error == AVERROR(EIO));
            ended = true;
            fContainerEnded = true;
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        Note(*packet);
        fClock.Mend(*packet);
        if (packet->stream_index != stream && TakesOver(*packet))
            stream = packet->stream_index;
        // A damaged packet is refused by the decoder and passed over.
        if (packet->stream_index == stream) {
            if (const int64_t at = TimeOf(*packet); at != std::numeric_limits<int64_t>::min())
                fFollowedLatest = std::max(fFollowedLatest, at);
            if (const int sent = avcodec_send_packet(codec, packet); sent < 0 && MemoryRanOut(sent)) {
                av_packet_unref(packet);
                return AVERROR(ENOMEM);
            }
        }
        av_packet_unref(packet);
    }
}

bool DecodeLoop::MemoryRanOut(int failure) const
{
    // A decoder refuses a packet it found no memory for as a damaged one, once it has said so.
    return failure == AVERROR(ENOMEM) || LibraryMemoryFailures() != fMemoryFailures;
}

int64_t DecodeLoop::TimeOf(const AVPacket& read) const
{
    const int64_t at = read.pts != AV_NOPTS_VALUE ? read.pts : read.dts;
    if (at == AV_NOPTS_VALUE || read.stream_index < 0 || unsigned(read.stream_index) >= format->nb_streams)
        return std::numeric_limits<int64_t>::min();
    return av_rescale_q(at, format->streams[read.stream_index]->time_base, AV_TIME_BASE_Q);
}

bool DecodeLoop::MayTakeOver(const AVFormatContext& format, int followed, int other)
{
    if (format.iformat == nullptr || std::string_view(format.iformat->name) != "mpegts" || followed < 0 ||
        other < 0 || other == followed || unsigned(other) >= format.nb_streams ||
        unsigned(followed) >= format.nb_streams)
        return false;
    const AVCodecParameters& was = *format.streams[followed]->codecpar;
    const AVCodecParameters& candidate = *format.streams[other]->codecpar;
    // A stream the library met after it had looked the file over is not yet measured: what it does know
    // must agree.
    const auto agrees = [](int known, int measured) { return known == 0 || known == measured; };
    if (candidate.codec_type != was.codec_type || !SameCoding(candidate.codec_id, was.codec_id) ||
        !agrees(candidate.sample_rate, was.sample_rate) ||
        !agrees(candidate.ch_layout.nb_channels, was.ch_layout.nb_channels) ||
        !agrees(candidate.width, was.width) || !agrees(candidate.height, was.height))
        return false;
    // The new map lists the stream in the followed one's place: the library drops the followed one from
    // the program then.
    bool followedListed = false, otherListed = false;
    for (unsigned p = 0; p < format.nb_programs; ++p) {
        const AVProgram& program = *format.programs[p];
        const unsigned* first = program.stream_index;
        const unsigned* last = first + program.nb_stream_indexes;
        const bool hasFollowed = std::find(first, last, unsigned(followed)) != last;
        const bool hasOther = std::find(first, last, unsigned(other)) != last;
        if (hasFollowed && hasOther)
            return true;
        followedListed = followedListed || hasFollowed;
        otherListed = otherListed || hasOther;
    }
    return !followedListed && otherListed;
}

void DecodeLoop::DropOtherStreams(AVFormatContext& format, int followed)
{
    const bool clockMayJump = ContinuousClock(&format).MayJump();
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVMediaType type = format.streams[i]->codecpar->codec_type;
        const bool setsClock = clockMayJump && (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO);
        if (int(i) != followed && !setsClock && !MayTakeOver(format, followed, int(i)))
            format.streams[i]->discard = AVDISCARD_ALL;
    }
}

bool DecodeLoop::TakesOver(const AVPacket& read)
{
    // Packets of two streams may come a little out of time order; one that starts within this of the
    // followed stream's last packet starts where it stopped.
    constexpr int64_t kOverlap = AV_TIME_BASE / 10;
    const int other = read.stream_index;
    if (std::find(fBeside.begin(), fBeside.end(), other) != fBeside.end() ||
        !MayTakeOver(*format, stream, other))
        return false;
    const int64_t at = TimeOf(read);
    if (at == std::numeric_limits<int64_t>::min() || fFollowedLatest == std::numeric_limits<int64_t>::min())
        return false;
    if (at + kOverlap < fFollowedLatest) {
        fBeside.push_back(other);
        return false;
    }
    return true;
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
    if (!fContainerEnded || !format || MediaFileAccess::ReadFailed(*format) ||
        format->duration == AV_NOPTS_VALUE || format->duration <= kShortSlack ||
        format->duration_estimation_method != AVFMT_DURATION_FROM_STREAM)
        return -1;
    if (fShortChecked)
        return fShortReach;
    fShortChecked = true;
    int64_t reached = fReachKnown ? fReached : Start();
    if (ShortOf(reached))
        reached = ReachOfAllStreams();
    // The end looked at could not be read: that says nothing of a cut.
    if (MediaFileAccess::ReadFailed(*format))
        return -1;
    if (ShortOf(reached))
        fShortReach = Held(reached) / AV_TIME_BASE;
    return fShortReach;
}

}  // namespace platform::media
