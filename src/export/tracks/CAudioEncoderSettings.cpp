/*
 * Holds the settings of the two encoders and moves them between three places: fields, a
 * preferences dictionary and a byte container. An object starts from defaults overlaid with the
 * preferences stored under its format code; a container read afterwards overrides only the fields
 * it carries. Container writes the atoms and Children reads them back, so the two must agree on
 * the layout byte for byte. Children hands over raw type and data pairs, and each class picks out
 * those it knows by type and size.
 */
#include "export/tracks/CAudioEncoderSettings.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CCFDictionary.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <cstring>
#include <optional>
#include <utility>

namespace {

using platform::FourCharCode;

// Twelve zero bytes on writing, skipped unread on loading. The 20 of an atom header is the sum of
// what PutAtomHeader emits (4+4+4+2+2+4), so a change there has to change this constant too.
constexpr size_t kContainerHeaderSize = 12;
constexpr size_t kAtomHeaderSize = 20;

// These codes are matched exactly on loading; with a changed code, containers saved earlier would
// still load but leave that field at its previous value.
constexpr uint32_t kVBRAtom = uint32_t(FourCharCode("vbr "));
constexpr uint32_t kQualityAtom = uint32_t(FourCharCode("qlvl"));
constexpr uint32_t kMaxRateAtom = uint32_t(FourCharCode("mxbr"));
constexpr uint32_t kNominalRateAtom = uint32_t(FourCharCode("avbr"));
constexpr uint32_t kMinRateAtom = uint32_t(FourCharCode("mnbr"));
constexpr uint32_t kLevelAtom = uint32_t(FourCharCode("cmpl"));
constexpr uint32_t kSampleRateAtom = uint32_t(FourCharCode("asrt"));
constexpr uint32_t kChannelsAtom = uint32_t(FourCharCode("chnl"));

// LoadFromPrefs finds saved values by these exact strings; a renamed key makes its setting fall
// back to the default.
const TCFString kIsVBRKey("IsVBR");
const TCFString kQualityKey("QualityLevel");
const TCFString kMaxRateKey("MaxBitRate");
const TCFString kNominalRateKey("NominalBitRate");
const TCFString kMinRateKey("MinBitRate");
const TCFString kLevelKey("CompressionLevel");

struct Leaf {
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

Leaf Word(uint32_t type, uint32_t value)
{
    Leaf leaf{type, {}};
    platform::BigEndianWriter(leaf.data).U32(value);
    return leaf;
}

// `size` counts this header as well as everything inside the atom, which is what Children relies
// on when it steps from one atom to the next.
void PutAtomHeader(platform::BigEndianWriter& out, uint32_t size, uint32_t type, uint16_t children)
{
    out.U32(size);
    out.U32(type);
    out.U32(1);  // id
    out.U16(0);
    out.U16(children);
    out.U32(0);
}

// The root's size must be known before its header is written, hence the first loop. Three word
// leaves of 24 bytes give a root of 20 + 72 = 92, and 104 bytes in all, as the root's size leaves
// out the 12 bytes in front of it.
std::vector<uint8_t> Container(uint32_t root, const std::vector<Leaf>& leaves)
{
    size_t size = kAtomHeaderSize;
    for (const Leaf& leaf : leaves)
        size += kAtomHeaderSize + leaf.data.size();
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    out.Zeros(kContainerHeaderSize);
    PutAtomHeader(out, uint32_t(size), root, uint16_t(leaves.size()));
    for (const Leaf& leaf : leaves) {
        PutAtomHeader(out, uint32_t(kAtomHeaderSize + leaf.data.size()), leaf.type, 0);
        out.Bytes(leaf.data);
    }
    return bytes;
}

// The children of the root atom of `root`, as they lie; damaged sizes end the walk.
std::vector<std::pair<uint32_t, std::span<const uint8_t>>> Children(std::span<const uint8_t> bytes,
                                                                    uint32_t root)
{
    std::vector<std::pair<uint32_t, std::span<const uint8_t>>> found;
    // Under 32 bytes there is no room for even an empty root, so the caller gets no children and
    // its fields stay as they are.
    if (bytes.size() < kContainerHeaderSize + kAtomHeaderSize)
        return found;
    try {
        platform::BigEndianReader in(bytes.subspan(kContainerHeaderSize));
        while (in.Remaining() >= kAtomHeaderSize) {
            // Size and type are peeked at through a copy, so that `in` still stands at the start
            // of the atom when Sub takes the whole of it.
            platform::BigEndianReader atom = in;
            const uint32_t size = atom.U32();
            const uint32_t type = atom.U32();
            if (size < kAtomHeaderSize || size > in.Remaining())
                break;
            platform::BigEndianReader body = in.Sub(size);
            body.Skip(kAtomHeaderSize);
            // Atoms of other types ahead of the root are passed over; after the first match the
            // outer loop ends, so a second root is not read.
            if (type != root)
                continue;
            while (body.Remaining() >= kAtomHeaderSize) {
                platform::BigEndianReader child = body;
                const uint32_t childSize = child.U32();
                const uint32_t childType = child.U32();
                // The lower bound also keeps the unsigned subtraction below from wrapping: a
                // childSize of 24 leaves 4 bytes of data, one of 20 leaves none.
                if (childSize < kAtomHeaderSize || childSize > body.Remaining())
                    break;
                platform::BigEndianReader childBody = body.Sub(childSize);
                childBody.Skip(kAtomHeaderSize);
                // The entries are spans, not copies, so the container's bytes must outlive the
                // returned list.
                found.emplace_back(childType, childBody.Bytes(childSize - kAtomHeaderSize));
            }
            break;
        }
    } catch (const LException&) {
        // What was read so far stands.
    }
    return found;
}

// Data of another length leaves `field` untouched. The cast restores negative values: 0xFFFFFFFF
// comes back as -1, the default of MinBitRate.
void ReadWord(std::span<const uint8_t> data, int32_t& field)
{
    if (data.size() == 4)
        field = int32_t(platform::BigEndianReader(data).U32());
}

// Without a preferences object the result is the same as for a format never saved, and the callers
// keep their defaults.
std::optional<CCFDictionary> Stored(uint32_t type)
{
    return gPrefs != nullptr ? gPrefs->GetExportSettingsDictionary(type) : std::nullopt;
}

// Does nothing when there is no preferences object; the caller is not told.
void Store(uint32_t type, const CCFDictionary& dictionary)
{
    if (gPrefs != nullptr)
        gPrefs->SetExportSettingsDictionary(type, &dictionary);
}

// Carries the float's bit pattern, not its numeric value: 0.7f becomes 0x3F333333, where a plain
// conversion would give 0. LoadFromQTContainer copies the bits back the same way.
uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

// `type` has to be set before the load, which looks up the dictionary by it.
COggVorbisSettings::COggVorbisSettings(uint32_t formatType) : type(formatType)
{
    LoadFromPrefs();
}

void COggVorbisSettings::LoadFromPrefs()
{
    // The defaults come first so that a key missing from the dictionary ends up with its default
    // instead of an earlier value. Calling this again therefore drops unsaved edits, except for
    // the rate and channel count, which it leaves alone.
    IsVBR = true;
    QualityLevel = 0.7f;
    MaxBitRate = 320000;
    NominalBitRate = 160000;
    MinBitRate = -1;
    const std::optional<CCFDictionary> stored = Stored(type);
    if (!stored)
        return;
    bool vbr = true;
    if (stored->GetBool(kIsVBRKey, vbr))
        IsVBR = vbr;
    float quality = 0;
    if (stored->GetFloat32(kQualityKey, quality))
        QualityLevel = quality;
    int32_t value = 0;
    if (stored->GetSInt32(kMaxRateKey, value))
        MaxBitRate = value;
    if (stored->GetSInt32(kNominalRateKey, value))
        NominalBitRate = value;
    if (stored->GetSInt32(kMinRateKey, value))
        MinBitRate = value;
}

// Writes each key that LoadFromPrefs looks up; a field added to only one of the two would be back
// at its default after the next load.
void COggVorbisSettings::SaveToPrefs() const
{
    CCFDictionary dictionary;
    dictionary.SetBool(kIsVBRKey, IsVBR);
    dictionary.SetFloat32(kQualityKey, QualityLevel);
    dictionary.SetSInt32(kMaxRateKey, MaxBitRate);
    dictionary.SetSInt32(kNominalRateKey, NominalBitRate);
    dictionary.SetSInt32(kMinRateKey, MinBitRate);
    Store(type, dictionary);
}

std::vector<uint8_t> COggVorbisSettings::SaveAsQTContainer() const
{
    // The flag takes a single byte while the other fields take words, and the loader insists on
    // those sizes. The rate and channel count are included here, so they survive a trip through a
    // container.
    return Container(
        type, {Leaf{kVBRAtom, {uint8_t(IsVBR ? 1 : 0)}}, Word(kQualityAtom, FloatBits(QualityLevel)),
               Word(kMaxRateAtom, uint32_t(MaxBitRate)), Word(kNominalRateAtom, uint32_t(NominalBitRate)),
               Word(kMinRateAtom, uint32_t(MinBitRate)), Word(kSampleRateAtom, uint32_t(sampleRate)),
               Word(kChannelsAtom, uint32_t(channels))});
}

void COggVorbisSettings::LoadFromQTContainer(std::span<const uint8_t> container)
{
    // Atoms are applied in the order they lie, so of two valid atoms of one type the later wins;
    // unknown types are ignored.
    for (const auto& [atom, data] : Children(container, type)) {
        if (atom == kVBRAtom && data.size() == 1) {
            IsVBR = data[0] != 0;
        } else if (atom == kQualityAtom && data.size() == 4) {
            const uint32_t bits = platform::BigEndianReader(data).U32();
            std::memcpy(&QualityLevel, &bits, sizeof bits);
        } else if (atom == kMaxRateAtom) {
            ReadWord(data, MaxBitRate);
        } else if (atom == kNominalRateAtom) {
            ReadWord(data, NominalBitRate);
        } else if (atom == kMinRateAtom) {
            ReadWord(data, MinBitRate);
        } else if (atom == kSampleRateAtom) {
            ReadWord(data, sampleRate);
        } else if (atom == kChannelsAtom) {
            ReadWord(data, channels);
        }
    }
}

CFLACSettings::CFLACSettings(uint32_t formatType) : type(formatType)
{
    LoadFromPrefs();
}

void CFLACSettings::LoadFromPrefs()
{
    CompressionLevel = 5;
    const std::optional<CCFDictionary> stored = Stored(type);
    int32_t level = 0;
    // The level is taken only if both the dictionary and the key exist; otherwise the 5 set above
    // stands.
    if (stored && stored->GetSInt32(kLevelKey, level))
        CompressionLevel = level;
}

void CFLACSettings::SaveToPrefs() const
{
    CCFDictionary dictionary;
    dictionary.SetSInt32(kLevelKey, CompressionLevel);
    Store(type, dictionary);
}

std::vector<uint8_t> CFLACSettings::SaveAsQTContainer() const
{
    return Container(type,
                     {Word(kLevelAtom, uint32_t(CompressionLevel)),
                      Word(kSampleRateAtom, uint32_t(sampleRate)), Word(kChannelsAtom, uint32_t(channels))});
}

void CFLACSettings::LoadFromQTContainer(std::span<const uint8_t> container)
{
    // Starts from whatever the fields hold, normally the preferences loaded by the constructor,
    // and replaces just the values found.
    for (const auto& [atom, data] : Children(container, type)) {
        if (atom == kLevelAtom)
            ReadWord(data, CompressionLevel);
        else if (atom == kSampleRateAtom)
            ReadWord(data, sampleRate);
        else if (atom == kChannelsAtom)
            ReadWord(data, channels);
    }
}
