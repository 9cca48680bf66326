#pragma once

// Reads a media file's stream as big-endian bits through a window held in memory, and finds MPEG start
// codes forward and backward. The window is 128 KiB, loaded at 128 KiB boundaries, with 8 KiB of
// look-ahead beyond it, so a position inside the window can be read at least 8 KiB on without a reload.
//
// Bit reads never reload the window; past the bytes held they read zeros. Positions outside the stream
// are clamped, never rejected.

#include "media/convert/probe/CMediaReader.h"

#include <cstdint>
#include <memory>
#include <vector>

class TFSSpec;

class CFileBitIO {
public:
    static constexpr int32_t kWindowBytes = 0x20000;
    static constexpr int32_t kLookAheadBytes = 0x2000;
    static constexpr int32_t kBufferBytes = kWindowBytes + kLookAheadBytes;

    explicit CFileBitIO(const TFSSpec& file);
    // Over a reader that the bit reader then owns; it is opened here.
    explicit CFileBitIO(std::unique_ptr<CMediaReader> reader);
    ~CFileBitIO();
    CFileBitIO(const CFileBitIO&) = delete;
    CFileBitIO& operator=(const CFileBitIO&) = delete;

    CMediaReader& GetMediaReader() { return *fReader; }
    int64_t GetLength() const { return fLength; }
    int64_t GetBytePosition() const { return fWindowStart + fByteIndex; }
    void SetBytePosition(int64_t position);
    // Moves on without reloading (bytes beyond those held read as zeros); the position stays inside the
    // stream.
    void SkipBytes(int64_t count);

    uint32_t GetBit() { return GetBits(1); }
    // 1 to 32 bits.
    uint32_t GetBits(uint8_t count);
    uint32_t NextBits(uint8_t count) const;
    // The 16 or 32 bits at the bit position; the byte index moves on by 2 or 4, the bit index stays.
    uint16_t GetUInt16();
    uint32_t GetUInt32();
    // Bytes from the bit position on, reloading as it goes: fewer than `count` only at the end.
    int64_t GetBytes(void* out, int64_t count);

    // Forward scans examine offsets from the position up to below `limit` (and the last at which a code
    // fits); backward scans from the position down to `limit`, both included. Found: the position is the
    // code's first byte. Not found: the position is the limit.
    bool Scan24(uint32_t code, int64_t limit);
    bool ScanLong(uint32_t code, int64_t limit);
    bool Scan24Reverse(uint32_t code, int64_t limit);
    bool ScanLongReverse(uint32_t code, int64_t limit);

private:
    void Load();
    void Refill(int64_t position);
    bool ScanForward(uint32_t code, int width, int64_t limit);
    bool ScanBackward(uint32_t code, int width, int64_t limit);

    // Zeros kept after the bytes held: a start code read at the last byte reaches three past it.
    static constexpr int32_t kZeroTailBytes = 4;

    std::unique_ptr<CMediaReader> fReader;
    std::vector<uint8_t> fBuffer;
    int32_t fValidBytes = 0;
    int64_t fByteIndex = 0;  // may lie past the bytes held, never outside the stream
    uint32_t fBitIndex = 0;
    int64_t fWindowStart = 0;
    int64_t fLength = 0;
};
