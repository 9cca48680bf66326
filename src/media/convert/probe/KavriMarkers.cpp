#include "media/convert/probe/KavriMarkers.h"

#include <algorithm>
#include <optional>

bool operator<(const KavriMarker& a, const KavriMarker& b)
{
    if (a.Start() != b.Start())
        return a.Start() < b.Start();
    return a.End() < b.End();
}

int32_t KavriMarkers::FindMarker(const KavriMarker& marker) const
{
    const auto found = std::find(fMarkers.begin(), fMarkers.end(), marker);
    return found == fMarkers.end() ? -1 : int32_t(found - fMarkers.begin());
}

void KavriMarkers::Sort()
{
    std::sort(fMarkers.begin(), fMarkers.end());
}

void KavriMarkers::RemoveDuplicates()
{
    // An empty marker sharing its start with the next one is a point the user set: it stays.
    auto isCovered = [](const KavriMarker& current, const KavriMarker& next) {
        return current == next ||
               (current.Start() == next.Start() && current.End() <= next.End() && !current.IsEmpty());
    };
    // From the back, each marker is compared with the next one kept: one pass, where removing and
    // starting over would take time cubic in the count.
    std::vector<KavriMarker> kept;
    kept.reserve(fMarkers.size());
    for (auto marker = fMarkers.rbegin(); marker != fMarkers.rend(); ++marker)
        if (kept.empty() || !isCovered(*marker, kept.back()))
            kept.push_back(*marker);
    fMarkers.assign(kept.rbegin(), kept.rend());
}

void KavriMarkers::RemoveOverlaps()
{
    size_t i = 0;
    while (i + 1 < fMarkers.size()) {
        KavriMarker& current = fMarkers[i];
        const KavriMarker& next = fMarkers[i + 1];
        if (next.Start() < current.End() && !next.IsEmpty()) {
            current.Set(current.Start(), std::max(current.End(), next.End()));
            fMarkers.erase(fMarkers.begin() + std::ptrdiff_t(i + 1));
            continue;  // the grown stretch may reach the marker after as well
        }
        ++i;
    }
}

void KavriMarkers::Consolidate()
{
    Sort();
    RemoveDuplicates();
    RemoveOverlaps();
}

namespace {

std::optional<int64_t> ReadTime(CFArrayRef array, int32_t index)
{
    const CFNumberRef number = AsCFNumber(CFArrayGetValueAtIndex(array, index));
    if (!number)
        return std::nullopt;
    int64_t value = 0;
    if (!CFNumberGetValue(number, kCFNumberSInt64Type, &value))
        return std::nullopt;
    return value;
}

}  // namespace

void KavriMarkers::InitFromArray(CFArrayRef array)
{
    // A recording's metadata is outside data: a list longer than any user makes is cut.
    const int32_t pairs = std::min(array ? CFArrayGetCount(array) / 2 : 0, kMaxMarkers);
    for (int32_t k = 0; k < pairs; ++k) {
        const std::optional<int64_t> start = ReadTime(array, 2 * k);
        const std::optional<int64_t> end = ReadTime(array, 2 * k + 1);
        if (start && end)
            AddMarker(KavriMarker(*start, *end));
    }
    Consolidate();
}

CFMutableArrayRef KavriMarkers::CopyArray() const
{
    CFMutableArrayRef array = CFArrayCreateMutable(0);
    for (const KavriMarker& marker : fMarkers) {
        for (const int64_t time : {marker.Start(), marker.End()}) {
            const CFNumberRef number = CFNumberCreate(kCFNumberSInt64Type, &time);
            CFArrayAppendValue(array, number);
            CFRelease(number);
        }
    }
    return array;
}
