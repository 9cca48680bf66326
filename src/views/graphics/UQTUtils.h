#pragma once

#include "core/types/TCFString.h"
#include "core/ui/CFDraw.h"
#include "views/graphics/TCGImage.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

class TFSSpec;
struct Rect;

// A picture as the clipboard and icon families carry it: PNG bytes; empty for none.
using PicHandle = QByteArray;

// The image and bitmap services the views take from the export layer's utilities.
class UQTUtils {
public:
    // One shared 16 by 16 placeholder image, made on first use and kept for the process; every call
    // answers the same image with scale 1.0.
    static TCGImage GetDummyCGImage();
    // A zero-filled block; throws 'nilP' when memory is short.
    static uint8_t* AllocateBitmapDataBuffer(size_t size);
    static void ReleaseBitmapDataBuffer(uint8_t* block);
    // The cleanup function for an image that owns its pixel block.
    static void CGReleaseCallback(void* block);

    // The pictures of files, pictures and offscreens (their code lives beside the image pool).
    // The picture of a file: a still picture, or a movie's frame at `time`; empty when it has none.
    static PicHandle FileToPicture(const TFSSpec& file, int64_t time);
    static TCGImage FileToCGImage(const TFSSpec& file, int64_t time, bool flag);
    // An open dialog in the user's Pictures folder that lists pictures only; the chosen file's
    // picture (empty when cancelled or unreadable), and the file when a picture was read.
    static TCGImage PickImage(const TCFString& prompt, TFSSpec* chosen);
    // The picture drawn into a 32-bit offscreen of its size; with findTransparency, a picture that
    // leaves no alpha is drawn over black and over white, and what it did not paint is transparent.
    static TCGImage PicToCGImage(const PicHandle& picture, bool findTransparency);
    // A 32-bit offscreen of the bounds (the image's size for null) with the image drawn in it; throws
    // 'nilP' when it cannot be made.
    static std::unique_ptr<QImage> CGImageToGWorld(const TCGImage& image, const Rect* bounds);
    // The offscreen's pixels (the bounds' part, or all for null) as a PNG picture; empty on failure.
    static PicHandle GWorldToPicture(const QImage& world, const Rect* bounds);

    // A DVD palette colour (0x00YYCrCb, studio-range ITU-R BT.601, as the subpicture palettes keep
    // it) and the 16-bit colour it shows; out-of-gamut results are clipped.
    static RGBColor YCrCbToRGB(uint32_t ycrcb);
    static uint32_t RGBToYCrCb(const RGBColor& rgb);
};
