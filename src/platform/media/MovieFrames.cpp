#include "platform/media/MovieFrames.h"

#include "platform/Errors.h"
#include "platform/media/CodecThreads.h"
#include "platform/media/DecodeLoop.h"
#include "platform/media/MediaFileAccess.h"
#include "platform/media/PcmResampler.h"
#include "platform/media/SoundClock.h"
#include "platform/media/Turns.h"
#include "platform/media/WideColour.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QImageReader>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::media {

namespace {

AVPixelFormat PixelFormat(YuvLayout layout)
{
    return layout == YuvLayout::kPacked422 ? AV_PIX_FMT_UYVY422 : AV_PIX_FMT_YUV420P;
}

// Where a stream's time 0 lies: the start of the container's clock, which its streams share, so that
// a picture track that starts after the sound (as a camera's or a WMV file's does) keeps its distance
// from it; the stream's own start when the container tells none.
int64_t SharedStart(const AVFormatContext& format, const AVStream& stream)
{
    if (format.start_time != AV_NOPTS_VALUE && stream.time_base.num > 0 && stream.time_base.den > 0)
        return av_rescale_q(format.start_time, AV_TIME_BASE_Q, stream.time_base);
    return stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
}

// Whether the library read the file as a lone picture (a photo), whose turn its own header tells.
bool IsPictureContainer(const AVFormatContext& format)
{
    const std::string_view name = format.iformat != nullptr ? format.iformat->name : "";
    return name == "image2" || name.ends_with("_pipe");
}

// A program or transport stream, which holds no index and whose first byte is where its first packet is.
bool IsMpegStream(const AVFormatContext& format)
{
    const std::string_view name = format.iformat != nullptr ? format.iformat->name : "";
    return name == "mpegts" || name == "mpeg";
}

int Planes(YuvLayout layout)
{
    return layout == YuvLayout::kPacked422 ? 1 : 3;
}

bool Usable(const YuvPlanes& p)
{
    if (p.width <= 0 || p.height <= 0 || !p.planes[0])
        return false;
    if (p.layout == YuvLayout::kPlanar420)
        return p.width % 2 == 0 && p.height % 2 == 0 && p.planes[1] && p.planes[2];
    return p.width % 2 == 0;
}

// Threads of one scale: the scaler codes bands of the picture at once, each band as it would alone, so the
// picture does not depend on their number. A conversion's producer scales every picture on its own
// thread, which without them is the slowest stage of a high-definition source. A band's worth of a
// standard-definition picture is less work than handing it to a thread: a DV source's scale took a
// third of the conversion's processor time in four threads' waits.
constexpr int kScaleThreads = 4;
constexpr int64_t kPixelsPerScaleThread = 720 * 576;

int ScaleThreads(int64_t sourcePixels)
{
    return CodecThreads(int(std::clamp<int64_t>(sourcePixels / kPixelsPerScaleThread, 1, kScaleThreads)));
}

// Frame threads of a decoder: each holds pictures of its own, so more than a few only cost memory.
constexpr int kDecodeThreads = 8;

// One frame thread a processor, within that bound: each holds pictures of its own, and twice as many
// held a quarter more memory on two and four processors (1080p and 720p H.264 to a DVD) in the same
// time. One processor decodes on the caller's thread.
int DecodeThreads()
{
    return CodecThreads(kDecodeThreads);
}

// A scaler kept from picture to picture, with the sizes, formats and filter it was made for: the
// library changes some of its options as it sets itself up, so they cannot be read back to compare.
struct CachedScaler {
    SwsContext* context = nullptr;
    std::array<int64_t, 10> made{};
    // Where a picture whose rows the library would overrun is scaled first (see Scale).
    AVFrame* scratch = nullptr;
    CachedScaler() = default;
    CachedScaler(const CachedScaler&) = delete;
    CachedScaler& operator=(const CachedScaler&) = delete;
    ~CachedScaler()
    {
        sws_freeContext(context);
        av_frame_free(&scratch);
    }
};

// The library's vector paths write each row on to the next multiple of eight samples of its plane. Into a
// box of a larger picture, or into every other row, that overwrites pixels beside the box (a grey stripe
// at the right of a pillarboxed picture) or the start of a row already scaled. Widths of whole blocks of
// sixteen pixels end every plane's rows on such a multiple.
bool RowsOverrun(int width)
{
    return width % 16 != 0;
}

// The scaler's padded picture of these sizes, made again when they change.
AVFrame* ScratchFrame(CachedScaler& scaler, AVPixelFormat format, int width, int height)
{
    AVFrame*& scratch = scaler.scratch;
    if (scratch != nullptr && scratch->format == format && scratch->width == width &&
        scratch->height == height)
        return scratch;
    av_frame_free(&scratch);
    scratch = av_frame_alloc();
    if (scratch == nullptr)
        return nullptr;
    scratch->format = format;
    scratch->width = width;
    scratch->height = height;
    // Rows padded to 64 bytes hold the overrun of a row within the row.
    if (av_frame_get_buffer(scratch, 64) < 0)
        av_frame_free(&scratch);
    return scratch;
}

// Copies the picture of `from` (its own sizes and format) to planes whose rows are `lines` apart.
void CopyPicture(const AVFrame& from, uint8_t* const data[4], const int lines[4])
{
    uint8_t* to[4] = {data[0], data[1], data[2], data[3]};
    int toLines[4] = {lines[0], lines[1], lines[2], lines[3]};
    const uint8_t* source[4] = {from.data[0], from.data[1], from.data[2], from.data[3]};
    av_image_copy(to, toLines, source, from.linesize, AVPixelFormat(from.format), from.width, from.height);
}

// How a YUV source's colour is read as RGB: its matrix (an SWS_CS_ code) and whether its range is full.
// The default reads the library's own way, BT.601 at the range of the pixel format.
struct SourceMatrix {
    int coefficients = -1;
    int fullRange = 0;
};

// The context for these sizes, formats and filter: the one held when it is for them, else a new one
// (the old one freed). Making one starts its threads, so it is made again only when a size changes.
SwsContext* ScaleContext(CachedScaler& scaler, int srcWidth, int srcRows, AVPixelFormat srcFormat,
                         int dstWidth, int dstRows, AVPixelFormat dstFormat, int flags, int threads,
                         SourceMatrix matrix = {})
{
    const std::array<int64_t, 10> wanted{srcWidth,  srcRows, srcFormat,           dstWidth,         dstRows,
                                         dstFormat, flags,   matrix.coefficients, matrix.fullRange, threads};
    if (scaler.context != nullptr && scaler.made == wanted)
        return scaler.context;
    sws_freeContext(scaler.context);
    scaler.context = nullptr;
    SwsContext* made = sws_alloc_context();
    if (made == nullptr)
        return nullptr;
    const std::pair<const char*, int64_t> options[] = {
        {"srcw", srcWidth}, {"srch", srcRows},         {"src_format", srcFormat}, {"dstw", dstWidth},
        {"dsth", dstRows},  {"dst_format", dstFormat}, {"sws_flags", flags},      {"threads", threads},
    };
    for (const auto& [name, value] : options)
        av_opt_set_int(made, name, value, 0);
    if (sws_init_context(made, nullptr, nullptr) < 0) {
        sws_freeContext(made);
        return nullptr;
    }
    if (matrix.coefficients >= 0) {
        constexpr int kUnit = 1 << 16;
        sws_setColorspaceDetails(made, sws_getCoefficients(matrix.coefficients), matrix.fullRange,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, kUnit, kUnit);
    }
    scaler.context = made;
    scaler.made = wanted;
    return made;
}

void KeepBuffer(void*, uint8_t*) {}

// A frame over memory the caller owns, for the scaler's frame calls (the only ones that use its
// threads): its buffer reference frees nothing.
AVFrame* FrameOver(uint8_t* const data[4], const int lines[4], AVPixelFormat format, int width, int height)
{
    AVFrame* frame = av_frame_alloc();
    if (frame == nullptr)
        return nullptr;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    for (int p = 0; p < 4; ++p) {
        frame->data[p] = data[p];
        frame->linesize[p] = lines[p];
    }
    frame->buf[0] = av_buffer_create(data[0], 1, KeepBuffer, nullptr, 0);
    if (frame->buf[0] == nullptr)
        av_frame_free(&frame);
    return frame;
}

// Scales with a cached context; `fields` scales each field as a picture of its own.
bool Scale(CachedScaler& scaler, const uint8_t* const srcData[4], const int srcStride[4],
           AVPixelFormat srcFormat, int srcWidth, int srcHeight, uint8_t* const dstData[4],
           const int dstStride[4], AVPixelFormat dstFormat, int dstWidth, int dstHeight, bool fields,
           SourceMatrix matrix = {})
{
    // Each field must hold whole chroma lines: 4:2:0 fields need heights that are multiples of 4.
    const int chromaRows = 1 << std::max(av_pix_fmt_desc_get(srcFormat)->log2_chroma_h,
                                         av_pix_fmt_desc_get(dstFormat)->log2_chroma_h);
    const bool splittable = srcHeight % (2 * chromaRows) == 0 && dstHeight % (2 * chromaRows) == 0;
    const int passes = fields && splittable && srcHeight >= 4 && dstHeight >= 4 ? 2 : 1;
    const int srcRows = srcHeight / passes;
    const int dstRows = dstHeight / passes;
    // The plain bicubic filter keeps the library's vector paths: exact rounding gains no visible
    // quality on camera footage and costs several percent of a conversion's processor time.
    SwsContext* context = ScaleContext(scaler, srcWidth, srcRows, srcFormat, dstWidth, dstRows, dstFormat,
                                       SWS_BICUBIC, ScaleThreads(int64_t(srcWidth) * srcHeight), matrix);
    if (!context)
        return false;
    for (int field = 0; field < passes; ++field) {
        uint8_t* src[4] = {};
        int srcLines[4] = {};
        uint8_t* dst[4] = {};
        int dstLines[4] = {};
        for (int p = 0; p < 4; ++p) {
            // A field's rows lie every other row; 4:2:0 chroma lines alternate fields the same way.
            src[p] = srcData[p] ? const_cast<uint8_t*>(srcData[p]) + int64_t(field) * srcStride[p] : nullptr;
            srcLines[p] = srcStride[p] * passes;
            dst[p] = dstData[p] ? dstData[p] + int64_t(field) * dstStride[p] : nullptr;
            dstLines[p] = dstStride[p] * passes;
        }
        AVFrame* in = FrameOver(src, srcLines, srcFormat, srcWidth, srcRows);
        if (RowsOverrun(dstWidth)) {
            AVFrame* scratch = ScratchFrame(scaler, dstFormat, dstWidth, dstRows);
            const bool scaled =
                in != nullptr && scratch != nullptr && sws_scale_frame(context, scratch, in) >= 0;
            av_frame_free(&in);
            if (!scaled)
                return false;
            CopyPicture(*scratch, dst, dstLines);
            continue;
        }
        AVFrame* out = FrameOver(dst, dstLines, dstFormat, dstWidth, dstRows);
        const bool scaled = in != nullptr && out != nullptr && sws_scale_frame(context, out, in) >= 0;
        av_frame_free(&in);
        av_frame_free(&out);
        if (!scaled)
            return false;
    }
    return true;
}

void Pointers(const YuvPlanes& p, uint8_t* data[4], int stride[4])
{
    for (int i = 0; i < 4; ++i) {
        data[i] = i < Planes(p.layout) ? p.planes[i] : nullptr;
        const int natural = p.layout == YuvLayout::kPacked422 ? p.width * 2 : i == 0 ? p.width : p.width / 2;
        stride[i] = i < Planes(p.layout) ? (p.rowBytes[i] > 0 ? p.rowBytes[i] : natural) : 0;
    }
}

}  // namespace

int64_t YuvPictureBytes(YuvLayout layout, int32_t width, int32_t height)
{
    const int64_t pixels = int64_t(std::max(width, 0)) * std::max(height, 0);
    return layout == YuvLayout::kPacked422 ? pixels * 2 : pixels * 3 / 2;
}

YuvPlanes YuvPlanes::InBuffer(YuvLayout layout, int32_t width, int32_t height, uint8_t* bytes)
{
    YuvPlanes p;
    p.layout = layout;
    p.width = width;
    p.height = height;
    p.planes[0] = bytes;
    if (layout == YuvLayout::kPacked422) {
        p.rowBytes[0] = width * 2;
    } else {
        const int64_t luma = int64_t(width) * height;
        p.planes[1] = bytes + luma;
        p.planes[2] = bytes + luma + luma / 4;
        p.rowBytes[0] = width;
        p.rowBytes[1] = p.rowBytes[2] = width / 2;
    }
    return p;
}

int32_t ScaleYuv(const YuvPlanes& source, const YuvPlanes& destination, bool fields)
{
    if (!Usable(source) || !Usable(destination) || source.layout != destination.layout)
        return kErrParam;
    uint8_t* src[4];
    int srcStride[4];
    uint8_t* dst[4];
    int dstStride[4];
    Pointers(source, src, srcStride);
    Pointers(destination, dst, dstStride);
    const AVPixelFormat format = PixelFormat(source.layout);
    // Kept for the calling thread: a decoder scales every picture of a stream at the same sizes, and
    // making a scaler starts its threads.
    thread_local CachedScaler scaler;
    const bool scaled = Scale(scaler, src, srcStride, format, source.width, source.height, dst, dstStride,
                              format, destination.width, destination.height, fields);
    return scaled ? kNoErr : kErrParam;
}

void ConvertYuv(const YuvPlanes& source, const YuvPlanes& destination)
{
    const int32_t w = std::min(source.width, destination.width) & ~1;
    const int32_t h = std::min(source.height, destination.height) & ~1;
    uint8_t* src[4];
    int srcStride[4];
    uint8_t* dst[4];
    int dstStride[4];
    Pointers(source, src, srcStride);
    Pointers(destination, dst, dstStride);
    if (source.layout == destination.layout) {
        const int64_t rowBytes = source.layout == YuvLayout::kPacked422 ? w * 2 : w;
        for (int p = 0; p < Planes(source.layout); ++p)
            for (int32_t y = 0; y < (p ? h / 2 : h); ++y)
                std::memcpy(dst[p] + int64_t(y) * dstStride[p], src[p] + int64_t(y) * srcStride[p],
                            size_t(p ? rowBytes / 2 : rowBytes));
        return;
    }
    if (source.layout == YuvLayout::kPacked422) {
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = src[0] + int64_t(y) * srcStride[0];
            uint8_t* luma = dst[0] + int64_t(y) * dstStride[0];
            for (int32_t x = 0; x < w; ++x)
                luma[x] = row[2 * x + 1];
            if (y % 2)
                continue;
            uint8_t* cb = dst[1] + int64_t(y / 2) * dstStride[1];
            uint8_t* cr = dst[2] + int64_t(y / 2) * dstStride[2];
            for (int32_t x = 0; x < w / 2; ++x) {
                cb[x] = row[4 * x];
                cr[x] = row[4 * x + 2];
            }
        }
        return;
    }
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* luma = src[0] + int64_t(y) * srcStride[0];
        const uint8_t* cb = src[1] + int64_t(y / 2) * srcStride[1];
        const uint8_t* cr = src[2] + int64_t(y / 2) * srcStride[2];
        uint8_t* out = dst[0] + int64_t(y) * dstStride[0];
        for (int32_t x = 0; x < w / 2; ++x) {
            out[4 * x] = cb[x];
            out[4 * x + 1] = luma[2 * x];
            out[4 * x + 2] = cr[x];
            out[4 * x + 3] = luma[2 * x + 1];
        }
    }
}

namespace {

// What a decode loop's answer other than a frame means for its reader: the end, a read that failed, or
// memory that ran out.
// Why a scale failed: between formats the library takes, only for want of memory.
int32_t ScaleFailure(AVPixelFormat from, AVPixelFormat to)
{
    return sws_isSupportedInput(from) > 0 && sws_isSupportedOutput(to) > 0 ? kErrNotEnoughMemory
                                                                           : kErrNoPicture;
}

// Why a decoder did not open: memory, or the threads it decodes on, that could not be had (the system
// answers EAGAIN for a thread it has no room for); else `otherwise`.
int32_t OpenFailure(int opened, int32_t otherwise)
{
    return opened == AVERROR(ENOMEM) || opened == AVERROR(EAGAIN) ? kErrNotEnoughMemory : otherwise;
}

int32_t LoopFailure(int got)
{
    if (got == AVERROR(EIO))
        return kErrIO;
    if (got == AVERROR(ENOMEM))
        return kErrNotEnoughMemory;
    return kErrEndOfFile;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Pictures

struct MovieFrames::State {
    std::unique_ptr<MediaFile> file;
    AVFormatContext* format = nullptr;
    int stream = -1;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* current = nullptr;  // the picture last reached, pts at or before the time asked
    AVFrame* pending = nullptr;  // the next picture, once decoded
    DecodeLoop loop;
    bool haveCurrent = false;
    bool havePending = false;
    bool atEnd = false;  // the stream gave its last picture: later times show the current one
    // Decoding began at the stream's start, and the current picture is the first it gave: no seek
    // reaches a picture before it, so it stands for the times before it too.
    bool fromStart = true;
    bool currentIsFirst = false;
    double timeBase = 0;
    int64_t startPts = 0;
    // A picture's length in the stream's time base, at the stream's rate; 0 when the rate is not known.
    int64_t frameTicks = 0;
    // The time stamp of the picture decoded last, since the start or a seek; none before the first.
    int64_t lastStamp = AV_NOPTS_VALUE;
    CachedScaler scaler;
    std::vector<uint8_t> upright;  // a turned picture, 4:4:4 planes
    CachedScaler flattener;
    std::vector<uint8_t> flat;  // a picture with transparency laid over black, RGB0
    // BT.2020 and HDR pictures on their way to the target's colour: RGB48 at the target's size.
    WideColourMap wide;
    std::vector<uint16_t> wideRgb;
    CachedScaler wideScaler;
    // The current picture as last rendered, kept once it is asked for twice: a still held for minutes is
    // scaled once, not at every frame. `shown` counts the pictures made current.
    uint64_t shown = 0;
    uint64_t renderedShown = UINT64_MAX;
    int32_t renderedKey[4] = {-1, 0, 0, 0};
    std::vector<uint8_t> rendered;

    ~State()
    {
        av_frame_free(&current);
        av_frame_free(&pending);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
    }
    // A picture without a time stamp, as the first ones of a file written with times before its start
    // are, follows the one before at the stream's rate; the first at the container's start. Taken as 0,
    // they stood half a second on and held the picture still until the stamps caught up.
    void Stamp(AVFrame* frame)
    {
        if (frame->best_effort_timestamp == AV_NOPTS_VALUE)
            frame->best_effort_timestamp = lastStamp == AV_NOPTS_VALUE ? startPts : lastStamp + frameTicks;
        lastStamp = frame->best_effort_timestamp;
    }
    double Seconds(const AVFrame* frame) const
    {
        const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : 0;
        return double(pts - startPts) * timeBase;
    }
};

MovieFrames::MovieFrames() : fState(std::make_unique<State>()) {}
MovieFrames::~MovieFrames() = default;

int32_t MovieFrames::Open(const std::string& path, std::unique_ptr<MovieFrames>& frames)
{
    frames.reset();
    std::unique_ptr<MovieFrames> made(new MovieFrames());
    int32_t result = MediaFile::Open(path, made->fState->file);
    if (result == kNoErr)
        result = made->Setup();
    if (result == kNoErr && made->fInfo.rotation == 0 && IsPictureContainer(*made->fState->format))
        made->fInfo.rotation = PhotoTurn(QImageReader(QString::fromStdString(path)).transformation());
    if (result == kNoErr)
        frames = std::move(made);
    return result;
}

int32_t MovieFrames::Open(std::unique_ptr<MediaInput> input, std::unique_ptr<MovieFrames>& frames)
{
    frames.reset();
    std::unique_ptr<MovieFrames> made(new MovieFrames());
    int32_t result = MediaFile::Open(std::move(input), made->fState->file);
    if (result == kNoErr)
        result = made->Setup();
    if (result == kNoErr)
        frames = std::move(made);
    return result;
}

int32_t MovieFrames::Setup()
{
    State& s = *fState;
    s.format = MediaFileAccess::Format(*s.file);
    const AVCodec* codec = nullptr;
    s.stream = BestStreamOfFirstProgram(s.format, AVMEDIA_TYPE_VIDEO, &codec);
    if (s.stream < 0 || !codec)
        return kErrNoVideoStream;
    AVStream* stream = s.format->streams[s.stream];
    s.decoder = avcodec_alloc_context3(codec);
    s.packet = av_packet_alloc();
    s.current = av_frame_alloc();
    s.pending = av_frame_alloc();
    if (!s.decoder || !s.packet || !s.current || !s.pending)
        return kErrNotEnoughMemory;
    if (avcodec_parameters_to_context(s.decoder, stream->codecpar) < 0)
        return kErrNotAMovie;
    s.decoder->thread_count = DecodeThreads();
    if (const int opened = avcodec_open2(s.decoder, codec, nullptr); opened < 0)
        return OpenFailure(opened, kErrNotAMovie);
    DecodeLoop::DropOtherStreams(*s.format, s.stream);
    // Any failure of the decoder is a damaged picture: decoding goes on with the next packets.
    s.loop = DecodeLoop(s.format, s.stream, s.decoder, s.packet, DecodeLoop::Failures::kPassOver);
    s.timeBase = av_q2d(stream->time_base);
    s.startPts = SharedStart(*s.format, *stream);

    MovieVideoInfo& info = fInfo;
    info.width = stream->codecpar->width;
    info.height = stream->codecpar->height;
    const AVRational rate = av_guess_frame_rate(s.format, stream, nullptr);
    info.frameRate = av_q2d(rate);
    if (rate.num > 0 && rate.den > 0 && stream->time_base.num > 0 && stream->time_base.den > 0)
        s.frameTicks = av_rescale_q(1, av_inv_q(rate), stream->time_base);
    info.frameCount = stream->nb_frames;
    info.durationSeconds = stream->duration != AV_NOPTS_VALUE     ? double(stream->duration) * s.timeBase
                           : s.format->duration != AV_NOPTS_VALUE ? double(s.format->duration) / AV_TIME_BASE
                                                                  : 0;
    const AVRational shape = av_guess_sample_aspect_ratio(s.format, stream, nullptr);
    info.pixelAspect = shape.num > 0 && shape.den > 0 ? av_q2d(shape) : 1.0;
    info.rotation = DisplayTurn(*stream);
    const AVFieldOrder order = stream->codecpar->field_order;
    info.interlaced =
        order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB || order == AV_FIELD_BT;
    info.topFieldFirst = order == AV_FIELD_TT || order == AV_FIELD_TB;
    if (info.width <= 0 || info.height <= 0)
        return kErrNoVideoStream;
    return kNoErr;
}

int32_t MovieFrames::DecodeNext()
{
    State& s = *fState;
    if (s.atEnd)
        return kErrEndOfFile;
    if (const int got = s.loop.Next(s.pending); got != 0) {
        s.atEnd = got == AVERROR_EOF;
        return LoopFailure(got);
    }
    s.Stamp(s.pending);
    s.havePending = true;
    if (s.pending->interlaced_frame) {
        fInfo.interlaced = true;
        fInfo.topFieldFirst = s.pending->top_field_first != 0;
    }
    return kNoErr;
}

int32_t MovieFrames::SeekTo(double seconds)
{
    State& s = *fState;
    const int64_t target = s.startPts + int64_t(seconds / s.timeBase);
    // A program or transport stream is sought by searching its time stamps, which can land past the
    // first key picture when the stream has one only at its start: the start is the first byte there.
    if (!(seconds <= 0 && IsMpegStream(*s.format) && av_seek_frame(s.format, -1, 0, AVSEEK_FLAG_BYTE) >= 0))
        av_seek_frame(s.format, s.stream, target, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(s.decoder);
    s.haveCurrent = s.havePending = s.atEnd = false;
    s.lastStamp = AV_NOPTS_VALUE;
    s.fromStart = seconds <= 0;
    s.currentIsFirst = false;
    ++s.shown;
    s.loop.Restart();
    return kNoErr;
}

namespace {

// Turns 4:4:4 planes of a frame by `degrees` clockwise into `out` (three planes of w x h each, w and h
// after turning).
void TurnInto(const AVFrame* frame, int degrees, std::vector<uint8_t>& out, int& w, int& h)
{
    const int sw = frame->width;
    const int sh = frame->height;
    w = degrees == 180 ? sw : sh;
    h = degrees == 180 ? sh : sw;
    out.resize(size_t(w) * h * 3);
    for (int p = 0; p < 3; ++p) {
        const uint8_t* src = frame->data[p];
        const int stride = frame->linesize[p];
        uint8_t* dst = out.data() + size_t(p) * w * h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sx = x;
                int sy = y;
                if (degrees == 90) {
                    sx = y;
                    sy = sh - 1 - x;
                } else if (degrees == 180) {
                    sx = sw - 1 - x;
                    sy = sh - 1 - y;
                } else if (degrees == 270) {
                    sx = sw - 1 - y;
                    sy = x;
                }
                dst[size_t(y) * w + x] = src[int64_t(sy) * stride + sx];
            }
    }
}

// Lays a picture with transparency over black into `out` (RGB0, rows of 4 x width bytes). A transparent
// pixel still holds some colour, often one the picture's maker never saw; shown as it is, a logo's
// clear surround comes out red or white instead of as the black around the picture.
bool FlattenInto(CachedScaler& scaler, const uint8_t* const src[4], const int srcStride[4],
                 AVPixelFormat srcFormat, int width, int height, std::vector<uint8_t>& out)
{
    out.resize(size_t(width) * size_t(height) * 4);
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {width * 4, 0, 0, 0};
    if (!Scale(scaler, src, srcStride, srcFormat, width, height, dst, dstStride, AV_PIX_FMT_RGBA, width,
               height, false))
        return false;
    for (size_t at = 0; at < out.size(); at += 4) {
        const unsigned alpha = out[at + 3];
        for (size_t c = 0; c < 3; ++c)
            out[at + c] = uint8_t((out[at + c] * alpha + 127) / 255);
    }
    return true;
}

}  // namespace

int32_t MovieFrames::DecodeUpTo(double wanted)
{
    State& s = *fState;
    for (;;) {
        if (!s.havePending)
            if (const int32_t decoded = DecodeNext(); decoded != kNoErr)
                return decoded == kErrEndOfFile ? kNoErr : decoded;
        if (s.haveCurrent && s.Seconds(s.pending) > wanted)
            return kNoErr;
        std::swap(s.current, s.pending);
        av_frame_unref(s.pending);
        ++s.shown;
        s.currentIsFirst = s.fromStart && !s.haveCurrent;
        s.haveCurrent = true;
        s.havePending = false;
    }
}

int32_t MovieFrames::Reach(double seconds)
{
    State& s = *fState;
    const double frame = fInfo.frameRate > 0 ? 1.0 / fInfo.frameRate : 0.04;
    // Half a frame of slack, so that a time on a frame's start reaches that frame. An animation's frames
    // last each its own time, exactly in its clock, and no rate tells how long: half of its guessed one
    // showed each frame a quarter of a second early.
    constexpr double kAnimationSlack = 0.001;
    // How far before a time a seek lands, for the decoder to reach its pictures from a key picture.
    constexpr double kSeekLead = 0.5;
    const double wanted = seconds + (IsAnimation(*s.format) ? kAnimationSlack : frame / 2);
    bool sought = false;
    // Past the end the last picture stays: a still held for minutes is decoded once, not at every frame.
    const bool held = s.haveCurrent && s.atEnd && !s.havePending && wanted >= s.Seconds(s.current);
    // Before the stream's first picture that picture shows, without decoding from the start again.
    const bool leading = s.haveCurrent && s.currentIsFirst && wanted < s.Seconds(s.current);
    if (!held && !leading &&
        (!s.haveCurrent || wanted < s.Seconds(s.current) || wanted > s.Seconds(s.current) + 2.0)) {
        // A reader that has decoded nothing yet stands at the start: a seek there is no help, and one to
        // before a file's first time stamp may fail and leave the reader at the end.
        const bool atStart = s.shown == 0 && !s.havePending && seconds <= kSeekLead;
        if ((s.haveCurrent || s.havePending || seconds > 0) && !atStart) {
            SeekTo(std::max(0.0, seconds - kSeekLead));
            sought = true;
        }
    }
    int32_t decoded = DecodeUpTo(wanted);
    if (decoded == kNoErr && !s.haveCurrent && sought) {
        // The place lies past what a damaged file holds: its last picture is read from the start on.
        SeekTo(0);
        decoded = DecodeUpTo(wanted);
    }
    // A picture held or decoded on past a read that failed would stand in for data never read, and one
    // held over pictures that memory could not be found for would stand in for them.
    if (MediaFileAccess::ReadFailed(*s.format))
        return kErrIO;
    if (decoded != kNoErr)
        return decoded;
    return s.haveCurrent ? kNoErr : kErrNoPicture;
}

bool MovieFrames::CutOffBefore(double seconds)
{
    if (!fState->atEnd)
        return false;
    const double reach = fState->loop.ShortReach();
    // Half a second of slack: the stream's own start may lie a little after the container's.
    return reach >= 0 && seconds > reach + 0.5;
}

int32_t MovieFrames::Render(uint8_t* const dst[4], const int dstStride[4], int32_t dstFormat, int32_t width,
                            int32_t height, bool fields)
{
    State& s = *fState;
    const AVFrame* picture = s.current;
    const uint8_t* src[4] = {picture->data[0], picture->data[1], picture->data[2], picture->data[3]};
    int srcStride[4] = {picture->linesize[0], picture->linesize[1], picture->linesize[2],
                        picture->linesize[3]};
    AVPixelFormat srcFormat = AVPixelFormat(picture->format);
    int srcWidth = picture->width;
    int srcHeight = picture->height;
    if (av_pix_fmt_desc_get(srcFormat)->flags & AV_PIX_FMT_FLAG_ALPHA) {
        if (!FlattenInto(s.flattener, src, srcStride, srcFormat, srcWidth, srcHeight, s.flat))
            return ScaleFailure(srcFormat, AV_PIX_FMT_RGBA);
        src[0] = s.flat.data();
        srcStride[0] = srcWidth * 4;
        for (int p = 1; p < 4; ++p) {
            src[p] = nullptr;
            srcStride[p] = 0;
        }
        srcFormat = AV_PIX_FMT_RGB0;
    }
    if (fInfo.rotation != 0) {
        // Turned at full chroma, then scaled as any picture.
        AVFrame* yuv = av_frame_alloc();
        if (!yuv)
            return kErrNotEnoughMemory;
        yuv->format = AV_PIX_FMT_YUV444P;
        yuv->width = picture->width;
        yuv->height = picture->height;
        if (av_frame_get_buffer(yuv, 0) < 0 ||
            !Scale(s.scaler, src, srcStride, srcFormat, srcWidth, srcHeight, yuv->data, yuv->linesize,
                   AV_PIX_FMT_YUV444P, yuv->width, yuv->height, false)) {
            av_frame_free(&yuv);
            return ScaleFailure(srcFormat, AV_PIX_FMT_YUV444P);
        }
        TurnInto(yuv, fInfo.rotation, s.upright, srcWidth, srcHeight);
        av_frame_free(&yuv);
        for (int p = 0; p < 3; ++p) {
            src[p] = s.upright.data() + size_t(p) * srcWidth * srcHeight;
            srcStride[p] = srcWidth;
        }
        src[3] = nullptr;
        srcStride[3] = 0;
        srcFormat = AV_PIX_FMT_YUV444P;
        fields = false;
    }
    if (IsWideColour(*picture) && !(av_pix_fmt_desc_get(srcFormat)->flags & AV_PIX_FMT_FLAG_RGB)) {
        // Scaled to the target's size as 16-bit RGB, mapped there, and coded as the target asks.
        const SourceMatrix matrix{picture->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_BT2020,
                                  picture->color_range == AVCOL_RANGE_JPEG ? 1 : 0};
        s.wide.Prepare(*picture, s.format->streams[s.stream]);
        s.wideRgb.resize(size_t(width) * size_t(height) * 3);
        uint8_t* rgb[4] = {reinterpret_cast<uint8_t*>(s.wideRgb.data()), nullptr, nullptr, nullptr};
        int rgbStride[4] = {width * 6, 0, 0, 0};
        if (!Scale(s.scaler, src, srcStride, srcFormat, srcWidth, srcHeight, rgb, rgbStride, AV_PIX_FMT_RGB48,
                   width, height, fields && srcHeight != height, matrix))
            return ScaleFailure(srcFormat, AV_PIX_FMT_RGB48);
        s.wide.Map(s.wideRgb.data(), width, height, rgbStride[0]);

        if (!Scale(s.wideScaler, rgb, rgbStride, AV_PIX_FMT_RGB48, width, height, dst, dstStride,
                   AVPixelFormat(dstFormat), width, height, fields))
            return ScaleFailure(AV_PIX_FMT_RGB48, AVPixelFormat(dstFormat));
        return kNoErr;
    }
    if (!Scale(s.scaler, src, srcStride, srcFormat, srcWidth, srcHeight, dst, dstStride,
               AVPixelFormat(dstFormat), width, height, fields && srcHeight != height))
        return ScaleFailure(srcFormat, AVPixelFormat(dstFormat));
    return kNoErr;
}

int32_t MovieFrames::PictureAt(double seconds, const YuvPlanes& into)
{
    if (!Usable(into) || !std::isfinite(seconds))
        return kErrParam;
    const int32_t reached = Reach(seconds);
    if (reached != kNoErr)
        return reached;
    State& s = *fState;
    const bool fields = fInfo.interlaced && fFieldsApart;
    const int32_t key[4] = {int32_t(into.layout), into.width, into.height, fields ? 1 : 0};
    const bool again = s.renderedShown == s.shown && std::equal(key, key + 4, s.renderedKey);
    uint8_t* dst[4];
    int dstStride[4];
    if (!again) {
        s.renderedShown = s.shown;
        std::copy(key, key + 4, s.renderedKey);
        s.rendered.clear();
        Pointers(into, dst, dstStride);
        return Render(dst, dstStride, PixelFormat(into.layout), into.width, into.height, fields);
    }
    const YuvPlanes kept = YuvPlanes::InBuffer(into.layout, into.width, into.height, s.rendered.data());
    if (s.rendered.empty()) {
        s.rendered.resize(size_t(YuvPictureBytes(into.layout, into.width, into.height)));
        const YuvPlanes made = YuvPlanes::InBuffer(into.layout, into.width, into.height, s.rendered.data());
        Pointers(made, dst, dstStride);
        const int32_t rendered =
            Render(dst, dstStride, PixelFormat(into.layout), into.width, into.height, fields);
        if (rendered != kNoErr) {
            s.rendered.clear();
            return rendered;
        }
        ConvertYuv(made, into);
        return kNoErr;
    }
    ConvertYuv(kept, into);
    return kNoErr;
}

int32_t MovieFrames::PictureAt(double seconds, QImage& picture)
{
    picture = QImage();
    if (!std::isfinite(seconds))
        return kErrParam;
    const int32_t reached = Reach(seconds);
    if (reached != kNoErr)
        return reached;
    const bool turned = fInfo.rotation == 90 || fInfo.rotation == 270;
    // The pixel shape widens or narrows the stored picture before it is turned.
    const int storedWidth = std::max(1, int(std::lround(fInfo.width * fInfo.pixelAspect)));
    const int width = turned ? fInfo.height : storedWidth;
    const int height = turned ? storedWidth : fInfo.height;
    QImage rgb(width, height, QImage::Format_RGB32);
    if (rgb.isNull())
        return kErrNotEnoughMemory;
    uint8_t* dst[4] = {rgb.bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {int(rgb.bytesPerLine()), 0, 0, 0};
    // QImage keeps 32-bit RGB as one word a pixel: blue in the lowest byte on a little-endian machine.
    const AVPixelFormat format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;
    const int32_t rendered = Render(dst, dstStride, format, width, height, false);
    if (rendered == kNoErr)
        picture = rgb;
    return rendered;
}

// ---------------------------------------------------------------------------------------------------
// Sound

struct MoviePcm::State {
    std::unique_ptr<MediaFile> file;
    AVFormatContext* format = nullptr;
    int stream = -1;
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    int inputChannels = 0;  // what the resampler was made for
    int inputFormat = AV_SAMPLE_FMT_NONE;
    int inputRate = 0;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    DecodeLoop loop;
    std::vector<int16_t> ready;  // converted frames, machine order
    size_t readyStart = 0;       // first unread sample of `ready`
    int64_t readyFrame = 0;      // the output frame number of ready[readyStart]
    bool flushed = false;
    double timeBase = 0;
    int64_t startPts = 0;
    SoundClock clock;  // places each decoded frame by its time stamp

    ~State()
    {
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
    }
};

MoviePcm::MoviePcm() : fState(std::make_unique<State>()) {}
MoviePcm::~MoviePcm() = default;

int32_t MoviePcm::Open(const std::string& path, int32_t rate, int32_t channels,
                       std::unique_ptr<MoviePcm>& pcm, int32_t track)
{
    pcm.reset();
    std::unique_ptr<MoviePcm> made(new MoviePcm());
    int32_t result = MediaFile::Open(path, made->fState->file);
    if (result == kNoErr)
        result = made->Setup(rate, channels, track);
    if (result == kNoErr)
        pcm = std::move(made);
    return result;
}

int32_t MoviePcm::Open(std::unique_ptr<MediaInput> input, int32_t rate, int32_t channels,
                       std::unique_ptr<MoviePcm>& pcm, int32_t track)
{
    pcm.reset();
    std::unique_ptr<MoviePcm> made(new MoviePcm());
    int32_t result = MediaFile::Open(std::move(input), made->fState->file);
    if (result == kNoErr)
        result = made->Setup(rate, channels, track);
    if (result == kNoErr)
        pcm = std::move(made);
    return result;
}

namespace {

// The container's index of its `track`th sound stream, or -1 when it has none of that number.
int NthAudioStream(const AVFormatContext& format, int32_t track)
{
    for (unsigned i = 0; i < format.nb_streams && track >= 0; ++i)
        if (format.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && track-- == 0)
            return int(i);
    return -1;
}

}  // namespace

int32_t MoviePcm::Setup(int32_t rate, int32_t channels, int32_t track)
{
    if (rate < 8000 || rate > 192000 || channels < 1 || channels > 8)
        return kErrParam;
    State& s = *fState;
    s.format = MediaFileAccess::Format(*s.file);
    const AVCodec* codec = nullptr;
    // A track chosen by number is that track; else the best of the first program's, so that a
    // recording of several programs keeps one program's picture and sound.
    const int chosen = NthAudioStream(*s.format, track);
    s.stream = chosen >= 0 ? av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, chosen, -1, &codec, 0)
                           : BestStreamOfFirstProgram(s.format, AVMEDIA_TYPE_AUDIO, &codec);
    if (s.stream < 0 || !codec)
        return kErrNoSound;
    AVStream* stream = s.format->streams[s.stream];
    s.decoder = avcodec_alloc_context3(codec);
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (!s.decoder || !s.packet || !s.frame)
        return kErrNotEnoughMemory;
    if (avcodec_parameters_to_context(s.decoder, stream->codecpar) < 0)
        return kErrNoSound;
    // The decoder moves a frame's time stamp past the samples it leaves out only in the stream's time.
    s.decoder->pkt_timebase = stream->time_base;
    if (const int opened = avcodec_open2(s.decoder, codec, nullptr); opened < 0)
        return OpenFailure(opened, kErrNoSound);
    DecodeLoop::DropOtherStreams(*s.format, s.stream);
    s.loop = DecodeLoop(s.format, s.stream, s.decoder, s.packet);
    fRate = rate;
    fChannels = channels;
    fSourceRate = s.decoder->sample_rate;
    fSourceChannels = s.decoder->ch_layout.nb_channels;
    if (fSourceRate <= 0 || fSourceChannels <= 0)
        return kErrNoSound;
    s.timeBase = av_q2d(stream->time_base);
    s.startPts = SharedStart(*s.format, *stream);
    s.clock = SoundClock(s.timeBase, rate);
    const double seconds = stream->duration != AV_NOPTS_VALUE     ? double(stream->duration) * s.timeBase
                           : s.format->duration != AV_NOPTS_VALUE ? double(s.format->duration) / AV_TIME_BASE
                                                                  : 0;
    fFrames = int64_t(std::llround(seconds * rate));
    const int32_t sought = SeekTo(0);
    // The seek may read the container's index, at its end: a failure there is the opener's to tell.
    return MediaFileAccess::ReadFailed(*s.format) ? kErrIO : sought;
}

namespace {

// A resampler from the decoder's layout to `channels` at `rate`; its matrix mixes every source
// channel in (the centre of 5.1 reaches both sides of stereo).
SwrContext* MakeResampler(const AVChannelLayout& layout, AVSampleFormat format, int sourceRate, int32_t rate,
                          int32_t channels)
{
    if (layout.nb_channels <= 0 || sourceRate <= 0 || format == AV_SAMPLE_FMT_NONE)
        return nullptr;
    AVChannelLayout in = {};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, layout.nb_channels);
    else
        av_channel_layout_copy(&in, &layout);
    AVChannelLayout out = {};
    av_channel_layout_default(&out, channels);
    SwrContext* context = nullptr;
    const int made =
        swr_alloc_set_opts2(&context, &out, AV_SAMPLE_FMT_S16, rate, &in, format, sourceRate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    // The library's own filter folds a tone near the half rate back into the band, 20 dB down where the
    // sound files' conversion keeps it 120 dB down: the player and the converter hear the same.
    if (made >= 0 && sourceRate != rate)
        UseBestResamplingFilter(context, sourceRate, rate);
    if (made < 0 || swr_init(context) < 0) {
        swr_free(&context);
        return nullptr;
    }
    return context;
}

}  // namespace

int32_t MoviePcm::SeekTo(int64_t frame)
{
    State& s = *fState;
    // A second early, for the packets a codec's first frame rests on. Near the start that is before the
    // first packet, so that a seek lands on it: a container's start (an edit list's) may lie after
    // packets that the start's own sound is decoded from, such as AAC's first frame, and a seek to the
    // start itself passes over them.
    constexpr double kLeadSeconds = 1;
    const double seconds = double(frame) / fRate - kLeadSeconds;
    // A demuxer that finds no packet before the start seeks to the start.
    if (av_seek_frame(s.format, s.stream, s.startPts + int64_t(seconds / s.timeBase), AVSEEK_FLAG_BACKWARD) <
        0)
        av_seek_frame(s.format, s.stream, s.startPts + int64_t(std::max(0.0, seconds) / s.timeBase),
                      AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(s.decoder);
    swr_free(&s.resampler);
    s.resampler =
        MakeResampler(s.decoder->ch_layout, s.decoder->sample_fmt, s.decoder->sample_rate, fRate, fChannels);
    if (!s.resampler)
        return kErrIO;
    s.inputChannels = s.decoder->ch_layout.nb_channels;
    s.inputFormat = s.decoder->sample_fmt;
    s.inputRate = s.decoder->sample_rate;
    s.ready.clear();
    s.readyStart = 0;
    s.readyFrame = -1;  // known at the first decoded frame
    s.clock.Restart();
    s.flushed = false;
    s.loop.Restart();
    fNext = frame;
    return kNoErr;
}

int32_t MoviePcm::DecodeMore()
{
    State& s = *fState;
    // A conversion the library refused, at a seek or where the stream changed its sound, leaves none.
    if (!s.resampler)
        return kErrIO;
    const int got = s.loop.Next(s.frame);
    if (got == AVERROR_EOF) {
        if (s.flushed)
            return kErrEndOfFile;
        // The resampler's last frames.
        s.flushed = true;
        const int room = swr_get_out_samples(s.resampler, 0);
        if (room <= 0)
            return kErrEndOfFile;
        const size_t start = s.ready.size();
        s.ready.resize(start + size_t(room) * fChannels);
        uint8_t* out = reinterpret_cast<uint8_t*>(s.ready.data() + start);
        const int made = swr_convert(s.resampler, &out, room, nullptr, 0);
        s.ready.resize(start + size_t(std::max(made, 0)) * fChannels);
        if (s.readyFrame < 0)
            s.readyFrame = 0;
        return made > 0 ? kNoErr : kErrEndOfFile;
    }
    if (got != 0)
        return got == AVERROR(ENOMEM) ? kErrNotEnoughMemory : kErrIO;
    const int64_t drop = PlaceOnClock();
    if (s.frame->ch_layout.nb_channels != s.inputChannels || s.frame->format != s.inputFormat ||
        s.frame->sample_rate != s.inputRate) {
        // The stream changed its sound mid-way: convert on from the frame's own.
        swr_free(&s.resampler);
        s.resampler = MakeResampler(s.frame->ch_layout, AVSampleFormat(s.frame->format), s.frame->sample_rate,
                                    fRate, fChannels);
        s.inputChannels = s.frame->ch_layout.nb_channels;
        s.inputFormat = s.frame->format;
        s.inputRate = s.frame->sample_rate;
        if (!s.resampler) {
            av_frame_unref(s.frame);
            return kErrIO;
        }
    }
    const int room = swr_get_out_samples(s.resampler, s.frame->nb_samples);
    const size_t start = s.ready.size();
    s.ready.resize(start + size_t(std::max(room, 0)) * fChannels);
    uint8_t* out = reinterpret_cast<uint8_t*>(s.ready.data() + start);
    const int made = swr_convert(s.resampler, &out, room, const_cast<const uint8_t**>(s.frame->extended_data),
                                 s.frame->nb_samples);
    s.ready.resize(start + size_t(std::max(made, 0)) * fChannels);
    // Sound that overlaps what was given already, as at a join whose edit list trims its first packets.
    const auto dropped = std::min<size_t>(size_t(drop) * fChannels, s.ready.size() - start);
    s.ready.erase(s.ready.begin() + int64_t(start), s.ready.begin() + int64_t(start + dropped));
    av_frame_unref(s.frame);
    return made < 0 ? kErrIO : kNoErr;
}

int64_t MoviePcm::PlaceOnClock()
{
    State& s = *fState;
    const double length = double(s.frame->nb_samples) * fRate / std::max(s.frame->sample_rate, 1);
    const int64_t pts = SoundStamp(*s.frame);
    const SoundClock::Place place =
        s.clock.Next(pts == AV_NOPTS_VALUE || s.timeBase <= 0
                         ? SoundClock::kNoStamp
                         : std::llround(double(pts - s.startPts) * s.timeBase * fRate),
                     length);
    if (s.readyFrame < 0)
        s.readyFrame = place.at;
    s.ready.resize(s.ready.size() + size_t(place.silence) * fChannels, 0);
    return place.drop;
}

bool MoviePcm::CutOffBefore(int64_t frame)
{
    if (!fState->flushed)
        return false;
    const double reach = fState->loop.ShortReach();
    return reach >= 0 && double(frame) > (reach + 0.5) * fRate;
}

int32_t MoviePcm::Read(int64_t frame, std::span<uint8_t> out)
{
    if (frame < 0)
        return kErrParam;
    State& s = *fState;
    // Once a read has failed no sound from past it is the file's, nor is its end known.
    if (MediaFileAccess::ReadFailed(*s.format))
        return kErrIO;
    if (frame != fNext) {
        const int32_t sought = SeekTo(frame);
        if (sought != kNoErr)
            return sought;
    }
    const int64_t wanted = int64_t(out.size()) / (2 * fChannels);
    int64_t given = 0;
    while (given < wanted) {
        const int64_t available = int64_t(s.ready.size() - s.readyStart) / fChannels;
        if (available == 0 || s.readyFrame < 0) {
            s.ready.erase(s.ready.begin(), s.ready.begin() + int64_t(s.readyStart));
            s.readyStart = 0;
            const int32_t decoded = DecodeMore();
            if (decoded == kErrEndOfFile)
                break;
            if (decoded != kNoErr)
                return decoded;
            continue;
        }
        const int64_t position = frame + given;
        if (s.readyFrame < position) {
            // Before the place asked for: skip.
            const int64_t skip = std::min(available, position - s.readyFrame);
            s.readyStart += size_t(skip) * fChannels;
            s.readyFrame += skip;
            continue;
        }
        if (s.readyFrame > position) {
            // A gap in the sound: silence up to the next decoded frame.
            const int64_t silence = std::min(wanted - given, s.readyFrame - position);
            std::fill_n(out.begin() + given * 2 * fChannels, size_t(silence) * 2 * fChannels, uint8_t(0));
            given += silence;
            continue;
        }
        const int64_t take = std::min(available, wanted - given);
        const int16_t* from = s.ready.data() + s.readyStart;
        uint8_t* to = out.data() + given * 2 * fChannels;
        for (int64_t i = 0; i < take * fChannels; ++i) {
            const auto sample = uint16_t(from[i]);
            to[2 * i] = uint8_t(sample >> 8);
            to[2 * i + 1] = uint8_t(sample);
        }
        s.readyStart += size_t(take) * fChannels;
        s.readyFrame += take;
        given += take;
    }
    if (MediaFileAccess::ReadFailed(*s.format))
        return kErrIO;
    fNext = frame + given;
    return int32_t(given);
}

}  // namespace platform::media
