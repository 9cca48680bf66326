#pragma once

// The geometry of a decoded picture buffer: how much of it is picture, how much overscan and macroblock
// padding, and how much of that the decoder has removed already. And the interface of the converters
// that fit such a picture to an output size.

#include <cstdint>

struct MD422BufferTraits {
    double mLeftOverscan = 0;
    double mTopOverscan = 0;
    double mRightOverscan = 0;
    double mBottomOverscan = 0;
    bool mHalfSize = false;  // the buffer holds the picture at half resolution
    int32_t mCodedWidth = 0;
    int32_t mCodedHeight = 0;
    double mDisplayAspect = 0;      // as the pixel aspect of the source
    int32_t mPictureStructure = 1;  // 1 progressive handling; anything else keeps the fields apart
    bool mRowAlign32 = false;       // rows are rounded up to 32 pixels
    bool mDecoderCrops = false;     // the decoder removed whole 16-pixel blocks of overscan
    int32_t mRowPixels = 0;         // explicit row length; 0 derived

    static int32_t RoundUp16(int32_t x) { return ((x - 1) & ~15) + 16; }
    int32_t Shift() const { return mHalfSize ? 1 : 0; }
    int32_t Divisor() const { return mHalfSize ? 2 : 1; }

    double GetGrossRightOverscan() const;
    double GetGrossBottomOverscan() const;
    double GetDecoderMaxLeftOverscan() const;
    double GetDecoderMaxRightOverscan() const;
    double GetDecoderAppliedHorizontalOverscan() const;
    double GetDecoderAppliedVerticalOverscan() const;
    double GetUnappliedLeftOverscan() const;
    double GetUnappliedRightOverscan() const;
    double GetUnappliedTopOverscan() const;
    double GetUnappliedBottomOverscan() const;
    int32_t GetDisplayWidth() const;
    int32_t GetDisplayHeight() const;
    int32_t GetIdealWidth() const;
    int32_t GetIdealHeight() const;
};

class MD422Converter {
public:
    virtual ~MD422Converter() = default;
    // Fits the packed 4:2:2 picture `source` described by `traits` to the converter's output size in
    // `destination` (row bytes `destinationRowBytes`, or 2 x width when below 1); the pixel aspect of the
    // result.
    virtual double Convert(const MD422BufferTraits& traits, const uint8_t* source, uint8_t* destination,
                           int32_t destinationRowBytes) = 0;
};
