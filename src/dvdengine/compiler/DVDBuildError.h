#pragma once

#include <cstdint>
#include <span>

namespace dvdengine {

// What the information-file code throws (by value) when an IFO cannot be read or built. The job driver
// catches it; the error code says what went wrong, the details give the values that did not fit.
struct CDVDBuildError {
    uint32_t details[4] = {0, 0, 0, 0};
    uint8_t reserved[16] = {};
    const wchar_t* module = L"";
    uint32_t zero = 0;
    uint32_t location = 0;
    uint32_t category = 0;
    uint32_t code = 0;
};

// A stored structure that does not lie within its file.
constexpr uint32_t kIfoOutsideFile = 8221;
// A stored count above what the format allows.
constexpr uint32_t kIfoCountOutOfRange = 8222;
// A table that the file must have is absent.
constexpr uint32_t kIfoMissingTable = 8223;
// Tables that refer to the same entries so many times that importing them would not end in time.
constexpr uint32_t kIfoTooComplex = 8224;

// Bounds the work of one import on this thread by the size of its file, so that a file whose tables
// point at the same program chains and cells over and over is refused instead of taking hours. Outside
// such a scope the work is not bounded.
class ImportWork {
public:
    explicit ImportWork(size_t fileSize);
    ~ImportWork();
    ImportWork(const ImportWork&) = delete;
    ImportWork& operator=(const ImportWork&) = delete;
    static void Spend(size_t steps = 1);

private:
    uint64_t fOuter = 0;
};

[[noreturn]] void ThrowBuildError(uint32_t code, const wchar_t* module, uint32_t location, uint32_t category,
                                  uint32_t detail0 = 0, uint32_t detail1 = 0, uint32_t detail2 = 0,
                                  uint32_t detail3 = 0);

// Bounds-checked big-endian fields of an IFO memory image. A field outside the image throws a
// `CDVDBuildError` (kIfoOutsideFile) naming the offset, so no table is ever read or written past its file.
class IfoIn {
public:
    explicit IfoIn(std::span<const uint8_t> bytes) : fBytes(bytes) {}
    uint8_t U8(size_t at) const;
    uint16_t U16(size_t at) const;
    uint32_t U32(size_t at) const;
    std::span<const uint8_t> Bytes(size_t at, size_t count) const;
    size_t Size() const { return fBytes.size(); }

private:
    std::span<const uint8_t> fBytes;
};

class IfoOut {
public:
    explicit IfoOut(std::span<uint8_t> bytes) : fBytes(bytes) {}
    void U8(size_t at, uint8_t value);
    void U16(size_t at, uint16_t value);
    void U32(size_t at, uint32_t value);
    void Bytes(size_t at, std::span<const uint8_t> bytes);
    // Read-modify-write of one byte: the bits of `mask` take those of `value`.
    void Bits(size_t at, uint8_t mask, uint8_t value);
    size_t Size() const { return fBytes.size(); }
    IfoIn In() const { return IfoIn(fBytes); }

private:
    std::span<uint8_t> fBytes;
};

}  // namespace dvdengine
