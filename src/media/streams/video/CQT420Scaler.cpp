/*
 * Scales a planar 4:2:0 picture with the platform's scaler into a work buffer, then copies the
 * result row by row into the caller's planes. The work buffers belong to the object and never
 * shrink, so later calls that fit allocate nothing. Growing a buffer replaces its memory, so
 * Scale420 has to size it before pointing the working planes at it.
 */
#include "media/streams/video/CQT420Scaler.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/media/MovieFrames.h"

#include <cstring>
#include <new>

CQT420Scaler::CQT420Scaler()
{
    // Realloc rounds up past the size it is given, so 8388608 - 4096 comes out as exactly
    // kInitialCapacity.
    Realloc(fSrc, kInitialCapacity - 4096);
    Realloc(fDst, kInitialCapacity - 4096);
}

void CQT420Scaler::Realloc(std::vector<uint8_t>& buffer, int64_t size)
{
    if (int64_t(buffer.size()) >= size)
        return;
    if (size > kMaxBufferBytes)
        LException::Throw(kErrParam);
    // The next multiple of 4096 above size, even when size is one already: 5000 and 4096 both give
    // 8192.
    const int64_t capacity = (size + 4096) / 4096 * 4096;
    try {
        // The old content is not carried over. The swap follows the allocation, so a failed one
        // leaves the old buffer in place.
        std::vector<uint8_t> grown(size_t(capacity), 0);
        buffer.swap(grown);
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    }
}

void CQT420Scaler::ReallocSrc(int64_t size)
{
    Realloc(fSrc, size);
}

void CQT420Scaler::ReallocDst(int64_t size)
{
    Realloc(fDst, size);
}

void CQT420Scaler::Scale420(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint8_t* dstY,
                            uint8_t* dstCb, uint8_t* dstCr, int32_t srcWidth, int32_t srcHeight,
                            int32_t srcLumaRowBytes, int32_t dstWidth, int32_t dstHeight,
                            int32_t dstLumaRowBytes, bool interlaced, bool fieldFlag)
{
    using platform::media::YuvLayout;
    using platform::media::YuvPlanes;
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return;
    ReallocSrc(int64_t(srcWidth) * srcHeight * 2);
    ReallocDst(int64_t(dstWidth) * dstHeight * 2);
    YuvPlanes from;
    from.layout = YuvLayout::kPlanar420;
    from.width = srcWidth;
    from.height = srcHeight;
    from.planes[0] = const_cast<uint8_t*>(srcY);
    from.planes[1] = const_cast<uint8_t*>(srcCb);
    from.planes[2] = const_cast<uint8_t*>(srcCr);
    from.rowBytes[0] = srcLumaRowBytes;
    from.rowBytes[1] = from.rowBytes[2] = srcLumaRowBytes / 2;
    // Scaled into the work buffer first, so that a failure leaves the destination as it was.
    const YuvPlanes work = YuvPlanes::InBuffer(YuvLayout::kPlanar420, dstWidth, dstHeight, fDst.data());
    if (platform::media::ScaleYuv(from, work, interlaced && fieldFlag) != kNoErr)
        return;
    uint8_t* const out[3] = {dstY, dstCb, dstCr};
    const int32_t outRowBytes[3] = {dstLumaRowBytes, dstLumaRowBytes / 2, dstLumaRowBytes / 2};
    for (int p = 0; p < 3; ++p) {
        // Chroma has half the rows and columns of luma. Padding at the end of a destination row is
        // not written.
        const int32_t rows = p ? dstHeight / 2 : dstHeight;
        const int32_t bytes = p ? dstWidth / 2 : dstWidth;
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(out[p] + int64_t(y) * outRowBytes[p], work.planes[p] + int64_t(y) * work.rowBytes[p],
                        size_t(bytes));
    }
}
