#include "media/convert/mpeg/CMuxerDataStream.h"

#include "core/LException.h"
#include "media/convert/mpeg/MPEGErrors.h"

#include <algorithm>
#include <cstring>
#include <new>

CMuxerDataStream::CMuxerDataStream(int32_t capacity) : fCapacity(std::max<int32_t>(capacity, 1))
{
    try {
        fHeld.reserve(size_t(fCapacity));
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
        std::memcpy(out, fHeld.data() + fHeldStart, size_t(fromHeld));
        fHeldStart += size_t(fromHeld);
        if (fHeldStart == fHeld.size()) {
            fHeld.clear();
            fHeldStart = 0;
        }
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

void CMuxerDataStream::UngetData(const void* source, int32_t len)
{
    if (len <= 0)
        return;
    const auto* bytes = static_cast<const uint8_t*>(source);
    if (fHeldStart >= size_t(len)) {
        fHeldStart -= size_t(len);
        std::memcpy(fHeld.data() + fHeldStart, bytes, size_t(len));
        return;
    }
    fHeld.erase(fHeld.begin(), fHeld.begin() + std::ptrdiff_t(fHeldStart));
    fHeldStart = 0;
    fHeld.insert(fHeld.begin(), bytes, bytes + len);
}
