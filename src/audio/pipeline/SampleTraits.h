#pragma once

#include "audio/pipeline/CSampleType.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The storage of each sample format and its two conversions through a normalised double: ToDouble maps
// a format's smallest value to -1.0 and its largest to +1.0 (the signed 24-bit formats scale by a power
// of two instead), FromDouble maps back, truncating toward zero. A value beyond full scale saturates at
// the format's limits rather than wrapping into its low bits, and a value that is no number is silence.

// Storage records of the formats without a built-in type. Each is exactly as long as a stored sample.
struct Packed24 {
    // Low byte first: bytes[0] holds bits 0 to 7 and bytes[2] the sign. An array of bytes also
    // needs no alignment, so samples can follow one another every 3 bytes.
    uint8_t bytes[3];
};
// Laid out like Packed24 but a type of its own, because the overload of Load chosen by the type
// decides whether bit 23 is a sign.
struct UnsignedPacked24 {
    uint8_t bytes[3];
};
// The sample is in the low 24 bits. Store leaves the sign extended into the top byte, while Load
// does not depend on that byte.
struct Wide24 {
    int32_t word;
};
struct UnsignedWide24 {
    uint32_t word;
};
// Same byte as int8_t, wrapped so that the swapped format has its own storage type.
struct Swapped8Sample {
    int8_t value;  // one byte has no order
};
// Kept as bytes, high byte first, so that no value in the wrong order is ever held in a built-in
// integer.
struct Swapped16Sample {
    uint8_t bytes[2];
};
struct SwappedPacked24Sample {
    uint8_t bytes[3];
};
struct SwappedWide24Sample {
    uint8_t bytes[4];  // a pad byte, then the value high byte first
};
struct Swapped32Sample {
    uint8_t bytes[4];
};
struct SwappedFloatSample {
    uint8_t bytes[4];
};
struct SwappedDoubleSample {
    uint8_t bytes[8];
};
struct SwappedUnsigned8Sample {
    uint8_t value;
};
struct SwappedUnsigned16Sample {
    uint8_t bytes[2];
};
struct SwappedUnsignedPacked24Sample {
    uint8_t bytes[3];
};
struct SwappedUnsignedWide24Sample {
    uint8_t bytes[4];
};
struct SwappedUnsigned32Sample {
    uint8_t bytes[4];
};

// Padding in a record would make an array of them step too far and shift the samples after the
// first.
static_assert(sizeof(Packed24) == 3 && sizeof(UnsignedPacked24) == 3 && sizeof(SwappedPacked24Sample) == 3 &&
              sizeof(SwappedUnsignedPacked24Sample) == 3);
static_assert(sizeof(Wide24) == 4 && sizeof(SwappedWide24Sample) == 4 &&
              sizeof(SwappedUnsignedWide24Sample) == 4);
// The built-in types are read just as the host lays them out, while Packed24 is put together low
// byte first by hand; the two agree on a little-endian host.
static_assert(std::endian::native == std::endian::little, "the native formats are little-endian");

namespace sampletraits {

// Big-endian bytes to and from an unsigned value of that many bytes.
template <size_t N>
inline uint64_t BigEndian(const uint8_t (&bytes)[N])
{
    // Each byte pushes the earlier ones up by 8 bits: 0x12, 0x34 becomes 0x12 and then 0x1234.
    uint64_t value = 0;
    for (uint8_t byte : bytes)
        value = value << 8 | byte;
    return value;
}
template <size_t N>
inline void PutBigEndian(uint8_t (&bytes)[N], uint64_t value)
{
    // Fills from the last byte to the first, taking the low 8 bits each time: 0x1234 in two bytes
    // puts 0x34 in bytes[1], then 0x12 in bytes[0]. Bits above N bytes are dropped, which is what
    // lets a negative number be passed in as uint64_t. The test before the decrement ends the loop
    // at 0 although size_t cannot go negative.
    for (size_t i = N; i-- > 0; value >>= 8)
        bytes[i] = uint8_t(value);
}
inline int64_t SignExtend24(uint32_t value)
{
    // The left shift drops the top byte and moves bit 23 into the sign position; the signed right
    // shift copies it back down. 0xFFFFFF becomes 0xFFFFFF00 and then -1, and 0x7FFFFF comes back
    // as 8388607.
    return int64_t(int32_t(value << 8) >> 8);
}

// The integer (or, for the floating-point formats, the number) that a stored sample holds.
inline int64_t Load(const int8_t& v)
{
    return v;
}
inline int64_t Load(const int16_t& v)
{
    return v;
}
inline int64_t Load(const int32_t& v)
{
    return v;
}
inline int64_t Load(const uint8_t& v)
{
    return v;
}
inline int64_t Load(const uint16_t& v)
{
    return v;
}
// The 64-bit result keeps the upper half of the range positive; 4294967295 would not fit in an
// int32_t.
inline int64_t Load(const uint32_t& v)
{
    return v;
}
inline double Load(const float& v)
{
    return v;
}
inline double Load(const double& v)
{
    return v;
}
inline int64_t Load(const Packed24& v)
{
    return SignExtend24(uint32_t(v.bytes[0]) | uint32_t(v.bytes[1]) << 8 | uint32_t(v.bytes[2]) << 16);
}
inline int64_t Load(const UnsignedPacked24& v)
{
    return int64_t(v.bytes[0]) | int64_t(v.bytes[1]) << 8 | int64_t(v.bytes[2]) << 16;
}
inline int64_t Load(const Wide24& v)
{
    return SignExtend24(uint32_t(v.word));
}  // the top byte is ignored
inline int64_t Load(const UnsignedWide24& v)
{
    return v.word & 0xFFFFFF;
}
inline int64_t Load(const Swapped8Sample& v)
{
    return v.value;
}
inline int64_t Load(const Swapped16Sample& v)
{
    // BigEndian gives an unsigned value, so the cast to int16_t restores the sign: FF FE reads as
    // 0xFFFE and becomes -2. Without it the result would be 65534.
    return int16_t(BigEndian(v.bytes));
}
inline int64_t Load(const SwappedPacked24Sample& v)
{
    return SignExtend24(uint32_t(BigEndian(v.bytes)));
}
inline int64_t Load(const SwappedWide24Sample& v)
{
    // bytes[0] is the pad and is left out, so its content has no effect on the sample.
    return SignExtend24(uint32_t(v.bytes[1]) << 16 | uint32_t(v.bytes[2]) << 8 | v.bytes[3]);
}
inline int64_t Load(const Swapped32Sample& v)
{
    return int32_t(uint32_t(BigEndian(v.bytes)));
}
inline double Load(const SwappedFloatSample& v)
{
    // The bytes are put in order as an integer and then reinterpreted, not converted: 3F 80 00 00
    // becomes 0x3F800000, which is 1.0f.
    return std::bit_cast<float>(uint32_t(BigEndian(v.bytes)));
}
inline double Load(const SwappedDoubleSample& v)
{
    return std::bit_cast<double>(BigEndian(v.bytes));
}
inline int64_t Load(const SwappedUnsigned8Sample& v)
{
    return v.value;
}
inline int64_t Load(const SwappedUnsigned16Sample& v)
{
    return int64_t(BigEndian(v.bytes));
}
inline int64_t Load(const SwappedUnsignedPacked24Sample& v)
{
    return int64_t(BigEndian(v.bytes));
}
// The whole word: a pad byte that is not zero reads above full scale.
inline int64_t Load(const SwappedUnsignedWide24Sample& v)
{
    return int64_t(BigEndian(v.bytes));
}
inline int64_t Load(const SwappedUnsigned32Sample& v)
{
    return int64_t(BigEndian(v.bytes));
}

// A stored sample of the value, which lies within the format's range: the built-in integers here, the
// records below.
template <class Storage>
Storage Store(int64_t n)
{
    // Stops the build when a record type has no specialisation below, instead of letting it fall
    // into the plain cast.
    static_assert(std::is_integral_v<Storage>, "a record's layout needs its own Store");
    return Storage(n);
}
template <>
inline Packed24 Store(int64_t n)
{
    // The casts keep the low 24 bits in two's complement: -2 is stored as FE FF FF, and Load
    // extends its sign back to -2.
    return Packed24{{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16)}};
}
template <>
inline UnsignedPacked24 Store(int64_t n)
{
    return UnsignedPacked24{{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16)}};
}
template <>
inline Wide24 Store(int64_t n)
{
    return Wide24{int32_t(n)};
}
template <>
inline UnsignedWide24 Store(int64_t n)
{
    return UnsignedWide24{uint32_t(n)};
}
template <>
inline Swapped8Sample Store(int64_t n)
{
    return Swapped8Sample{int8_t(n)};
}
// Shared by the records with a `bytes` array; the array's length decides how many low bytes of the
// number are kept. -2 in two bytes gives FF FE.
template <class Record>
inline Record StoreBigEndian(int64_t n)
{
    Record record;
    PutBigEndian(record.bytes, uint64_t(n));
    return record;
}
template <>
inline Swapped16Sample Store(int64_t n)
{
    return StoreBigEndian<Swapped16Sample>(n);
}
template <>
inline SwappedPacked24Sample Store(int64_t n)
{
    return StoreBigEndian<SwappedPacked24Sample>(n);
}
template <>
inline SwappedWide24Sample Store(int64_t n)
{
    SwappedWide24Sample record = StoreBigEndian<SwappedWide24Sample>(n);
    // A negative number has filled this byte with FF. Clearing it makes -1 come out as 00 FF FF
    // FF.
    record.bytes[0] = 0;  // the pad byte
    return record;
}
template <>
inline Swapped32Sample Store(int64_t n)
{
    return StoreBigEndian<Swapped32Sample>(n);
}
template <>
inline SwappedUnsigned8Sample Store(int64_t n)
{
    return SwappedUnsigned8Sample{uint8_t(n)};
}
template <>
inline SwappedUnsigned16Sample Store(int64_t n)
{
    return StoreBigEndian<SwappedUnsigned16Sample>(n);
}
template <>
inline SwappedUnsignedPacked24Sample Store(int64_t n)
{
    return StoreBigEndian<SwappedUnsignedPacked24Sample>(n);
}
template <>
inline SwappedUnsignedWide24Sample Store(int64_t n)
{
    // No pad byte to clear here: a number in range is at most 16777215, so the first byte is
    // already 0. That matters because Load counts this byte as part of the value.
    return StoreBigEndian<SwappedUnsignedWide24Sample>(n);
}
template <>
inline SwappedUnsigned32Sample Store(int64_t n)
{
    return StoreBigEndian<SwappedUnsigned32Sample>(n);
}

// Takes the double itself where Store takes an integer, which would lose the fraction.
template <class Storage>
Storage StoreFloat(double x);
template <>
inline float StoreFloat(double x)
{
    return float(x);
}
template <>
inline double StoreFloat(double x)
{
    return x;
}
template <>
inline SwappedFloatSample StoreFloat(double x)
{
    SwappedFloatSample record;
    // Narrowed to float first, then its bits are laid out high byte first.
    PutBigEndian(record.bytes, std::bit_cast<uint32_t>(float(x)));
    return record;
}
template <>
inline SwappedDoubleSample StoreFloat(double x)
{
    SwappedDoubleSample record;
    PutBigEndian(record.bytes, std::bit_cast<uint64_t>(x));
    return record;
}

// How a format is scaled: kLinear by its exact range, so that both ends meet -1.0 and +1.0;
// kPowerOfTwo by the signed 24-bit factors; kFloat not at all.
enum class Kind { kLinear, kPowerOfTwo, kFloat };

// The signed 24-bit formats alone use the power of two; the unsigned 24-bit ones fall to the
// default and are linear. An unknown id is linear as well, so this does not check ids.
constexpr Kind KindOf(CSampleType::Type id)
{
    switch (id) {
    case CSampleType::k24Bit:
    case CSampleType::k24BitWide:
    case CSampleType::kSwapped24Bit:
    case CSampleType::kSwapped24BitWide: return Kind::kPowerOfTwo;
    case CSampleType::kFloat32:
    case CSampleType::kFloat64:
    case CSampleType::kSwappedFloat32:
    case CSampleType::kSwappedFloat64: return Kind::kFloat;
    default: return Kind::kLinear;
    }
}

}  // namespace sampletraits

// The conversions of one format, stored as `Storage`, whose values run from Min to Max.
template <class Storage, int64_t Min, int64_t Max, CSampleType::Type Id>
struct TSampleTraits {
    using StorageType = Storage;
    static constexpr CSampleType::Type kType = Id;
    // For the floating-point formats these are the nominal limits -1 and 1; the conversions below
    // do not apply them.
    static constexpr int64_t kMin = Min;
    static constexpr int64_t kMax = Max;
    static constexpr sampletraits::Kind kKind = sampletraits::KindOf(Id);

    static double ToDouble(const Storage& sample)
    {
        // The branch has to be chosen at compile time: in FromDouble, a plain `if` would also
        // instantiate Store for float, and its static_assert would fail.
        if constexpr (kKind == sampletraits::Kind::kFloat) {
            return sampletraits::Load(sample);
        } else if constexpr (kKind == sampletraits::Kind::kPowerOfTwo) {
            // -8388608 gives exactly -1.0, while 8388607 stays just below +1.0, at about
            // 0.99999988. In exchange, a stored 0 is exactly 0.0.
            return double(sampletraits::Load(sample)) * (1.0 / 8388608.0);
        } else {
            // The range is scaled to a width of 2 and then shifted to start at -1. For 8 bits, s
            // is 2/255 and o is 1/255: -128 gives -256/255 + 1/255 = -1, and 127 gives 254/255 +
            // 1/255 = 1. A stored 0 therefore reads as 1/255, not 0.0. For the unsigned formats o
            // is simply -1.
            constexpr double s = 2.0 / double(Max - Min);
            constexpr double o = double(-Min) * s - 1.0;
            return double(sampletraits::Load(sample)) * s + o;
        }
    }

    static Storage FromDouble(const double& x)
    {
        if constexpr (kKind == sampletraits::Kind::kFloat) {
            // Floating-point samples are stored as they come, with no scaling, limit or NaN test,
            // so 1.5 stays 1.5.
            return sampletraits::StoreFloat<Storage>(x);
        } else {
            double y = 0;
            if constexpr (kKind == sampletraits::Kind::kPowerOfTwo) {
                y = x * 8388607.0;
            } else {
                constexpr double s = double(Max - Min) / 2.0;
                constexpr double o = double(Min) / s + 1.0;
                y = (x + o) * s;
            }
            // No number is the format's zero: what 0.0 gives.
            if (std::isnan(y))
                return FromDouble(0.0);
            // This comes after the NaN test because a NaN compares false with both limits and
            // would pass through clamp, and before the cast because converting a double too large
            // for int64_t is undefined. An infinity ends at a limit; 2.0 in 8 bits gives 254.5 and
            // is held to 127.
            y = std::clamp(y, double(Min), double(Max));
            return sampletraits::Store<Storage>(int64_t(y));  // toward zero
        }
    }
};

// The same for the formats stored the other way round; `Native` is the type their bytes reverse into.
template <class Record, int64_t Min, int64_t Max, CSampleType::Type Id, class Native>
struct TSwappedSampleTraits : TSampleTraits<Record, Min, Max, Id> {
    using NativeType = Native;
};

using T8BitTraits = TSampleTraits<int8_t, -128, 127, CSampleType::k8Bit>;
using T16BitTraits = TSampleTraits<int16_t, -32768, 32767, CSampleType::k16Bit>;
using T24BitTraits = TSampleTraits<Packed24, -8388608, 8388607, CSampleType::k24Bit>;
using T24BitWideTraits = TSampleTraits<Wide24, -8388608, 8388607, CSampleType::k24BitWide>;
using T32BitTraits = TSampleTraits<int32_t, -2147483648LL, 2147483647LL, CSampleType::k32Bit>;
using TFloat32Traits = TSampleTraits<float, -1, 1, CSampleType::kFloat32>;
using TFloat64Traits = TSampleTraits<double, -1, 1, CSampleType::kFloat64>;
using TUnsigned8BitTraits = TSampleTraits<uint8_t, 0, 255, CSampleType::kUnsigned8Bit>;
using TUnsigned16BitTraits = TSampleTraits<uint16_t, 0, 65535, CSampleType::kUnsigned16Bit>;
using TUnsigned24BitTraits = TSampleTraits<UnsignedPacked24, 0, 16777215, CSampleType::kUnsigned24Bit>;
using TUnsigned24BitWideTraits = TSampleTraits<UnsignedWide24, 0, 16777215, CSampleType::kUnsigned24BitWide>;
using TUnsigned32BitTraits = TSampleTraits<uint32_t, 0, 4294967295LL, CSampleType::kUnsigned32Bit>;
using TSwapped8BitTraits = TSwappedSampleTraits<Swapped8Sample, -128, 127, CSampleType::kSwapped8Bit, int8_t>;
using TSwapped16BitTraits =
    TSwappedSampleTraits<Swapped16Sample, -32768, 32767, CSampleType::kSwapped16Bit, int16_t>;
using TSwapped24BitTraits =
    TSwappedSampleTraits<SwappedPacked24Sample, -8388608, 8388607, CSampleType::kSwapped24Bit, int32_t>;
using TSwapped24BitWideTraits =
    TSwappedSampleTraits<SwappedWide24Sample, -8388608, 8388607, CSampleType::kSwapped24BitWide, int32_t>;
using TSwapped32BitTraits =
    TSwappedSampleTraits<Swapped32Sample, -2147483648LL, 2147483647LL, CSampleType::kSwapped32Bit, int32_t>;
using TSwappedFloat32Traits =
    TSwappedSampleTraits<SwappedFloatSample, -1, 1, CSampleType::kSwappedFloat32, float>;
using TSwappedFloat64Traits =
    TSwappedSampleTraits<SwappedDoubleSample, -1, 1, CSampleType::kSwappedFloat64, double>;
using TSwappedUnsigned8BitTraits =
    TSwappedSampleTraits<SwappedUnsigned8Sample, 0, 255, CSampleType::kSwappedUnsigned8Bit, uint8_t>;
using TSwappedUnsigned16BitTraits =
    TSwappedSampleTraits<SwappedUnsigned16Sample, 0, 65535, CSampleType::kSwappedUnsigned16Bit, uint16_t>;
using TSwappedUnsigned24BitTraits = TSwappedSampleTraits<SwappedUnsignedPacked24Sample, 0, 16777215,
                                                         CSampleType::kSwappedUnsigned24Bit, uint32_t>;
using TSwappedUnsigned24BitWideTraits =
    TSwappedSampleTraits<SwappedUnsignedWide24Sample, 0, 16777215, CSampleType::kSwappedUnsigned24BitWide,
                         uint32_t>;
using TSwappedUnsigned32BitTraits = TSwappedSampleTraits<SwappedUnsigned32Sample, 0, 4294967295LL,
                                                         CSampleType::kSwappedUnsigned32Bit, uint32_t>;

// Calls `visit` with a value of the traits class of `type` (a null traits pointer); false for an id
// outside 1 to 24.
template <class Visit>
bool VisitSampleTraits(CSampleType type, Visit&& visit)
{
    // The pointer carries nothing but its type and must not be dereferenced; a visitor takes the
    // traits class from it and uses the static members. Since the id is known at run time, `visit`
    // is instantiated for every case here and has to compile for each of them, floating-point
    // formats included. What it returns is dropped.
    switch (type.type) {
    case CSampleType::k8Bit: visit(static_cast<T8BitTraits*>(nullptr)); return true;
    case CSampleType::k16Bit: visit(static_cast<T16BitTraits*>(nullptr)); return true;
    case CSampleType::k24Bit: visit(static_cast<T24BitTraits*>(nullptr)); return true;
    case CSampleType::k24BitWide: visit(static_cast<T24BitWideTraits*>(nullptr)); return true;
    case CSampleType::k32Bit: visit(static_cast<T32BitTraits*>(nullptr)); return true;
    case CSampleType::kFloat32: visit(static_cast<TFloat32Traits*>(nullptr)); return true;
    case CSampleType::kFloat64: visit(static_cast<TFloat64Traits*>(nullptr)); return true;
    case CSampleType::kUnsigned8Bit: visit(static_cast<TUnsigned8BitTraits*>(nullptr)); return true;
    case CSampleType::kUnsigned16Bit: visit(static_cast<TUnsigned16BitTraits*>(nullptr)); return true;
    case CSampleType::kUnsigned24Bit: visit(static_cast<TUnsigned24BitTraits*>(nullptr)); return true;
    case CSampleType::kUnsigned24BitWide: visit(static_cast<TUnsigned24BitWideTraits*>(nullptr)); return true;
    case CSampleType::kUnsigned32Bit: visit(static_cast<TUnsigned32BitTraits*>(nullptr)); return true;
    // The traits from here on also have NativeType. A visitor that uses it must first test for it
    // at compile time, because it is instantiated for the native traits above too.
    case CSampleType::kSwapped8Bit: visit(static_cast<TSwapped8BitTraits*>(nullptr)); return true;
    case CSampleType::kSwapped16Bit: visit(static_cast<TSwapped16BitTraits*>(nullptr)); return true;
    case CSampleType::kSwapped24Bit: visit(static_cast<TSwapped24BitTraits*>(nullptr)); return true;
    case CSampleType::kSwapped24BitWide: visit(static_cast<TSwapped24BitWideTraits*>(nullptr)); return true;
    case CSampleType::kSwapped32Bit: visit(static_cast<TSwapped32BitTraits*>(nullptr)); return true;
    case CSampleType::kSwappedFloat32: visit(static_cast<TSwappedFloat32Traits*>(nullptr)); return true;
    case CSampleType::kSwappedFloat64: visit(static_cast<TSwappedFloat64Traits*>(nullptr)); return true;
    case CSampleType::kSwappedUnsigned8Bit:
        visit(static_cast<TSwappedUnsigned8BitTraits*>(nullptr));
        return true;
    case CSampleType::kSwappedUnsigned16Bit:
        visit(static_cast<TSwappedUnsigned16BitTraits*>(nullptr));
        return true;
    case CSampleType::kSwappedUnsigned24Bit:
        visit(static_cast<TSwappedUnsigned24BitTraits*>(nullptr));
        return true;
    case CSampleType::kSwappedUnsigned24BitWide:
        visit(static_cast<TSwappedUnsigned24BitWideTraits*>(nullptr));
        return true;
    case CSampleType::kSwappedUnsigned32Bit:
        visit(static_cast<TSwappedUnsigned32BitTraits*>(nullptr));
        return true;
    // `visit` has not been called, so whatever it was to fill in is untouched; the caller learns
    // this from the result alone.
    default: return false;
    }
}
