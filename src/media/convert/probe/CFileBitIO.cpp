#include "media/convert/probe/CFileBitIO.h"

#include "core/BitIO.h"
#include "core/LException.h"
#include "core/Log.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t kWindowMask = ~int64_t(CFileBitIO::kWindowBytes - 1);

// The bytes of a start code as they stand in the stream: the last `width` of the 32-bit code.
struct CodeBytes {
    uint8_t bytes[4] = {};
    int width = 0;

    CodeBytes(uint32_t code, int codeWidth) : width(codeWidth)
    {
        for (int i = 0; i < width; ++i)
            bytes[i] = uint8_t(code >> (8 * (width - 1 - i)));
    }
    bool At(const uint8_t* p) const
    {
        return p[0] == bytes[0] && p[1] == bytes[1] && p[2] == bytes[2] && (width == 3 || p[3] == bytes[3]);
    }
};

}  // namespace

CFileBitIO::CFileBitIO(const TFSSpec& file) : CFileBitIO(CMediaReader::CreateMediaReader(file, false, 0, 0))
{
}

CFileBitIO::CFileBitIO(std::unique_ptr<CMediaReader> reader) : fReader(std::move(reader))
{
    if (!fReader)
        LException::Throw(kErrNilPointer);
    try {
        fReader->Open();
        fLength = std::max<int64_t>(fReader->GetLength(), 0);
        // A stream shorter than a window is held in a buffer of its own length, and the zeros after the
        // last byte held let a code or a shifted byte be read there.
        fBuffer.assign(size_t(std::min<int64_t>(fLength, kBufferBytes)) + kZeroTailBytes, 0);
        Load();
    } catch (...) {
        fReader.reset();
        throw;
    }
}

CFileBitIO::~CFileBitIO()
{
    try {
        if (fReader)
            fReader->Close();
    } catch (...) {
        LogCaught();
        // A reader closes its file even when that fails; nothing was written.
    }
}

void CFileBitIO::Load()
{
    const int64_t count = std::clamp<int64_t>(fLength - fWindowStart, 0, kBufferBytes);
    const int64_t got =
        count > 0 ? ReadMediaBytes(*fReader, fWindowStart, std::span(fBuffer).first(size_t(count))) : 0;
    // Only what the last window held needs clearing: the rest of the buffer is still zero.
    if (got < fValidBytes)
        std::fill(fBuffer.begin() + got, fBuffer.begin() + fValidBytes, 0);
    fValidBytes = int32_t(got);
}

void CFileBitIO::Refill(int64_t position)
{
    position = std::clamp<int64_t>(position, 0, fLength);
    if (position < fWindowStart || position >= fWindowStart + kWindowBytes) {
        fWindowStart = position & kWindowMask;
        Load();
    }
    fByteIndex = position - fWindowStart;
}

void CFileBitIO::SetBytePosition(int64_t position)
{
    fBitIndex = 0;
    Refill(position);
}

void CFileBitIO::SkipBytes(int64_t count)
{
    const int64_t position = std::clamp<int64_t>(GetBytePosition() + count, 0, fLength);
    if (position < fWindowStart)
        Refill(position);
    else
        fByteIndex = position - fWindowStart;
}

uint32_t CFileBitIO::NextBits(uint8_t count) const
{
    BitIO bits = BitIO::ForReading(std::span(fBuffer).first(size_t(fValidBytes)));
    bits.SetBytePosition(fByteIndex);
    bits.SetBitPosition(fBitIndex);
    return bits.GetBits(std::clamp<int>(count, 1, 32));
}

uint32_t CFileBitIO::GetBits(uint8_t count)
{
    const int width = std::clamp<int>(count, 1, 32);
    const uint32_t value = NextBits(uint8_t(width));
    const int64_t bits = int64_t(fBitIndex) + width;
    fBitIndex = uint32_t(bits % 8);
    SkipBytes(bits / 8);
    return value;
}

uint16_t CFileBitIO::GetUInt16()
{
    const auto value = uint16_t(NextBits(16));
    SkipBytes(2);
    return value;
}

uint32_t CFileBitIO::GetUInt32()
{
    const uint32_t value = NextBits(32);
    SkipBytes(4);
    return value;
}

int64_t CFileBitIO::GetBytes(void* out, int64_t count)
{
    auto* into = static_cast<uint8_t*>(out);
    int64_t done = 0;
    while (done < count) {
        if (fByteIndex >= fValidBytes || fByteIndex < 0) {
            Refill(GetBytePosition());
            if (fByteIndex >= fValidBytes)
                break;
        }
        const int64_t n = std::min<int64_t>(count - done, fValidBytes - fByteIndex);
        const uint8_t* from = fBuffer.data() + fByteIndex;
        if (fBitIndex == 0) {
            std::memcpy(into + done, from, size_t(n));
        } else {
            // The byte after the last one held is zero (the buffer is cleared beyond the valid bytes).
            for (int64_t i = 0; i < n; ++i)
                into[done + i] = uint8_t(from[i] << fBitIndex | from[i + 1] >> (8 - fBitIndex));
        }
        done += n;
        fByteIndex += n;
    }
    Refill(GetBytePosition());
    return done;
}

bool CFileBitIO::ScanForward(uint32_t code, int width, int64_t limit)
{
    fBitIndex = 0;
    limit = std::min(limit, fLength - width);
    int64_t position = GetBytePosition();
    if (position >= limit)
        return false;
    const CodeBytes wanted(code, width);
    while (position < limit) {
        Refill(position);
        const int64_t last = std::min<int64_t>(fValidBytes - width, limit - 1 - fWindowStart);
        const uint8_t* buffer = fBuffer.data();
        // The third byte of a start code (the 01 of its prefix) is rarer than its zeros: look for it, then at
        // the bytes around it.
        int64_t i = fByteIndex;
        while (i <= last) {
            const auto* one = static_cast<const uint8_t*>(
                std::memchr(buffer + i + 2, wanted.bytes[2], size_t(last - i + 1)));
            if (one == nullptr) {
                i = last + 1;
                break;
            }
            const int64_t at = one - buffer - 2;
            if (wanted.At(buffer + at)) {
                Refill(fWindowStart + at);
                return true;
            }
            i = at + 1;
        }
        const int64_t next = fWindowStart + i;
        if (next <= position)
            break;  // nothing held at this position: the stream ended early
        position = next;
    }
    Refill(limit);
    return false;
}

bool CFileBitIO::ScanBackward(uint32_t code, int width, int64_t limit)
{
    fBitIndex = 0;
    limit = std::max<int64_t>(limit, 0);
    int64_t position = GetBytePosition();
    if (position < limit)
        return false;
    const CodeBytes wanted(code, width);
    while (position >= limit) {
        Refill(position);
        const uint8_t* buffer = fBuffer.data();
        const int64_t first = std::max<int64_t>(limit - fWindowStart, 0);
        // As forward: the third byte of a code, then the bytes around it.
        for (int64_t i = fByteIndex; i >= first;) {
            const auto* third = static_cast<const uint8_t*>(
                ::memrchr(buffer + first + 2, wanted.bytes[2], size_t(i - first + 1)));
            if (third == nullptr)
                break;
            const int64_t at = third - buffer - 2;
            if (wanted.At(buffer + at)) {
                fByteIndex = at;
                return true;
            }
            i = at - 1;
        }
        position = fWindowStart - 1;
    }
    Refill(limit);
    return false;
}

bool CFileBitIO::Scan24(uint32_t code, int64_t limit)
{
    return ScanForward(code & 0xFFFFFF, 3, limit);
}
bool CFileBitIO::ScanLong(uint32_t code, int64_t limit)
{
    return ScanForward(code, 4, limit);
}
bool CFileBitIO::Scan24Reverse(uint32_t code, int64_t limit)
{
    return ScanBackward(code & 0xFFFFFF, 3, limit);
}
bool CFileBitIO::ScanLongReverse(uint32_t code, int64_t limit)
{
    return ScanBackward(code, 4, limit);
}
