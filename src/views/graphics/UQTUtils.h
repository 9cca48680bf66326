#pragma once

#include "views/graphics/TCGImage.h"

#include <cstddef>
#include <cstdint>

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
};
