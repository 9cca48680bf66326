/*
 * Keeps an atom tree as one run of big-endian bytes and names each atom by its byte offset, with
 * the root at 0. Lookups walk the stored sizes from the root through IsValidAtom, which also lists
 * the ancestors of the atom it finds. The editing calls use that list: Resize opens or closes room
 * in the bytes and then corrects the ancestors' sizes. An edit that changes a size shifts
 * everything behind it, so offsets obtained earlier must be looked up again.
 */
#include "export/atoms/CQTContainer.h"

#include "core/LException.h"
#include "core/Log.h"
#include "export/atoms/AtomTypes.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <algorithm>
#include <new>

namespace {

constexpr int64_t kChildlessRootSize = 8;
constexpr int64_t kInitialCapacity = 4096;

// Takes the offset on trust, because subspan does not check its range; callers validate the atom
// or the bounds first.
uint32_t LoadU32(const std::vector<uint8_t>& bytes, int64_t offset)
{
    return platform::BigEndianReader(std::span<const uint8_t>(bytes).subspan(size_t(offset), 4)).U32();
}

void StoreU32(std::vector<uint8_t>& bytes, int64_t offset, uint32_t value)
{
    platform::BigEndianWriter(std::span<uint8_t>(bytes).subspan(size_t(offset), 4)).U32(value);
}

// Looks at the root's size alone. Damage deeper in the tree is met later, when a walk reaches it.
bool ValidRoot(std::span<const uint8_t> tree)
{
    if (tree.size() < size_t(kChildlessRootSize) || int64_t(tree.size()) > CQTContainer::kMaxCapacity)
        return false;
    return platform::BigEndianReader(tree).U32() == tree.size();
}

// A new atom as the editing calls take it: a non-zero type and a size of 8 or more that its bytes hold.
bool ValidNewAtom(std::span<const uint8_t> atom)
{
    if (atom.size() < 8)
        return false;
    platform::BigEndianReader in(atom);
    const uint32_t size = in.U32();
    const uint32_t type = in.U32();
    // The span may be longer than the atom: the edits copy just the first `size` bytes and ignore
    // the rest.
    return type != 0 && size >= 8 && size <= atom.size();
}

}  // namespace

CQTContainer::CQTContainer(uint32_t type)
{
    fBytes.reserve(kInitialCapacity);
    fBytes.resize(kChildlessRootSize);
    StoreU32(fBytes, 0, uint32_t(kChildlessRootSize));
    StoreU32(fBytes, 4, type);
}

CQTContainer::CQTContainer(std::span<const uint8_t> tree)
{
    if (!ValidRoot(tree))
        LException::Throw(kErrParam);
    fBytes.assign(tree.begin(), tree.end());
}

CQTContainer::CQTContainer(std::vector<uint8_t>&& tree)
{
    // Checked before the move, so a refused tree stays with the caller.
    if (!ValidRoot(tree))
        LException::Throw(kErrParam);
    fBytes = std::move(tree);
}

std::vector<uint8_t> CQTContainer::Release()
{
    std::vector<uint8_t> out = std::move(fBytes);
    // Leaves the container without even a root header, so it holds no atom to look up or edit.
    fBytes.clear();
    return out;
}

void CQTContainer::CheckBuffer(int64_t needed)
{
    if (needed <= int64_t(fBytes.capacity()))
        return;
    if (needed > kMaxCapacity)
        LException::Throw(kErrParam);
    // Doubling keeps repeated small inserts from reallocating each time: with a capacity of 4096,
    // a need of 10000 goes through 8192 to 16384. The result is capped at kMaxCapacity, which the
    // check above has shown to be enough.
    int64_t capacity = std::max<int64_t>(int64_t(fBytes.capacity()), kInitialCapacity);
    while (capacity < needed)
        capacity *= 2;
    try {
        fBytes.reserve(size_t(std::min(capacity, kMaxCapacity)));
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    }
}

// Gives the distance from an atom's start to its first child, or -1 for a type whose content is
// not walked. The 16 covers the 8-byte header, 4 bytes of version and flags and a 4-byte entry
// count. Entries of a sample description table are reached this way, but what lies inside them is
// opaque unless their type is listed here.
int64_t CQTContainer::ChildStart(uint32_t type)
{
    switch (type) {
    case atoms::kMovie:
    case atoms::kTrack:
    case atoms::kMedia:
    case atoms::kMediaInfo:
    case atoms::kDataInfo:
    case atoms::kSampleTable:
    case atoms::kEdits:
    case atoms::kUserData: return 8;
    case atoms::kDataRef:
    case atoms::kSampleDescriptions: return 16;
    default: return -1;
    }
}

// Descends only into atoms that enclose the offset and steps over the others, so the offset must
// be the exact start of an atom. Take a root of 200 bytes with children at 8 (100 bytes) and at
// 108 (a 'trak' of 92). Looking for 116 enters the root, skips to 108, enters the 'trak' and
// matches at 116 with parents 108 and 0. After a false result the parents may be partly filled and
// must not be used.
bool CQTContainer::IsValidAtom(int64_t offset, int64_t* parents, int64_t* firstChild) const
{
    if (parents)
        std::fill(parents, parents + kMaxDepth, kNoAtom);
    if (firstChild)
        *firstChild = kNoAtom;
    const int64_t used = Size();
    if (offset < 0 || offset >= used || used < kChildlessRootSize)
        return false;

    int64_t at = 0;
    int64_t rangeEnd = used;
    int depth = 0;
    while (at + 8 <= rangeEnd) {
        const int64_t size = LoadU32(fBytes, at);
        if (size < 8 || size > rangeEnd - at)
            return false;
        const int64_t childOffset = ChildStart(LoadU32(fBytes, at + 4));
        // Equality is allowed: it is a container without children, whose first child offset is
        // then its own end.
        if (childOffset >= 0 && childOffset > size)
            return false;
        if (at == offset) {
            if (firstChild)
                *firstChild = childOffset >= 0 ? at + childOffset : kNoAtom;
            return true;
        }
        if (offset < at + size) {
            // The wanted offset is inside this atom: only a container's children can hold it.
            if (childOffset < 0 || offset < at + childOffset || depth >= kMaxDepth)
                return false;
            // Parents are listed nearest first.
            if (parents) {
                std::move_backward(parents, parents + kMaxDepth - 1, parents + kMaxDepth);
                parents[0] = at;
            }
            ++depth;
            // From here on sizes are held against this atom's end, so a child cannot reach into
            // its parent's next sibling.
            rangeEnd = at + size;
            at += childOffset;
            continue;
        }
        at += size;
    }
    return false;
}

uint32_t CQTContainer::TypeAt(int64_t offset) const
{
    return IsValidAtom(offset) ? LoadU32(fBytes, offset + 4) : 0;
}

int64_t CQTContainer::SizeAt(int64_t offset) const
{
    return IsValidAtom(offset) ? int64_t(LoadU32(fBytes, offset)) : 0;
}

std::span<const uint8_t> CQTContainer::AtomAt(int64_t offset) const
{
    if (!IsValidAtom(offset))
        return {};
    return std::span<const uint8_t>(fBytes).subspan(size_t(offset), LoadU32(fBytes, offset));
}

// Reads the size without validating the offset, so the parent must have passed IsValidAtom.
int64_t CQTContainer::ChildEnd(int64_t parent) const
{
    return parent + int64_t(LoadU32(fBytes, parent));
}

int64_t CQTContainer::GetIndChild(int64_t parent, int32_t index, uint32_t* type) const
{
    int64_t child = kNoAtom;
    if (index < 0 || !IsValidAtom(parent, nullptr, &child) || child < 0)
        return kNoAtom;
    const int64_t end = ChildEnd(parent);
    // In an empty container `child` already equals `end`, so the loop does not run and no atom is
    // returned.
    for (int32_t i = 0; child + 8 <= end; ++i) {
        const int64_t size = LoadU32(fBytes, child);
        if (size < 8 || size > end - child)
            return kNoAtom;
        if (i == index) {
            if (type)
                *type = LoadU32(fBytes, child + 4);
            return child;
        }
        child += size;
    }
    return kNoAtom;
}

int64_t CQTContainer::GetChildByType(int64_t parent, uint32_t type, int32_t index) const
{
    uint32_t childType = 0;
    int32_t seen = 0;
    for (int32_t i = 0;; ++i) {
        const int64_t child = GetIndChild(parent, i, &childType);
        if (child < 0)
            return kNoAtom;
        // The && advances `seen` for matching types alone, so the index counts atoms of that type.
        // Among 'mvhd', 'trak', 'trak', index 1 of 'trak' is the third child.
        if (childType == type && seen++ == index)
            return child;
    }
}

int32_t CQTContainer::CountChildren(int64_t parent) const
{
    int32_t count = 0;
    // Each step walks again from the first child, and a damaged size ends the count there.
    while (GetIndChild(parent, count) >= 0)
        ++count;
    return count;
}

int64_t CQTContainer::FindPath(int64_t from, std::initializer_list<uint32_t> path) const
{
    // An empty path returns `from` as it is, without checking it.
    int64_t at = from;
    for (uint32_t type : path) {
        at = GetChildByType(at, type, 0);
        if (at < 0)
            return kNoAtom;
    }
    return at;
}

int64_t CQTContainer::GetIndTrack(int32_t index) const
{
    return GetChildByType(0, atoms::kTrack, index);
}

uint32_t CQTContainer::GetTrackMediaType(int64_t trak) const
{
    const int64_t handler = FindPath(trak, {atoms::kMedia, atoms::kHandler});
    // version and flags, component type, then the subtype
    if (handler < 0 || SizeAt(handler) < 20)
        return 0;
    // The subtype follows 8 bytes of header, 4 of version and flags and 4 of component type, hence
    // offset 16 and the minimum of 20 bytes.
    return LoadU32(fBytes, handler + 16);
}

int64_t CQTContainer::GetIndSampleDescription(int64_t trak, int32_t index) const
{
    const int64_t stsd =
        FindPath(trak, {atoms::kMedia, atoms::kMediaInfo, atoms::kSampleTable, atoms::kSampleDescriptions});
    return stsd < 0 ? kNoAtom : GetIndChild(stsd, index);
}

// Moves bytes and updates the ancestors' sizes, but not the size of the atom being edited; the
// caller writes that with the atom's header. Ancestors start before `where`, so their offsets
// still hold after the shift. CheckBuffer throws before anything has changed.
void CQTContainer::Resize(const int64_t* parents, int64_t where, int64_t delta)
{
    if (delta > 0) {
        CheckBuffer(Size() + delta);
        fBytes.insert(fBytes.begin() + where, size_t(delta), uint8_t(0));
    } else if (delta < 0) {
        fBytes.erase(fBytes.begin() + where, fBytes.begin() + where - delta);
    }
    for (int i = 0; i < kMaxDepth && parents[i] >= 0; ++i)
        StoreU32(fBytes, parents[i], uint32_t(int64_t(LoadU32(fBytes, parents[i])) + delta));
}

// The new bytes must not be a view into this tree, such as one from AtomAt, because the edit moves
// or reallocates the storage under it.
int32_t CQTContainer::ReplaceAtom(int64_t offset, std::span<const uint8_t> atom)
{
    int64_t parents[kMaxDepth];
    if (!ValidNewAtom(atom) || !IsValidAtom(offset, parents))
        return kErrParam;
    const int64_t newSize = platform::BigEndianReader(atom).U32();
    const int64_t oldSize = LoadU32(fBytes, offset);
    if (offset == 0) {
        // The root's own size is the tree's length.
        if (newSize > kMaxCapacity)
            return kErrParam;
        fBytes.assign(atom.begin(), atom.begin() + newSize);
        return 0;
    }
    if (Size() + newSize - oldSize > kMaxCapacity)
        return kErrParam;
    try {
        // Room is added or removed at the end of the part both sizes share. Going from 20 to 32
        // bytes inserts 12 at offset + 20, and going from 32 to 20 erases 12 at the same place;
        // the copy below then overwrites the whole atom.
        Resize(parents, offset + std::min(oldSize, newSize), newSize - oldSize);
    } catch (...) {
        LogCaught();
        return kErrParam;
    }
    std::copy(atom.begin(), atom.begin() + newSize, fBytes.begin() + offset);
    return 0;
}

int32_t CQTContainer::RemoveAtom(int64_t offset)
{
    int64_t parents[kMaxDepth];
    if (offset == 0 || !IsValidAtom(offset, parents))
        return kErrParam;
    // Shrinking needs no new memory, so unlike the other edits this one has no catch.
    Resize(parents, offset, -int64_t(LoadU32(fBytes, offset)));
    return 0;
}

int32_t CQTContainer::InsertChild(int64_t parent, int32_t index, std::span<const uint8_t> atom,
                                  int64_t* newOffset)
{
    int64_t parents[kMaxDepth];
    int64_t firstChild = kNoAtom;
    if (index < 0 || !ValidNewAtom(atom) || !IsValidAtom(parent, parents, &firstChild) || firstChild < 0)
        return kErrParam;
    // A filled last slot means the parent already has kMaxDepth ancestors. Refusing it here also
    // guarantees that the shifted copy into `chain` below drops no ancestor, whose size would then
    // go stale.
    if (parents[kMaxDepth - 1] >= 0)
        return kErrParam;  // the new atom would lie deeper than the editor follows

    const int32_t count = CountChildren(parent);
    int64_t at = kNoAtom;
    if (index < count) {
        at = GetIndChild(parent, index);
    } else if (index == count) {
        // An index equal to the count appends; a larger one leaves `at` at kNoAtom and is refused.
        at = ChildEnd(parent);
    }
    if (at < 0)
        return kErrParam;

    const int64_t size = platform::BigEndianReader(atom).U32();
    if (Size() + size > kMaxCapacity)
        return kErrParam;
    // The parent itself grows with its own parents.
    int64_t chain[kMaxDepth];
    chain[0] = parent;
    std::copy(parents, parents + kMaxDepth - 1, chain + 1);
    try {
        Resize(chain, at, size);
    } catch (...) {
        LogCaught();
        return kErrParam;
    }
    std::copy(atom.begin(), atom.begin() + size, fBytes.begin() + at);
    if (newOffset)
        *newOffset = at;
    return 0;
}

// Checks the buffer's bounds but not whether the offset belongs to a particular atom, and throws
// where the editing calls return a code.
uint32_t CQTContainer::U32At(int64_t offset) const
{
    if (offset < 0 || !platform::detail::Fits(fBytes.size(), size_t(offset), 4))
        LException::Throw(kErrEndOfFile);
    return LoadU32(fBytes, offset);
}

void CQTContainer::SetU32At(int64_t offset, uint32_t value)
{
    if (offset < 0 || !platform::detail::Fits(fBytes.size(), size_t(offset), 4))
        LException::Throw(kErrEndOfFile);
    // This can overwrite a size or type field as well, so the caller must keep the tree
    // consistent.
    StoreU32(fBytes, offset, value);
}
