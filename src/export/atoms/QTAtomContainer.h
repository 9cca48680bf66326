#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// A settings store of typed, numbered atoms: each atom holds either data (big-endian by convention)
// or child atoms. Exporters keep their settings in one and save it as bytes.
class QTAtomContainer {
public:
    struct Atom {
        uint32_t type = 0;
        uint32_t id = 0;
        std::vector<uint8_t> data;
        std::vector<Atom> children;
    };

    QTAtomContainer() = default;

    // The index-th (from 1) child of that type under `parent` (the top for null), or null.
    Atom* FindChildByIndex(Atom* parent, uint32_t type, int32_t index);
    const Atom* FindChildByIndex(const Atom* parent, uint32_t type, int32_t index) const;
    Atom* FindChildByID(Atom* parent, uint32_t type, uint32_t id);
    const Atom* FindChildByID(const Atom* parent, uint32_t type, uint32_t id) const;
    // A new empty child at the end of `parent` (the top for null).
    Atom& InsertChild(Atom* parent, uint32_t type, uint32_t id);
    bool IsEmpty() const { return fTop.empty(); }

    // The stored form: each atom is size (4), type (4), id (4), 2 reserved bytes, child count (2) and
    // 4 reserved bytes, then its data or its children; all big-endian.
    std::vector<uint8_t> ToBytes() const;
    // -50 for damaged bytes (sizes that overrun, more than 16 levels), which leave `out` untouched.
    static int32_t FromBytes(std::span<const uint8_t> bytes, QTAtomContainer& out);

private:
    std::vector<Atom> fTop;
};
