#include "platform/media/MovieSound.h"

#include "platform/Errors.h"
#include "platform/media/DecodeLoop.h"
#include "platform/media/LibraryLog.h"
#include "platform/media/MediaFile.h"
#include "platform/media/MediaFileAccess.h"
#include "platform/media/SoundClock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::media {

namespace {

// Closes a container opened by OpenContainer, with the input it reads through.
void CloseContainer(AVFormatContext*& format)
{
    AVIOContext* io = format ? format->pb : nullptr;
    avformat_close_input(&format);
    avio_closep(&io);
}

}  // namespace

struct MovieSound::State {
    int inFormat = -1;
    int inRate = 0;
    AVChannelLayout inLayout{};
    AVChannelLayout outLayout{};
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* convert = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    DecodeLoop loop;
    // Decoded stereo frames not yet read, from frame pendingStart to pendingEnd of the buffer, and the
    // sound frame of the first of them. The buffer only grows: it is written by the conversion, never
    // cleared.
    AVSampleFormat outFormat = AV_SAMPLE_FMT_S16;
    size_t frameBytes = 4;
    std::vector<uint8_t> pending;
    size_t pendingStart = 0;
    size_t pendingEnd = 0;
    int64_t pendingFrame = 0;
    int64_t next = 0;      // the frame the next decoded frame would begin at, when no time stamps tell
    int64_t nextRead = 0;  // the frame after the last one read
    bool fresh = true;     // no frame decoded since the start or the last seek
    SoundClock clock;      // places each decoded frame by its time stamp
    ~State()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&convert);
        avcodec_free_context(&codec);
        CloseContainer(format);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
    }
};

namespace {

// A conversion from frames of this format, channels and rate to the layout and format read at `rate`. A
// damaged stream may change its format from frame to frame: the context it has is set up again, which starts
// it afresh as a new one would, at a fraction of the cost of making one.
bool Reconvert(MovieSound::State& s, int format, int inRate, const AVChannelLayout& layout, int rate)
{
    if (inRate <= 0 || layout.nb_channels <= 0 || format < 0)
        return false;
    const int made = swr_alloc_set_opts2(&s.convert, &s.outLayout, s.outFormat, rate,
                                         const_cast<AVChannelLayout*>(&layout), AVSampleFormat(format),
                                         inRate, 0, nullptr);
    if (made < 0 || swr_init(s.convert) < 0) {
        swr_free(&s.convert);
        s.inFormat = -1;
        return false;
    }
    s.inFormat = format;
    s.inRate = inRate;
    av_channel_layout_uninit(&s.inLayout);
    av_channel_layout_copy(&s.inLayout, &layout);
    return true;
}

// Stereo, or the decoder's own channels in the order of their places (WAVE order); a layout the
// decoder names only by count is given the usual one of that count.
void ChooseOutputLayout(MovieSound::State& s, MovieSound::Channels channels)
{
    av_channel_layout_uninit(&s.outLayout);
    const AVChannelLayout& own = s.codec->ch_layout;
    if (channels == MovieSound::Channels::kStereo)
        av_channel_layout_default(&s.outLayout, 2);
    else if (own.order == AV_CHANNEL_ORDER_NATIVE)
        av_channel_layout_copy(&s.outLayout, &own);
    else
        av_channel_layout_default(&s.outLayout, own.nb_channels);
}

}  // namespace

namespace {

// The frame's time stamp in frames of `rate`, from the stream's time 0; none when it has none.
int64_t StampOf(const MovieSound::State& s, const AVFrame& frame, int32_t rate)
{
    const AVRational base = s.format->streams[s.stream]->time_base;
    const int64_t stamp = SoundStamp(frame);
    if (stamp == AV_NOPTS_VALUE || base.num <= 0 || base.den <= 0)
        return SoundClock::kNoStamp;
    return av_rescale_q(stamp, base, AVRational{1, rate});
}

}  // namespace

MovieSound::MovieSound() : fState(std::make_unique<State>()) {}

MovieSound::~MovieSound() = default;

namespace {

// QuickTime and MPEG-4 files, whose tracks may play their media through an edit list.
bool HasEditLists(const AVFormatContext& format)
{
    return format.iformat != nullptr && std::strncmp(format.iformat->name, "mov,", 4) == 0;
}

// The stream's duration in its own time base; 0 when the container tells none.
int64_t StreamDuration(const AVStream& stream)
{
    return stream.duration != AV_NOPTS_VALUE && stream.duration > 0 ? stream.duration : 0;
}

// The container its first bytes name beyond doubt, or null. Guessing a format runs every demuxer the
// library has over larger and larger pieces of the file; a header that names its container as surely as
// that guess would picks the same demuxer at once. Ogg and FLAC are named here because a damaged file of
// either kind, refused by the program's own reader, reaches the media libraries with its header intact.
// The bytes tested are those for which the demuxer's own probe gives its highest score, which no other
// demuxer can beat: the guess would pick that demuxer or, on a tie, none, so a file it cannot open is
// not opened by guessing either.
const AVInputFormat* NamedFormat(const std::string& path)
{
    constexpr size_t kHeadBytes = 22;  // the FLAC marker, the STREAMINFO block's header and its rates
    uint8_t head[kHeadBytes] = {};
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    const ssize_t got = ::pread(descriptor, head, sizeof head, 0);
    ::close(descriptor);
    if (got < ssize_t(sizeof head))
        return nullptr;
    const auto big16 = [&](size_t at) { return uint32_t(head[at]) << 8 | head[at + 1]; };
    const auto big24 = [&](size_t at) { return uint32_t(head[at]) << 16 | big16(at + 1); };
    // A page of stream structure version 0 with no flags but its own.
    if (std::memcmp(head, "OggS", 4) == 0 && head[4] == 0 && head[5] <= 7)
        return av_find_input_format("ogg");
    // The STREAMINFO block first, whole, with block sizes and a rate that can be.
    constexpr uint32_t kStreamInfoBytes = 34;
    const uint32_t rate = big24(18) >> 4;
    if (std::memcmp(head, "fLaC", 4) == 0 && (head[4] & 0x7F) == 0 && big24(5) == kStreamInfoBytes &&
        big16(8) >= 16 && big16(10) >= big16(8) && rate > 0 && rate <= 655350)
        return av_find_input_format("flac");
    return nullptr;
}

// The library guesses a format from larger and larger pieces of the file, up to a mebibyte, and once
// more from the whole of a shorter file after its end was met. Bounded by the file's length, that last
// guess is made from the same bytes as soon as they are read.
constexpr int64_t kLeastProbeBytes = 2048;
constexpr int64_t kMostProbeBytes = 1 << 20;

void BoundProbe(const std::string& path, AVDictionary*& options)
{
    struct stat status = {};
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size < kMostProbeBytes)
        av_dict_set_int(&options, "formatprobesize", std::max<int64_t>(status.st_size, kLeastProbeBytes), 0);
}

// The file opened with the demuxer given, or with the one the library guesses when none is given or, when
// `guessAfter`, the one given cannot read it. The file is read through an input of this reader's own, so
// that a read the device failed while the container was opened is known as one: AVERROR(EIO) then, even
// where the demuxer went on without what it could not read (the length an Ogg file's last page tells).
int OpenContainer(AVFormatContext*& format, const std::string& path, const AVInputFormat* demuxer,
                  MovieSound::Edits edits, bool guessAfter = true)
{
    for (;;) {
        AVIOContext* io = nullptr;
        if (const int made = avio_open(&io, path.c_str(), AVIO_FLAG_READ); made < 0)
            return made;
        format = avformat_alloc_context();
        if (!format) {
            avio_closep(&io);
            return AVERROR(ENOMEM);
        }
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        AVDictionary* options = nullptr;
        if (edits == MovieSound::Edits::kIgnored)
            av_dict_set(&options, "ignore_editlist", "1", 0);
        if (!demuxer)
            BoundProbe(path, options);
        int opened = avformat_open_input(&format, path.c_str(), demuxer, &options);
        av_dict_free(&options);
        const bool readFailed = io->error == AVERROR(EIO);
        if (opened >= 0 && readFailed) {
            CloseContainer(format);
            return AVERROR(EIO);
        }
        if (opened < 0)
            avio_closep(&io);  // the library frees the container, not an input it was given
        if (readFailed)
            return AVERROR(EIO);
        if (opened >= 0 || !demuxer || !guessAfter)
            return opened;
        demuxer = nullptr;
    }
}

// The media's own duration, the edit list aside: the file's header read once more without it.
int64_t MediaDuration(const std::string& path, int stream, const AVInputFormat* demuxer)
{
    AVFormatContext* raw = nullptr;
    if (OpenContainer(raw, path, demuxer, MovieSound::Edits::kIgnored) < 0)
        return 0;
    const int64_t duration =
        stream >= 0 && unsigned(stream) < raw->nb_streams ? StreamDuration(*raw->streams[stream]) : 0;
    CloseContainer(raw);
    return duration;
}

}  // namespace

int32_t MovieSound::Open(const std::string& path, std::unique_ptr<MovieSound>& sound, Edits edits,
                         Samples samples, Channels channels)
{
    if (const AVInputFormat* named = NamedFormat(path))
        return Open(path, sound, edits, samples, channels, named, false);
    return Open(path, sound, edits, samples, channels, nullptr, true);
}

int32_t MovieSound::Open(const std::string& path, std::unique_ptr<MovieSound>& sound, Edits edits,
                         Samples samples, Channels channels, const AVInputFormat* demuxer, bool guessAfter)
{
    sound.reset();
    RouteLibraryLog();
    std::unique_ptr<MovieSound> made(new MovieSound);
    made->fSamples = samples;
    made->fChannelsRead = channels;
    State& s = *made->fState;
    s.outFormat = samples == Samples::kFloat ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
    // A file the device fails to read may well be a movie: that is said, not that it is none.
    if (const int opened = OpenContainer(s.format, path, demuxer, edits, guessAfter); opened < 0)
        return opened == AVERROR(EIO) ? kErrIO : kErrNotAMovie;
    made->fDemuxer = s.format->iformat;
    if (const int found = avformat_find_stream_info(s.format, nullptr);
        found < 0 || s.format->pb->error == AVERROR(EIO))
        return found == AVERROR(EIO) || s.format->pb->error == AVERROR(EIO) ? kErrIO : kErrNoSound;
    const AVCodec* decoder = nullptr;
    s.stream = BestStreamOfFirstProgram(s.format, AVMEDIA_TYPE_AUDIO, &decoder);
    if (s.stream < 0 || !decoder)
        return kErrNoSound;
    int sounds = 0;
    for (unsigned i = 0; i < s.format->nb_streams; ++i)
        sounds += s.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    made->fOtherSound = sounds > 1;
    AVStream* stream = s.format->streams[s.stream];
    s.codec = avcodec_alloc_context3(decoder);
    if (!s.codec || avcodec_parameters_to_context(s.codec, stream->codecpar) < 0)
        return kErrNoSound;
    s.codec->thread_count = 1;
    // The decoder moves a frame's time stamp past the samples it leaves out only in the stream's time.
    s.codec->pkt_timebase = stream->time_base;
    if (avcodec_open2(s.codec, decoder, nullptr) < 0 || s.codec->sample_rate <= 0 ||
        s.codec->ch_layout.nb_channels <= 0)
        return kErrNoSound;
    made->fRate = s.codec->sample_rate;
    made->fChannels = s.codec->ch_layout.nb_channels;
    ChooseOutputLayout(s, channels);
    made->fOutputChannels = s.outLayout.nb_channels;
    s.frameBytes = size_t(made->FrameBytes());
    made->fCodec = decoder->long_name ? decoder->long_name : decoder->name;
    if (!Reconvert(s, s.codec->sample_fmt, s.codec->sample_rate, s.codec->ch_layout, made->fRate))
        return kErrNoSound;
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (!s.packet || !s.frame)
        return kErrNotEnoughMemory;
    s.loop = DecodeLoop(s.format, s.stream, s.codec, s.packet);
    s.clock = SoundClock(av_q2d(stream->time_base), made->fRate);
    if (stream->duration > 0)
        made->fFrames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, made->fRate});
    else if (s.format->duration > 0)
        made->fFrames = av_rescale(s.format->duration, made->fRate, AV_TIME_BASE);
    SoundTiming& timing = made->fTiming;
    if (stream->time_base.num > 0 && stream->time_base.den > 0 && stream->time_base.num == 1) {
        timing.trackScale = timing.mediaScale = stream->time_base.den;
        timing.trackDuration = timing.mediaDuration = StreamDuration(*stream);
        if (edits == Edits::kApplied && HasEditLists(*s.format))
            timing.mediaDuration = MediaDuration(path, s.stream, s.format->iformat);
    }
    made->fPath = path;
    made->fEdits = edits;
    sound = std::move(made);
    return kNoErr;
}

bool MovieSound::DecodeMore(int64_t wanted)
{
    State& s = *fState;
    for (;;) {
        if (s.loop.Next(s.frame) != 0)
            return false;
        // Decoding always runs from the start, and the frames follow one another from there, as their
        // time stamps place them: the first decoded frame is the sound's first, whatever time stamp a
        // container's delay gives it.
        const int count = s.frame->nb_samples;
        const SoundClock::Place place = s.clock.Next(
            StampOf(s, *s.frame, fRate), double(count) * fRate / std::max(s.frame->sample_rate, 1));
        int64_t at = s.fresh ? 0 : s.next;
        s.fresh = false;
        // A damaged stream may change its format, channels or rate on the way: the conversion
        // follows each frame's own.
        if (s.frame->format != s.inFormat || s.frame->sample_rate != s.inRate ||
            av_channel_layout_compare(&s.frame->ch_layout, &s.inLayout) != 0) {
            if (!Reconvert(s, s.frame->format, s.frame->sample_rate, s.frame->ch_layout, fRate)) {
                av_frame_unref(s.frame);
                continue;
            }
        }
        if (s.pendingStart == s.pendingEnd) {
            s.pendingStart = s.pendingEnd = 0;
            s.pendingFrame = at;
        }
        if (place.silence > 0) {
            const size_t need = (s.pendingEnd + size_t(place.silence)) * s.frameBytes;
            if (s.pending.size() < need)
                s.pending.resize(need);
            std::memset(s.pending.data() + s.pendingEnd * s.frameBytes, 0,
                        size_t(place.silence) * s.frameBytes);
            s.pendingEnd += size_t(place.silence);
            at += place.silence;
        }
        const int64_t delay = swr_get_delay(s.convert, s.inRate);
        // A frame that ends before the one wanted is dropped unread. At the sound's own rate the
        // conversion holds nothing back from frame to frame, so it need not see the frame at all: a
        // forward seek, which decodes everything up to its frame, then costs the decoding alone.
        if (s.pendingStart == s.pendingEnd && place.drop == 0 && at + count <= wanted && s.inRate == fRate &&
            delay == 0) {
            s.pendingFrame = s.next = at + count;
            av_frame_unref(s.frame);
            return true;
        }
        const int room = int(av_rescale_rnd(delay + count, fRate, s.inRate, AV_ROUND_UP));
        const size_t need = (s.pendingEnd + size_t(room)) * s.frameBytes;
        if (s.pending.size() < need)
            s.pending.resize(need);
        uint8_t* out = s.pending.data() + s.pendingEnd * s.frameBytes;
        const int converted =
            swr_convert(s.convert, &out, room, const_cast<const uint8_t**>(s.frame->extended_data), count);
        // Sound that overlaps what was given already, as at a join whose edit list trims its first packets.
        const auto kept = size_t(std::max<int64_t>(converted - place.drop, 0));
        if (kept > 0 && place.drop > 0)
            std::memmove(out, out + size_t(place.drop) * s.frameBytes, kept * s.frameBytes);
        s.pendingEnd += kept;
        s.next = at + int64_t(kept);
        av_frame_unref(s.frame);
        return true;
    }
}

int32_t MovieSound::SeekTo(int64_t frame)
{
    State& s = *fState;
    // Ahead of where decoding stands: decoded forward and dropped.
    if (frame >= s.nextRead && s.nextRead >= 0)
        return kNoErr;
    // Behind it: from the start again, with the file opened anew. A seek into the stream would land where
    // time stamps cannot place the frames exactly, or without the frames a codec's first output rests
    // on; and a decoder flushed after a seek to the start does not always give its first frames again as
    // a new one does.
    std::unique_ptr<MovieSound> fresh;
    // The same file read by the same demuxer: guessing its format again would only find that one.
    if (Open(fPath, fresh, fEdits, fSamples, fChannelsRead, fDemuxer, true) != kNoErr ||
        fresh->fRate != fRate || fresh->fOutputChannels != fOutputChannels)
        return kErrIO;
    fState = std::move(fresh->fState);
    (void)frame;
    return kNoErr;
}

int32_t MovieSound::Read(int64_t frame, void* into, int32_t frames)
{
    auto* out = static_cast<uint8_t*>(into);
    if (frames <= 0 || frame < 0)
        return 0;
    if (frame != fState->nextRead) {
        if (const int32_t error = SeekTo(frame))
            return error;
    }
    State& s = *fState;
    int32_t done = 0;
    while (done < frames) {
        if (s.pendingStart == s.pendingEnd && !DecodeMore(frame + done))
            break;
        const int64_t want = frame + done;
        const int64_t held = int64_t(s.pendingEnd - s.pendingStart);
        if (s.pendingFrame < want) {
            // Decoded from before the frame asked for (a seek lands on a packet before it, and a codec's
            // first frames may come before the sound's start): dropped.
            const int64_t drop = std::min(held, want - s.pendingFrame);
            s.pendingStart += size_t(drop);
            s.pendingFrame += drop;
            continue;
        }
        if (s.pendingFrame > want) {
            // Time stamps that start after the frame asked for: silence up to them.
            const auto gap = int32_t(std::min<int64_t>(s.pendingFrame - want, frames - done));
            std::memset(out + size_t(done) * s.frameBytes, 0, size_t(gap) * s.frameBytes);
            done += gap;
            continue;
        }
        const auto count = int32_t(std::min<int64_t>(held, frames - done));
        // Nothing held when the frames before were dropped unconverted, up to this one.
        if (count > 0)
            std::memcpy(out + size_t(done) * s.frameBytes, s.pending.data() + s.pendingStart * s.frameBytes,
                        size_t(count) * s.frameBytes);
        s.pendingStart += size_t(count);
        s.pendingFrame += count;
        done += count;
    }
    s.nextRead = frame + done;
    // A read error is no end of the sound.
    if (s.loop.readFailed)
        return kErrIO;
    return done;
}

}  // namespace platform::media
