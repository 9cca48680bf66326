#pragma once

// Pictures in their three forms: offscreens (a QImage the caller owns, 32-bit ARGB unless asked
// otherwise), pictures (PNG bytes, as the clipboard and icon families carry them) and shared images
// (TCGImage); and the still picture of a file: a picture file, a movie's frame, or a preview of either
// fitted for display. Times are in 90 kHz ticks. Nothing here needs a display.

#include "core/graphics/TCGImage.h"
#include "core/types/LongRect.h"
#include "core/types/TFSSpec.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A picture: PNG bytes; empty for none.
using PicHandle = QByteArray;

// Frames of MPEG and other movie files as the media conversion engine gives them; it registers itself
// here, and files it cannot read are opened by the movie layer directly.
class IMovieFrames {
public:
    // The picture of the file at `time` (90 kHz), or an error code.
    virtual int32_t FrameAt(const TFSSpec& file, int64_t time, QImage& frame) = 0;

protected:
    ~IMovieFrames() = default;
};

// The answer for a movie frame while no engine is registered.
constexpr int32_t kErrMovieFramesNotAvailable = int32_t(0x80000002u);

class UQTUtilsPictures {
public:
    // Pixel formats of offscreens: a depth, or a four-character format such as '2vuy'.
    static constexpr uint32_t kFormatIndexed8 = 8;
    static constexpr uint32_t kFormatGray8 = 40;
    static constexpr uint32_t kFormatRGB555 = 16;
    static constexpr uint32_t kFormatRGB24 = 24;
    static constexpr uint32_t kFormatARGB32 = 32;
    static constexpr uint32_t kFormat2vuy = 0x32767579;  // '2vuy'

    // Codecs of compressed pictures and the file types they are written with.
    static constexpr uint32_t kCodecPNG = 0x706E6720;   // 'png '
    static constexpr uint32_t kCodecJPEG = 0x6A706567;  // 'jpeg'
    static constexpr uint32_t kCodecTIFF = 0x74696666;  // 'tiff'
    static constexpr uint32_t kCodecBMP = 0x424D5066;   // 'BMPf'
    static constexpr uint32_t kTypePNG = 0x504E4766;    // 'PNGf'
    static constexpr uint32_t kTypeJPEG = 0x4A504547;   // 'JPEG'
    static constexpr uint32_t kTypeTIFF = 0x54494646;   // 'TIFF'
    static constexpr uint32_t kTypeBMP = 0x424D5066;    // 'BMPf'

    // The largest preview, and how long a picture shows as a movie when no time is given (a third of a
    // second).
    static constexpr int32_t kPreviewWidth = 320;
    static constexpr int32_t kPreviewHeight = 240;
    static constexpr int64_t kDefaultPictureDuration = 30000;

    // Offscreens. A new 32-bit offscreen is transparent black; indexed and gray ones get their colour
    // table (format 40 the 256 grays); '2vuy' offscreens hold 4:2:2 bytes. Null when it cannot be made.
    static std::unique_ptr<QImage> CreateGWorld(const Rect& bounds, uint32_t pixelFormat);
    static Rect GetGWorldRect(const QImage& world);
    // A zero-filled block; throws 'nilP' when memory is short.
    static uint8_t* AllocateBitmapDataBuffer(size_t size);
    static void ReleaseBitmapDataBuffer(uint8_t* block);
    // The cleanup function for an image that owns its pixel block.
    static void CGReleaseCallback(void* block);
    // The picture drawn into an offscreen of `pixelFormat` of the bounds (the picture's own for null).
    static std::unique_ptr<QImage> PictureToGWorld(const PicHandle& picture, uint32_t pixelFormat,
                                                   const Rect* bounds);
    // The whole source scaled into a new offscreen of `bounds`' size: indexed sources give indexed (or
    // gray) offscreens, 16-bit ones 16-bit, all others 32-bit; alpha is kept only for 32-bit results
    // and only when asked. Throws 'nilP' when the offscreen cannot be made, 'asrt' for a source that
    // cannot be read.
    static std::unique_ptr<QImage> CopyGWorld(const QImage& source, const Rect& sourceArea,
                                              const Rect& bounds, bool keepAlpha);
    // The source scaled by SimpleARGBScaler into a new 32-bit offscreen; null when the source is not
    // 32-bit.
    static std::unique_ptr<QImage> SimpleARGBGWorldCopy(const QImage& source, const Rect& bounds);
    // An area-weighted box filter on the common grid of both sizes: each destination byte is the
    // weighted mean of the source bytes under it, halves rounded up.
    static void SimpleARGBScaler(const uint8_t* source, int32_t width, int32_t height, int32_t stride,
                                 uint8_t* destination, int32_t toWidth, int32_t toHeight, int32_t toStride);
    // The least common multiple; 0 when either is 0.
    static int64_t LCM(int64_t a, int64_t b);

    // Shared images. Throws -50 for an offscreen format it does not know. With keepAlpha an alpha
    // that is the same in every pixel counts as none.
    static TCGImage GWorldToCGImage(const QImage& world, bool keepAlpha);
    static TCGImage CopyGWorldToCGImage(const QImage& source, const Rect& sourceArea, const Rect& bounds,
                                        bool keepAlpha);
    // A 32-bit offscreen of the bounds (the image's size for null) with the image drawn in it; throws
    // 'nilP' when it cannot be made.
    static std::unique_ptr<QImage> CGImageToGWorld(const TCGImage& image, const Rect* bounds);
    // The picture drawn into a 32-bit offscreen of its size; with keepAlpha, a picture that leaves no
    // alpha is drawn over black and over white, and what it did not paint is transparent. Empty for
    // an empty or unreadable picture.
    static TCGImage PicToCGImage(const PicHandle& picture, bool keepAlpha);
    // Empty when the bytes do not decode as that format.
    static TCGImage GetPNGImageFromBuffer(const void* bytes, int32_t size);
    static TCGImage GetJPEGImageFromBuffer(const void* bytes, int32_t size);
    // One shared 16 by 16 transparent image, made on first use and kept for the process.
    static TCGImage GetDummyCGImage();

    // Compression. The offscreen's pixels (the bounds' part, or all for null) as a PNG picture; empty
    // on failure.
    static PicHandle GWorldToPicture(const QImage& world, const Rect* bounds);
    // The bytes of the area (all for null) compressed with a codec above; empty on failure.
    static std::vector<uint8_t> GWorldToCompressedData(const QImage& world, uint32_t codec,
                                                       const Rect* bounds);
    // The whole offscreen compressed into a file, written aside and put in place only when whole; an
    // existing file is kept when anything fails. kNoErr or the failure's code.
    static int32_t GWorldToCompressedFile(const QImage& world, uint32_t codec, const TFSSpec& file);
    // -208 when the image cannot be drawn into an offscreen.
    static int32_t CGImageToCompressedFile(const TCGImage& image, const Rect* bounds, uint32_t codec,
                                           const TFSSpec& file);

    // Rectangles. A stored rectangle in the y-up space whose bottom edge is `reference`'s.
    static QRectF QDRectToCGRect(const Rect& rect, const Rect& reference);
    // The rectangle, its size kept, moved to the container's middle in the directions asked.
    static QRectF CenterRect(const QRectF& rect, const QRectF& container, bool horizontally, bool vertically);

    // Picture files. Names are compared case-blind at their end.
    static bool HasGraphicsExtension(const TFSSpec& file);
    static bool HasMPEGExtension(const TFSSpec& file);
    // The picture inside an artwork cache file (".itc"): its offset and size and its file type.
    // -43 when the file is missing, -208 for any other name or a damaged file.
    static int32_t ValidateITunesCacheFile(const TFSSpec& file, int64_t& offset, int64_t& size,
                                           uint32_t& type);
    // A Windows bitmap as a 32-bit offscreen; null when the file is missing, not named ".bmp" or
    // damaged. Sizes are checked in 64 bits before anything is allocated.
    static std::unique_ptr<QImage> BmpFileToGWorld(const TFSSpec& file);
    // How a 32-bit bitmap (bytes blue, green, red, alpha) uses its alpha: 0 not at all, 1 as stored,
    // -1 inverted.
    static int32_t GetAlphaModeWin(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
    // A picture file (bitmaps, artwork caches and what the image readers decode) at its natural size as
    // a 32-bit offscreen; null when it is none.
    static std::unique_ptr<QImage> GetNaturalSizedGWorld(const TFSSpec& file);
    // The file holds a still picture that the readers above decode.
    static bool IsStillPicture(const TFSSpec& file);

    // Movie frames come from the media engine, which registers itself (null removes it); answers the
    // one registered before.
    static IMovieFrames* SetMovieFrames(IMovieFrames* frames);
    // The engine's frame at `time`, or its error; kErrMovieFramesNotAvailable without an engine.
    static int32_t MovieFrameAt(const TFSSpec& movie, int64_t time, QImage& frame);
    // The frame at `time` as a 32-bit offscreen, taken at the end when `time` lies within a second of it
    // or beyond, and at 0 when negative. A black offscreen of the movie's size when it gives no picture;
    // null when it is no movie.
    static std::unique_ptr<QImage> MovieToGWorld(const TFSSpec& movie, int64_t time);
    static TCGImage MovieToCGImage(const TFSSpec& movie, int64_t time);

    // The still picture of a file: a bitmap by our reader, another picture file by the image
    // readers, else a movie's frame at `time`. Null or empty when the file holds none.
    static std::unique_ptr<QImage> FileToGWorld(const TFSSpec& file, int64_t time);
    static PicHandle FileToPicture(const TFSSpec& file, int64_t time);
    // JPEG and PNG files decoded directly; empty for others.
    static TCGImage CGFileToCGImage(const TFSSpec& file);
    // The default sound picture for its file, else CGFileToCGImage, else FileToGWorld with its alpha.
    static TCGImage FileToCGImage(const TFSSpec& file, int64_t time, bool flag);
    // Fitted into 320 by 240, without alpha. Throws 'nilP' when the file gives no picture.
    static TCGImage GetPreviewForFile(const TFSSpec& file, int64_t time);
    // Throws 'asrt' when the picture cannot be copied.
    static TCGImage GetPreviewForPicture(const QImage& picture);
    // The size a picture of `width` by `height` previews at.
    static QSize PreviewSize(int32_t width, int32_t height);

    // The picture shown for items that hold only sound, and its file once the application has placed
    // one (an invalid spec before).
    static void SetDefaultAudioImageSpec(const TFSSpec& file);
    static TFSSpec GetDefaultAudioImageSpec();
    static TCGImage GetDefaultAudioImage();
};
