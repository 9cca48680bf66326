#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

// An in-memory editor of one big-endian atom tree, such as a movie file's 'moov'. Atoms are addressed by
// their byte offset from the start of the tree (the root is 0); every edit keeps the size of every
// enclosing atom right, and an edit that is refused leaves the bytes as they were.
//
// The containers it descends into are 'moov', 'trak', 'mdia', 'minf', 'dinf', 'stbl', 'edts', 'udta'
// (children from byte 8) and 'dref', 'stsd' (children from byte 16). Every other atom is a leaf.
class CQTContainer {
public:
    static constexpr int kMaxDepth = 16;
    static constexpr int64_t kMaxCapacity = 0x1000000;  // 16 MiB
    static constexpr int64_t kNoAtom = -1;

    // A new root atom of that type with no children.
    explicit CQTContainer(uint32_t type);
    // Takes the bytes of a whole tree; -50 unless they hold at least 8 bytes and the root's size
    // equals their length. A tree above 16 MiB is refused with -50 before anything is kept.
    explicit CQTContainer(std::span<const uint8_t> tree);
    explicit CQTContainer(std::vector<uint8_t>&& tree);

    CQTContainer(const CQTContainer&) = delete;
    CQTContainer& operator=(const CQTContainer&) = delete;
    CQTContainer(CQTContainer&&) = default;
    CQTContainer& operator=(CQTContainer&&) = default;

    // The tree as it stands now.
    std::span<const uint8_t> Bytes() const { return fBytes; }
    std::span<uint8_t> MutableBytes() { return fBytes; }
    int64_t Size() const { return int64_t(fBytes.size()); }
    // Hands the tree over; the container is left empty.
    std::vector<uint8_t> Release();

    // Makes room for a tree of `needed` bytes; -50 above 16 MiB, 'nilP' when memory is short.
    void CheckBuffer(int64_t needed);

    // True when an atom starts exactly at `offset` on a path from the root. `parents` (nearest first,
    // unused entries -1) and `firstChild` (-1 for a leaf) are filled when given.
    bool IsValidAtom(int64_t offset, int64_t* parents = nullptr, int64_t* firstChild = nullptr) const;

    uint32_t TypeAt(int64_t offset) const;                  // 0 for an invalid offset
    int64_t SizeAt(int64_t offset) const;                   // 0 for an invalid offset
    std::span<const uint8_t> AtomAt(int64_t offset) const;  // the whole atom, empty when invalid

    // The index-th (from 0) child of that type, or -1.
    int64_t GetChildByType(int64_t parent, uint32_t type, int32_t index = 0) const;
    // The index-th child and its type, or -1.
    int64_t GetIndChild(int64_t parent, int32_t index, uint32_t* type = nullptr) const;
    int32_t CountChildren(int64_t parent) const;
    // Follows a path of types from `from`, the first child of each type; -1 when one is missing.
    int64_t FindPath(int64_t from, std::initializer_list<uint32_t> path) const;

    int64_t GetIndTrack(int32_t index) const;
    // The component subtype of the track's media handler ('vide', 'soun', 'text', 'clcp'), or 0.
    uint32_t GetTrackMediaType(int64_t trak) const;
    // The index-th entry of the track's 'stsd', or -1.
    int64_t GetIndSampleDescription(int64_t trak, int32_t index = 0) const;

    // 0, or -50 for an invalid offset or atom (a zero type, a size below 8 or beyond its bytes).
    int32_t ReplaceAtom(int64_t offset, std::span<const uint8_t> atom);
    int32_t RemoveAtom(int64_t offset);
    // Inserts before the index-th child; an index equal to the child count appends. A 'udta' that ends
    // in a 4-byte zero terminator takes the new atom after it.
    int32_t InsertChild(int64_t parent, int32_t index, std::span<const uint8_t> atom,
                        int64_t* newOffset = nullptr);

    // Big-endian fields inside the tree; -39 past the end.
    uint32_t U32At(int64_t offset) const;
    void SetU32At(int64_t offset, uint32_t value);

    // The offset of a container's first child, or -1 for a leaf type.
    static int64_t ChildStart(uint32_t type);

private:
    // Changes the size of the atom at `offset`, with all its parents, by `delta` bytes at `where`.
    void Resize(const int64_t* parents, int64_t where, int64_t delta);
    int64_t ChildEnd(int64_t parent) const;

    std::vector<uint8_t> fBytes;
};
