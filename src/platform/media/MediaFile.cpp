#include "platform/media/MediaFile.h"

#include "platform/media/LibraryLog.h"
#include "platform/media/MediaFileAccess.h"
#include "platform/media/PictureDecoder.h"
#include "platform/media/RepackedAnimation.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::media {

namespace {

constexpr int kIOBufferSize = 64 * 1024;
// How far a picture is looked for past the place asked for: a DVD's VOBU holds about half a second.
constexpr int kMostPacketsForAPicture = 2000;
// The largest picture an MPEG video elementary stream of a disc holds: high definition.
constexpr int64_t kMostElementaryPixels = 1920 * 1088;
// The largest picture of a movie the program takes in: 4K. A damaged header may claim any size, and a
// decoder makes its pictures as large as the header says.
constexpr int64_t kMostMoviePixels = 4096 * 2304;

// Where the read failed of the last container on this thread whose read failed, until it is taken.
thread_local std::optional<int64_t> tReadFailure;

// Where a Seek leaves an input of `length` bytes.
int32_t MoveTo(int64_t offset, int64_t length, int64_t& position)
{
    if (offset < 0 || offset > length)
        return kErrPosition;
    position = offset;
    return kNoErr;
}

// A plain file as a MediaInput, so that files and callers' bytes take one road.
class FileInput : public MediaInput {
public:
    explicit FileInput(int descriptor, int64_t length) : fDescriptor(descriptor), fLength(length) {}
    ~FileInput() override { ::close(fDescriptor); }

    int64_t Read(std::span<uint8_t> into) override
    {
        for (;;) {
            const ssize_t got = ::pread(fDescriptor, into.data(), into.size(), fPosition);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return kErrIO;
            fPosition += got;
            return got;
        }
    }
    int32_t Seek(int64_t offset) override { return MoveTo(offset, fLength, fPosition); }
    int64_t Length() const override { return fLength; }

private:
    int fDescriptor = -1;
    int64_t fLength = 0;
    int64_t fPosition = 0;
};

template <class T, void (*Free)(T**)>
struct Freed {
    T* value = nullptr;
    ~Freed() { Free(&value); }
};
using CodecContext = Freed<AVCodecContext, avcodec_free_context>;
using Frame = Freed<AVFrame, av_frame_free>;
using Packet = Freed<AVPacket, av_packet_free>;

void FreeParser(AVCodecParserContext** parser)
{
    av_parser_close(*parser);
    *parser = nullptr;
}
using Parser = Freed<AVCodecParserContext, FreeParser>;

double Ratio(AVRational value)
{
    return value.den != 0 ? double(value.num) / double(value.den) : 0;
}

StreamKind KindOf(AVMediaType type)
{
    switch (type) {
    case AVMEDIA_TYPE_VIDEO: return StreamKind::kVideo;
    case AVMEDIA_TYPE_AUDIO: return StreamKind::kAudio;
    case AVMEDIA_TYPE_SUBTITLE: return StreamKind::kSubtitle;
    case AVMEDIA_TYPE_DATA: return StreamKind::kData;
    default: return StreamKind::kOther;
    }
}

// Width over height as shown: the pixel shape from the picture when it has one, else from the stream.
double DisplayAspect(int width, int height, AVRational pixelShape)
{
    if (width <= 0 || height <= 0)
        return 0;
    const double shape = pixelShape.num > 0 && pixelShape.den > 0 ? Ratio(pixelShape) : 1.0;
    return double(width) * shape / double(height);
}

// A decoder for the stream's codec, opened; false when there is none.
bool OpenDecoder(const AVCodecParameters* parameters, CodecContext& context)
{
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return false;
    context.value = avcodec_alloc_context3(codec);
    if (!context.value)
        return false;
    if (avcodec_parameters_to_context(context.value, parameters) < 0)
        return false;
    context.value->thread_count = 1;  // one picture does not pay for threads
    context.value->max_pixels = kMostMoviePixels;
    return avcodec_open2(context.value, codec, nullptr) == 0;
}

bool IsWholeIntraPicture(const AVFrame* frame)
{
    return (frame->key_frame || frame->pict_type == AV_PICTURE_TYPE_I) &&
           !(frame->flags & AV_FRAME_FLAG_CORRUPT) && frame->width > 0 && frame->height > 0;
}

// The decoder's next whole intra-coded picture: 1 with it, 0 while it wants more, below 0 when it ended.
int ReceivePicture(AVCodecContext* decoder, AVFrame* frame)
{
    for (;;) {
        const int result = avcodec_receive_frame(decoder, frame);
        if (result == AVERROR(EAGAIN))
            return 0;
        if (result < 0)
            return -1;
        if (IsWholeIntraPicture(frame))
            return 1;
        av_frame_unref(frame);
    }
}

// A scaler kept from one picture to the next, one for each thread and kind of picture: making one works out
// its filters, which costs more than scaling a thumbnail, and the pictures of one movie or disc share their
// size and format.
struct Scaler {
    SwsContext* context = nullptr;
    ~Scaler() { sws_freeContext(context); }
};
thread_local Scaler tThumbnailScaler;
thread_local Scaler tElementaryScaler;

// The picture in 32-bit RGB at `size`, handed to `take` row by row (its number and its first pixel). The
// scaler writes whole vectors at the end of a row, so it fills a buffer of its own with aligned rows and
// the rows are handed out of it.
template <class TakeRow>
bool Convert(Scaler& scaler, const AVFrame* frame, QSize size, TakeRow take)
{
    constexpr int kRowAlignment = 64;
    // The same context when nothing changed, else a new one in place of the old.
    scaler.context = sws_getCachedContext(scaler.context, frame->width, frame->height,
                                          AVPixelFormat(frame->format), size.width(), size.height(),
                                          AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler.context)
        return false;
    uint8_t* planes[4] = {};
    int strides[4] = {};
    if (av_image_alloc(planes, strides, size.width(), size.height(), AV_PIX_FMT_RGB32, kRowAlignment) < 0)
        return false;
    const int rows =
        sws_scale(scaler.context, frame->data, frame->linesize, 0, frame->height, planes, strides);
    const bool whole = rows == size.height();
    for (int row = 0; whole && row < size.height(); ++row)
        take(row, reinterpret_cast<const uint32_t*>(planes[0] + ptrdiff_t(row) * strides[0]));
    av_freep(&planes[0]);
    return whole;
}

bool Convert(Scaler& scaler, const AVFrame* frame, QSize size, QImage& picture)
{
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull() || !Convert(scaler, frame, size, [&](int row, const uint32_t* pixels) {
            std::copy_n(pixels, size.width(), reinterpret_cast<uint32_t*>(image.scanLine(row)));
        }))
        return false;
    picture = std::move(image);
    return true;
}

}  // namespace

struct MediaFile::Container {
    std::unique_ptr<MediaInput> input;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    MediaInfo info;
    // The video decoder, opened at the first picture asked for and kept for the next ones.
    CodecContext decoder;
    bool decoderFailed = false;
    int64_t position = 0;       // where the next read of the input starts
    int64_t readFailedAt = -1;  // where the first read that failed began: the data is not whole

    AVCodecContext* VideoDecoder(int index)
    {
        if (!decoder.value && !decoderFailed && !OpenDecoder(format->streams[index]->codecpar, decoder)) {
            avcodec_free_context(&decoder.value);
            decoderFailed = true;
        }
        return decoder.value;
    }

    ~Container()
    {
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    static int ReadPacket(void* opaque, uint8_t* buffer, int size)
    {
        auto* self = static_cast<Container*>(opaque);
        const int64_t got = self->input->Read({buffer, size_t(std::max(size, 0))});
        if (got < 0) {
            if (self->readFailedAt < 0) {
                self->readFailedAt = self->position;
                tReadFailure = self->position;
            }
            return AVERROR(EIO);
        }
        self->position += got;
        return got == 0 ? AVERROR_EOF : int(got);
    }

    static int64_t SeekTo(void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<Container*>(opaque);
        const int64_t length = self->input->Length();
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return length >= 0 ? length : AVERROR(ENOSYS);
        case SEEK_SET: break;
        case SEEK_END:
            if (length < 0)
                return AVERROR(ENOSYS);
            offset += length;
            break;
        default: return AVERROR(EINVAL);  // the library keeps the position and never asks for SEEK_CUR
        }
        if (self->input->Seek(offset) != kNoErr)
            return AVERROR(EIO);
        self->position = offset;
        return offset;
    }

    void Probe()
    {
        info.format = format->iformat ? format->iformat->name : "";
        info.durationSeconds =
            format->duration != AV_NOPTS_VALUE ? double(format->duration) / AV_TIME_BASE : 0;
        info.bitRate = format->bit_rate;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* stream = format->streams[i];
            const AVCodecParameters* parameters = stream->codecpar;
            StreamInfo each;
            each.index = int32_t(i);
            each.kind = KindOf(parameters->codec_type);
            each.codec = avcodec_get_name(parameters->codec_id);
            each.bitRate = parameters->bit_rate;
            if (each.kind == StreamKind::kVideo) {
                each.width = parameters->width;
                each.height = parameters->height;
                each.displayAspect =
                    DisplayAspect(parameters->width, parameters->height,
                                  av_guess_sample_aspect_ratio(format, format->streams[i], nullptr));
                each.frameRate = Ratio(av_guess_frame_rate(format, format->streams[i], nullptr));
            } else if (each.kind == StreamKind::kAudio) {
                each.sampleRate = parameters->sample_rate;
                each.channels = parameters->ch_layout.nb_channels;
            }
            info.streams.push_back(std::move(each));
        }
        for (unsigned i = 0; i < format->nb_chapters; ++i) {
            const AVChapter* chapter = format->chapters[i];
            if (chapter->start == AV_NOPTS_VALUE || chapter->time_base.den == 0)
                continue;
            ChapterInfo each;
            each.startSeconds = double(chapter->start) * av_q2d(chapter->time_base);
            if (const AVDictionaryEntry* title = av_dict_get(chapter->metadata, "title", nullptr, 0))
                each.title = title->value;
            info.chapters.push_back(std::move(each));
        }
    }
};

int64_t MemoryMediaInput::Read(std::span<uint8_t> into)
{
    const size_t count = std::min(into.size(), fBytes.size() - size_t(fPosition));
    std::copy_n(fBytes.begin() + fPosition, count, into.begin());
    fPosition += int64_t(count);
    return int64_t(count);
}

int32_t MemoryMediaInput::Seek(int64_t offset)
{
    return MoveTo(offset, Length(), fPosition);
}

const StreamInfo* MediaInfo::FirstVideo() const
{
    for (const StreamInfo& stream : streams)
        if (stream.kind == StreamKind::kVideo)
            return &stream;
    return nullptr;
}

MediaFile::MediaFile(std::unique_ptr<Container> container) : fContainer(std::move(container)) {}

MediaFile::~MediaFile() = default;

const MediaInfo& MediaFile::Info() const
{
    return fContainer->info;
}

int32_t MediaFile::Open(const std::string& path, std::unique_ptr<MediaFile>& file)
{
    file.reset();
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return errno == ENOENT || errno == ENOTDIR ? kErrFileNotFound
               : errno == EACCES                   ? kErrPermission
                                                   : kErrIO;
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return kErrNotAFile;
    }
    if (RepackedAnimation::Needed(path)) {
        ::close(descriptor);
        std::unique_ptr<RepackedAnimation> repacked;
        if (const int32_t made = RepackedAnimation::Open(path, repacked); made != kNoErr)
            return made;
        return Open(std::move(repacked), file, RepackedAnimation::kFormat);
    }
    return Open(std::make_unique<FileInput>(descriptor, int64_t(status.st_size)), file);
}

int32_t MediaFile::Open(std::unique_ptr<MediaInput> input, std::unique_ptr<MediaFile>& file,
                        const char* format)
{
    file.reset();
    if (!input)
        return kErrParam;
    RouteLibraryLog();
    auto container = std::make_unique<Container>();
    container->input = std::move(input);
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
    if (!buffer)
        return kErrNotEnoughMemory;
    container->io = avio_alloc_context(buffer, kIOBufferSize, 0, container.get(), &Container::ReadPacket,
                                       nullptr, &Container::SeekTo);
    if (!container->io) {
        av_free(buffer);
        return kErrNotEnoughMemory;
    }
    container->format = avformat_alloc_context();
    if (!container->format)
        return kErrNotEnoughMemory;
    container->format->pb = container->io;
    container->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    const AVInputFormat* named = format ? av_find_input_format(format) : nullptr;
    // On failure the library frees the format context itself. A read that failed on the way is no
    // damaged or short file but a device's fault, whatever the library made of the rest.
    const auto failure = [&](int result) {
        return container->readFailedAt >= 0 ? kErrIO
               : result == AVERROR(ENOMEM)  ? kErrNotEnoughMemory
               : result < 0                 ? kErrNotAMovie
                                            : kNoErr;
    };
    if (const int32_t opened = failure(avformat_open_input(&container->format, nullptr, named, nullptr)))
        return opened;
    if (const int32_t probed = failure(avformat_find_stream_info(container->format, nullptr)))
        return probed;
    if (container->format->nb_streams == 0)
        return kErrNotAMovie;
    container->Probe();
    file.reset(new MediaFile(std::move(container)));
    return kNoErr;
}

int32_t MediaFile::DecodePictureAt(int64_t bytePosition, QSize box, QImage& picture)
{
    picture = QImage();
    const StreamInfo* video = fContainer->info.FirstVideo();
    if (!video)
        return kErrNoVideoStream;
    const int64_t length = fContainer->input->Length();
    if (bytePosition < 0 || (length >= 0 && bytePosition >= length) || box.width() <= 0 || box.height() <= 0)
        return kErrParam;
    AVFormatContext* format = fContainer->format;
    if (av_seek_frame(format, -1, bytePosition, AVSEEK_FLAG_BYTE) < 0)
        return kErrNoPicture;
    Frame frame{av_frame_alloc()};
    Packet packet{av_packet_alloc()};
    AVCodecContext* decoder = fContainer->VideoDecoder(video->index);
    if (!frame.value || !packet.value || !decoder)
        return kErrNoPicture;
    avcodec_flush_buffers(decoder);  // nothing from before the seek, and no end of the stream

    int found = 0;
    for (int packets = 0; found == 0 && packets < kMostPacketsForAPicture; ++packets) {
        if (av_read_frame(format, packet.value) < 0) {
            avcodec_send_packet(decoder, nullptr);  // the end: what the decoder holds back
            found = ReceivePicture(decoder, frame.value);
            break;
        }
        if (packet.value->stream_index == video->index && avcodec_send_packet(decoder, packet.value) >= 0)
            found = ReceivePicture(decoder, frame.value);
        av_packet_unref(packet.value);
        if (found < 0)
            break;
    }
    if (fContainer->readFailedAt >= 0)
        return kErrIO;
    if (found != 1)
        return kErrNoPicture;
    const QSize size =
        FittedSize(QSize(frame.value->width, frame.value->height),
                   DisplayAspect(frame.value->width, frame.value->height,
                                 frame.value->sample_aspect_ratio.num > 0 ? frame.value->sample_aspect_ratio
                                                                          : decoder->sample_aspect_ratio),
                   box);
    return Convert(tThumbnailScaler, frame.value, size, picture) ? kNoErr : kErrNoPicture;
}

QSize FittedSize(QSize picture, double aspect, QSize box)
{
    if (picture.isEmpty() || box.isEmpty())
        return QSize();
    const double width = aspect > 0 ? double(picture.height()) * aspect : double(picture.width());
    const double height = picture.height();
    const double scale = std::min(box.width() / width, box.height() / height);
    return QSize(std::clamp(int(std::lround(width * scale)), 1, box.width()),
                 std::clamp(int(std::lround(height * scale)), 1, box.height()));
}

namespace {

// A decoder of MPEG-1 and MPEG-2 elementary streams with its parser, frame and packet.
struct ElementaryDecoder {
    CodecContext decoder;
    Parser parser{av_parser_init(AV_CODEC_ID_MPEG2VIDEO)};
    Frame frame{av_frame_alloc()};
    Packet packet{av_packet_alloc()};

    // Opened with these error recognition flags; false when anything could not be made.
    bool Open(int errorRecognition)
    {
        RouteLibraryLog();
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
        if (!codec || !parser.value || !frame.value || !packet.value)
            return false;
        decoder.value = avcodec_alloc_context3(codec);
        if (!decoder.value)
            return false;
        // A damaged sequence header may claim any size; no picture of a disc is larger than this.
        decoder.value->max_pixels = kMostElementaryPixels;
        decoder.value->err_recognition |= errorRecognition;
        return avcodec_open2(decoder.value, codec, nullptr) == 0;
    }
};

// The first picture of an MPEG video elementary stream, for the chapter pictures of a copy.
class ElementaryPictureDecoder : public IPictureDecoder {
public:
    int32_t DecodeFirstPicture(std::span<const uint8_t> video, DecodedPicture& picture) override
    {
        picture = DecodedPicture();
        ElementaryDecoder elementary;
        if (!elementary.Open(0))
            return kErrNoPicture;
        CodecContext& decoder = elementary.decoder;
        Parser& parser = elementary.parser;
        Frame& frame = elementary.frame;
        Packet& packet = elementary.packet;
        int found = 0;
        // The parser wants padding after the bytes, which a span does not promise.
        std::vector<uint8_t> padded(video.begin(), video.end());
        padded.resize(video.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        const uint8_t* at = padded.data();
        size_t left = video.size();
        for (bool flushing = false; found == 0;) {
            const int used =
                av_parser_parse2(parser.value, decoder.value, &packet.value->data, &packet.value->size, at,
                                 int(std::min<size_t>(left, INT32_MAX)), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0)
                break;
            at += used;
            left -= size_t(used);
            if (packet.value->size > 0 && avcodec_send_packet(decoder.value, packet.value) >= 0)
                found = ReceivePicture(decoder.value, frame.value);
            if (found != 0)
                break;
            if (left == 0 && packet.value->size == 0) {
                if (flushing) {
                    avcodec_send_packet(decoder.value, nullptr);
                    found = ReceivePicture(decoder.value, frame.value);
                    break;
                }
                flushing = true;  // one more call with no bytes hands over the last picture
            }
        }
        if (found != 1)
            return kErrNoPicture;
        const QSize size(frame.value->width, frame.value->height);
        std::vector<uint32_t> pixels;
        pixels.reserve(size_t(size.width()) * size_t(size.height()));
        if (!Convert(tElementaryScaler, frame.value, size,
                     [&](int, const uint32_t* row) { pixels.insert(pixels.end(), row, row + size.width()); }))
            return kErrNoPicture;
        picture.width = size.width();
        picture.height = size.height();
        picture.pixels = std::move(pixels);
        return kNoErr;
    }
};

}  // namespace

bool DecodesWithoutDamage(std::span<const uint8_t> video)
{
    // A fault in a slice fails the picture, where the decoder would otherwise hide it.
    ElementaryDecoder elementary;
    if (!elementary.Open(AV_EF_EXPLODE))
        return false;
    CodecContext& decoder = elementary.decoder;
    Parser& parser = elementary.parser;
    Frame& frame = elementary.frame;
    Packet& packet = elementary.packet;
    bool damaged = false;
    int pictures = 0;
    const auto take = [&](const AVPacket* coded) {
        if (avcodec_send_packet(decoder.value, coded) < 0)
            damaged = true;
        for (;;) {
            const int received = avcodec_receive_frame(decoder.value, frame.value);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return;
            if (received < 0) {
                damaged = true;
                return;
            }
            ++pictures;
            damaged = damaged || frame.value->decode_error_flags != 0;
            av_frame_unref(frame.value);
        }
    };
    // The bytes twice: the B pictures that lead a GOP lean on the one before it, and a decoder that
    // starts at the GOP passes them over unread; the second time they have pictures to lean on. Then
    // zero stuffing and a sequence end code: a whole picture ends before the stuffing, which a stream
    // may carry before any start code, while the slice of a cut one reads it as the rest of its data
    // and faults (ended by the start code alone, it looked like a slice that ended early). The parser
    // wants padding after the bytes, which a span does not promise.
    constexpr uint8_t kSequenceEnd[] = {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x01, 0xB7};
    std::vector<uint8_t> padded(video.begin(), video.end());
    padded.insert(padded.end(), video.begin(), video.end());
    padded.insert(padded.end(), std::begin(kSequenceEnd), std::end(kSequenceEnd));
    const size_t bytes = padded.size();
    padded.resize(bytes + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    const uint8_t* at = padded.data();
    size_t left = bytes;
    // Once the bytes are used up, calls with none hand over the last picture the parser holds.
    for (int idle = 0; idle < 2 && !damaged;) {
        const int used =
            av_parser_parse2(parser.value, decoder.value, &packet.value->data, &packet.value->size, at,
                             int(std::min<size_t>(left, INT32_MAX)), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0)
            return false;
        at += used;
        left -= size_t(used);
        if (packet.value->size > 0)
            take(packet.value);
        else if (left == 0)
            ++idle;
    }
    if (!damaged)
        take(nullptr);
    return !damaged && pictures > 0;
}

void InstallPictureDecoder()
{
    static ElementaryPictureDecoder decoder;
    static std::once_flag once;
    std::call_once(once, [] { SetPictureDecoder(&decoder); });
}

AVFormatContext* MediaFileAccess::Format(MediaFile& file)
{
    return file.fContainer->format;
}

bool MediaFileAccess::ReadFailed(const AVFormatContext& format)
{
    // Only a MediaFile's container reads through its own callback, whose opaque is that container.
    if (!format.pb || format.pb->read_packet != &MediaFile::Container::ReadPacket)
        return false;
    return static_cast<const MediaFile::Container*>(format.pb->opaque)->readFailedAt >= 0;
}

std::optional<int64_t> TakeReadFailure()
{
    return std::exchange(tReadFailure, std::nullopt);
}

bool IsAnimation(const AVFormatContext& format)
{
    const std::string_view name = format.iformat != nullptr ? format.iformat->name : "";
    return name == "gif" || name == "apng";
}

int BestStreamOfFirstProgram(AVFormatContext* format, int type, const AVCodec** codec)
{
    // The library keeps to the program of a related stream, and looks further only when that one has
    // none of the type.
    const int related = format->nb_programs > 0 && format->programs[0]->nb_stream_indexes > 0
                            ? int(format->programs[0]->stream_index[0])
                            : -1;
    return av_find_best_stream(format, AVMediaType(type), -1, related, codec, 0);
}

}  // namespace platform::media
