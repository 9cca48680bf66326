/*
 * Turns one picture into a QuickTime movie that holds a single PNG frame. WriteStillMovie checks
 * its arguments, has OpaquePicture lay the picture over black, packs it to 24-bit RGB and passes
 * WriteMovie to WriteMovieAside, which gives it a temporary path. WriteMovie then takes libav
 * through a fixed order: open the encoder, describe the stream, write the header, code the frame,
 * write the trailer, close the file.
 */
#include "platform/media/StillMovie.h"

#include "platform/Errors.h"
#include "platform/media/LibavHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <QPainter>

#include <cstdio>
#include <cstring>
#include <memory>

namespace platform::media {

namespace {

// Encodes the frame into the movie's one sample.
int32_t WriteMovie(const char* path, const QImage& rgb, const StillMovieFormat& format)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!codec)
        return kErrUnimplemented;
    AVFormatContext* rawOutput = nullptr;
    if (avformat_alloc_output_context2(&rawOutput, nullptr, "mov", path) < 0 || !rawOutput)
        return kErrNotEnoughMemory;
    std::unique_ptr<AVFormatContext, OutputFree> output(rawOutput);
    std::unique_ptr<AVCodecContext, CodecContextFree> encoder(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!encoder || !frame || !packet)
        return kErrNotEnoughMemory;
    encoder->width = rgb.width();
    encoder->height = rgb.height();
    encoder->pix_fmt = AV_PIX_FMT_RGB24;
    encoder->time_base = AVRational{1, format.timeScale};
    encoder->sample_aspect_ratio = AVRational{format.pixelAspectWidth, format.pixelAspectHeight};
    // Formats with this flag want the codec's set-up data in the file header, not in the packets;
    // the encoder has to know before it is opened.
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(encoder.get(), codec, nullptr);
    if (result < 0)
        return ErrorFromAV(result, kErrFolderNotFound);
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (!stream)
        return kErrNotEnoughMemory;
    stream->time_base = encoder->time_base;
    stream->sample_aspect_ratio = encoder->sample_aspect_ratio;
    // Copied only once the encoder is open, since opening can fill in parameters of its own.
    if ((result = avcodec_parameters_from_context(stream->codecpar, encoder.get())) < 0)
        return ErrorFromAV(result, kErrFolderNotFound);
    if ((result = avio_open(&output->pb, path, AVIO_FLAG_WRITE)) < 0)
        return ErrorFromAV(result, kErrFolderNotFound);
    if ((result = avformat_write_header(output.get(), nullptr)) < 0)
        return ErrorFromAV(result, kErrFolderNotFound);

    frame->format = AV_PIX_FMT_RGB24;
    frame->width = rgb.width();
    frame->height = rgb.height();
    frame->sample_aspect_ratio = encoder->sample_aspect_ratio;
    if ((result = av_frame_get_buffer(frame.get(), 0)) < 0)
        return ErrorFromAV(result, kErrFolderNotFound);
    // Row by row, because the two sides may pad their rows differently: a picture 5 pixels wide
    // has 15 bytes of colour in a QImage row of 16.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(frame->data[0] + size_t(y) * size_t(frame->linesize[0]), rgb.constScanLine(y),
                    size_t(rgb.width()) * 3);
    frame->pts = 0;
    // The null frame tells the encoder that no more follow, so the loop below ends in AVERROR_EOF;
    // any other ending is a failure.
    if ((result = avcodec_send_frame(encoder.get(), frame.get())) < 0 ||
        (result = avcodec_send_frame(encoder.get(), nullptr)) < 0)
        return ErrorFromAV(result, kErrFolderNotFound);
    while ((result = avcodec_receive_packet(encoder.get(), packet.get())) == 0) {
        packet->stream_index = stream->index;
        packet->duration = format.duration;
        // The muxer may have changed the stream's time base as it wrote the header, so the
        // encoder's ticks are converted. With the default format, 20 ticks of 1/600 second show
        // the frame for 1/30 second.
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        if ((result = av_interleaved_write_frame(output.get(), packet.get())) < 0)
            return ErrorFromAV(result, kErrFolderNotFound);
    }
    if (result != AVERROR_EOF)
        return ErrorFromAV(result, kErrFolderNotFound);
    // The trailer holds the index of a QuickTime movie, so it has to be written while the file is
    // still open.
    if ((result = av_write_trailer(output.get())) < 0)
        return ErrorFromAV(result, kErrFolderNotFound);
    // Closed here by hand, so that an error in writing out the last buffered bytes reaches the
    // caller.
    if ((result = avio_closep(&output->pb)) < 0)
        return ErrorFromAV(result, kErrFolderNotFound);
    return kNoErr;
}

}  // namespace

QImage OpaquePicture(const QImage& picture)
{
    if (!picture.hasAlphaChannel())
        return picture.convertToFormat(QImage::Format_RGB32);
    QImage opaque(picture.size(), QImage::Format_RGB32);
    if (opaque.isNull())
        return opaque;
    // A new QImage starts with undefined pixels. Painting blends over this black: white at half
    // opacity comes out as mid grey.
    opaque.fill(Qt::black);
    QPainter painter(&opaque);
    // The target is given in pixels, so a picture with a device pixel ratio above 1 still fills
    // the whole image.
    painter.drawImage(QRect(QPoint(0, 0), picture.size()), picture);
    return opaque;
}

int32_t WriteStillMovie(const std::string& path, const QImage& picture, const StillMovieFormat& format)
{
    if (picture.isNull() || path.empty() || format.timeScale <= 0 || format.duration <= 0 ||
        format.pixelAspectWidth <= 0 || format.pixelAspectHeight <= 0)
        return kErrParam;
    const QImage rgb = OpaquePicture(picture).convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return kErrNotEnoughMemory;
    return WriteMovieAside(path, [&](const char* temporary) { return WriteMovie(temporary, rgb, format); });
}

}  // namespace platform::media
