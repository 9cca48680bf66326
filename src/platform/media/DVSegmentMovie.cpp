/*
 * Copies chosen byte runs of a raw DV file into one QuickTime movie without decoding them. Each
 * run is read through a RunInput of its own, all on one shared FILE, so the DV demuxer takes the
 * run for a complete file. WriteSegmentedDVMovie opens and checks the runs first, then gives each
 * a video and a sound track, and then copies packets run by run with times rebuilt from counts.
 * The tracks must exist before the header is written, and the output is marked finished only after
 * the trailer and the close have succeeded.
 */
#include "platform/media/DVSegmentMovie.h"

#include "platform/Errors.h"
#include "platform/media/LibavHandles.h"
#include "platform/media/MediaFile.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace platform::media {

namespace {

constexpr int kIOBufferSize = 1 << 16;
// 10 sequences of 150 blocks of 80 bytes make 120000; the 625-line system has 12 sequences, hence
// 144000.
constexpr int64_t kFrameBytes525 = 120000;
constexpr int64_t kFrameBytes625 = 144000;
constexpr uint8_t kDSFBit = 0x80;  // in the header DIF block: 625 lines at 50 Hz

// One run of the file, read through a window of its own so that the demuxer sees only that run.
class RunInput {
public:
    // The FILE is borrowed, never closed here, and must outlive this object.
    RunInput(FILE* file, int64_t offset, int64_t length) : fFile(file), fOffset(offset), fLength(length) {}
    ~RunInput()
    {
        // The format context goes first, as it still points at fIO. Closing it leaves an
        // AVIOContext that was supplied from outside alone, so that and its buffer are freed by
        // hand.
        avformat_close_input(&fContext);
        if (fIO != nullptr) {
            av_freep(&fIO->buffer);
            avio_context_free(&fIO);
        }
    }
    int32_t Open()
    {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIOBufferSize));
        fIO = buffer != nullptr ? avio_alloc_context(buffer, kIOBufferSize, 0, this, &RunInput::Read, nullptr,
                                                     &RunInput::Seek)
                                : nullptr;
        fContext = avformat_alloc_context();
        if (fIO == nullptr || fContext == nullptr) {
            // Without an AVIOContext nobody has taken the buffer over; with one, the destructor
            // frees it through fIO.
            if (fIO == nullptr)
                av_free(buffer);
            return kErrNotEnoughMemory;
        }
        fContext->pb = fIO;
        // A failed open frees the context and nulls fContext, so the destructor has nothing left
        // to close.
        if (avformat_open_input(&fContext, nullptr, av_find_input_format("dv"), nullptr) < 0)
            return kErrNotAMovie;
        if (avformat_find_stream_info(fContext, nullptr) < 0)
            return kErrNotAMovie;
        return kNoErr;
    }
    AVFormatContext* Context() const { return fContext; }
    const AVStream* Stream(AVMediaType type) const
    {
        // The first stream of the type wins; packets of further ones are dropped in the copy loop.
        for (unsigned k = 0; k < fContext->nb_streams; ++k)
            if (fContext->streams[k]->codecpar->codec_type == type)
                return fContext->streams[k];
        return nullptr;
    }

private:
    static int Read(void* opaque, uint8_t* into, int size)
    {
        auto* self = static_cast<RunInput*>(opaque);
        const int64_t left = self->fLength - self->fAt;
        if (left <= 0)
            return AVERROR_EOF;
        const size_t wanted = size_t(std::min<int64_t>(left, size));
        // The runs share one file position, so it is set before each read. With fOffset 240000 and
        // fAt 65536 the read starts at byte 305536.
        if (fseeko(self->fFile, off_t(self->fOffset + self->fAt), SEEK_SET) != 0)
            return AVERROR(EIO);
        const size_t got = fread(into, 1, wanted, self->fFile);
        if (got == 0)
            return ferror(self->fFile) ? AVERROR(EIO) : AVERROR_EOF;
        self->fAt += int64_t(got);
        return int(got);
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<RunInput*>(opaque);
        // Positions count from the run's first byte. AVSEEK_SIZE only asks for the length and
        // moves nothing; a position past the end is accepted and Read then reports the end.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return self->fLength;
        case SEEK_SET: self->fAt = offset; break;
        case SEEK_CUR: self->fAt += offset; break;
        case SEEK_END: self->fAt = self->fLength + offset; break;
        default: return -1;
        }
        return self->fAt;
    }

    FILE* fFile = nullptr;
    int64_t fOffset = 0;
    int64_t fLength = 0;
    int64_t fAt = 0;
    AVIOContext* fIO = nullptr;
    AVFormatContext* fContext = nullptr;
};

struct File {
    FILE* file = nullptr;
    ~File()
    {
        if (file != nullptr)
            fclose(file);
    }
};

// The bytes of one DV frame of the file, from its first header block.
int64_t FrameBytes(FILE* file)
{
    uint8_t header[4] = {};
    if (fseeko(file, 0, SEEK_SET) != 0 || fread(header, 1, sizeof header, file) != sizeof header)
        return 0;
    // A fourth byte of 0xbf has the bit set and gives 144000; 0x3f gives 120000. Whether the bytes
    // are DV at all is left to the demuxer.
    return (header[3] & kDSFBit) != 0 ? kFrameBytes625 : kFrameBytes525;
}

}  // namespace

int32_t WriteSegmentedDVMovie(const std::string& source, const std::vector<DVSegment>& segments,
                              const std::string& target)
{
    // The source is still being read while the target is written, so the two must differ.
    if (segments.empty() || target == source)
        return kErrParam;
    // Declared before `runs` and so destroyed after them, since they hold its FILE.
    File in;
    in.file = fopen(source.c_str(), "rb");
    if (in.file == nullptr)
        return errno == ENOENT ? kErrFileNotFound : kErrPermission;
    if (fseeko(in.file, 0, SEEK_END) != 0)
        return kErrIO;
    const int64_t fileBytes = int64_t(ftello(in.file));
    const int64_t frameBytes = FrameBytes(in.file);
    if (frameBytes == 0)
        return kErrNotAMovie;

    // Each run as whole frames, opened once to learn its streams.
    std::vector<std::unique_ptr<RunInput>> runs;
    for (const DVSegment& segment : segments) {
        if (segment.offset < 0 || segment.length < 0 || segment.offset + segment.length > fileBytes)
            return kErrParam;
        // In 525/60 a length of 300000 becomes 240000, two frames; less than one frame gives 0 and
        // is refused.
        const int64_t whole = segment.length / frameBytes * frameBytes;
        if (whole == 0)
            return kErrParam;
        auto run = std::make_unique<RunInput>(in.file, segment.offset, whole);
        if (const int32_t error = run->Open())
            return error;
        const AVStream* sound = run->Stream(AVMEDIA_TYPE_AUDIO);
        if (run->Stream(AVMEDIA_TYPE_VIDEO) == nullptr || sound == nullptr)
            return kErrNotAMovie;
        if (sound->codecpar->sample_rate != segment.sampleRate)
            return kErrParam;  // the run list does not describe this file
        runs.push_back(std::move(run));
    }

    Output out;
    if (avformat_alloc_output_context2(&out.context, nullptr, "mov", target.c_str()) < 0 ||
        out.context == nullptr)
        return kErrNotEnoughMemory;
    struct Tracks {
        AVStream* video = nullptr;
        AVStream* sound = nullptr;
    };
    std::vector<Tracks> tracks;
    for (const auto& run : runs) {
        Tracks pair;
        for (const AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
            AVStream* stream = avformat_new_stream(out.context, nullptr);
            if (stream == nullptr ||
                avcodec_parameters_copy(stream->codecpar, run->Stream(type)->codecpar) < 0)
                return kErrNotEnoughMemory;
            // The tag belongs to the source container; 0 lets the mov muxer pick its own.
            stream->codecpar->codec_tag = 0;
            stream->time_base = run->Stream(type)->time_base;
            (type == AVMEDIA_TYPE_VIDEO ? pair.video : pair.sound) = stream;
        }
        tracks.push_back(pair);
    }
    out.path = target;
    if (int error = avio_open(&out.context->pb, target.c_str(), AVIO_FLAG_WRITE); error < 0)
        return ErrorFromAV(error, kErrFolderNotFound);
    // Writing the header may change the tracks' time bases, so the loop below reads them from the
    // streams again.
    if (int error = avformat_write_header(out.context, nullptr); error < 0)
        return ErrorFromAV(error, kErrFolderNotFound);

    // Each run starts where the one before ended, in the video's time.
    const PacketPtr packetOwner(av_packet_alloc());
    AVPacket* const packet = packetOwner.get();
    if (packet == nullptr)
        return kErrNotEnoughMemory;
    int64_t startMicroseconds = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
        AVFormatContext* input = runs[k]->Context();
        const AVStream* inputVideo = runs[k]->Stream(AVMEDIA_TYPE_VIDEO);
        const AVStream* inputSound = runs[k]->Stream(AVMEDIA_TYPE_AUDIO);
        const AVRational frameTime = av_inv_q(inputVideo->avg_frame_rate.num != 0 ? inputVideo->avg_frame_rate
                                                                                  : inputVideo->r_frame_rate);
        const int32_t rate = inputSound->codecpar->sample_rate;
        // Two bytes for each 16-bit sample; the minimum of one channel keeps the division below
        // from being by zero.
        const int32_t bytesPerSampleFrame = 2 * std::max(inputSound->codecpar->ch_layout.nb_channels, 1);
        // The frames and sound samples of the run so far: their times follow from the counts.
        int64_t frames = 0;
        int64_t samples = 0;
        for (;;) {
            const int read = av_read_frame(input, packet);
            if (read == AVERROR_EOF)
                break;
            if (read < 0)
                return kErrNotAMovie;
            const AVStream* from = input->streams[packet->stream_index];
            AVStream* to = from == inputVideo   ? tracks[k].video
                           : from == inputSound ? tracks[k].sound
                                                : nullptr;
            if (to == nullptr) {
                av_packet_unref(packet);
                continue;
            }
            // A start of 2002000 microseconds is 96096 in a time base of 1/48000.
            const int64_t shift = av_rescale_q(startMicroseconds, AV_TIME_BASE_Q, to->time_base);
            if (to == tracks[k].video) {
                // Rescaling the running count, not adding up rounded durations, keeps rounding
                // errors from growing along the run.
                packet->pts = shift + av_rescale_q(frames, frameTime, to->time_base);
                packet->duration = av_rescale_q(1, frameTime, to->time_base);
                ++frames;
            } else {
                const int64_t count = packet->size / bytesPerSampleFrame;
                packet->pts = shift + av_rescale_q(samples, AVRational{1, rate}, to->time_base);
                packet->duration = av_rescale_q(count, AVRational{1, rate}, to->time_base);
                samples += count;
            }
            // DV frames do not refer to each other, so decoding order is display order.
            packet->dts = packet->pts;
            packet->stream_index = to->index;
            packet->pos = -1;
            // The muxer takes over the packet's data and leaves it blank, ready for the next read.
            if (int error = av_interleaved_write_frame(out.context, packet); error < 0)
                return ErrorFromAV(error, kErrFolderNotFound);
        }
        // The video alone sets the next start: 60 frames of 1001/30000 s add 2002000 microseconds,
        // however long the sound ran.
        startMicroseconds += av_rescale_q(frames, frameTime, AV_TIME_BASE_Q);
    }
    if (int error = av_write_trailer(out.context); error < 0)
        return ErrorFromAV(error, kErrFolderNotFound);
    // Closing flushes what is still buffered, so a write error may show only here.
    if (int error = avio_closep(&out.context->pb); error < 0)
        return ErrorFromAV(error, kErrFolderNotFound);
    out.finished = true;
    return kNoErr;
}

}  // namespace platform::media
