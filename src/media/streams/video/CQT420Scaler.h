#pragma once

// Scales planar 4:2:0 pictures to another size, fields apart when the picture is interlaced and the
// field handling is asked for.

#include <cstdint>
#include <vector>

class CQT420Scaler {
public:
    static constexpr int64_t kInitialCapacity = 8 * 1024 * 1024;
    static constexpr int64_t kMaxBufferBytes = 104857600;

    CQT420Scaler();

    // A failure of the scaler leaves the destination as it was.
    void Scale420(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr, uint8_t* dstY,
                  uint8_t* dstCb, uint8_t* dstCr, int32_t srcWidth, int32_t srcHeight,
                  int32_t srcLumaRowBytes, int32_t dstWidth, int32_t dstHeight, int32_t dstLumaRowBytes,
                  bool interlaced, bool fieldFlag);

    // Work buffers: nothing when the capacity suffices; above kMaxBufferBytes throws -50.
    void ReallocSrc(int64_t size);
    void ReallocDst(int64_t size);
    int64_t SrcCapacity() const { return int64_t(fSrc.size()); }
    int64_t DstCapacity() const { return int64_t(fDst.size()); }

private:
    static void Realloc(std::vector<uint8_t>& buffer, int64_t size);

    std::vector<uint8_t> fSrc;
    std::vector<uint8_t> fDst;
};
