/*
 * Buffers the bytes pulled from ReadData between two offsets, fStart and fEnd, so that a caller
 * can look at them before deciding how many to take. Peek fills the buffer up to the length asked
 * for, Skip moves fStart past what was used, and GetData empties the buffer before it reads
 * straight into the caller's memory. MakeRoom is the one place where held bytes move, so a Peek
 * pointer outlives a Skip.
 */
#include "media/convert/mpeg/CMuxerDataStream.h"

#include "core/LException.h"
#include "media/convert/mpeg/MPEGErrors.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The holding buffer takes this many capacities: the bytes a scan still looks at are moved to its front
// only once that much has been read behind them.
constexpr size_t kCapacitiesHeld = 4;

}  // namespace

CMuxerDataStream::CMuxerDataStream(int32_t capacity) : fCapacity(std::max<int32_t>(capacity, 1))
{
    try {
        fHeld.resize(size_t(fCapacity) * kCapacitiesHeld);
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    }
}

CMuxerDataStream::~CMuxerDataStream() = default;

int32_t CMuxerDataStream::GetData(void* destination, int32_t& len)
{
    auto* out = static_cast<uint8_t*>(destination);
    const int32_t wanted = std::max<int32_t>(len, 0);
    const int32_t fromHeld = std::min(wanted, GetHeldBytes());
    if (fromHeld > 0) {
        std::memcpy(out, fHeld.data() + fStart, size_t(fromHeld));
        Skip(fromHeld);
    }
    int32_t delivered = fromHeld;
    int32_t result = 0;
    while (delivered < wanted) {
        int32_t n = std::min(wanted - delivered, fCapacity);
        result = ReadData(out + delivered, n);
        if (result != 0 || n <= 0)
            break;
        delivered += std::min(n, wanted - delivered);
    }
    len = delivered;
    return result;
}

int32_t CMuxerDataStream::Peek(const uint8_t*& data, int32_t& len)
{
    const size_t wanted = size_t(std::max<int32_t>(len, 0));
    int32_t result = 0;
    if (fEnd - fStart < wanted) {
        MakeRoom(wanted);
        while (fEnd - fStart < wanted) {
            const int32_t asked = int32_t(std::min(wanted - (fEnd - fStart), size_t(fCapacity)));
            int32_t n = asked;
            result = ReadData(fHeld.data() + fEnd, n);
            if (result != 0 || n <= 0)
                break;
            fEnd += size_t(std::min(n, asked));
        }
    }
    data = fHeld.data() + fStart;
    len = int32_t(std::min(wanted, fEnd - fStart));
    return result;
}

void CMuxerDataStream::Skip(int32_t len)
{
    fStart += std::min(size_t(std::max<int32_t>(len, 0)), fEnd - fStart);
    // An emptied buffer starts over at the front, which spares MakeRoom the move.
    if (fStart == fEnd)
        fStart = fEnd = 0;
}

// Moves the held bytes to the front only when the tail is too short, and grows only when the whole
// buffer is. With 400 bytes, fStart at 350 and 60 wanted, 410 would overrun, so the bytes from 350
// on move to 0.
void CMuxerDataStream::MakeRoom(size_t len)
{
    if (fStart + len <= fHeld.size())
        return;
    if (fStart > 0) {
        std::memmove(fHeld.data(), fHeld.data() + fStart, fEnd - fStart);
        fEnd -= fStart;
        fStart = 0;
    }
    if (len > fHeld.size()) {
        try {
            fHeld.resize(std::max(len, fHeld.size() * 2));
        } catch (const std::bad_alloc&) {
            LException::Throw(kErrNilPointer);
        }
    }
}
