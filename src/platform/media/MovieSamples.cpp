/*
 * Copies one coded packet out of an already open movie without decoding it, reading through the
 * movie's own container context and so moving its shared read position.
 */
#include "platform/media/MovieSamples.h"

#include "platform/Errors.h"
#include "platform/media/MediaFileAccess.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform::media {

int32_t ReadFirstVideoSample(MediaFile& movie, const std::string& codec, std::vector<uint8_t>& sample)
{
    sample.clear();
    AVFormatContext* format = MediaFileAccess::Format(movie);
    int stream = -1;
    for (unsigned i = 0; i < format->nb_streams && stream < 0; ++i) {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && avcodec_get_name(par->codec_id) == codec)
            stream = int(i);
    }
    if (stream < 0)
        return kErrNoVideoStream;
    // Where this stream can't be sought by itself, the whole container is sought to time 0 or
    // before.
    if (av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD) < 0)
        avformat_seek_file(format, -1, INT64_MIN, 0, 0, 0);
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return kErrNotEnoughMemory;
    int32_t result = kErrNoPicture;
    while (av_read_frame(format, packet) >= 0) {
        const bool ours = packet->stream_index == stream;
        if (ours && packet->size > 0) {
            // Copied here because the unref below lets go of the packet's bytes.
            sample.assign(packet->data, packet->data + packet->size);
            result = kNoErr;
        }
        av_packet_unref(packet);
        // The stream's first packet ends the search even when empty, leaving kErrNoPicture; with
        // stream 1, packets of streams 0, 0, 1 take three reads.
        if (ours)
            break;
    }
    av_packet_free(&packet);
    avformat_seek_file(format, -1, INT64_MIN, 0, 0, 0);
    return result;
}

}  // namespace platform::media
