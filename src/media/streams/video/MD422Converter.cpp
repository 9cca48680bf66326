/*
 * Works out how much overscan and macroblock padding a decoder has already cut from a picture and
 * how much is left to remove. Padding up to a multiple of 16 counts as right and bottom overscan;
 * taking off the cut gives the display size, and taking off the rest gives the ideal size.
 * Overscans come in full-size pixels, while unapplied and display values are in buffer pixels,
 * halved when mHalfSize is set.
 */
#include "media/streams/video/MD422Converter.h"

#include <algorithm>
#include <cmath>

namespace {

// `value` truncated to a multiple of `step`.
double Truncated(double value, int32_t step)
{
    return std::floor(value / step) * step;
}

}  // namespace

double MD422BufferTraits::GetGrossRightOverscan() const
{
    return RoundUp16(mCodedWidth) - mCodedWidth + mRightOverscan;
}

double MD422BufferTraits::GetGrossBottomOverscan() const
{
    return RoundUp16(mCodedHeight) - mCodedHeight + mBottomOverscan;
}

double MD422BufferTraits::GetDecoderMaxLeftOverscan() const
{
    // At half size the step is 32, so the cut is still a whole number of 16-pixel blocks in the
    // buffer.
    return mDecoderCrops ? Truncated(mLeftOverscan, 16 << Shift()) : 0;
}

double MD422BufferTraits::GetDecoderMaxRightOverscan() const
{
    return mDecoderCrops ? Truncated(GetGrossRightOverscan(), 16 << Shift()) : 0;
}

double MD422BufferTraits::GetDecoderAppliedHorizontalOverscan() const
{
    // The same amount comes off both sides, so the smaller one limits it: 40 left and 20 right
    // truncate to 32 and 16, and 16 is cut from each.
    return std::min(GetDecoderMaxLeftOverscan(), GetDecoderMaxRightOverscan());
}

double MD422BufferTraits::GetDecoderAppliedVerticalOverscan() const
{
    return mDecoderCrops ? std::min(Truncated(mTopOverscan, 16), Truncated(GetGrossBottomOverscan(), 16)) : 0;
}

double MD422BufferTraits::GetUnappliedLeftOverscan() const
{
    return (mLeftOverscan - GetDecoderAppliedHorizontalOverscan()) / Divisor();
}

double MD422BufferTraits::GetUnappliedRightOverscan() const
{
    return (GetGrossRightOverscan() - GetDecoderAppliedHorizontalOverscan()) / Divisor();
}

double MD422BufferTraits::GetUnappliedTopOverscan() const
{
    return (mTopOverscan - GetDecoderAppliedVerticalOverscan()) / Divisor();
}

double MD422BufferTraits::GetUnappliedBottomOverscan() const
{
    return (GetGrossBottomOverscan() - GetDecoderAppliedVerticalOverscan()) / Divisor();
}

int32_t MD422BufferTraits::GetDisplayWidth() const
{
    return int32_t(RoundUp16(mCodedWidth) - 2 * GetDecoderAppliedHorizontalOverscan()) >> Shift();
}

int32_t MD422BufferTraits::GetDisplayHeight() const
{
    return int32_t(RoundUp16(mCodedHeight) - 2 * GetDecoderAppliedVerticalOverscan()) >> Shift();
}

int32_t MD422BufferTraits::GetIdealWidth() const
{
    // For a coded width of 720 with those overscans at full size, 688 is displayed; less the 24
    // and 4 still unapplied, that is 660.
    return int32_t(GetDisplayWidth() - GetUnappliedLeftOverscan() - GetUnappliedRightOverscan());
}

int32_t MD422BufferTraits::GetIdealHeight() const
{
    return int32_t(GetDisplayHeight() - GetUnappliedTopOverscan() - GetUnappliedBottomOverscan());
}
