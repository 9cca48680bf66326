#pragma once

// Crops the overscan and macroblock padding of a packed 4:2:2 picture ('2vuy': Cb Y0 Cr Y1) and scales
// it to the output size: 720 to 768 columns (the square-pixel width of 625 lines) by its own integer
// filter, any other size through the platform's scaler, fields apart when the picture is interlaced.

#include "media/streams/video/MD422Converter.h"

#include <cstdint>

class CQT422To422Converter : public MD422Converter {
public:
    // `flag` and `value` do not change the conversion.
    CQT422To422Converter(int32_t outputWidth, int32_t outputHeight, bool flag = false, double value = 0);

    double Convert(const MD422BufferTraits& traits, const uint8_t* source, uint8_t* destination,
                   int32_t destinationRowBytes) override;
    virtual void Reset();

    void SetOutputSize(int32_t width, int32_t height);
    int32_t OutputWidth() const { return fOutputWidth; }
    int32_t OutputHeight() const { return fOutputHeight; }
    bool Flag() const { return fFlag; }
    // Whether the last conversion went through the 15-to-16 filter.
    bool LastUsedOwnScaler() const { return fLastOwn; }

    // Per row, every 30 source pixels (60 bytes) become 32 (64 bytes). `width` counts source pixels.
    static void HScale15To16(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                             int32_t sourceRowBytes, int32_t destinationRowBytes);
    // One run of 15 samples, `step` bytes apart, to 16.
    static void Scale15To16(const uint8_t* in, uint8_t* out, int32_t step);

private:
    int32_t fOutputWidth = 0;
    int32_t fOutputHeight = 0;
    bool fFlag = false;
    bool fLastOwn = false;
};
