/*
 * Keeps typed, numbered atoms as a tree of vectors and turns that tree into big-endian bytes and
 * back. Both lookups share one linear search over a parent's children, or over the top list when
 * the parent is null. Writing and reading recurse through the same 20-byte header, so a change to
 * one must be matched in the other. Reading fails by exception, which FromBytes turns into an
 * error code.
 */
#include "export/atoms/QTAtomContainer.h"

#include "core/Log.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

namespace {

constexpr size_t kAtomHeader = 20;
constexpr int kMaxLevels = 16;

const QTAtomContainer::Atom* FindIn(const std::vector<QTAtomContainer::Atom>& atoms, uint32_t type,
                                    int32_t index, const uint32_t* id)
{
    int32_t seen = 0;
    for (const auto& atom : atoms) {
        if (atom.type != type)
            continue;
        // With an id the index is ignored; otherwise only atoms of the wanted type are counted, so
        // index 2 among types A, B, A gives the third atom and index 0 matches nothing.
        if (id ? atom.id == *id : ++seen == index)
            return &atom;
    }
    return nullptr;
}

void Write(platform::BigEndianWriter& out, const QTAtomContainer::Atom& atom)
{
    const size_t start = out.Position();
    // The size is known only once the data or children are out, so a zero holds its place until
    // the patch at the end; 4 data bytes give 24.
    out.U32(0);
    out.U32(atom.type);
    out.U32(atom.id);
    out.U16(0);
    out.U16(uint16_t(atom.children.size()));
    out.U32(0);
    if (atom.children.empty())
        out.Bytes(atom.data);
    for (const auto& child : atom.children)
        Write(out, child);
    out.PatchU32(start, uint32_t(out.Position() - start));
}

void Read(platform::BigEndianReader& in, std::vector<QTAtomContainer::Atom>& into, int level)
{
    if (level > kMaxLevels)
        platform::Fail(kErrParam);
    while (in.Remaining() > 0) {
        const size_t size = in.U32();
        // The size counts its own 4 bytes, already read here. Testing the minimum first keeps size
        // - 4 from wrapping around.
        if (size < kAtomHeader || size - 4 > in.Remaining())
            platform::Fail(kErrParam);
        platform::BigEndianReader atomIn = in.Sub(size - 4);
        QTAtomContainer::Atom atom;
        atom.type = atomIn.U32();
        atom.id = atomIn.U32();
        atomIn.Skip(2);
        const uint16_t children = atomIn.U16();
        atomIn.Skip(4);
        if (children == 0) {
            const auto data = atomIn.Bytes(atomIn.Remaining());
            atom.data.assign(data.begin(), data.end());
        } else {
            Read(atomIn, atom.children, level + 1);
            if (atom.children.size() != children)
                platform::Fail(kErrParam);
        }
        into.push_back(std::move(atom));
    }
}

}  // namespace

QTAtomContainer::Atom* QTAtomContainer::FindChildByIndex(Atom* parent, uint32_t type, int32_t index)
{
    return const_cast<Atom*>(std::as_const(*this).FindChildByIndex(parent, type, index));
}

const QTAtomContainer::Atom* QTAtomContainer::FindChildByIndex(const Atom* parent, uint32_t type,
                                                               int32_t index) const
{
    return FindIn(parent ? parent->children : fTop, type, index, nullptr);
}

QTAtomContainer::Atom* QTAtomContainer::FindChildByID(Atom* parent, uint32_t type, uint32_t id)
{
    return const_cast<Atom*>(std::as_const(*this).FindChildByID(parent, type, id));
}

const QTAtomContainer::Atom* QTAtomContainer::FindChildByID(const Atom* parent, uint32_t type,
                                                            uint32_t id) const
{
    return FindIn(parent ? parent->children : fTop, type, 0, &id);
}

QTAtomContainer::Atom& QTAtomContainer::InsertChild(Atom* parent, uint32_t type, uint32_t id)
{
    auto& list = parent ? parent->children : fTop;
    // The reference points into a vector, so a later insert into the same list can leave it
    // dangling.
    list.push_back(Atom{type, id, {}, {}});
    return list.back();
}

std::vector<uint8_t> QTAtomContainer::ToBytes() const
{
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    for (const auto& atom : fTop)
        Write(out, atom);
    return bytes;
}

int32_t QTAtomContainer::FromBytes(std::span<const uint8_t> bytes, QTAtomContainer& out)
{
    std::vector<Atom> top;
    try {
        platform::BigEndianReader in(bytes);
        Read(in, top, 0);
    } catch (...) {
        LogCaught();
        return kErrParam;
    }
    out.fTop = std::move(top);
    return 0;
}
