/*
 * Works on a track's effect chain under the track's lock, names installed effects by description,
 * and turns a chain into a stored block and back. To save, a loader collects entries from the
 * chain, GetSaveDataSize gives the buffer's size and WriteSaveData fills it. To restore, a loader
 * parses and checks the whole block before FillChainedArray touches the chain, finding each unit
 * by its description and building a new socket for it.
 */
#include "audio/items/CSoundEffectArraySpec.h"

#include "audio/pipeline/CSoundSocket.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/LXMutex.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <limits>
#include <optional>

namespace {

using platform::media::EffectComponent;
using platform::media::InstalledEffects;
using BlockReader = platform::Reader<platform::ByteOrder::kBigEndian>;
using BlockWriter = platform::Writer<platform::ByteOrder::kBigEndian>;

constexpr uint32_t kMutedFlag = 1;

// How effect sockets made for a chain are tuned: their pre-roll follows twice the effect's delay.
constexpr int kInputChannels = 2;
constexpr int kLatencyFactor = 2;
constexpr int kMinPreRoll = 128;
constexpr int kMaxPreRoll = 2048;
constexpr int kSliceFrames = 4096;
constexpr int kMixingRate = 44100;

// Holds the track's lock, when there is one, for the life of an operation.
class StOptionalLock {
public:
    // The guard lasts as long as this object, so it has to be a named local: an unnamed temporary
    // would release the lock at the end of its own statement.
    explicit StOptionalLock(LXMutex* lock)
    {
        if (lock)
            fGuard.emplace(*lock);
    }

private:
    std::optional<StXMutex> fGuard;
};

// Called after the lock is taken. The reference is good only while the caller's pointer keeps the
// chain alive.
CPullChainedArray& RequireChain(const TRackPtr<CPullChainedArray>& chain)
{
    if (!chain)
        LException::Throw(kErrParam);
    return *chain;
}

bool IsEffect(const EffectComponent& component)
{
    return component.audioInputs > 0 && component.audioOutputs > 0;
}

}  // namespace

// ---- The references --------------------------------------------------------------------------------

CSoundEffectArraySpec::CSoundEffectArraySpec(const TRackPtr<CPullChainedArray>& chain, LXMutex* lock)
    : fChain(chain), fLock(lock)
{
}

int CSoundEffectArraySpec::GetArraySize() const
{
    const StOptionalLock lock(fLock);
    return RequireChain(fChain).GetSlotCount();
}

int CSoundEffectArraySpec::CountSources(bool skipMuted) const
{
    const StOptionalLock lock(fLock);
    return RequireChain(fChain).CountSources(skipMuted);
}

TRackPtr<CAudioUnitEffectSocket> CSoundEffectArraySpec::GetSource(int slot) const
{
    // The lock covers the lookup alone. A caller that goes on to change the effect while other
    // threads pull sound through it must hold the track's lock itself.
    const StOptionalLock lock(fLock);
    TRackPtr<CAudioUnitEffectSocket> effect;
    if (fChain)
        fChain->GetSource(slot).DynCast(effect);
    return effect;
}

bool CSoundEffectArraySpec::GetMuted(int slot) const
{
    const StOptionalLock lock(fLock);
    return fChain && fChain->IsMuted(slot);
}

void CSoundEffectArraySpec::SetMuted(int slot, bool muted) const
{
    const StOptionalLock lock(fLock);
    CPullChainedArray& chain = RequireChain(fChain);
    if (slot < 0 || slot >= chain.GetSlotCount())
        return;
    // Flag and links change under one hold of the lock, so a thread that pulls under the same lock
    // never meets the new flag with the old links.
    chain.SetMuted(slot, muted);
    chain.RelinkSources();
}

void CSoundEffectArraySpec::SetSource(int slot, const TRackPtr<CAudioUnitEffectSocket>& effect) const
{
    const StOptionalLock lock(fLock);
    RequireChain(fChain).SetSource(slot, TRackPtr<CSoundPullSocket>(effect.Get()));
}

// ---- Naming units ----------------------------------------------------------------------------------

ComponentDescription DescribeEffectComponent(EffectComponentRef component)
{
    // Flags and mask stay zero, so a search with a description made here is decided by type,
    // subtype and manufacturer. A null component gives a description of zeros.
    ComponentDescription description;
    if (!component)
        return description;
    description.componentType = IsEffect(*component) ? kEffectComponentType : kGeneratorComponentType;
    description.componentSubType = component->id;
    description.componentManufacturer = kEffectComponentManufacturer;
    return description;
}

EffectComponentRef FindEffectComponent(const ComponentDescription& wanted)
{
    // A zero field matches any value, as does every flag outside the mask.
    auto fits = [](uint32_t want, uint32_t have) { return want == 0 || want == have; };
    // The first match in installed order wins: type 'aufx' with the other fields zero finds the
    // first installed effect that has inputs and outputs. Installed descriptions carry no flags,
    // so a wanted flag that is set inside the mask matches nothing.
    for (const EffectComponent& component : InstalledEffects()) {
        const ComponentDescription have = DescribeEffectComponent(&component);
        if (fits(wanted.componentType, have.componentType) &&
            fits(wanted.componentSubType, have.componentSubType) &&
            fits(wanted.componentManufacturer, have.componentManufacturer) &&
            (wanted.componentFlags & wanted.componentFlagsMask) ==
                (have.componentFlags & wanted.componentFlagsMask))
            return &component;
    }
    return nullptr;
}

TRackPtr<CAudioUnitEffectSocket> MakeSoundEffectSource(EffectComponentRef component)
{
    if (!component)
        LException::Throw(platform::media::kErrEffectNotFound);
    const CSoundTraits traits(CSampleType::kFloat32, kInputChannels, kMixingRate);
    // The socket is constructed around a source, and the real one is known only once the effect
    // sits in a chain; this silence stands in until then.
    const TRackPtr<CSoundPullSocket> placeholder(new CSilencePullSocket(traits, CDataSocket::kOpenLength));
    return TRackPtr<CAudioUnitEffectSocket>(
        new CAudioUnitEffectSocket(placeholder, traits, component, kInputChannels, kLatencyFactor,
                                   kMinPreRoll, kMaxPreRoll, kSliceFrames));
}

// ---- The stored block ------------------------------------------------------------------------------

CSoundEffectsLoader::CSoundEffectsLoader(const TRackPtr<CPullChainedArray>& chain)
{
    // Without a chain the loader is empty, and its block is the 32-byte header alone.
    if (!chain)
        return;
    for (int slot = 0; slot < chain->GetSlotCount(); ++slot) {
        TRackPtr<CAudioUnitEffectSocket> effect;
        if (!chain->GetSource(slot).DynCast(effect) || !effect->GetAudioUnitComponent())
            continue;
        Entry entry;
        // Empty slots get no entry, so each entry carries its own slot number: effects in slots 0
        // and 3 give two entries, marked 0 and 3.
        entry.slot = slot;
        entry.muted = chain->IsMuted(slot);
        entry.description = DescribeEffectComponent(effect->GetAudioUnitComponent());
        try {
            entry.state = effect->GetSaveData();
        } catch (...) {
            LogCaught();
            // An effect whose state cannot be had is left out of the block, not the whole block.
            continue;
        }
        // Reached only once the state is in hand, so the total and the list grow together and a
        // skipped effect adds to neither.
        fTotal += entry.state.GetLength();
        fEntries.push_back(std::move(entry));
    }
}

CSoundEffectsLoader::CSoundEffectsLoader(const void* bytes, int64_t length, int slotLimit)
{
    // The header size is cast to a signed type so that a negative length fails here as well,
    // before it is converted to size_t.
    if (!bytes || length < int64_t(kHeaderSize))
        LException::Throw(kErrDamagedBlock);
    BlockReader in({static_cast<const uint8_t*>(bytes), size_t(length)});
    in.Skip(4);  // the format mark
    if (in.U32() > kVersion)
        LException::Throw(kErrNewerBlock);
    // A negative count is taken as no entries.
    const int32_t count = in.S32();
    const int32_t total = in.S32();
    in.Skip(16);

    // Sizes in 64 bits, so that no count can wrap them; the entry table must fit the block.
    const int64_t entries = count > 0 ? count : 0;
    if (entries > (length - int64_t(kHeaderSize)) / int64_t(kEntrySize))
        LException::Throw(kErrDamagedBlock);
    // What is left after the header and the table is shared by the states. A block of 164 bytes
    // with two entries leaves 164 - 32 - 64 = 68; states of 40 and 28 bytes bring it to 28 and
    // then 0, while 29 in place of 28 would give -1 and be refused.
    int64_t remaining = length - int64_t(kHeaderSize) - int64_t(kEntrySize) * entries;
    if (remaining < total)
        LException::Throw(kErrDamagedBlock);

    // The table stores no offsets: the first state follows the table, and each later one starts
    // where the one before ended. With two entries of 40 and 28 bytes they start at 96 and 136.
    size_t blob = kHeaderSize + kEntrySize * size_t(entries);
    std::vector<Entry> parsed;
    parsed.reserve(size_t(entries));
    int64_t sum = 0;
    for (int64_t i = 0; i < entries; ++i) {
        Entry entry;
        entry.slot = in.S32();
        const int32_t stateLength = in.S32();
        entry.muted = (in.U32() & kMutedFlag) != 0;
        entry.description.componentType = in.U32();
        entry.description.componentSubType = in.U32();
        entry.description.componentManufacturer = in.U32();
        entry.description.componentFlags = in.U32();
        entry.description.componentFlagsMask = in.U32();
        remaining -= stateLength;
        // A negative length would have raised `remaining` just above, so it is refused here before
        // that value or the length is used. The slot is checked against the caller's limit, which
        // lets FillChainedArray test the upper bound only.
        if (stateLength < 0 || remaining < 0 || entry.slot < 0 || entry.slot >= slotLimit)
            LException::Throw(kErrDamagedBlock);
        if (stateLength > 0)
            entry.state = TCFData(static_cast<const uint8_t*>(bytes) + blob, stateLength);
        blob += size_t(stateLength);
        sum += stateLength;
        parsed.push_back(std::move(entry));
    }
    fEntries = std::move(parsed);
    // The sum of the lengths actually read is kept, not the header's total, so that
    // GetSaveDataSize agrees with the entries.
    fTotal = sum;
}

int64_t CSoundEffectsLoader::GetSaveDataSize() const
{
    return int64_t(kHeaderSize) + int64_t(kEntrySize) * GetCount() + fTotal;
}

int32_t CSoundEffectsLoader::WriteSaveData(void* dest) const
{
    // The block stores the total as a signed 32-bit number; a larger one is refused before a byte
    // is written.
    if (fTotal > std::numeric_limits<int32_t>::max())
        LException::Throw(kErrParam);
    BlockWriter out(std::span<uint8_t>(static_cast<uint8_t*>(dest), size_t(GetSaveDataSize())));
    out.U32(kFormatMark);
    out.U32(kVersion);
    out.S32(GetCount());
    out.S32(int32_t(fTotal));
    for (int i = 0; i < 4; ++i)
        out.U32(0);
    // Eight words make up the 32 bytes of an entry. Their order must stay the same as in the
    // parsing constructor.
    for (const Entry& entry : fEntries) {
        out.S32(entry.slot);
        out.S32(entry.state.GetLength());
        out.U32(entry.muted ? kMutedFlag : 0);
        out.U32(entry.description.componentType);
        out.U32(entry.description.componentSubType);
        out.U32(entry.description.componentManufacturer);
        out.U32(entry.description.componentFlags);
        out.U32(entry.description.componentFlagsMask);
    }
    // The states go out in a second pass and in table order, because the reader finds them only by
    // adding up the lengths.
    for (const Entry& entry : fEntries)
        if (entry.state.GetLength() > 0)
            out.Bytes({entry.state.GetPointer(), size_t(entry.state.GetLength())});
    return GetCount();
}

bool CSoundEffectsLoader::FillChainedArray(const TRackPtr<CPullChainedArray>& chain) const
{
    CPullChainedArray& array = RequireChain(chain);
    // Emptying comes first, so a slot the block does not mention ends up empty instead of keeping
    // its old effect.
    for (int slot = 0; slot < array.GetSlotCount(); ++slot)
        array.SetSource(slot, {});
    bool complete = true;
    for (const Entry& entry : fEntries) {
        // An entry beyond a shorter chain is passed over without making the result false: with 4
        // slots, one for slot 5 is dropped.
        if (entry.slot >= array.GetSlotCount())
            continue;
        if (EffectComponentRef component = FindEffectComponent(entry.description)) {
            const TRackPtr<CAudioUnitEffectSocket> effect = MakeSoundEffectSource(component);
            // The state goes in before the socket joins the chain. A refusal only changes the
            // answer, and the effect is still placed.
            if (effect->SetSaveData(entry.state) != 0)
                complete = false;
            array.SetSource(entry.slot, TRackPtr<CSoundPullSocket>(effect.Get()));
        } else {
            complete = false;
        }
        // This runs for a unit that was not found too, so its empty slot still gets the stored
        // muted flag. Relinking follows the flag, as in SetMuted.
        array.SetMuted(entry.slot, entry.muted);
        array.RelinkSources();
    }
    return complete;
}
