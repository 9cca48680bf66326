#pragma once

#include "dvdengine/streams/CWrappedStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace dvdengine::remux_test {

// Bytes read as the title VOBs of a folder are: a stream of known size that, when `seekable`, seeks.
// The bytes stand at `copies` points spread evenly over `length` bytes of zeros, so that a long stream
// can be made of little; one copy as long as the stream is the bytes themselves. Counts what is read.
class PlacedStream : public CRefusingStream {
public:
    PlacedStream(std::string_view bytes, uint64_t length, bool seekable, uint64_t copies = 1)
        : fBytes(bytes), fLength(length), fSeekable(seekable), fCopies(std::max<uint64_t>(copies, 1))
    {
    }
    // The read that would reach past this offset fails.
    void FailAt(uint64_t offset) { fFailAt = offset; }
    uint64_t BytesRead() const { return fRead; }

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        *read = 0;
        const size_t taken = size_t(std::min<uint64_t>(count, fLength - std::min(fPosition, fLength)));
        if (fPosition + taken > fFailAt)
            return E_FAIL;
        auto* out = static_cast<uint8_t*>(buffer);
        std::memset(out, 0, taken);
        for (uint64_t copy = 0; copy < fCopies; ++copy) {
            const uint64_t start = copy * (fLength / fCopies);
            const uint64_t from = std::max(start, fPosition);
            const uint64_t to = std::min({start + fBytes.size(), fPosition + taken, fLength});
            if (from < to)
                std::memcpy(out + (from - fPosition), fBytes.data() + (from - start), size_t(to - from));
        }
        fPosition += taken;
        fRead += taken;
        *read = ULONG(taken);
        return taken == count ? S_OK : S_FALSE;
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position) override
    {
        if (!fSeekable || offset < 0 || origin > STREAM_SEEK_CUR)
            return E_NOTIMPL;
        fPosition = uint64_t(offset) + (origin == STREAM_SEEK_CUR ? fPosition : 0);
        if (position)
            *position = fPosition;
        return S_OK;
    }
    HRESULT Stat(tagSTATSTG* status, DWORD) override
    {
        *status = tagSTATSTG{};
        status->cbSize = fLength;
        return S_OK;
    }

private:
    std::string_view fBytes;
    uint64_t fLength = 0;
    bool fSeekable = false;
    uint64_t fCopies = 1;
    uint64_t fPosition = 0;
    uint64_t fFailAt = UINT64_MAX;
    uint64_t fRead = 0;
};

}  // namespace dvdengine::remux_test
