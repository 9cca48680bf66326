/*
 * Implements the guarded byte access and the error path that reading and building IFO images rest
 * on. A field access first checks its range against the image, then hands a window of just that
 * range to the platform's big-endian reader or writer. A range that does not fit ends in
 * ThrowBuildError with the offset, count and image size as details. A per-thread step counter, set
 * by an ImportWork scope and lowered by Spend, limits how long one import can run.
 */
#include "dvdengine/compiler/DVDBuildError.h"

#include "platform/ByteStream.h"

#include <algorithm>

namespace dvdengine {

void ThrowBuildError(uint32_t code, const wchar_t* module, uint32_t location, uint32_t category,
                     uint32_t detail0, uint32_t detail1, uint32_t detail2, uint32_t detail3)
{
    CDVDBuildError error;
    error.details[0] = detail0;
    error.details[1] = detail1;
    error.details[2] = detail2;
    error.details[3] = detail3;
    error.module = module;
    error.location = location;
    error.category = category;
    error.code = code;
    throw error;
}

namespace {

// Steps left in the current import; UINT64_MAX outside one.
thread_local uint64_t gWorkLeft = UINT64_MAX;

}  // namespace

// A nested scope can only tighten the limit, because the smaller of the steps left and the new
// allowance wins. For a 20480-byte file outside another scope that is 16777216 + 1310720 =
// 18087936 steps.
ImportWork::ImportWork(size_t fileSize) : fOuter(gWorkLeft)
{
    gWorkLeft = std::min<uint64_t>(gWorkLeft, (uint64_t(1) << 24) + 64 * uint64_t(fileSize));
}

ImportWork::~ImportWork()
{
    // Puts back the count as it stood on entry, so steps spent inside are not charged to the outer
    // scope.
    gWorkLeft = fOuter;
}

void ImportWork::Spend(size_t steps)
{
    if (gWorkLeft == UINT64_MAX)
        return;
    if (steps > gWorkLeft)
        ThrowBuildError(kIfoTooComplex, L"IfoBytes", 2, 2);
    gWorkLeft -= steps;
}

namespace {

[[noreturn]] void Outside(size_t at, size_t count, size_t size)
{
    ThrowBuildError(kIfoOutsideFile, L"IfoBytes", 1, 2, static_cast<uint32_t>(at),
                    static_cast<uint32_t>(count), static_cast<uint32_t>(size));
}

template <class Bytes>
auto Reader(Bytes bytes, size_t at, size_t count)
{
    // Must come before the pointer is formed, since pointer arithmetic past the buffer is already
    // undefined.
    if (!platform::detail::Fits(bytes.size(), at, count))
        Outside(at, count, bytes.size());
    return platform::BigEndianReader(std::span<const uint8_t>(bytes.data() + at, count));
}

}  // namespace

uint8_t IfoIn::U8(size_t at) const
{
    return Reader(fBytes, at, 1).U8();
}

uint16_t IfoIn::U16(size_t at) const
{
    return Reader(fBytes, at, 2).U16();
}

uint32_t IfoIn::U32(size_t at) const
{
    return Reader(fBytes, at, 4).U32();
}

std::span<const uint8_t> IfoIn::Bytes(size_t at, size_t count) const
{
    return Reader(fBytes, at, count).Bytes(count);
}

namespace {

platform::BigEndianWriter Writer(std::span<uint8_t> bytes, size_t at, size_t count)
{
    if (!platform::detail::Fits(bytes.size(), at, count))
        Outside(at, count, bytes.size());
    return platform::BigEndianWriter(bytes.subspan(at, count));
}

}  // namespace

void IfoOut::U8(size_t at, uint8_t value)
{
    Writer(fBytes, at, 1).U8(value);
}

void IfoOut::U16(size_t at, uint16_t value)
{
    Writer(fBytes, at, 2).U16(value);
}

void IfoOut::U32(size_t at, uint32_t value)
{
    Writer(fBytes, at, 4).U32(value);
}

void IfoOut::Bytes(size_t at, std::span<const uint8_t> bytes)
{
    Writer(fBytes, at, bytes.size()).Bytes(bytes);
}

void IfoOut::Bits(size_t at, uint8_t mask, uint8_t value)
{
    // With an old byte of 0x1C, mask 0xE3 and value 0x41, the kept bits 0x1C and the new bits 0x41
    // give 0x5D.
    const uint8_t old = In().U8(at);
    U8(at, static_cast<uint8_t>((old & ~mask) | (value & mask)));
}

}  // namespace dvdengine
