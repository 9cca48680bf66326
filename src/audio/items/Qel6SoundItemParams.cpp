/*
 * Converts a sound item's settings to and from a fixed record of 244 bytes. The templates Write
 * and Read hold the field order for both byte orders, and the public methods only choose the
 * order. Writing puts the values out as they are. Reading checks each floating-point number as it
 * comes and fills a separate object, which reaches the caller only when the whole record has been
 * read.
 */
#include "audio/items/Qel6SoundItemParams.h"

#include "core/LException.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <bit>
#include <cmath>

namespace {

using platform::ByteOrder;

// Longer than any sound (about ten years of ticks), short enough that every conversion to frames fits.
constexpr double kLongestDuration = 9.0e15;
constexpr size_t kReservedSize = 32;

template <ByteOrder order>
void PutDouble(platform::Writer<order>& out, double value)
{
    // The bit pattern goes out as an integer, so that the writer's byte order applies to it.
    out.U64(std::bit_cast<uint64_t>(value));
}

template <ByteOrder order>
double TakeDouble(platform::Reader<order>& in)
{
    const double value = std::bit_cast<double>(in.U64());
    // This must come before the range check in TakeDuration: a NaN is not greater than any limit
    // and would pass it.
    if (!std::isfinite(value))
        LException::Throw(kErrParam);
    return value;
}

template <ByteOrder order>
KDuration TakeDuration(platform::Reader<order>& in)
{
    const double ticks = TakeDouble(in);
    // Negative durations are allowed, as the default fade-in starts one second before the item.
    if (std::abs(ticks) > kLongestDuration)
        LException::Throw(kErrParam);
    return KDuration{ticks};
}

// The sequence is the format: 4 durations, 16 gains, 4 fade bounds and 2 curves make 26 doubles or
// 208 bytes, and 4 flags and 32 reserved bytes bring it to 244. Read must follow the same
// sequence.
template <ByteOrder order>
void Write(platform::Writer<order>& out, const Qel6SoundItemParams& p)
{
    for (const KDuration& d : {p.trimStart, p.trimEnd, p.overlap, p.boundary})
        PutDouble(out, d.ticks);
    for (const double gain : p.gains.gains)
        PutDouble(out, gain);
    const KRVFSavedInfo& f = p.fades;
    for (const KDuration& d : {f.fadeInStart, f.fadeInEnd, f.fadeOutStart, f.fadeOutEnd})
        PutDouble(out, d.ticks);
    PutDouble(out, f.fadeInCurve);
    PutDouble(out, f.fadeOutCurve);
    for (const uint8_t flag : {f.fadeInMarker, f.fadeInCircular, f.fadeOutMarker, f.fadeOutCircular})
        out.U8(flag);
    out.Bytes(f.reserved);
}

template <ByteOrder order>
Qel6SoundItemParams Read(std::span<const uint8_t> bytes)
{
    // Longer input is cut to its first 244 bytes; shorter input stays short and fails below.
    platform::Reader<order> in(bytes.first(std::min(bytes.size(), Qel6SoundItemParams::kStoredSize)));
    if (in.Size() < Qel6SoundItemParams::kStoredSize)
        LException::Throw(kErrEndOfFile);
    Qel6SoundItemParams p;
    for (KDuration* d : {&p.trimStart, &p.trimEnd, &p.overlap, &p.boundary})
        *d = TakeDuration(in);
    for (double& gain : p.gains.gains)
        gain = TakeDouble(in);
    KRVFSavedInfo& f = p.fades;
    for (KDuration* d : {&f.fadeInStart, &f.fadeInEnd, &f.fadeOutStart, &f.fadeOutEnd})
        *d = TakeDuration(in);
    f.fadeInCurve = TakeDouble(in);
    f.fadeOutCurve = TakeDouble(in);
    for (uint8_t* flag : {&f.fadeInMarker, &f.fadeInCircular, &f.fadeOutMarker, &f.fadeOutCircular})
        *flag = in.U8();
    // Carried through without being interpreted, so that loading and storing gives them back
    // unchanged.
    const std::span<const uint8_t> reserved = in.Bytes(kReservedSize);
    std::copy(reserved.begin(), reserved.end(), f.reserved.begin());
    return p;
}

}  // namespace

std::array<uint8_t, Qel6SoundItemParams::kStoredSize> Qel6SoundItemParams::Store() const
{
    std::array<uint8_t, kStoredSize> bytes{};
    platform::Writer<ByteOrder::kBigEndian> out{std::span<uint8_t>(bytes)};
    Write(out, *this);
    return bytes;
}

Qel6SoundItemParams Qel6SoundItemParams::Load(std::span<const uint8_t> bytes)
{
    return Read<ByteOrder::kBigEndian>(bytes);
}

void Qel6SoundItemParams::StoreHostOrder(std::span<uint8_t, kStoredSize> out) const
{
    platform::Writer<kHostByteOrder> writer{std::span<uint8_t>(out)};
    Write(writer, *this);
}

Qel6SoundItemParams Qel6SoundItemParams::LoadHostOrder(std::span<const uint8_t> bytes)
{
    return Read<kHostByteOrder>(bytes);
}
