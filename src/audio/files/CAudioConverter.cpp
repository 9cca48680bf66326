#include "audio/files/CAudioConverter.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/media/PcmResampler.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <span>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

enum class Kind { kUnsigned8, kSigned, kFloat };

struct Layout {
    Kind kind = Kind::kSigned;
    uint32_t bytes = 0;
    bool bigEndian = false;
    uint32_t channels = 0;
    // Integer samples made from floats are rounded to the nearest step, ties to the even one; else as
    // the 32-bit step below says.
    bool evenTies = false;
};

// A sound whose samples the converter takes in no form: what it is, in words.
[[noreturn]] void FailSampleForm(const AudioStreamBasicDescription& mode)
{
    LException::Throw(
        kErrBadFileFormat,
        TCFString::CFPrintf("A sound of %u channels in samples of %u bits, at %.0f Hz, cannot be "
                            "converted.",
                            unsigned(mode.mChannelsPerFrame), unsigned(mode.mBitsPerChannel),
                            double(mode.mSampleRate)));
}

Layout Describe(const AudioStreamBasicDescription& mode)
{
    Layout layout;
    if (mode.mFormatID != kAudioFormatLinearPCM || mode.mChannelsPerFrame < 1 ||
        mode.mChannelsPerFrame > 64 || mode.mBytesPerFrame % mode.mChannelsPerFrame != 0 ||
        !(mode.mSampleRate >= 1))
        FailSampleForm(mode);
    layout.channels = mode.mChannelsPerFrame;
    layout.bytes = mode.mBytesPerFrame / mode.mChannelsPerFrame;
    layout.bigEndian = (mode.mFormatFlags & kSoundFlagBigEndian) != 0;
    if (mode.mFormatFlags & kSoundFlagFloat) {
        layout.kind = Kind::kFloat;
        if (layout.bytes != 4 && layout.bytes != 8)
            FailSampleForm(mode);
    } else {
        if (layout.bytes < 1 || layout.bytes > 4 || mode.mBitsPerChannel != 8 * layout.bytes)
            FailSampleForm(mode);
        layout.kind =
            layout.bytes == 1 && !(mode.mFormatFlags & kSoundFlagSigned) ? Kind::kUnsigned8 : Kind::kSigned;
    }
    return layout;
}

// A sample of 2, 4 or 8 bytes moves as one machine word, reversed when its order is not the machine's; the
// others go byte by byte.
template <uint32_t B>
using MachineWord = std::conditional_t<B == 2, uint16_t, std::conditional_t<B == 4, uint32_t, uint64_t>>;
template <uint32_t B>
constexpr bool kWholeWord = (B == 2 || B == 4 || B == 8) && std::endian::native == std::endian::little;

template <class Word>
Word ReverseBytes(Word word)
{
    if constexpr (sizeof(Word) == 2)
        return __builtin_bswap16(word);
    else if constexpr (sizeof(Word) == 4)
        return __builtin_bswap32(word);
    else
        return __builtin_bswap64(word);
}

template <uint32_t B, bool Big>
uint64_t LoadWord(const uint8_t* p)
{
    if constexpr (kWholeWord<B>) {
        MachineWord<B> word;
        std::memcpy(&word, p, B);
        return Big ? ReverseBytes(word) : word;
    }
    uint64_t word = 0;
    for (uint32_t i = 0; i < B; ++i)
        word |= uint64_t(p[Big ? i : B - 1 - i]) << (8 * (B - 1 - i));
    return word;
}

template <uint32_t B, bool Big>
void StoreWord(uint8_t* p, uint64_t word)
{
    if constexpr (kWholeWord<B>) {
        const auto whole = MachineWord<B>(word);
        const MachineWord<B> stored = Big ? ReverseBytes(whole) : whole;
        std::memcpy(p, &stored, B);
        return;
    }
    for (uint32_t i = 0; i < B; ++i)
        p[Big ? i : B - 1 - i] = uint8_t(word >> (8 * (B - 1 - i)));
}

// The 16-bit conversions that most sound takes, to the rate filter's floats and back and to doubles, run
// in fixed blocks that the compiler turns into vector code, where the per-sample loops below are too slow;
// they give exactly what those loops give. `block(first)` runs for each whole block; the tail is left to the
// loops.
constexpr size_t kVectorBlock = 16;

template <class Block>
size_t ForVectorBlocks(size_t samples, Block&& block)
{
    size_t first = 0;
    for (; first + kVectorBlock <= samples; first += kVectorBlock)
        block(first);
    return first;
}

template <bool Big>
uint16_t InByteOrder(uint16_t word)
{
    return Big ? uint16_t((word >> 8) | (word << 8)) : word;
}

template <bool Big, class Sample>
size_t DecodeShortBlocks(const uint8_t* in, size_t samples, Sample* out)
{
    return ForVectorBlocks(samples, [&](size_t first) {
        uint16_t words[kVectorBlock];
        std::memcpy(words, in + 2 * first, sizeof words);
        for (size_t k = 0; k < kVectorBlock; ++k)
            out[first + k] = Sample(int16_t(InByteOrder<Big>(words[k]))) * (Sample(1) / Sample(32768));
    });
}

#if defined(__SSE2__)
// Eight samples to 16 bits as the loop below narrows them, in floats, four to an instruction rather than
// that loop's two doubles. With y the sample times 2^15 (exact), rounding to 32 bits half away from zero
// and then a half step up comes to i + 1 for |y| = i + f, i whole, when f reaches 0.5 - 2^-17 (y not
// negative) or 0.5 + 2^-17 (y negative), and i otherwise, signed as y; both f and those bounds are exact
// floats. The narrowing pack holds full scale, and a sample that is no number is silence.
template <bool Big>
void EncodeEightShorts(const float* in, uint8_t* out)
{
    const auto half = [](const float* from) {
        const __m128 raw = _mm_loadu_ps(from);
        const __m128 y = _mm_and_ps(_mm_mul_ps(raw, _mm_set1_ps(32768.0f)), _mm_cmpord_ps(raw, raw));
        const __m128 sign = _mm_and_ps(y, _mm_set1_ps(-0.0f));
        const __m128 a = _mm_min_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), y), _mm_set1_ps(40000.0f));
        const __m128i whole = _mm_cvttps_epi32(a);
        const __m128 f = _mm_sub_ps(a, _mm_cvtepi32_ps(whole));
        const __m128 negative = _mm_cmplt_ps(y, _mm_setzero_ps());
        const __m128 bound = _mm_or_ps(_mm_and_ps(negative, _mm_set1_ps(0.5f + 0x1p-17f)),
                                       _mm_andnot_ps(negative, _mm_set1_ps(0.5f - 0x1p-17f)));
        // The comparison's mask is -1 where the step goes up.
        const __m128i up = _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(f, bound)));
        // Negated where y is negative: the sign bit spread over the word, then (v ^ m) - m.
        const __m128i mask = _mm_srai_epi32(_mm_castps_si128(sign), 31);
        return _mm_sub_epi32(_mm_xor_si128(up, mask), mask);
    };
    __m128i words = _mm_packs_epi32(half(in), half(in + 4));
    if constexpr (Big)
        words = _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), words);
}
#endif

// The 32-bit step fits an int32_t once held, and a half step up is bit 15 added to the upper half.
template <bool Big>
size_t EncodeShortBlocks(const float* in, size_t samples, uint8_t* out)
{
#if defined(__SSE2__)
    return ForVectorBlocks(samples, [&](size_t first) {
        static_assert(kVectorBlock % 8 == 0);
        for (size_t k = 0; k < kVectorBlock; k += 8)
            EncodeEightShorts<Big>(in + first + k, out + 2 * (first + k));
    });
#else
    return ForVectorBlocks(samples, [&](size_t first) {
        int32_t narrow[kVectorBlock];
        for (size_t k = 0; k < kVectorBlock; ++k) {
            const double scaled = double(in[first + k]) * 2147483648.0;
            const double rounded = scaled + (scaled < 0 ? -0.5 : 0.5);
            const double held = rounded < -2147483648.0  ? -2147483648.0
                                : rounded > 2147483647.0 ? 2147483647.0
                                                         : rounded;
            const int32_t wide = rounded == rounded ? int32_t(held) : 0;
            const int32_t step = (wide >> 16) + ((wide >> 15) & 1);
            narrow[k] = step > 32767 ? 32767 : step;
        }
        uint16_t words[kVectorBlock];
        for (size_t k = 0; k < kVectorBlock; ++k)
            words[k] = InByteOrder<Big>(uint16_t(narrow[k]));
        std::memcpy(out + 2 * first, words, sizeof words);
    });
#endif
}

// A sample as a fraction of full scale, where full scale of 32 bits is 2^31.
template <Kind K, uint32_t B, bool Big, class Sample>
void DecodeAs(const uint8_t* in, size_t samples, Sample* out)
{
    size_t i = 0;
    if constexpr (K == Kind::kSigned && B == 2 && std::endian::native == std::endian::little)
        i = DecodeShortBlocks<Big>(in, samples, out);
    for (in += B * i; i < samples; ++i, in += B) {
        const uint64_t word = LoadWord<B, Big>(in);
        if constexpr (K == Kind::kFloat) {
            if constexpr (B == 4)
                out[i] = Sample(std::bit_cast<float>(uint32_t(word)));
            else
                out[i] = Sample(std::bit_cast<double>(word));
        } else if constexpr (K == Kind::kUnsigned8) {
            out[i] = Sample(double(int32_t(word) - 128) / 128.0);
        } else {
            constexpr int shift = 64 - int(8 * B);
            out[i] = Sample(double(int64_t(word << shift) >> shift) / double(int64_t(1) << (8 * B - 1)));
        }
    }
}

template <Kind K, uint32_t B, bool Big, class Sample>
void EncodeAs(const Sample* in, size_t samples, uint8_t* out)
{
    size_t i = 0;
    if constexpr (K == Kind::kSigned && B == 2 && std::is_same_v<Sample, float> &&
                  std::endian::native == std::endian::little)
        i = EncodeShortBlocks<Big>(in, samples, out);
    for (out += B * i; i < samples; ++i, out += B) {
        const double v = double(in[i]);
        uint64_t word = 0;
        if constexpr (K == Kind::kFloat) {
            if constexpr (B == 4)
                word = std::bit_cast<uint32_t>(float(v));
            else
                word = std::bit_cast<uint64_t>(v);
        } else {
            // To 32 bits, rounded half away from zero and held at full scale; then to the output's steps,
            // a half step rounding up.
            double scaled = v * 2147483648.0;
            scaled += std::copysign(0.5, scaled);
            // Plain comparisons rather than fmin and fmax, which are library calls on every sample. No
            // number is silence; the clamp also keeps the cast defined.
            const double held = scaled < -2147483648.0  ? -2147483648.0
                                : scaled > 2147483647.0 ? 2147483647.0
                                                        : scaled;
            const int64_t wide = scaled == scaled ? int64_t(held) : 0;
            constexpr int shift = 32 - int(8 * B);
            int64_t narrow = shift > 0 ? (wide + (int64_t(1) << (shift - 1))) >> shift : wide;
            narrow = std::min<int64_t>(narrow, (int64_t(1) << (8 * B - 1)) - 1);
            if constexpr (K == Kind::kUnsigned8)
                narrow += 128;
            word = uint64_t(narrow);
        }
        StoreWord<B, Big>(out, word);
    }
}

// Calls `step.template operator()<K, B, Big>()` for the layout's kind, sample size and byte order.
template <class Step>
void ForLayout(const Layout& layout, Step&& step)
{
    const bool big = layout.bigEndian;
    switch (layout.kind) {
    case Kind::kFloat:
        if (layout.bytes == 4)
            return big ? step.template operator()<Kind::kFloat, 4, true>()
                       : step.template operator()<Kind::kFloat, 4, false>();
        return big ? step.template operator()<Kind::kFloat, 8, true>()
                   : step.template operator()<Kind::kFloat, 8, false>();
    case Kind::kUnsigned8: return step.template operator()<Kind::kUnsigned8, 1, true>();
    case Kind::kSigned:
        switch (layout.bytes) {
        case 1: return step.template operator()<Kind::kSigned, 1, true>();
        case 2:
            return big ? step.template operator()<Kind::kSigned, 2, true>()
                       : step.template operator()<Kind::kSigned, 2, false>();
        case 3:
            return big ? step.template operator()<Kind::kSigned, 3, true>()
                       : step.template operator()<Kind::kSigned, 3, false>();
        default:
            return big ? step.template operator()<Kind::kSigned, 4, true>()
                       : step.template operator()<Kind::kSigned, 4, false>();
        }
    }
}

template <class Sample>
void Decode(const uint8_t* in, size_t samples, const Layout& layout, Sample* out)
{
    ForLayout(layout, [&]<Kind K, uint32_t B, bool Big>() { DecodeAs<K, B, Big>(in, samples, out); });
}

// Integer samples, each the nearest step with ties to the even one, held at full scale.
template <Kind K, uint32_t B, bool Big, class Sample>
void EncodeNearestEven(const Sample* in, size_t samples, uint8_t* out)
{
    size_t i = 0;
#if defined(__SSE2__)
    if constexpr (K == Kind::kSigned && B == 2 && std::is_same_v<Sample, float>) {
        // The conversion rounds as the processor does by default, to the nearest and ties to even.
        const __m128 scale = _mm_set1_ps(32768.0f);
        for (; i + 8 <= samples; i += 8) {
            const __m128 low = _mm_loadu_ps(in + i), high = _mm_loadu_ps(in + i + 4);
            // No number is silence.
            const __m128i a = _mm_cvtps_epi32(_mm_and_ps(_mm_mul_ps(low, scale), _mm_cmpord_ps(low, low)));
            const __m128i b = _mm_cvtps_epi32(_mm_and_ps(_mm_mul_ps(high, scale), _mm_cmpord_ps(high, high)));
            __m128i words = _mm_packs_epi32(a, b);
            if constexpr (Big)
                words = _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), words);
        }
    }
#endif
    constexpr double kScale = double(int64_t(1) << (8 * B - 1));
    constexpr double kHighest = kScale - 1;
    for (out += B * i; i < samples; ++i, out += B) {
        const double scaled = double(in[i]) * kScale;
        const double held = scaled < -kScale ? -kScale : scaled > kHighest ? kHighest : scaled;
        int64_t narrow = scaled == scaled ? int64_t(std::nearbyint(held)) : 0;
        if constexpr (K == Kind::kUnsigned8)
            narrow += 128;
        StoreWord<B, Big>(out, uint64_t(narrow));
    }
}

template <class Sample>
void Encode(const Sample* in, size_t samples, const Layout& layout, uint8_t* out)
{
    ForLayout(layout, [&]<Kind K, uint32_t B, bool Big>() {
        if constexpr (K == Kind::kFloat)
            EncodeAs<K, B, Big>(in, samples, out);
        else if (layout.evenTies)
            EncodeNearestEven<K, B, Big>(in, samples, out);
        else
            EncodeAs<K, B, Big>(in, samples, out);
    });
}

// Frames of `from` channels to frames of `map.size()` channels, output channel c taken from input channel
// map[c].
template <class In, class Out>
void MapChannels(const In* in, size_t frames, size_t from, std::span<const int32_t> map, Out* out)
{
    const size_t to = map.size();
    for (size_t f = 0; f < frames; ++f, in += from, out += to)
        for (size_t c = 0; c < to; ++c)
            out[c] = Out(in[size_t(map[c])]);
}

// One output sample: the frame's samples weighted by a row of gains, summed from the first channel on.
template <class In, size_t From, size_t... J>
[[gnu::always_inline]] inline double WeighFrame(const std::array<double, From>& gains,
                                                const std::array<In, From>& frame, std::index_sequence<J...>)
{
    return (0.0 + ... + (gains[J] * double(frame[J])));
}

template <class In, class Out, size_t From, size_t To, size_t... C>
[[gnu::always_inline]] inline void MixFrame(const std::array<std::array<double, From>, To>& gains,
                                            const std::array<In, From>& frame, std::array<Out, To>& mixed,
                                            std::index_sequence<C...>)
{
    ((mixed[C] = Out(WeighFrame(gains[C], frame, std::make_index_sequence<From>{}))), ...);
}

// Mixing for `From` input and `To` output channels known when compiled: it runs for every frame of a file
// with more channels than its output, and unrolled it makes one test a frame rather than one a gain. The
// gains (each times `scale`) and each frame are held as local values, so that the stream is reached once
// a frame.
template <size_t From, size_t To, class In, class Out>
void MixFixed(const In* in, size_t frames, std::span<const float> mix, double scale, Out* out)
{
    std::array<std::array<double, From>, To> gains;
    for (size_t c = 0; c < To; ++c)
        for (size_t j = 0; j < From; ++j)
            gains[c][j] = double(mix[c * From + j]) * scale;
    for (size_t f = 0; f < frames; ++f, in += From, out += To) {
        std::array<In, From> frame;
        std::memcpy(frame.data(), in, sizeof frame);
        std::array<Out, To> mixed;
        MixFrame(gains, frame, mixed, std::make_index_sequence<To>{});
        std::memcpy(out, mixed.data(), sizeof mixed);
    }
}

template <size_t To, class In, class Out, size_t... From>
bool MixKnownShape(const In* in, size_t frames, size_t from, std::span<const float> mix, double scale,
                   Out* out, std::index_sequence<From...>)
{
    return ((from == From + 1 && (MixFixed<From + 1, To>(in, frames, mix, scale, out), true)) || ...);
}

// The unrolled mixing when `from` input channels go to one or two; answers whether it was.
template <class In, class Out>
bool MixUnrolled(const In* in, size_t frames, size_t from, std::span<const float> mix, double scale, Out* out)
{
    const size_t to = mix.size() / from;
    constexpr auto kKnownInputs = std::make_index_sequence<size_t(kMostMixedChannels)>{};
    return (to == 2 && MixKnownShape<2>(in, frames, from, mix, scale, out, kKnownInputs)) ||
           (to == 1 && MixKnownShape<1>(in, frames, from, mix, scale, out, kKnownInputs));
}

// 16-bit samples in the machine's order mixed as they are read, the gains taking in the step from a
// sample to a fraction of full scale: a power of two, so that each sum is exactly the one of the samples
// decoded first. Answers whether the layout and shape are ones mixed so.
template <class Out>
bool MixShorts(const uint8_t* in, const Layout& layout, size_t frames, std::span<const float> mix, Out* out)
{
    if (std::endian::native != std::endian::little || layout.kind != Kind::kSigned || layout.bytes != 2 ||
        layout.bigEndian || reinterpret_cast<uintptr_t>(in) % alignof(int16_t) != 0)
        return false;
    return MixUnrolled(reinterpret_cast<const int16_t*>(in), frames, layout.channels, mix, 1.0 / 32768, out);
}

// Frames of `from` channels to frames of `mix.size() / from` channels, a row of `from` gains for each.
template <class In, class Out>
void MixChannels(const In* in, size_t frames, size_t from, std::span<const float> mix, Out* out)
{
    if (MixUnrolled(in, frames, from, mix, 1.0, out))
        return;
    const size_t to = mix.size() / from;
    for (size_t f = 0; f < frames; ++f, in += from, out += to)
        for (size_t c = 0; c < to; ++c) {
            double sum = 0;
            for (size_t j = 0; j < from; ++j)
                sum += double(mix[c * from + j]) * double(in[j]);
            out[c] = Out(sum);
        }
}

}  // namespace

CAudioConverter::CAudioConverter(const AudioStreamBasicDescription* input,
                                 const AudioStreamBasicDescription* output)
{
    if (!input || !output)
        LException::Throw(kErrParam);
    fInput = *input;
    fOutput = *output;
    const Layout in = Describe(fInput);
    const Layout out = Describe(fOutput);
    fMap.resize(out.channels);
    for (uint32_t c = 0; c < out.channels; ++c)
        fMap[c] = int32_t(c % in.channels);
    // The filter is told the rates as whole numbers of the same ratio: the rates themselves when they are
    // whole, else the least terms of their ratio.
    const RateRatio ratio = RateRatioOf(fInput.mSampleRate, fOutput.mSampleRate);
    fInRate = ratio.native * ratio.scale;
    fOutRate = ratio.output * ratio.scale;
    if (!ratio.IsOne()) {
        fResampler = std::make_unique<platform::media::PcmResampler>(
            int(fInRate), int(fOutRate), int(out.channels), platform::media::PcmResampler::Quality::kBest);
        const int64_t step = ratio.native;
        const int64_t reach = fResampler->ContextFrames();
        fPrime = uint32_t((reach + step - 1) / step * step);
    }
}

CAudioConverter::~CAudioConverter() = default;

void CAudioConverter::Reset()
{
    // Each conversion starts afresh: there is nothing held to drop.
}

void CAudioConverter::SetPrimeMethod(uint32_t method)
{
    if (method != 0)
        LException::Throw(kErrParam);
}

void CAudioConverter::SetChannelMap(const int32_t* map)
{
    const Layout in = Describe(fInput);
    for (size_t c = 0; c < fMap.size(); ++c) {
        if (map[c] < 0 || uint32_t(map[c]) >= in.channels)
            LException::Throw(kErrParam);
        fMap[c] = map[c];
    }
}

void CAudioConverter::SetMixMatrix(const ChannelMatrix& matrix)
{
    const Layout in = Describe(fInput);
    if (matrix.size() != fMap.size())
        LException::Throw(kErrParam);
    std::vector<float> mix;
    mix.reserve(matrix.size() * in.channels);
    for (const auto& row : matrix) {
        if (row.size() != in.channels)
            LException::Throw(kErrParam);
        mix.insert(mix.end(), row.begin(), row.end());
    }
    fMix = std::move(mix);
}

template <class In, class Out>
void CAudioConverter::Route(const In* in, size_t frames, uint32_t inputChannels, Out* out) const
{
    if (!fMix.empty())
        MixChannels(in, frames, inputChannels, fMix, out);
    else
        MapChannels(in, frames, inputChannels, fMap, out);
}

bool CAudioConverter::IdentityMap(uint32_t inputChannels) const
{
    if (!fMix.empty() || fMap.size() != inputChannels)
        return false;
    for (size_t c = 0; c < fMap.size(); ++c)
        if (fMap[c] != int32_t(c))
            return false;
    return true;
}

void CAudioConverter::StreamStart(int64_t passedOver)
{
    if (!fResampler)
        LException::Throw(kErrParam);
    fResampler->Restart();
    fReadyStart = 0;
    fReadyEnd = 0;
    fToDrop = int64_t(fPrime) * fOutRate / fInRate + passedOver;
}

uint32_t CAudioConverter::StreamConvert(const void* input, uint32_t inputBytes, void* output,
                                        uint32_t outputBytes)
{
    const Layout in = Describe(fInput);
    Layout out = Describe(fOutput);
    out.evenTies = fEvenTies && in.kind == Kind::kFloat;
    const size_t inFrames = inputBytes / fInput.mBytesPerFrame;
    // The filter writes straight behind the output still held, which moves to the front first; a call
    // that only takes output moves nothing, since a stream fed many chunks at once gives each of them so.
    if (fReadyStart > 0 && inFrames > 0) {
        std::copy(fReady.begin() + int64_t(fReadyStart), fReady.begin() + int64_t(fReadyEnd), fReady.begin());
        fReadyEnd -= fReadyStart;
        fReadyStart = 0;
    }
    // The input goes to the filter a block at a time: a high rate hands over many frames at once, and the
    // filter's buffers and these grow to what one call is given.
    constexpr size_t kBlockFrames = 8192;
    const auto* bytes = static_cast<const uint8_t*>(input);
    size_t taken = 0;
    do {
        const size_t frames = std::min(inFrames - taken, kBlockFrames);
        if (frames > 0) {
            const uint8_t* from = bytes + taken * fInput.mBytesPerFrame;
            fFloats.resize(frames * out.channels);
            if (IdentityMap(in.channels)) {
                Decode(from, fFloats.size(), in, fFloats.data());
            } else if (!fMix.empty() && MixShorts(from, in, frames, fMix, fFloats.data())) {
                // Mixed as read.
            } else {
                fValues.resize(frames * in.channels);
                Decode(from, fValues.size(), in, fValues.data());
                Route(fValues.data(), frames, in.channels, fFloats.data());
            }
        }
        // The room is what the input gives and what the filter held back before.
        const auto room = int(int64_t(frames) * fOutRate / fInRate + 4 * int64_t(fPrime) + 64);
        if (fReady.size() < fReadyEnd + size_t(room) * out.channels)
            fReady.resize(fReadyEnd + size_t(room) * out.channels);
        const int produced =
            fResampler->Process(fFloats.data(), int(frames), fReady.data() + fReadyEnd, room);
        size_t first = 0;
        if (fToDrop > 0) {
            first = size_t(std::min<int64_t>(fToDrop, produced));
            fToDrop -= int64_t(first);
            std::copy(fReady.begin() + int64_t(fReadyEnd + first * out.channels),
                      fReady.begin() + int64_t(fReadyEnd + size_t(produced) * out.channels),
                      fReady.begin() + int64_t(fReadyEnd));
        }
        fReadyEnd += (size_t(produced) - first) * out.channels;
        taken += frames;
    } while (taken < inFrames);
    const size_t ready = (fReadyEnd - fReadyStart) / out.channels;
    const size_t given = std::min<size_t>(ready, outputBytes / fOutput.mBytesPerFrame);
    Encode(fReady.data() + fReadyStart, given * out.channels, out, static_cast<uint8_t*>(output));
    fReadyStart += given * out.channels;
    return uint32_t(given * fOutput.mBytesPerFrame);
}

void CAudioConverter::ConvertBuffer(const void* input, void* output, uint32_t inputBytes,
                                    uint32_t& outputBytes)
{
    const Layout in = Describe(fInput);
    Layout out = Describe(fOutput);
    out.evenTies = fEvenTies && in.kind == Kind::kFloat;
    const size_t inFrames = inputBytes / fInput.mBytesPerFrame;
    const size_t room = outputBytes / fOutput.mBytesPerFrame;
    // A lossy codec's floats to 16 bits, channel for channel, the commonest conversion of all, at once.
    if (out.evenTies && in.bytes == 4 && !in.bigEndian && std::endian::native == std::endian::little &&
        out.kind == Kind::kSigned && out.bytes == 2 && !fResampler && IdentityMap(in.channels)) {
        const size_t produced = std::min(room, inFrames);
        std::vector<float>& samples = fFloats;
        samples.resize(produced * in.channels);
        std::memcpy(samples.data(), input, samples.size() * sizeof(float));
        if (out.bigEndian)
            EncodeNearestEven<Kind::kSigned, 2, true>(samples.data(), samples.size(),
                                                      static_cast<uint8_t*>(output));
        else
            EncodeNearestEven<Kind::kSigned, 2, false>(samples.data(), samples.size(),
                                                       static_cast<uint8_t*>(output));
        outputBytes = uint32_t(produced * fOutput.mBytesPerFrame);
        return;
    }
    // Decoded and mapped to the output's channels.
    fValues.resize(inFrames * in.channels);
    Decode(static_cast<const uint8_t*>(input), fValues.size(), in, fValues.data());
    const std::vector<double>* frames = &fValues;
    if (!IdentityMap(in.channels)) {
        fMapped.resize(inFrames * out.channels);
        Route(fValues.data(), inFrames, in.channels, fMapped.data());
        frames = &fMapped;
    }
    size_t produced = 0;
    if (!fResampler) {
        produced = std::min(room, inFrames);
        Encode(frames->data(), produced * out.channels, out, static_cast<uint8_t*>(output));
    } else {
        const auto total = int64_t((int64_t(inFrames) * fOutRate + fInRate / 2) / fInRate);
        const int64_t lead = int64_t(fPrime) * fOutRate / fInRate;
        fFloats.assign(frames->begin(), frames->end());
        fResampled.resize(size_t(std::max<int64_t>(total, 1)) * out.channels);
        fResampler->Convert(fFloats.data(), int(inFrames), fResampled.data(), int(total));
        const int64_t own = std::max<int64_t>(total - 2 * lead, 0);
        produced = size_t(std::min<int64_t>(int64_t(room), own));
        Encode(fResampled.data() + lead * out.channels, produced * out.channels, out,
               static_cast<uint8_t*>(output));
    }
    outputBytes = uint32_t(produced * fOutput.mBytesPerFrame);
}
