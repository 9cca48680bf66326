/*
 * Makes, compares and names linear-PCM descriptions, and reduces a pair of sample rates to a ratio
 * of whole numbers. The format functions are plain mappings from size and flags to a code.
 * RateRatioOf divides whole rates by their common divisor and sends fractional ones through
 * NearestFraction, which also brings oversized terms back within bounds. RateRatio::OutputFrames
 * then applies the ratio in integers, so that long positions gather no floating-point drift.
 */
#include "audio/files/SoundMode.h"

#include "platform/Errors.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>

AudioStreamBasicDescription CreateSoundMode(int32_t rate, int32_t channels, int32_t bits, int32_t flags)
{
    AudioStreamBasicDescription mode;
    mode.mSampleRate = double(rate);
    mode.mFormatID = kAudioFormatLinearPCM;
    mode.mFormatFlags = uint32_t(flags);
    // Each sample is rounded up to whole bytes: 12 bits take 2, and 24-bit stereo takes 6 bytes a
    // frame. The packet size below copies this field, so it has to be set first.
    mode.mBytesPerFrame = uint32_t(channels * ((bits + 7) / 8));
    mode.mBytesPerPacket = mode.mBytesPerFrame;
    mode.mFramesPerPacket = 1;
    mode.mChannelsPerFrame = uint32_t(channels);
    mode.mBitsPerChannel = uint32_t(bits);
    return mode;
}

AudioStreamBasicDescription SoundMode_BN(const AudioStreamBasicDescription& mode)
{
    AudioStreamBasicDescription swapped = mode;
    // The rate's bits are reversed as an integer. Until it is swapped back, the field holds a bit
    // pattern and not a usable number.
    swapped.mSampleRate = std::bit_cast<double>(__builtin_bswap64(std::bit_cast<uint64_t>(mode.mSampleRate)));
    for (uint32_t* field :
         {&swapped.mFormatID, &swapped.mFormatFlags, &swapped.mBytesPerPacket, &swapped.mFramesPerPacket,
          &swapped.mBytesPerFrame, &swapped.mChannelsPerFrame, &swapped.mBitsPerChannel, &swapped.mReserved})
        *field = __builtin_bswap32(*field);
    return swapped;
}

bool IsSameSoundMode(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b)
{
    return a.mSampleRate == b.mSampleRate && a.mFormatID == b.mFormatID && a.mFormatFlags == b.mFormatFlags &&
           a.mBytesPerPacket == b.mBytesPerPacket && a.mFramesPerPacket == b.mFramesPerPacket &&
           a.mBytesPerFrame == b.mBytesPerFrame && a.mChannelsPerFrame == b.mChannelsPerFrame &&
           a.mBitsPerChannel == b.mBitsPerChannel;
}

// The float flag is looked at first and hides the signed flag, which matters for 8-bit integers
// alone.
uint32_t ClassicPCMFormat(int32_t bits, int32_t flags)
{
    const auto code = [](const char(&c)[5]) { return uint32_t(platform::FourCharCode(c)); };
    const bool big = (flags & kSoundFlagBigEndian) != 0;
    if (flags & kSoundFlagFloat) {
        if (bits == 32)
            return big ? code("fl32") : code("23lf");
        if (bits == 64)
            return big ? code("fl64") : code("46lf");
        return code("lpcm");
    }
    switch (bits) {
    case 8: return (flags & kSoundFlagSigned) ? code("NONE") : code("raw ");
    case 16: return big ? code("twos") : code("sowt");
    case 24: return big ? code("in24") : code("42ni");
    case 32: return big ? code("in32") : code("23ni");
    default: return code("lpcm");
    }
}

// A 24-bit big-endian integer gives "NONE" here but "in24" from ClassicPCMFormat. Signed 8-bit
// samples get "NONE" from that function, and little-endian ones keep its codes, such as 'sowt'.
uint32_t AIFCCompressionType(int32_t bits, int32_t flags)
{
    if (!(flags & kSoundFlagFloat) && (flags & kSoundFlagBigEndian) && (bits == 24 || bits == 32))
        return uint32_t(platform::FourCharCode("NONE"));
    return ClassicPCMFormat(bits, flags);
}

namespace {

struct Fraction {
    int64_t numerator = 0;
    int64_t denominator = 1;
};

// The last convergent of `x`'s continued fraction whose terms stay within their bounds, stopping once
// one is as near as a double tells.
Fraction NearestFraction(long double x, int64_t mostNumerator, int64_t mostDenominator)
{
    // h1/k1 is the latest convergent and h0/k0 the one before. The start value 1/0 stands for none
    // yet, which the return tests by k1. For 22,254.5454... the terms 22254, 1, 1, 5 give 22254/1,
    // 22255/1, 44509/2 and 244800/11.
    int64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    long double rest = x;
    for (int step = 0; step < 64; ++step) {
        const long double whole = std::floor(rest);
        // Tested before the cast, since converting a value too large for int64_t is undefined.
        if (whole > (long double)mostNumerator)
            break;
        const auto a = int64_t(whole);
        const int64_t h = a * h1 + h0, k = a * k1 + k0;
        // Leaving before h1 and k1 are replaced keeps the last convergent that was within bounds.
        if (h > mostNumerator || k > mostDenominator)
            break;
        h0 = h1, h1 = h, k0 = k1, k1 = k;
        // The second test also keeps the next line from dividing by zero when nothing is left
        // after the whole part.
        if (std::fabs(x - (long double)h / (long double)k) <= x * 1e-13L || rest == whole)
            break;
        rest = 1 / (rest - whole);
    }
    // The numerator is held to at least 1, so that a ratio made from it is not zero.
    return k1 > 0 ? Fraction{std::max<int64_t>(h1, 1), k1}
                  : Fraction{std::max<int64_t>(1, std::llround(x)), 1};
}

}  // namespace

int64_t RateRatio::OutputFrames(int64_t nativeFrames) const
{
    // The product is taken in 128 bits so that it cannot overflow, and half the divisor is added
    // to round. At 160/147, 1000 frames give (160000 + 73) / 147 = 1088.
    return int64_t((__int128(nativeFrames) * output + native / 2) / native);
}

RateRatio RateRatioOf(double nativeRate, double outputRate)
{
    // Rates are at most some megahertz, so that the terms below stay far within 64 bits.
    constexpr int64_t kMostDenominator = 65536;
    constexpr int64_t kMostRate = int64_t(1) << 26;
    // Written as a negated test so that NaN fails it too. Rates out of range give the ratio 1 to
    // 1.
    if (!(nativeRate >= 1 && outputRate >= 1 && nativeRate <= kMostRate && outputRate <= kMostRate))
        return {};
    if (nativeRate == std::floor(nativeRate) && outputRate == std::floor(outputRate)) {
        // 44,100 to 48,000 Hz has the common divisor 300 and gives output 160, native 147, scale
        // 300.
        const auto in = int64_t(nativeRate), out = int64_t(outputRate);
        const int64_t common = std::gcd(in, out);
        return {out / common, in / common, common};
    }
    // Numerators stay within 2^42 and denominators within 2^16, so the cross products below stay
    // within 2^58.
    const Fraction in = NearestFraction(nativeRate, kMostRate * kMostDenominator, kMostDenominator);
    const Fraction out = NearestFraction(outputRate, kMostRate * kMostDenominator, kMostDenominator);
    int64_t p = out.numerator * in.denominator, q = out.denominator * in.numerator;
    const int64_t common = std::gcd(p, q);
    p /= common, q /= common;
    if (p <= kMostRatioTerm && q <= kMostRatioTerm)
        return {p, q, 1};
    // The nearest ratio of bounded terms: a convergent of the larger way round.
    const long double ratio = (long double)p / (long double)q;
    if (ratio >= 1) {
        const Fraction near = NearestFraction(ratio, kMostRatioTerm, kMostRatioTerm);
        return {near.numerator, near.denominator, 1};
    }
    // A ratio below 1 is turned over for the search, and its terms are swapped back in the result.
    const Fraction near = NearestFraction(1 / ratio, kMostRatioTerm, kMostRatioTerm);
    return {near.denominator, near.numerator, 1};
}
