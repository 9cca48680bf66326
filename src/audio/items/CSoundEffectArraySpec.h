#pragma once

#include "audio/pipeline/CAudioUnitSocket.h"
#include "audio/pipeline/CPullChainedArray.h"
#include "core/types/CRack.h"
#include "core/types/TCFType.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class LXMutex;

// A track's effect chain with the lock of the track that owns it. Every operation holds the lock for
// its whole length, because writing and previewing pull sound through the same chain on other threads;
// the lock is recursive, so a caller that already holds it may call in. Copies share the chain.
class CSoundEffectArraySpec {
public:
    CSoundEffectArraySpec() = default;
    CSoundEffectArraySpec(const TRackPtr<CPullChainedArray>& chain, LXMutex* lock);

    const TRackPtr<CPullChainedArray>& GetChain() const { return fChain; }
    LXMutex* GetLock() const { return fLock; }

    // These need a chain (-50 without one).
    int GetArraySize() const;
    int CountSources(bool skipMuted) const;
    // Sets the flag and relinks; a slot outside the chain changes nothing.
    void SetMuted(int slot, bool muted) const;
    // Puts the effect into the slot (null empties it) and relinks; a slot outside the chain changes
    // nothing.
    void SetSource(int slot, const TRackPtr<CAudioUnitEffectSocket>& effect) const;

    // Null without a chain, outside the slots, for an empty slot, or when the slot holds another kind of
    // socket.
    TRackPtr<CAudioUnitEffectSocket> GetSource(int slot) const;
    // False without a chain or outside the slots.
    bool GetMuted(int slot) const;

    // The same chain.
    friend bool operator==(const CSoundEffectArraySpec& a, const CSoundEffectArraySpec& b)
    {
        return a.fChain.Get() == b.fChain.Get();
    }

private:
    TRackPtr<CPullChainedArray> fChain;
    LXMutex* fLock = nullptr;  // the owning track's; not owned
};

// One slot of a chain. The value without a chain and with slot -1 is the empty location.
class CSoundEffectSpec {
public:
    CSoundEffectSpec() = default;
    CSoundEffectSpec(const CSoundEffectArraySpec& array, int32_t slot) : fArray(array), fSlot(slot) {}

    const CSoundEffectArraySpec& GetArraySpec() const { return fArray; }
    int32_t GetSlot() const { return fSlot; }
    bool IsEmpty() const { return !fArray.GetChain() && fSlot < 0; }

    // The same chain and slot.
    friend bool operator==(const CSoundEffectSpec& a, const CSoundEffectSpec& b)
    {
        return a.fArray == b.fArray && a.fSlot == b.fSlot;
    }

private:
    CSoundEffectArraySpec fArray;
    int32_t fSlot = -1;
};

// How a stored effect names its unit: a kind, the unit's number among the installed effects, a maker,
// and flags with their mask.
struct ComponentDescription {
    uint32_t componentType = 0;
    uint32_t componentSubType = 0;
    uint32_t componentManufacturer = 0;
    uint32_t componentFlags = 0;
    uint32_t componentFlagsMask = 0;
    bool operator==(const ComponentDescription&) const = default;
};

// The kind of every effect with sound in and sound out, and the maker code of the effects this program
// hosts.
constexpr uint32_t kEffectComponentType = 0x61756678;          // 'aufx'
constexpr uint32_t kGeneratorComponentType = 0x6175676E;       // 'augn': sound out, none in
constexpr uint32_t kEffectComponentManufacturer = 0x6C647370;  // 'ldsp'

// The description of an installed effect.
ComponentDescription DescribeEffectComponent(EffectComponentRef component);
// The first installed effect that matches the description, or null.
EffectComponentRef FindEffectComponent(const ComponentDescription& description);

// A new effect socket for the unit, fed by silence of unknown length in the mixing format with 32-bit
// float samples until a chain gives it its source. The unit's own failure is thrown.
TRackPtr<CAudioUnitEffectSocket> MakeSoundEffectSource(EffectComponentRef component);

// A track's chain as a stored block and back. The block is big-endian: a 32-byte header (mark 1,
// version 1, entry count, total state bytes, 16 reserved bytes), one 32-byte entry per effect (slot,
// state length, flags with bit 0 = muted, the five description words), then the states back to back.
// The loader takes no lock: its callers hold the track's.
class CSoundEffectsLoader {
public:
    struct Entry {
        int32_t slot = 0;
        ComponentDescription description;
        TCFData state;
        bool muted = false;
    };

    static constexpr size_t kHeaderSize = 32;
    static constexpr size_t kEntrySize = 32;
    static constexpr uint32_t kFormatMark = 1;
    static constexpr uint32_t kVersion = 1;
    static constexpr int32_t kErrDamagedBlock = int32_t(0xFFD402FA);  // -2,882,822
    static constexpr int32_t kErrNewerBlock = int32_t(0xFFD402FB);    // -2,882,821

    // Collects the chain's effects for saving. An effect whose description or state cannot be had is
    // left out, and so is its muted flag.
    explicit CSoundEffectsLoader(const TRackPtr<CPullChainedArray>& chain);
    // Parses a stored block for a chain of `slotLimit` slots. A damaged block is refused with
    // kErrDamagedBlock, one of a later version with kErrNewerBlock; nothing of it is kept.
    CSoundEffectsLoader(const void* bytes, int64_t length, int slotLimit);

    int32_t GetCount() const { return int32_t(fEntries.size()); }
    // The sum of the states' lengths.
    int64_t GetTotal() const { return fTotal; }
    // The bytes WriteSaveData writes.
    int64_t GetSaveDataSize() const;
    const std::vector<Entry>& GetEntries() const { return fEntries; }

    // Writes the block into `dest`, which holds GetSaveDataSize bytes; answers the entry count.
    int32_t WriteSaveData(void* dest) const;
    // Empties every slot of the chain, then restores the entries that fit it, with their muted flags.
    // False when some unit is not installed or refused its stored state (that unit stays, with its
    // default settings). A unit that cannot be opened is thrown; the slots before it keep what they got.
    bool FillChainedArray(const TRackPtr<CPullChainedArray>& chain) const;

private:
    std::vector<Entry> fEntries;
    int64_t fTotal = 0;
};
