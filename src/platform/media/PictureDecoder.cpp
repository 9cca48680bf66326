/*
 * Forwards picture requests to the decoder held in one atomic pointer, loaded once per request so
 * that the null check and the call see the same decoder.
 */
#include "platform/media/PictureDecoder.h"

#include <atomic>

namespace platform::media {

namespace {

std::atomic<IPictureDecoder*> sDecoder{nullptr};

}  // namespace

IPictureDecoder* SetPictureDecoder(IPictureDecoder* decoder)
{
    return sDecoder.exchange(decoder);
}

int32_t DecodeFirstPicture(std::span<const uint8_t> video, DecodedPicture& picture)
{
    IPictureDecoder* decoder = sDecoder.load();
    if (decoder == nullptr)
        return kErrPictureDecoderNotAvailable;
    return decoder->DecodeFirstPicture(video, picture);
}

}  // namespace platform::media
