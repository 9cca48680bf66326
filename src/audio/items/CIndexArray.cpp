/*
 * Keeps a track's index points sorted by time and converts them to and from resource bytes and CD
 * sectors. PutIndex finds a point's place, and both the marker constructor and InitFromResource go
 * through it, so neither needs sorted input. HasIndex0, GetMinTime and GetMaxTime rely on that
 * order: they look at the first point, the first positive time and the last point. ResourceBytes
 * and ParseResource share one layout and must change together. GetMarkers also edits the list:
 * points without a sector of their own are gone afterwards.
 */
#include "audio/items/CIndexArray.h"

#include "audio/items/Qel6SoundItemParams.h"
#include "core/LException.h"
#include "core/types/CResFile.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr platform::ResType kIndexResource = platform::MakeResType("TAml");
constexpr int16_t kBlockSize = 3;
// Points are written at whole sectors of CD audio.
constexpr int32_t kFramesPerSector = 588;
constexpr double kCDRate = 44100.0;
// Longer than any track, short enough that every conversion to frames fits.
constexpr double kLongestTime = 9.0e15;

// The strings that name the points: two entries of one list, one of another.
enum IndexNames : int16_t { kIndexNames = 604, kIndex0Name = 7, kIndex1Name = 8 };
enum MarkerNames : int16_t { kMarkerNames = 9103, kUnnamedMarker = 5 };

IndexArrayElem Named(double ticks, const TCFString& name)
{
    IndexArrayElem element;
    element.time = KDuration{ticks};
    name.HFSUniStr(element.name);
    return element;
}

IndexArrayElem ReadElement(platform::Reader<kHostByteOrder>& in)
{
    IndexArrayElem element;
    element.time.ticks = std::bit_cast<double>(in.U64());
    // A NaN must not get in: its comparisons are all false, so PutIndex could neither match it nor
    // place a later point before it. The limit also bounds the conversion to frames in GetMarkers.
    if (!std::isfinite(element.time.ticks) || std::abs(element.time.ticks) > kLongestTime)
        LException::Throw(kErrParam);
    element.name.length = in.U16();
    if (element.name.length > 255)
        LException::Throw(kErrParam);
    // All 255 units are read whatever the length says, as ResourceBytes writes them: 8 + 2 + 255 x
    // 2 = 520 bytes, kElementSize.
    for (UniChar& unit : element.name.unicode)
        unit = in.U16();
    return element;
}

}  // namespace

IndexArrayElem CIndexArray::Index0()
{
    // HasIndex0 tests just the sign, so -1 marks the pause and does not measure it.
    return Named(-1, TCFString(kIndexNames, kIndex0Name));
}

IndexArrayElem CIndexArray::Index1()
{
    return Named(0, TCFString(kIndexNames, kIndex1Name));
}

CIndexArray::CIndexArray() : CArray(kElementSize, kBlockSize)
{
    const IndexArrayElem start = Index1();
    InsertAtIndex(&start, 1);
}

CIndexArray::CIndexArray(const std::vector<QelMarkerRec>& markers, double rate, const KDuration& start,
                         const KDuration& end, bool useKind1, bool useKind2)
    : CIndexArray()
{
    for (const QelMarkerRec& marker : markers) {
        const KDuration time = KDuration::Frames(marker.position, rate);
        // Half-open: a marker exactly on the boundary of two adjoining tracks falls to the later
        // one and is not taken twice.
        if (time.ticks < start.ticks || time.ticks >= end.ticks)
            continue;
        const bool wanted = (marker.kind == QelMarkerRec::kNumbered && useKind1) ||
                            (marker.kind == QelMarkerRec::kNamed && useKind2);
        if (!wanted)
            continue;
        IndexArrayElem element;
        element.time = time;
        element.name = marker.name;
        if (element.name.length == 0)
            TCFString(kMarkerNames, kUnnamedMarker).HFSUniStr(element.name);
        // Of two markers at the same time the later in the list wins, and a marker at time 0 takes
        // the place of index 1, name included.
        PutIndex(&element);
    }
}

IndexArrayElem CIndexArray::GetIndex(int32_t index) const
{
    IndexArrayElem element;
    GetArrayItem(&element, index);
    return element;
}

void CIndexArray::PutIndex(const IndexArrayElem* element)
{
    if (!element)
        LException::Throw(kErrParam);
    const int32_t count = GetNumItems();
    // With points at 0, 10 and 20, a new 10 replaces item 2, a 15 goes in as item 3 before the 20,
    // and a 30 is appended as item 4.
    for (int32_t i = 1; i <= count; ++i) {
        const double time = GetIndex(i).time.ticks;
        if (time == element->time.ticks) {
            SetArrayItem(element, i);
            return;
        }
        if (time > element->time.ticks) {
            InsertAtIndex(element, i);
            return;
        }
    }
    InsertAtIndex(element, count + 1);
}

void CIndexArray::InsertFirstIndex(bool withIndex0)
{
    const IndexArrayElem first = withIndex0 ? Index0() : Index1();
    InsertAtIndex(&first, 1);
}

bool CIndexArray::HasIndex0() const
{
    return GetNumItems() > 0 && GetIndex(1).time.ticks < 0;
}

void CIndexArray::AddIndex0()
{
    if (!HasIndex0())
        InsertFirstIndex(true);
}

bool CIndexArray::DeleteIndex0()
{
    if (!HasIndex0())
        return false;
    DeleteItem(1);
    return true;
}

bool CIndexArray::DeleteIndex(int32_t index)
{
    // Positions count from 1 and include index 0 when there is one, so with a pause the first
    // deletable point is item 3, without it item 2.
    if (index < 1 || index > GetNumItems() || GetIndex(index).time.ticks <= 0)
        return false;
    DeleteItem(index);
    return true;
}

int32_t CIndexArray::GetNumIndexes() const
{
    return GetNumItems() - (HasIndex0() ? 1 : 0);
}

KDuration CIndexArray::GetMinTime() const
{
    for (int32_t i = 1; i <= GetNumItems(); ++i)
        if (const KDuration time = GetIndex(i).time; time.ticks > 0)
            return time;
    return KDuration{0};
}

KDuration CIndexArray::GetMaxTime() const
{
    if (GetNumItems() == 0)
        return KDuration{0};
    const KDuration last = GetIndex(GetNumItems()).time;
    return last.ticks > 0 ? last : KDuration{0};
}

bool CIndexArray::AllIndicesAreIn(const KDuration& start, const KDuration& end) const
{
    if (end.ticks <= start.ticks)
        return false;
    // With no point after the track's start there is nothing that could lie outside.
    if (GetMaxTime().ticks <= 0)
        return true;
    return GetMinTime().ticks >= start.ticks && GetMaxTime().ticks < end.ticks;
}

void CIndexArray::FilterIndicesNotIn(const KDuration& start, const KDuration& end)
{
    // Walks from the end, since a deletion shifts only the items behind it, which have been looked
    // at already.
    for (int32_t i = GetNumItems(); i >= 1; --i) {
        const double time = GetIndex(i).time.ticks;
        if (time > 0 && !(time > start.ticks && time < end.ticks))
            DeleteItem(i);
    }
}

int32_t CIndexArray::GetMarkers(int16_t maxCount, uint32_t* positions, const KDuration& origin)
{
    uint32_t* out = positions ? positions : fPositions.data();
    // The cap keeps writes within fPositions; a caller's own buffer needs room for this many.
    // Points beyond the cap are neither converted nor deleted.
    const int32_t most = std::min<int32_t>(maxCount, kMostMarkers);
    // The sectors first, the deleting after: deleting while walking would skip the point after each
    // one deleted.
    std::vector<int32_t> doomed;
    int32_t count = 0;
    uint32_t previous = 0;
    for (int32_t i = 1; i <= GetNumItems() && count < most; ++i) {
        const double time = GetIndex(i).time.ticks;
        if (time <= 0)
            continue;
        // A point one second after the origin is 44100 frames in, and 44100 / 588 gives sector 75.
        // Fractions are dropped, and a point before the origin is clamped to sector 0.
        const auto frames = int64_t((time - origin.ticks) * kCDRate / KDuration::kTicksPerSecond);
        const auto sector = uint32_t(std::max<int64_t>(frames / kFramesPerSector, 0));
        // Because `previous` starts at 0, this one test catches both a point in sector 0 and one
        // sharing a sector with the point before it.
        if (sector == previous) {
            doomed.push_back(i);
            continue;
        }
        out[count++] = sector;
        previous = sector;
    }
    // Highest position first, so the positions still to be deleted stay valid.
    for (auto i = doomed.rbegin(); i != doomed.rend(); ++i)
        DeleteItem(*i);
    return count;
}

std::vector<uint8_t> CIndexArray::ResourceBytes() const
{
    std::vector<uint8_t> bytes;
    platform::Writer<kHostByteOrder> out(bytes);
    // The header is twelve bytes: four that ParseResource skips, the count and the element size.
    // Two points thus make 12 + 2 x 520 = 1052 bytes.
    out.U32(0);
    out.U32(uint32_t(GetNumItems()));
    out.U32(kElementSize);
    for (int32_t i = 1; i <= GetNumItems(); ++i) {
        const IndexArrayElem element = GetIndex(i);
        out.U64(std::bit_cast<uint64_t>(element.time.ticks));
        out.U16(element.name.length);
        for (const UniChar unit : element.name.unicode)
            out.U16(unit);
    }
    return bytes;
}

std::vector<IndexArrayElem> CIndexArray::ParseResource(std::span<const uint8_t> bytes)
{
    std::vector<IndexArrayElem> elements;
    try {
        platform::Reader<kHostByteOrder> in(bytes);
        in.Skip(4);
        const uint32_t count = in.U32();
        const uint32_t size = in.U32();
        // Dividing avoids the overflow that count x size could have. Entries larger than 520 bytes
        // are accepted: each is read through its own sub-reader, and its extra bytes are ignored.
        if (size < uint32_t(kElementSize) || (count > 0 && in.Remaining() / size < count))
            LException::Throw(kErrParam);
        for (uint32_t i = 0; i < count; ++i) {
            platform::Reader<kHostByteOrder> entry = in.Sub(size);
            elements.push_back(ReadElement(entry));
        }
    } catch (const LException&) {
        LException::Throw(kErrParam);
    }
    return elements;
}

void CIndexArray::WriteIndicesToResFile(int16_t id) const
{
    const bool exists = UResFiles::Get1Resource(kIndexResource, id).has_value();
    UResFiles::Store(kIndexResource, id, ResourceBytes(),
                     exists ? std::nullopt : std::optional<std::string>(""));
}

void CIndexArray::InitFromResource(int16_t id)
{
    const std::optional<std::vector<uint8_t>> bytes = UResFiles::Get1Resource(kIndexResource, id);
    if (!bytes)
        LException::Throw(kErrResourceNotFound);
    // Everything is read before anything changes, so a damaged resource costs nothing.
    const std::vector<IndexArrayElem> elements = ParseResource(*bytes);
    // The old points all go, index 1 too, so a resource with a count of 0 leaves the array empty.
    while (GetNumItems() > 0)
        DeleteItem(GetNumItems());
    for (const IndexArrayElem& element : elements)
        PutIndex(&element);
}
