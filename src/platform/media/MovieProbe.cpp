#include "platform/media/MovieProbe.h"

#include "platform/ByteStream.h"
#include "platform/media/ContinuousClock.h"
#include "platform/media/DecodeLoop.h"
#include "platform/media/MediaFile.h"
#include "platform/media/MediaFileAccess.h"
#include "platform/media/Turns.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace platform::media {

namespace {

constexpr uint32_t Tag(const char (&text)[5])
{
    return uint32_t(FourCharCode(text));
}

// A damaged header may claim any size; pictures larger than 4K are not decoded.
constexpr int64_t kLargestThumbnailSource = 4096 * 2304;
constexpr int kMostPacketsForThumbnail = 4000;
// A parser that tells the field order does so from the first picture's headers; one that never does
// (of a codec of whole frames) is not fed a whole file.
constexpr int kMostPacketsForFieldOrder = 16;
constexpr int32_t kPALHeight = 576;

struct CodecTag {
    AVCodecID id;
    uint32_t tag;
};

constexpr CodecTag kVideoTags[] = {
    {AV_CODEC_ID_H264, Tag("avc1")},       {AV_CODEC_ID_HEVC, Tag("hvc1")},
    {AV_CODEC_ID_MPEG4, Tag("mp4v")},      {AV_CODEC_ID_MPEG1VIDEO, Tag("m1v ")},
    {AV_CODEC_ID_MPEG2VIDEO, Tag("m2v ")}, {AV_CODEC_ID_MJPEG, Tag("jpeg")},
    {AV_CODEC_ID_PNG, Tag("png ")},        {AV_CODEC_ID_GIF, Tag("gif ")},
    {AV_CODEC_ID_VP8, Tag("VP80")},        {AV_CODEC_ID_VP9, Tag("vp09")},
    {AV_CODEC_ID_AV1, Tag("av01")},        {AV_CODEC_ID_THEORA, Tag("theo")},
    {AV_CODEC_ID_QTRLE, Tag("rle ")},      {AV_CODEC_ID_RAWVIDEO, Tag("raw ")},
    {AV_CODEC_ID_JPEG2000, Tag("mjp2")},
};

constexpr CodecTag kSoundTags[] = {
    {AV_CODEC_ID_AAC, Tag("mp4a")},       {AV_CODEC_ID_MP3, Tag(".mp3")},
    {AV_CODEC_ID_AC3, Tag("ac-3")},       {AV_CODEC_ID_PCM_S16LE, Tag("sowt")},
    {AV_CODEC_ID_PCM_S16BE, Tag("twos")}, {AV_CODEC_ID_PCM_S24LE, Tag("in24")},
    {AV_CODEC_ID_PCM_S24BE, Tag("in24")}, {AV_CODEC_ID_PCM_S32LE, Tag("in32")},
    {AV_CODEC_ID_PCM_S32BE, Tag("in32")}, {AV_CODEC_ID_PCM_F32LE, Tag("fl32")},
    {AV_CODEC_ID_PCM_F32BE, Tag("fl32")}, {AV_CODEC_ID_PCM_F64LE, Tag("fl64")},
    {AV_CODEC_ID_PCM_F64BE, Tag("fl64")}, {AV_CODEC_ID_PCM_U8, Tag("raw ")},
    {AV_CODEC_ID_PCM_MULAW, Tag("ulaw")}, {AV_CODEC_ID_PCM_ALAW, Tag("alaw")},
    {AV_CODEC_ID_FLAC, Tag("fLaC")},      {AV_CODEC_ID_VORBIS, Tag("OggV")},
    {AV_CODEC_ID_OPUS, Tag("opus")},      {AV_CODEC_ID_ALAC, Tag("alac")},
    {AV_CODEC_ID_DTS, Tag("dts ")},       {AV_CODEC_ID_ADPCM_IMA_QT, Tag("ima4")},
    {AV_CODEC_ID_AAC_LATM, Tag("mp4a")},
};

struct PictureFormat {
    const char* name;
    uint32_t tag;
};
constexpr PictureFormat kPictureTags[] = {
    {"png", Tag("png ")}, {"jpeg", Tag("jpeg")}, {"jpg", Tag("jpeg")},
    {"gif", Tag("gif ")}, {"tiff", Tag("tiff")}, {"tif", Tag("tiff")},
    {"bmp", Tag("BMPf")}, {"webp", Tag("webp")}, {"svg", Tag("svg ")},
};

template <size_t N>
uint32_t TagOf(const CodecTag (&table)[N], AVCodecID id)
{
    for (const auto& entry : table)
        if (entry.id == id)
            return entry.tag;
    return 0;
}

// The first four letters of a name as a code, padded with spaces.
uint32_t NameTag(const char* name)
{
    uint32_t tag = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = name != nullptr && std::strlen(name) > size_t(i) ? name[i] : ' ';
        tag = tag << 8 | uint8_t(c);
    }
    return tag;
}

int32_t CheckFile(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return kErrFileNotFound;
    if (!S_ISREG(status.st_mode))
        return kErrNotAFile;
    return kNoErr;
}

// An opened and probed container, closed with the object: through the one door to movie files, whose
// reads never take a failure for the end of the data.
struct Opened {
    std::unique_ptr<MediaFile> file;
    AVFormatContext* format = nullptr;

    int32_t Open(const std::string& path)
    {
        if (const int32_t status = CheckFile(path); status != kNoErr)
            return status;
        if (const int32_t status = MediaFile::Open(path, file); status != kNoErr)
            return status;
        format = MediaFileAccess::Format(*file);
        return kNoErr;
    }
    // kErrIO once a read of the file has failed, else `result`.
    int32_t Checked(int32_t result) const { return MediaFileAccess::ReadFailed(*format) ? kErrIO : result; }
};

double Seconds(int64_t duration, AVRational base)
{
    return duration > 0 && base.den != 0 ? double(duration) * base.num / base.den : 0;
}

FieldOrder FieldOrderOf(AVFieldOrder order)
{
    switch (order) {
    case AV_FIELD_PROGRESSIVE: return FieldOrder::kProgressive;
    case AV_FIELD_TT:
    case AV_FIELD_TB: return FieldOrder::kTopFirst;
    case AV_FIELD_BB:
    case AV_FIELD_BT: return FieldOrder::kBottomFirst;
    default: return FieldOrder::kUnknown;
    }
}

MovieVideoTrack DescribeVideo(const AVFormatContext* format, const AVStream* stream)
{
    const AVCodecParameters* codec = stream->codecpar;
    MovieVideoTrack track;
    track.index = stream->index;
    track.codec = avcodec_get_name(codec->codec_id);
    track.codecTag = TagOf(kVideoTags, codec->codec_id);
    if (codec->codec_id == AV_CODEC_ID_DVVIDEO)
        track.codecTag = codec->height == kPALHeight ? Tag("dvcp") : Tag("dvc ");
    if (track.codecTag == 0)
        track.codecTag = NameTag(track.codec.c_str());
    // The library keeps a tag with its first character in the lowest byte.
    const uint32_t tag = codec->codec_tag;
    track.fileTag = (tag & 0xFF) << 24 | (tag & 0xFF00) << 8 | (tag >> 8 & 0xFF00) | tag >> 24;
    track.width = codec->width;
    track.height = codec->height;
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        track.frameRateNumerator = rate.num;
        track.frameRateDenominator = rate.den;
    }
    track.fieldOrder = FieldOrderOf(codec->field_order);
    // Standard-definition DV is interlaced, bottom field first, whatever the container says: the
    // library leaves its order unknown.
    if (codec->codec_id == AV_CODEC_ID_DVVIDEO && track.fieldOrder == FieldOrder::kUnknown &&
        codec->height <= kPALHeight)
        track.fieldOrder = FieldOrder::kBottomFirst;
    const AVRational shape = av_guess_sample_aspect_ratio(const_cast<AVFormatContext*>(format),
                                                          const_cast<AVStream*>(stream), nullptr);
    track.pixelAspect = shape.num > 0 && shape.den > 0 ? double(shape.num) / shape.den : 1.0;
    track.rotation = DisplayTurn(*stream);
    track.bitRate = codec->bit_rate;
    track.durationSeconds = Seconds(stream->duration, stream->time_base);
    track.stillPicture = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    return track;
}

// How the stream's first pictures are coded: in fields, top or bottom first, or not, as the codec's
// parser reads their headers. Unknown where the parser says nothing of the stream's first packets.
FieldOrder CodedFieldOrder(AVFormatContext* format, int index)
{
    const AVStream* stream = format->streams[index];
    AVCodecParserContext* parser = av_parser_init(stream->codecpar->codec_id);
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    FieldOrder order = FieldOrder::kUnknown;
    if (parser && context && packet && avcodec_parameters_to_context(context, stream->codecpar) >= 0) {
        parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
        int parsed = 0;
        for (int read = 0; order == FieldOrder::kUnknown && parsed < kMostPacketsForFieldOrder &&
                           read < kMostPacketsForThumbnail && av_read_frame(format, packet) >= 0;
             ++read) {
            if (packet->stream_index == index) {
                ++parsed;
                uint8_t* out = nullptr;
                int outSize = 0;
                av_parser_parse2(parser, context, &out, &outSize, packet->data, packet->size, packet->pts,
                                 packet->dts, packet->pos);
                order = FieldOrderOf(AVFieldOrder(parser->field_order));
            }
            av_packet_unref(packet);
        }
    }
    av_packet_free(&packet);
    avcodec_free_context(&context);
    if (parser)
        av_parser_close(parser);
    return order;
}

MovieSoundTrack DescribeSound(const AVStream* stream)
{
    const AVCodecParameters* codec = stream->codecpar;
    MovieSoundTrack track;
    track.index = stream->index;
    track.containerId = stream->id;
    track.codec = avcodec_get_name(codec->codec_id);
    track.codecTag = TagOf(kSoundTags, codec->codec_id);
    if (codec->codec_id == AV_CODEC_ID_MP2 || codec->codec_id == AV_CODEC_ID_MP1)
        track.codecTag = codec->sample_rate >= 32000 ? Tag("m1a ") : Tag("m2a ");
    if (track.codecTag == 0)
        track.codecTag = NameTag(track.codec.c_str());
    track.sampleRate = codec->sample_rate;
    track.channels = codec->ch_layout.nb_channels;
    const int coded = av_get_bits_per_sample(codec->codec_id);
    track.bitsPerSample = coded > 0 ? coded : 16;
    track.floatingPoint =
        codec->codec_id == AV_CODEC_ID_PCM_F32LE || codec->codec_id == AV_CODEC_ID_PCM_F32BE ||
        codec->codec_id == AV_CODEC_ID_PCM_F64LE || codec->codec_id == AV_CODEC_ID_PCM_F64BE;
    track.bitRate = codec->bit_rate;
    track.durationSeconds = Seconds(stream->duration, stream->time_base);
    if (const AVDictionaryEntry* language = av_dict_get(stream->metadata, "language", nullptr, 0))
        track.language = language->value;
    return track;
}

}  // namespace

namespace {

// Whether a PNG file holds an animation control chunk before its first picture data, as an animated
// PNG does.
bool HasAnimationControl(const std::string& path)
{
    constexpr size_t kSignatureSize = 8;
    constexpr size_t kChunkHeaderSize = 8;  // length and type
    constexpr size_t kChunkCrcSize = 4;
    constexpr int kMostChunks = 64;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(kSignatureSize))
        return false;
    for (int chunk = 0; chunk < kMostChunks; ++chunk) {
        const QByteArray header = file.read(kChunkHeaderSize);
        if (header.size() != int(kChunkHeaderSize))
            return false;
        platform::BigEndianReader in(
            std::span(reinterpret_cast<const uint8_t*>(header.constData()), size_t(header.size())));
        const uint32_t length = in.U32();
        const QByteArray type = header.mid(4, 4);
        if (type == "acTL")
            return true;
        if (type == "IDAT" || type == "IEND" ||
            !file.seek(file.pos() + int64_t(length) + int64_t(kChunkCrcSize)))
            return false;
    }
    return false;
}

}  // namespace

int32_t ProbePicture(const std::string& path, PictureDescription& picture)
{
    picture = {};
    if (const int32_t status = CheckFile(path); status != kNoErr)
        return status;
    QImageReader reader(QString::fromStdString(path));
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return kErrNotAMovie;
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return kErrNotAMovie;
    // A photo turned by its header (a phone held upright) is described as it is shown.
    if (PhotoTurn(reader.transformation()) % 180 != 0)
        size.transpose();
    const QByteArray format = reader.format().toLower();
    picture.codecTag = NameTag(format.constData());
    for (const auto& entry : kPictureTags)
        if (format == entry.name)
            picture.codecTag = entry.tag;
    picture.width = size.width();
    picture.height = size.height();
    // Counted by a reader of its own: one already asked for the size counted one page of a TIFF of several.
    picture.pages = std::max(QImageReader(QString::fromStdString(path)).imageCount(), 1);
    picture.animated = reader.supportsAnimation() && reader.imageCount() != 1;
    // Qt's reader knows no animated PNG: its frames are announced before the first picture's data.
    picture.animated = picture.animated || (format == "png" && HasAnimationControl(path));
    return kNoErr;
}

namespace {

bool InFirstProgram(const AVFormatContext* format, unsigned streamIndex)
{
    if (format->nb_programs == 0)
        return true;
    const AVProgram* first = format->programs[0];
    return std::find(first->stream_index, first->stream_index + first->nb_stream_indexes, streamIndex) !=
           first->stream_index + first->nb_stream_indexes;
}

// An animation's length, where its container does not say it: the end of its last frame, each frame
// shown for its own time. Only the frames' headers are read.
void MeasureAnimation(AVFormatContext* format, MovieDescription& description)
{
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr)
        return;
    int64_t end = 0;
    int frames = 0;
    while (av_read_frame(format, packet) >= 0) {
        const AVStream* stream = format->streams[packet->stream_index];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && packet->pts != AV_NOPTS_VALUE) {
            end = std::max(end, av_rescale_q(packet->pts + std::max<int64_t>(packet->duration, 0),
                                             stream->time_base, AVRational{1, AV_TIME_BASE}));
            ++frames;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_seek_file(format, -1, INT64_MIN, 0, 0, 0);
    if (frames < 2)
        return;
    description.durationSeconds = double(end) / AV_TIME_BASE;
    description.video.front().durationSeconds = description.durationSeconds;
}

// A program or transport stream's length along its clock made continuous, where the clock may jump: the
// library measures from its first time stamp to its last, which for two recordings joined end to end is
// the length of one. Only the packets' headers are read; 0 when none tell a time.
double MeasureAlongJumps(AVFormatContext* format)
{
    ContinuousClock clock(format);
    if (!clock.MayJump())
        return 0;
    AVPacket* packet = av_packet_alloc();
    while (packet && av_read_frame(format, packet) >= 0) {
        clock.Mend(*packet);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    const int64_t start = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
    return clock.End() == ContinuousClock::kNoTime ? 0 : double(clock.End() - start) / AV_TIME_BASE;
}

}  // namespace

int32_t ProbeMovie(const std::string& path, MovieDescription& description)
{
    description = {};
    Opened opened;
    if (const int32_t status = opened.Open(path); status != kNoErr)
        return status;
    const AVFormatContext* format = opened.format;
    description.format = format->iformat != nullptr ? format->iformat->name : "";
    description.durationSeconds = Seconds(format->duration, AVRational{1, AV_TIME_BASE});
    description.bitRate = format->bit_rate;
    // Decoding is for the stream that is shown, not for every one a file holds.
    const int firstVideo = BestStreamOfFirstProgram(opened.format, AVMEDIA_TYPE_VIDEO, nullptr);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && stream->codecpar->width > 0 && stream->codecpar->height > 0) {
            description.video.push_back(DescribeVideo(format, stream));
            MovieVideoTrack& video = description.video.back();
            video.inFirstProgram = InFirstProgram(format, i);
            // A muxer may call every stream progressive (ffmpeg's Matroska muxer does so for interlaced
            // H.264): the pictures' own headers say how they are coded. Only fields are believed from
            // them, so that a stream the container leaves unsaid and the headers call progressive keeps
            // being taken as it was.
            if (!video.stillPicture && i == unsigned(firstVideo) &&
                (video.fieldOrder == FieldOrder::kProgressive || video.fieldOrder == FieldOrder::kUnknown)) {
                const FieldOrder coded = CodedFieldOrder(opened.format, int(i));
                if (coded == FieldOrder::kTopFirst || coded == FieldOrder::kBottomFirst)
                    video.fieldOrder = coded;
            }
        } else if (type == AVMEDIA_TYPE_AUDIO && stream->codecpar->sample_rate > 0) {
            description.sound.push_back(DescribeSound(stream));
            description.sound.back().inFirstProgram = InFirstProgram(format, i);
        } else {
            ++description.otherTracks;
            if (type == AVMEDIA_TYPE_SUBTITLE) {
                const AVDictionaryEntry* language = av_dict_get(stream->metadata, "language", nullptr, 0);
                const char* codec = avcodec_get_name(stream->codecpar->codec_id);
                description.subtitles.push_back(
                    {int32_t(i), codec ? codec : "", language ? language->value : ""});
            }
        }
    }
    if (description.durationSeconds <= 0 && description.video.size() == 1 && IsAnimation(*format))
        MeasureAnimation(opened.format, description);
    // A clock that jumped by less than this leaves the library's length as good as the measured one.
    constexpr double kLeastMisreckoning = 1;
    if (const double along = MeasureAlongJumps(opened.format);
        along > 0 && std::abs(along - description.durationSeconds) > kLeastMisreckoning)
        description.durationSeconds = along;
    const AVDictionaryEntry* text = nullptr;
    while ((text = av_dict_get(format->metadata, "", text, AV_DICT_IGNORE_SUFFIX)) != nullptr)
        description.texts[text->key] = text->value;
    if (description.video.empty() && description.sound.empty())
        return opened.Checked(kErrNotAMovie);
    return opened.Checked(kNoErr);
}

int32_t MovieThumbnail(const std::string& path, double seconds, QSize box, QImage& picture)
{
    Opened opened;
    if (const int32_t status = opened.Open(path); status != kNoErr)
        return status;
    AVFormatContext* format = opened.format;
    const int index = BestStreamOfFirstProgram(format, AVMEDIA_TYPE_VIDEO, nullptr);
    if (index < 0)
        return kErrNoVideoStream;
    const AVStream* stream = format->streams[index];
    const AVCodec* decoderCodec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (decoderCodec == nullptr || box.isEmpty())
        return kErrNoPicture;
    AVCodecContext* decoder = avcodec_alloc_context3(decoderCodec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    int32_t result = kErrNoPicture;
    if (decoder && frame && packet && avcodec_parameters_to_context(decoder, stream->codecpar) >= 0) {
        decoder->max_pixels = kLargestThumbnailSource;
        if (avcodec_open2(decoder, decoderCodec, nullptr) == 0) {
            // Times are from the start of the file; the container's own clock may start elsewhere.
            const int64_t start = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
            const int64_t target = int64_t(std::max(seconds, 0.0) * AV_TIME_BASE) + start;
            const int64_t wanted = av_rescale_q(target, AVRational{1, AV_TIME_BASE}, stream->time_base);
            // Pictures before the time asked for are decoded on the way to it; the last of them is the
            // one on screen at that time when no later one comes and it lasts that long (a still movie is
            // a single long frame).
            const auto decodeToTime = [&] {
                // A damaged packet is passed over; a stream that shows nothing within a few thousand
                // packets gives no thumbnail.
                DecodeLoop loop(format, index, decoder, packet, DecodeLoop::Failures::kPassOver,
                                kMostPacketsForThumbnail);
                bool got = false;
                AVFrame* before = av_frame_alloc();
                while (!got && loop.Next(frame) == 0) {
                    const int64_t time = frame->best_effort_timestamp;
                    got = seconds <= 0 || time == AV_NOPTS_VALUE || time >= wanted;
                    if (!got && before) {
                        av_frame_unref(before);
                        av_frame_move_ref(before, frame);
                    } else if (!got) {
                        av_frame_unref(frame);
                    }
                }
                // Only a frame still on screen at the time will do: past the end, or in a missing part,
                // there is no picture.
                if (!got && before && before->buf[0] && before->best_effort_timestamp != AV_NOPTS_VALUE &&
                    before->best_effort_timestamp + before->pkt_duration > wanted) {
                    av_frame_move_ref(frame, before);
                    got = true;
                }
                av_frame_free(&before);
                return got;
            };
            bool got = false;
            if (seconds > 0 && av_seek_frame(format, -1, target, AVSEEK_FLAG_BACKWARD) >= 0) {
                got = decodeToTime();
                // A container without an index of its key pictures (a transport stream) is sought by its
                // time stamps, which can land after the last key picture before the time: the pictures
                // from there cannot be decoded, and the time is reached from the start instead.
                if (!got) {
                    avcodec_flush_buffers(decoder);
                    av_seek_frame(format, -1, start, AVSEEK_FLAG_BACKWARD);
                }
            }
            if (!got)
                got = decodeToTime();
            if (got) {
                const AVRational shape =
                    av_guess_sample_aspect_ratio(format, const_cast<AVStream*>(stream), frame);
                const double aspect = shape.num > 0 && shape.den > 0
                                          ? double(frame->width) * shape.num / shape.den / frame->height
                                          : 0;
                // A camera's turned movie is shown upright: fitted to the box as turned, scaled as stored.
                const int32_t rotation = DisplayTurn(*stream);
                const bool across = rotation == 90 || rotation == 270;
                const double storedAspect = aspect > 0 ? aspect : double(frame->width) / frame->height;
                const QSize shown =
                    across ? FittedSize(QSize(frame->height, frame->width), 1 / storedAspect, box)
                           : FittedSize(QSize(frame->width, frame->height), aspect, box);
                const QSize size = across ? shown.transposed() : shown;
                SwsContext* scaler =
                    sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), size.width(),
                                   size.height(), AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
                if (scaler != nullptr) {
                    QImage image(size, QImage::Format_RGB32);
                    uint8_t* planes[1] = {image.bits()};
                    const int strides[1] = {int(image.bytesPerLine())};
                    if (sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) >
                        0) {
                        picture = rotation != 0 ? image.transformed(QTransform().rotate(rotation)) : image;
                        result = kNoErr;
                    }
                    sws_freeContext(scaler);
                }
            }
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&decoder);
    return opened.Checked(result);
}

}  // namespace platform::media
