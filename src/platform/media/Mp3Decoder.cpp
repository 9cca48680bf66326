/*
 * Feeds compressed frames to an mpg123 handle in feed mode and hands back one decoded frame per
 * call. Create sets the handle up for a single sample encoding; Fill then queues bytes and
 * DecodeFrame draws from that queue until it asks for more. Reset reopens the same handle with the
 * encoding kept in the state.
 */
#include "platform/media/Mp3Decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform::media {

struct Mp3Decoder::State {
    mpg123_handle* handle = nullptr;
    int encoding = MPG123_ENC_SIGNED_16;
    ~State()
    {
        if (handle) {
            mpg123_close(handle);
            mpg123_delete(handle);
        }
    }
};

namespace {

bool Open(mpg123_handle* handle, int encoding)
{
    // Every frame fed is audio and nothing is trimmed, one frame in, one frame out: the reader passes an
    // encoder's information frame by and trims the delay and padding it records.
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_IGNORE_INFOFRAME, 0);
    mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    // Clearing the format table first leaves the chosen encoding as the only one the library may
    // output, at each rate it supports.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, encoding);
    return mpg123_open_feed(handle) == MPG123_OK;
}

}  // namespace

Mp3Decoder::Mp3Decoder() : fState(std::make_unique<State>()) {}

Mp3Decoder::~Mp3Decoder() = default;

std::unique_ptr<Mp3Decoder> Mp3Decoder::Create(Samples samples)
{
    static std::once_flag started;
    std::call_once(started, [] { mpg123_init(); });
    std::unique_ptr<Mp3Decoder> decoder(new Mp3Decoder);
    int error = 0;
    decoder->fState->handle = mpg123_new(nullptr, &error);
    decoder->fState->encoding = samples == Samples::kFloat ? MPG123_ENC_FLOAT_32 : MPG123_ENC_SIGNED_16;
    // On failure the decoder goes out of scope here, and the state's destructor releases any
    // handle already made.
    if (!decoder->fState->handle || !Open(decoder->fState->handle, decoder->fState->encoding))
        return nullptr;
    return decoder;
}

int Mp3Decoder::Fill(const uint8_t* data, int count)
{
    if (count <= 0)
        return 0;
    return mpg123_feed(fState->handle, data, size_t(count)) == MPG123_OK ? count : 0;
}

Mp3Decoder::Status Mp3Decoder::DecodeFrame(uint8_t* output, int room, int& produced)
{
    produced = 0;
    for (;;) {
        off_t frame = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int result = mpg123_decode_frame(fState->handle, &frame, &audio, &bytes);
        // A format change is announced without samples, so the loop asks again for the frame
        // itself.
        if (result == MPG123_NEW_FORMAT)
            continue;
        if (result == MPG123_NEED_MORE)
            return fInputEnded ? Status::kEndOfStream : Status::kNeedInput;
        if (result == MPG123_DONE)
            return Status::kEndOfStream;
        if (result != MPG123_OK)
            return Status::kFailed;
        // A frame larger than the room is cut to fit: 1152 stereo 16-bit samples take 4608 bytes,
        // as floats 9216.
        produced = int(std::min<size_t>(bytes, size_t(std::max(room, 0))));
        if (produced > 0)
            std::memcpy(output, audio, size_t(produced));
        return Status::kFrameDecoded;
    }
}

void Mp3Decoder::Reset()
{
    mpg123_close(fState->handle);
    Open(fState->handle, fState->encoding);
    // Otherwise an empty queue would report the end of the stream instead of asking for input.
    fInputEnded = false;
}

}  // namespace platform::media
