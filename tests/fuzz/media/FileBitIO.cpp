// The windowed bit reader driven by the input itself: the first bytes are a list of operations with
// their arguments (positions, skips, widths, codes), the whole input is the stream. Every read agrees
// with the bytes of the stream at that position, zeros past the end, and no position leaves the stream.
#include "media/convert/probe/CFileBitIO.h"

#include "support/FuzzRequire.h"

#include <cstring>
#include <vector>

namespace {

struct Operations {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool More() const { return at < size && at < 48; }
    uint32_t Next(int bytes)
    {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | (at < size ? data[at++] : 0);
        return value;
    }
};

uint8_t ByteAt(std::span<const uint8_t> stream, int64_t at)
{
    return at >= 0 && at < int64_t(stream.size()) ? stream[size_t(at)] : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A stream a little longer than one window, repeating the input, so that reloads happen.
    const size_t length = size == 0 ? 0 : CFileBitIO::kWindowBytes + (data[0] % 4) * 0x400 + size;
    static std::vector<uint8_t> stream;  // kept from run to run: its memory is the entry's, not the reader's
    stream.resize(length);
    for (size_t at = 0; at < length; at += size)
        std::memcpy(stream.data() + at, data, std::min(size, length - at));
    CFileBitIO in(std::make_unique<CMemoryMediaReader>(stream));
    Operations ops{data, size};
    while (ops.More()) {
        switch (ops.Next(1) % 8) {
        case 0: in.SetBytePosition(int64_t(ops.Next(3)) - 0x100); break;
        case 1: in.SkipBytes(int64_t(int32_t(ops.Next(4)))); break;
        case 2: {
            const int64_t at = in.GetBytePosition();
            in.SetBytePosition(at);
            FuzzRequire(in.GetBits(8) == ByteAt(stream, at));
            break;
        }
        case 3: in.GetBits(uint8_t(ops.Next(1) % 32 + 1)); break;
        case 4: {
            const int64_t at = in.GetBytePosition();
            uint8_t out[300];
            in.SetBytePosition(at);
            const int64_t got = in.GetBytes(out, ops.Next(1) + 44);
            for (int64_t i = 0; i < got; ++i)
                FuzzRequire(out[i] == ByteAt(stream, at + i));
            break;
        }
        case 5:
        case 6: {
            const uint32_t code = 0x100 | ops.Next(1);
            const int64_t limit = int64_t(ops.Next(3) & 0x3FFFF);
            const int64_t from = in.GetBytePosition();
            const bool found = ops.Next(1) % 2 ? in.ScanLong(code, limit) : in.ScanLongReverse(code, limit);
            const int64_t at = in.GetBytePosition();
            if (found)
                FuzzRequire(ByteAt(stream, at) == 0 && ByteAt(stream, at + 1) == 0 &&
                            ByteAt(stream, at + 2) == 1 && ByteAt(stream, at + 3) == (code & 0xFF));
            else
                FuzzRequire(at == from || at == std::clamp<int64_t>(limit, 0, int64_t(length)) ||
                            at == int64_t(length) - 4);
            break;
        }
        default: in.Scan24(1, int64_t(ops.Next(3))); break;
        }
        FuzzRequire(in.GetBytePosition() >= 0 && in.GetBytePosition() <= int64_t(length));
    }
    return 0;
}
