#pragma once

// MPEG-1, MPEG-2 and MPEG-4 Part 2 video through the system's codec library. An encoder takes planar
// 4:2:0 or packed 4:2:2 pictures ('2vuy' byte order: Cb Y0 Cr Y1) and gives an elementary stream in
// order; a decoder takes stream bytes and gives packed 4:2:2 or planar 4:2:0 pictures in display order
// with their field order, picture structure and repeat flag. Both run on the caller's thread; one object
// serves one stream and shares nothing with others. Given the same pictures and settings an encoder gives the
// same bytes on every run, so that a stream encoded twice can be laid out once.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace platform::media {

// The codec library lacks the encoder or decoder asked for.
constexpr int32_t kErrCodecMissing = -2010;
// The codec refused the settings or a picture.
constexpr int32_t kErrCodecRefused = -2011;

enum class VideoCodecKind : int32_t { kMpeg1, kMpeg2, kMpeg4 };

// The settings of one encode, in the terms of the MPEG video headers.
struct VideoEncoderSettings {
    VideoCodecKind kind = VideoCodecKind::kMpeg2;
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameRate = 0;   // frames per 1000 seconds: 25000, 29970...
    int32_t aspectCode = 0;  // the header's aspect_ratio_information; 0 leaves it to the size
    int32_t bitRate = 0;     // bits a second; the target of a variable rate, the rate of a constant one
    int32_t maxBitRate = 0;  // 0: the bit rate
    int32_t minBitRate = 0;
    int32_t vbvBytes = 0;        // the decoder buffer the stream must fit; 0: the level's own
    int32_t gopSize = 0;         // N, pictures from one I picture to the next; 1 for intra only
    int32_t anchorDistance = 1;  // M, 1 + the B pictures between anchors
    bool closedGops = false;
    bool constantBitRate = true;
    bool progressive = true;
    bool topFieldFirst = true;
    // A lone picture (a menu or a slide) that must fit the decoder buffer whole: coded intra at the
    // quality that fits, the stream ended after it.
    bool still = false;
    // Strength of a still's fit: 1 the first try, doubled on each retry, lowering the picture's size.
    int32_t stillStrength = 1;
    // Reserves the user data that a Super Video CD's authoring fills with scan offsets.
    bool scanOffsets = false;
    int32_t motionSearch = 0;  // search level 0 to 15: 0 the codec's default; higher searches harder
    int32_t threads = 1;       // slices coded at once; the output does not depend on it
};

// Where the planes of a planar 4:2:0 picture lie in one buffer for an encoder to code the picture where it
// lies: rows as long as the codec's own pictures' rows (the chroma's half the luma's), each plane from a
// multiple of kEncoderPictureAlignment bytes. Pictures of any other layout are copied into one like it.
struct EncoderPictureLayout {
    int32_t rowBytes[3] = {0, 0, 0};
    int64_t offsets[3] = {0, 0, 0};
    int64_t bytes = 0;  // the whole picture, its last plane's padding included
};
constexpr int32_t kEncoderPictureAlignment = 64;
// The layout for a picture of `width` x `height` (even, at most the largest side an encoder takes);
// all zeros for a size no encoder takes.
EncoderPictureLayout EncoderLayout(int32_t width, int32_t height);

// One picture handed to an encoder. Planar: three planes of 4:2:0 with their row bytes. Packed: only
// plane 0, 2 x width bytes a row.
struct VideoPicture {
    bool packed = false;
    const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    int32_t rowBytes[3] = {0, 0, 0};
    // Shows the first field once more (3:2 pull-down); only an interlaced MPEG-2 encode carries it.
    bool repeatFirstField = false;
    // Given, the encoder may hold the picture where it lies until it has coded it, and with it this
    // token, whose release tells the caller that the memory is free again; it does so for a planar
    // picture in EncoderLayout whose luma starts on kEncoderPictureAlignment. Without it, or in any
    // other layout, the picture is copied before PutPicture returns.
    std::shared_ptr<const void> keep;
};

class VideoEncoder {
public:
    // Receives the stream as it is made, in order; a negative result stops the encode with that code.
    using Output = std::function<int32_t(std::span<const uint8_t>)>;

    static bool IsAvailable(VideoCodecKind kind);
    // kErrCodecMissing, kErrCodecRefused, or -50 for a size or rate the format cannot carry.
    static int32_t Create(const VideoEncoderSettings& settings, Output output,
                          std::unique_ptr<VideoEncoder>& encoder);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    int32_t PutPicture(const VideoPicture& picture);
    // Drains the pictures the codec holds and ends the stream with a sequence end code.
    int32_t Finish();

    const VideoEncoderSettings& Settings() const { return fSettings; }

    struct State;

private:
    VideoEncoder(const VideoEncoderSettings& settings, Output output);
    int32_t Drain(bool final);
    // Gives the library the picture in the state's frame as the next one.
    int32_t SendFrame(bool repeatFirstField);
    // Gives the library the held pictures not given yet, each the last one given.
    int32_t SendHeld();
    // One coded picture as the library gives it, into the GOP being made.
    int32_t Take(std::span<const uint8_t> packet, int64_t picture);
    // Writes out the GOP made so far.
    int32_t EndGop();

    std::unique_ptr<State> fState;
    VideoEncoderSettings fSettings;
    Output fOutput;
    int64_t fPictures = 0;
    bool fFinished = false;
};

// How a decoder gives its pictures. Planar 4:2:0 is the stream's own chroma, untouched; packed 4:2:2
// repeats each chroma line on the two rows it serves (of one field where the picture is interlaced).
enum class DecodedLayout : int32_t { kPacked422, kPlanar420 };

// A picture as a decoder gives it. Packed: 2 x width bytes a row at `rowBytes` from `pixels`. Planar:
// luma, Cb and Cr at `planes` with their `planeRowBytes`, the chroma planes (width + 1) / 2 by
// (height + 1) / 2; `pixels` is null.
struct DecodedVideoPicture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    const uint8_t* pixels = nullptr;
    const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    int32_t planeRowBytes[3] = {0, 0, 0};
    int32_t pictureType = 0;        // 1 I, 2 P, 3 B
    int32_t temporalReference = 0;  // as coded, counted from the GOP
    bool key = false;
    bool topFieldFirst = false;
    bool repeatFirstField = false;
    bool progressiveFrame = true;
    bool progressiveSequence = true;
    int32_t pictureStructure = 3;  // 1 top field, 2 bottom field, 3 frame
    double displayAspect = 0;      // width over height as shown
    int32_t frameRate = 0;         // frames per 1000 seconds, from the sequence header
    // A picture the stream codes but that cannot be shown (the leading pictures of an open GOP whose
    // reference came before the stream): every byte is 0, so that the receiver can stand the next real
    // picture in for it and keep its count of pictures.
    bool blank = false;
};

class VideoDecoder {
public:
    // Receives each picture, in display order; a negative result stops decoding with that code.
    using Output = std::function<int32_t(const DecodedVideoPicture&)>;

    static bool IsAvailable(VideoCodecKind kind);
    static int32_t Create(VideoCodecKind kind, Output output, std::unique_ptr<VideoDecoder>& decoder,
                          DecodedLayout layout = DecodedLayout::kPacked422);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Feeds stream bytes in order, in pieces of any size; pictures come out as they are ready. The result
    // of the output, or kErrCodecRefused when the codec gives up on the data.
    int32_t Feed(std::span<const uint8_t> bytes);
    // At the end of the stream: the pictures still held.
    int32_t Finish();
    // Pictures given so far, blank ones included.
    int64_t Pictures() const { return fPictures; }
    // Whether a sequence header has been seen.
    bool SawSequence() const;

    struct State;

private:
    VideoDecoder(Output output, DecodedLayout layout);
    int32_t Receive();
    int32_t Deliver(const DecodedVideoPicture& picture);

    std::unique_ptr<State> fState;
    Output fOutput;
    DecodedLayout fLayout = DecodedLayout::kPacked422;
    int64_t fPictures = 0;
};

}  // namespace platform::media
