#pragma once

// A movie read as the conversion engine wants it: pictures at any time, fitted to a given size, as packed
// 4:2:2 ('2vuy': Cb Y0 Cr Y1) or planar 4:2:0, with the movie's field order, pixel shape and rotation;
// and sound from any time as interleaved big-endian 16-bit samples at a chosen rate and channel count.
// Also the scaler of YUV pictures that both use. One object belongs to one thread at a time.

#include "platform/media/MediaFile.h"
#include "platform/media/MovieSound.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace platform::media {

enum class YuvLayout : int32_t { kPacked422, kPlanar420 };

// The bytes of one picture of `width` x `height` in `layout`: 2 per pixel packed, 1.5 planar (the
// chroma planes follow the luma plane, Cb first).
int64_t YuvPictureBytes(YuvLayout layout, int32_t width, int32_t height);

// One YUV picture in memory. Planar: the three planes with their own row bytes. Packed: plane 0 only.
struct YuvPlanes {
    YuvLayout layout = YuvLayout::kPacked422;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    int32_t rowBytes[3] = {0, 0, 0};

    // A whole picture laid out in one buffer as YuvPictureBytes describes, rows without padding.
    static YuvPlanes InBuffer(YuvLayout layout, int32_t width, int32_t height, uint8_t* bytes);
};

// Scales `source` onto `destination` (both the same layout, any sizes). With `fields` the two fields are
// scaled apart, so that an interlaced picture keeps its field order. -50 for empty or odd-sized planar
// pictures.
int32_t ScaleYuv(const YuvPlanes& source, const YuvPlanes& destination, bool fields);

// Converts between the layouts, same size: 4:2:0 chroma from the even rows of 4:2:2, and 4:2:2 chroma
// repeated from each 4:2:0 row pair. Sizes must be even.
void ConvertYuv(const YuvPlanes& source, const YuvPlanes& destination);

struct MovieVideoInfo {
    int32_t width = 0;  // as stored, before rotation
    int32_t height = 0;
    double frameRate = 0;    // frames a second
    int64_t frameCount = 0;  // 0 when the container tells none
    double durationSeconds = 0;
    double pixelAspect = 1;  // width of a pixel over its height
    int32_t rotation = 0;    // clockwise degrees the picture is to be turned when shown: 0, 90, 180, 270
    bool interlaced = false;
    bool topFieldFirst = false;
};

class MovieFrames {
public:
    // kErrNotAMovie, kErrNoVideoStream, or the file's open error.
    static int32_t Open(const std::string& path, std::unique_ptr<MovieFrames>& frames);
    static int32_t Open(std::unique_ptr<MediaInput> input, std::unique_ptr<MovieFrames>& frames);
    ~MovieFrames();
    MovieFrames(const MovieFrames&) = delete;
    MovieFrames& operator=(const MovieFrames&) = delete;

    const MovieVideoInfo& Info() const { return fInfo; }
    // Whether an interlaced movie's fields are scaled apart, each as a picture of its own (the default),
    // so that an interlaced target keeps them; a target coded as frames takes the picture whole.
    void SetFieldsApart(bool apart) { fFieldsApart = apart; }

    // The picture showing at `seconds` from the movie's start, rotated upright and scaled to fill `into`
    // (its layout and size). Reads in time order decode on; going back or far ahead seeks. Past the last
    // picture the last one is given again. kErrNoPicture when nothing decodes, kErrIO once a read of the
    // file has failed (TakeReadFailure tells where), kErrNotEnoughMemory, -50 for a bad target.
    int32_t PictureAt(double seconds, const YuvPlanes& into);
    // The same picture as it is shown, for previews: upright, its pixels made square, in 32-bit RGB.
    int32_t PictureAt(double seconds, QImage& picture);
    // Whether the picture last given for `seconds` only stands in for what a file cut off short of its
    // declared length has lost (DecodeLoop::ShortReach): known once the file has been read to its end,
    // as giving a time past its last picture does.
    bool CutOffBefore(double seconds);

    struct State;

private:
    MovieFrames();
    int32_t Setup();
    int32_t SeekTo(double seconds);
    int32_t DecodeNext();  // the next picture of the stream into the held one; -39 at the end
    // On to the last picture at or before `seconds`: 0, or a read or memory failure on the way.
    int32_t DecodeUpTo(double seconds);
    int32_t Reach(double seconds);  // the picture showing at `seconds` becomes the current one
    // The current picture, upright, scaled into `dst` of the library's pixel format `format`.
    int32_t Render(uint8_t* const dst[4], const int dstStride[4], int32_t format, int32_t width,
                   int32_t height, bool fields);

    std::unique_ptr<State> fState;
    MovieVideoInfo fInfo;
    bool fFieldsApart = true;
};

class MoviePcm {
public:
    // kErrNoSound, kErrNotAMovie, or the file's open error. `rate` and `channels` (1 to 8) are what Read
    // gives, whatever the movie holds. `track` counts the movie's sound tracks in its order from 0; -1
    // takes the one the library thinks best, and so does a track the movie does not have.
    static int32_t Open(const std::string& path, int32_t rate, int32_t channels,
                        std::unique_ptr<MoviePcm>& pcm, int32_t track = -1);
    static int32_t Open(std::unique_ptr<MediaInput> input, int32_t rate, int32_t channels,
                        std::unique_ptr<MoviePcm>& pcm, int32_t track = -1);
    ~MoviePcm();
    MoviePcm(const MoviePcm&) = delete;
    MoviePcm& operator=(const MoviePcm&) = delete;

    int32_t SourceRate() const { return fSourceRate; }
    int32_t SourceChannels() const { return fSourceChannels; }
    // Frames of the output rate the sound lasts; 0 when the container tells none.
    int64_t Frames() const { return fFrames; }

    // Up to out.size() / (2 x channels) frames from `frame` (at the output rate) on, big-endian; fewer
    // only at the end of the sound (0 there). Reads in order go on; any other position seeks. Channels
    // are mixed down or spread out, never simply dropped. A library failure, or a read of the file that
    // failed (TakeReadFailure tells where): -36.
    int32_t Read(int64_t frame, std::span<uint8_t> out);
    // Whether the sound from `frame` on is missing from a file cut off short of its declared length
    // rather than over: known once Read has given 0 there.
    bool CutOffBefore(int64_t frame);

    struct State;

private:
    MoviePcm();
    int32_t Setup(int32_t rate, int32_t channels, int32_t track);
    int32_t SeekTo(int64_t frame);
    int32_t DecodeMore();
    // Lines the frame just decoded up with its time stamp: silence goes before it for a gap; for an
    // overlap, the output frames of it to drop are returned.
    int64_t PlaceOnClock();

    std::unique_ptr<State> fState;
    int32_t fRate = 0;
    int32_t fChannels = 0;
    int32_t fSourceRate = 0;
    int32_t fSourceChannels = 0;
    int64_t fFrames = 0;
    int64_t fNext = -1;  // the frame the next in-order read gives
};

}  // namespace platform::media
