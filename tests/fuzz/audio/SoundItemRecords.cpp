// A sound item's stored settings and a track's index-point resource, from a project: any bytes are
// refused or give values that store and read back the same.
#include "audio/items/CIndexArray.h"
#include "audio/items/Qel6SoundItemParams.h"
#include "core/LException.h"

#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    try {
        const Qel6SoundItemParams params = Qel6SoundItemParams::Load(bytes);
        if (!(Qel6SoundItemParams::Load(params.Store()) == params))
            std::abort();
    } catch (const LException&) {
    }
    try {
        const std::vector<IndexArrayElem> elements = CIndexArray::ParseResource(bytes);
        CIndexArray points;
        for (const IndexArrayElem& element : elements)
            points.PutIndex(&element);
        const std::vector<IndexArrayElem> again = CIndexArray::ParseResource(points.ResourceBytes());
        if (int32_t(again.size()) != points.GetNumItems())
            std::abort();
        uint32_t sectors[CIndexArray::kMostMarkers];
        if (points.GetMarkers(CIndexArray::kMostMarkers, sectors, KDuration{0}) > CIndexArray::kMostMarkers)
            std::abort();
    } catch (const LException&) {
    }
    return 0;
}
