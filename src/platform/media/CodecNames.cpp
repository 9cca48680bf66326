/*
 * Finds a codec's descriptive name from a four-character code, and tells whether an encoder of a
 * given short name exists. CodecLongName turns the code into the library's byte order, looks it up
 * in the movie and then the RIFF tables, and asks the resulting codec for its name.
 */
#include "platform/media/CodecNames.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform::media {

namespace {

// Files store the code's first character first; the library's tags hold it in the lowest byte.
uint32_t LibraryTag(uint32_t code)
{
    // Reverses the four bytes: 'avc1', 0x61766331, becomes 0x31637661.
    return (code & 0xFF) << 24 | (code & 0xFF00) << 8 | (code >> 8 & 0xFF00) | code >> 24;
}

// The movie tables are asked first, so their meaning wins where both know a code. Each table list
// ends with a null pointer, as av_codec_get_id requires.
AVCodecID CodecFor(CodecMedia media, uint32_t code)
{
    const AVCodecTag* const movie[] = {
        media == CodecMedia::kVideo ? avformat_get_mov_video_tags() : avformat_get_mov_audio_tags(), nullptr};
    const AVCodecTag* const riff[] = {media == CodecMedia::kVideo ? avformat_get_riff_video_tags()
                                                                  : avformat_get_riff_audio_tags(),
                                      nullptr};
    const uint32_t tag = LibraryTag(code);
    AVCodecID id = av_codec_get_id(movie, tag);
    if (id == AV_CODEC_ID_NONE)
        id = av_codec_get_id(riff, tag);
    return id;
}

}  // namespace

std::string CodecLongName(CodecMedia media, CodecDirection direction, uint32_t code)
{
    const AVCodecID id = CodecFor(media, code);
    if (id == AV_CODEC_ID_NONE)
        return std::string();
    const AVCodec* codec =
        direction == CodecDirection::kEncoder ? avcodec_find_encoder(id) : avcodec_find_decoder(id);
    // A code can be known while the library has no codec for it in this direction; that too gives
    // an empty name.
    if (codec == nullptr || codec->long_name == nullptr)
        return std::string();
    return codec->long_name;
}

bool HasEncoder(const std::string& name)
{
    return avcodec_find_encoder_by_name(name.c_str()) != nullptr;
}

}  // namespace platform::media
