/*
 * Stores the effects of a pull chain in a block of bytes, restores them into another chain, and
 * checks the layout, the refusals and the resulting sound. Store and Restore both go through
 * CSoundEffectsLoader, built from a chain in one case and from bytes in the other. The block is
 * big-endian: a 32-byte header, a table of 32-byte entries, then the units' states end to end.
 * Word and PutWord reach into it by offset, so the tests depend on that layout. The last test
 * compares a restored filter with the output of a separate host program.
 */
#include "MemorySource.h"

#include "audio/items/CSoundEffectArraySpec.h"
#include "core/LException.h"
#include "core/threads/LXMutex.h"
#include "platform/ByteStream.h"
#include "platform/media/EffectUnit.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>

namespace {

using platform::media::FindEffect;

// Effects of the system's plug-in packages.
constexpr uint32_t kAmplifier = 1181;  // one setting: gain in dB
constexpr uint32_t kLowpass = 1903;    // cutoff and resonance
constexpr uint32_t kAmplifierGainPort = 0;
constexpr uint32_t kLowpassCutoffPort = 0;

// The listening test needs mono at 44100 to match the files it generates; the other chains are
// stereo.
const CSoundTraits kFloatMono(CSampleType::kFloat32, 1, 44100);
const CSoundTraits kFloatStereo(CSampleType::kFloat32, 2, 44100);

EffectComponentRef Effect(uint32_t id)
{
    EffectComponentRef effect = FindEffect(id);
    EXPECT_NE(effect, nullptr) << "effect " << id << " is not installed (packages.txt)";
    return effect;
}

// Makes a chain of three slots, 0 to 2, fed by silence; the slot limits in the tests below rest on
// that 3.
TRackPtr<CPullChainedArray> NewChain(const CSoundTraits& traits = kFloatStereo)
{
    const TRackPtr<CSoundPullSocket> silence(new CSilencePullSocket(traits, 44100));
    return TRackPtr<CPullChainedArray>(new CPullChainedArray(traits, silence, 3));
}

// Sizes the buffer from the loader before writing, as WriteSaveData is given only a pointer and no
// length. Its result is the number of entries written.
std::vector<uint8_t> Store(const TRackPtr<CPullChainedArray>& chain)
{
    const CSoundEffectsLoader loader(chain);
    std::vector<uint8_t> block(size_t(loader.GetSaveDataSize()));
    EXPECT_EQ(loader.WriteSaveData(block.data()), loader.GetCount());
    return block;
}

// The loader checks the block as it is constructed and throws on damage, before the chain is
// touched. A false result therefore means something else: the block was sound, but some effect
// could not be brought back whole.
bool Restore(const std::vector<uint8_t>& block, const TRackPtr<CPullChainedArray>& chain)
{
    const CSoundEffectsLoader loader(block.data(), int64_t(block.size()), chain->GetSlotCount());
    return loader.FillChainedArray(chain);
}

// Reads big-endian whatever the host's order. The offset must leave four bytes in the block, since
// nothing here checks it.
uint32_t Word(const std::vector<uint8_t>& block, size_t offset)
{
    return platform::Reader<platform::ByteOrder::kBigEndian>({block.data() + offset, 4}).U32();
}

void PutWord(std::vector<uint8_t>& block, size_t offset, uint32_t value)
{
    platform::Writer<platform::ByteOrder::kBigEndian>(std::span<uint8_t>(block.data() + offset, 4))
        .U32(value);
}

TEST(EffectChainStore, AChainWithoutEffectsIsAHeaderAlone)
{
    const std::vector<uint8_t> block = Store(NewChain());
    ASSERT_EQ(block.size(), 32u);
    // The header's words are a format mark at 0, the version at 4, the number of entries at 8 and
    // the total length of the states at 12; the other 16 bytes are zero.
    EXPECT_EQ(Word(block, 0), 1u);
    EXPECT_EQ(Word(block, 4), 1u);
    EXPECT_EQ(Word(block, 8), 0u);
    EXPECT_EQ(Word(block, 12), 0u);
    EXPECT_TRUE(std::all_of(block.begin() + 16, block.end(), [](uint8_t b) { return b == 0; }));

    const TRackPtr<CPullChainedArray> chain = NewChain();
    EXPECT_TRUE(Restore(block, chain));
    EXPECT_EQ(chain->CountSources(false), 0);
}

// What the effects window does to a chain, stored and restored into a new track's chain: the units,
// their settings, their slots and their muted flags come back; the empty slot stays empty.
TEST(EffectChainStore, EffectsSettingsAndMutesSurviveTheBlock)
{
    // Declared before the specs that are given its address, so that it outlives both. Other tests
    // pass null instead.
    LXMutex lock;
    const CSoundEffectArraySpec spec(NewChain(), &lock);
    const TRackPtr<CAudioUnitEffectSocket> amplifier = MakeSoundEffectSource(Effect(kAmplifier));
    const TRackPtr<CAudioUnitEffectSocket> lowpass = MakeSoundEffectSource(Effect(kLowpass));
    ASSERT_EQ(amplifier->GetAudioUnit()->SetParameter(kAmplifierGainPort, -6.5f), 0);
    ASSERT_EQ(lowpass->GetAudioUnit()->SetParameter(kLowpassCutoffPort, 1234.0f), 0);
    spec.SetSource(0, amplifier);
    spec.SetSource(2, lowpass);
    spec.SetMuted(2, true);
    EXPECT_EQ(spec.CountSources(false), 2);
    // With true, muted effects are left out of the count: slot 2 is muted, so only slot 0 remains.
    EXPECT_EQ(spec.CountSources(true), 1);

    const std::vector<uint8_t> block = Store(spec.GetChain());
    EXPECT_EQ(Word(block, 8), 2u);
    // The first entry starts right after the header at 32, the second at 64. Within an entry the
    // slot is at 0 and the muted flag at 8. The empty slot 1 gets no entry, so the second entry
    // carries slot number 2.
    EXPECT_EQ(Word(block, 32), 0u);      // slot
    EXPECT_EQ(Word(block, 32 + 8), 0u);  // not muted
    EXPECT_EQ(Word(block, 64), 2u);
    EXPECT_EQ(Word(block, 64 + 8), 1u);
    // Header, two entries of 32 bytes and the states, whose total length the header gives at 12.
    EXPECT_EQ(block.size(), 32 + 64 + Word(block, 12));

    const CSoundEffectArraySpec restored(NewChain(), &lock);
    restored.SetMuted(1, true);  // a slot without an entry keeps its flag
    ASSERT_TRUE(Restore(block, restored.GetChain()));
    ASSERT_TRUE(restored.GetSource(0));
    ASSERT_TRUE(restored.GetSource(2));
    EXPECT_FALSE(restored.GetSource(1));
    EXPECT_EQ(restored.GetSource(0)->GetAudioUnitComponent()->id, kAmplifier);
    EXPECT_EQ(restored.GetSource(2)->GetAudioUnitComponent()->id, kLowpass);
    EXPECT_FLOAT_EQ(restored.GetSource(0)->GetAudioUnit()->GetParameter(kAmplifierGainPort), -6.5f);
    EXPECT_FLOAT_EQ(restored.GetSource(2)->GetAudioUnit()->GetParameter(kLowpassCutoffPort), 1234.0f);
    EXPECT_FALSE(restored.GetMuted(0));
    EXPECT_TRUE(restored.GetMuted(1));
    EXPECT_TRUE(restored.GetMuted(2));
    // Slots outside 0 to 2 answer as not muted instead of raising an error.
    EXPECT_FALSE(restored.GetMuted(-1));
    EXPECT_FALSE(restored.GetMuted(3));
    // Restoring again replaces what the chain held.
    EXPECT_TRUE(Restore(Store(NewChain()), restored.GetChain()));
    EXPECT_EQ(restored.CountSources(false), 0);
}

TEST(EffectChainStore, ASlotOfAnotherKindOfSocketIsNoEffect)
{
    const CSoundEffectArraySpec spec(NewChain(), nullptr);
    // Set on the chain directly, because the socket is not an effect. The spec then shows the slot
    // as empty, and storing leaves it out, so the block is the bare header.
    spec.GetChain()->SetSource(1, TRackPtr<CSoundPullSocket>(new CSilencePullSocket(kFloatStereo, 10)));
    EXPECT_FALSE(spec.GetSource(1));
    EXPECT_EQ(Store(spec.GetChain()).size(), 32u);
    // A spec without a chain answers null for a source, but asking for its size throws.
    EXPECT_FALSE(CSoundEffectArraySpec().GetSource(0));
    EXPECT_EQ(ErrorOf([] { CSoundEffectArraySpec().GetArraySize(); }), kErrParam);
}

// A block of two entries (slots 0 and 2) with states of 5 and 7 bytes.
std::vector<uint8_t> TwoEntryBlock()
{
    // 108 bytes: the header, two entries and 5 + 7 = 12 bytes of states, which is also the total
    // written at 12.
    std::vector<uint8_t> block(32 + 64 + 12, 0);
    PutWord(block, 0, 1);
    PutWord(block, 4, 1);
    PutWord(block, 8, 2);
    PutWord(block, 12, 12);
    const uint32_t slots[] = {0, 2};
    const uint32_t lengths[] = {5, 7};
    for (size_t i = 0; i < 2; ++i) {
        // Offsets for entry 0 are 32 for the slot, 36 for the state length, 44 for the type, 48
        // for the unit's id and 52 for the manufacturer; entry 1 lies 32 further on. The muted
        // flag at 40 stays zero.
        PutWord(block, 32 + 32 * i, slots[i]);
        PutWord(block, 36 + 32 * i, lengths[i]);
        PutWord(block, 44 + 32 * i, kEffectComponentType);
        PutWord(block, 48 + 32 * i, 999999);  // no such unit
        PutWord(block, 52 + 32 * i, kEffectComponentManufacturer);
    }
    return block;
}

// One way to spoil the block of TwoEntryBlock, and the error the loader must throw for it.
struct DamagedBlock {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    int32_t error;
};

// Damaged blocks are refused before anything is read outside them, whatever their counts say.
TEST(EffectChainStore, DamagedBlocksAreRefused)
{
    // Offsets 64 and 68 are the second entry's slot and state length. A length of 8 there makes 5
    // + 8 = 13 bytes, one more than the total of 12. A total of 13 fails too, because only 12
    // bytes follow the table.
    const DamagedBlock cases[] = {
        {"31 bytes", [](auto& b) { b.resize(31); }, CSoundEffectsLoader::kErrDamagedBlock},
        {"header only but a count", [](auto& b) { b.resize(32); }, CSoundEffectsLoader::kErrDamagedBlock},
        {"version 2", [](auto& b) { PutWord(b, 4, 2); }, CSoundEffectsLoader::kErrNewerBlock},
        {"slot 3 of 3", [](auto& b) { PutWord(b, 64, 3); }, CSoundEffectsLoader::kErrDamagedBlock},
        {"negative slot", [](auto& b) { PutWord(b, 32, uint32_t(-1)); },
         CSoundEffectsLoader::kErrDamagedBlock},
        {"states one byte past the end", [](auto& b) { PutWord(b, 68, 8); },
         CSoundEffectsLoader::kErrDamagedBlock},
        {"total beyond the block", [](auto& b) { PutWord(b, 12, 13); },
         CSoundEffectsLoader::kErrDamagedBlock},
        {"negative state length",
         [](auto& b) {
             // -5 + 17 is 12, so the sum still agrees with the total; only a check of each length
             // by itself finds this.
             PutWord(b, 36, uint32_t(-5));
             PutWord(b, 68, 17);
         },
         CSoundEffectsLoader::kErrDamagedBlock},
        // 32 x N wraps to 32 in 32 bits.
        {"count that wraps the table", [](auto& b) { PutWord(b, 8, 0x08000001); },
         CSoundEffectsLoader::kErrDamagedBlock},
        {"largest count", [](auto& b) { PutWord(b, 8, 0x7FFFFFFF); }, CSoundEffectsLoader::kErrDamagedBlock},
        {"count one past the table",
         [](auto& b) {
             // Three entries would reach to byte 128 of a block of 108. The total is set to 0 so
             // that the table alone is too long.
             PutWord(b, 8, 3);
             PutWord(b, 12, 0);
         },
         CSoundEffectsLoader::kErrDamagedBlock},
    };
    for (const DamagedBlock& c : cases) {
        // Each case spoils a fresh block, so no damage carries over into the next.
        std::vector<uint8_t> block = TwoEntryBlock();
        c.damage(block);
        EXPECT_EQ(ErrorOf([&] { CSoundEffectsLoader(block.data(), int64_t(block.size()), 3); }), c.error)
            << c.what;
    }
    EXPECT_EQ(ErrorOf([] { CSoundEffectsLoader(nullptr, -1, 3); }), CSoundEffectsLoader::kErrDamagedBlock);
}

TEST(EffectChainStore, WellFormedOddBlocksAreRead)
{
    std::vector<uint8_t> block = TwoEntryBlock();
    // Reading the block does not look for the units: id 999999 is installed nowhere, and both
    // entries still load. A missing unit only matters when a chain is filled.
    const CSoundEffectsLoader loader(block.data(), int64_t(block.size()), 3);
    ASSERT_EQ(loader.GetCount(), 2);
    EXPECT_EQ(loader.GetEntries()[1].slot, 2);
    EXPECT_EQ(loader.GetEntries()[1].state.GetLength(), 7);
    EXPECT_EQ(loader.GetTotal(), 12);

    // A count below 0 is no entries; a newer format mark is not looked at.
    PutWord(block, 8, uint32_t(-4));
    PutWord(block, 0, 77);
    EXPECT_EQ(CSoundEffectsLoader(block.data(), int64_t(block.size()), 3).GetCount(), 0);
}

// A unit that is not installed leaves its slot empty; a state the unit refuses leaves it with its
// defaults; both make the result false while the rest is restored.
TEST(EffectChainStore, WhatCannotBeRestoredIsReportedAndTheRestComesBack)
{
    const CSoundEffectArraySpec spec(NewChain(), nullptr);
    // All three slots are filled so that one good entry, one missing unit and one spoilt state can
    // be told apart by slot.
    spec.SetSource(0, MakeSoundEffectSource(Effect(kAmplifier)));
    spec.SetSource(1, MakeSoundEffectSource(Effect(kLowpass)));
    spec.SetSource(2, MakeSoundEffectSource(Effect(kAmplifier)));
    ASSERT_EQ(spec.GetSource(0)->GetAudioUnit()->SetParameter(kAmplifierGainPort, 3.0f), 0);
    ASSERT_EQ(spec.GetSource(2)->GetAudioUnit()->SetParameter(kAmplifierGainPort, 9.0f), 0);
    std::vector<uint8_t> block = Store(spec.GetChain());
    ASSERT_EQ(Word(block, 8), 3u);
    // Offset 80 is the second entry's start at 64 plus 16, where the unit's id lies.
    PutWord(block, 32 + 32 + 16, 999999);  // slot 1's unit: none such
    // Slot 2's state: its first byte spoilt, so that it is no property list.
    const size_t stateOfSlot2 = 32 + 96 + Word(block, 36) + Word(block, 68);
    // The table of three entries ends at 128, and the states follow in entry order, so slot 2's
    // begins after the lengths given at 36 and 68.
    block[stateOfSlot2] = 'X';

    const CSoundEffectArraySpec restored(NewChain(), nullptr);
    // Slot 1 holds an effect beforehand, which shows that a unit that cannot be found empties the
    // slot rather than leaving the old effect in it.
    restored.SetSource(1, MakeSoundEffectSource(Effect(kAmplifier)));
    EXPECT_FALSE(Restore(block, restored.GetChain()));
    ASSERT_TRUE(restored.GetSource(0));
    EXPECT_FLOAT_EQ(restored.GetSource(0)->GetAudioUnit()->GetParameter(kAmplifierGainPort), 3.0f);
    EXPECT_FALSE(restored.GetSource(1));
    ASSERT_TRUE(restored.GetSource(2));
    // The gain is at its default of 0 dB and not at the stored 9, since the state was refused.
    EXPECT_FLOAT_EQ(restored.GetSource(2)->GetAudioUnit()->GetParameter(kAmplifierGainPort), 0.0f);
}

// Real-looking sound through the chain and through the package's own host: the same samples.
TEST(EffectChainStore, AnEffectInTheChainSoundsAsTheOutsideHostMakesIt)
{
    TempFolder folder;
    const std::string input = (folder / "in.wav").string();
    const std::string judged = (folder / "judged.wav").string();
    const std::string mine = (folder / "mine.raw").string();
    // Two parts glued end to end, as a user's file of changing material.
    const std::string second = (folder / "b.wav").string();
    const std::string all = (folder / "all.wav").string();
    // The -D switch turns sox's dither off, so that conversions add no noise of their own to the
    // comparison.
    ShellOutput("sox -D -n -r 44100 -c 1 -b 16 " + Quoted(input) + " synth 2.5 pinknoise vol 0.3");
    ShellOutput("sox -D -n -r 44100 -c 1 -b 16 " + Quoted(second) +
                " synth 1.3 sine 330 synth 1.3 brownnoise mix vol 0.5");
    ShellOutput("sox -D " + Quoted(input) + " " + Quoted(second) + " " + Quoted(all));
    ShellOutput("applyplugin " + Quoted(all) + " " + Quoted(judged) + " " +
                Quoted(Effect(kLowpass)->library) + " buttlow_iir 800 0.9");

    // The effect is set, stored and restored before it runs, as a reopened project's would.
    const TRackPtr<CAudioUnitEffectSocket> lowpass = MakeSoundEffectSource(Effect(kLowpass));
    // The same values in the same order as the outside host was given: cutoff 800, then resonance
    // 0.9.
    ASSERT_EQ(lowpass->GetAudioUnit()->SetParameter(0, 800.0f), 0);
    ASSERT_EQ(lowpass->GetAudioUnit()->SetParameter(1, 0.9f), 0);
    const TRackPtr<CPullChainedArray> first = NewChain(kFloatMono);
    // The effect sits in the middle slot, so the sound also has to pass the empty slots on either
    // side of it.
    CSoundEffectArraySpec(first, nullptr).SetSource(1, lowpass);
    const std::vector<uint8_t> block = Store(first);

    ShellOutput("sox -D " + Quoted(all) + " -e float -b 32 -L -t raw " + Quoted(mine));
    // Read into memory now, because the same raw file is overwritten below with the judged sound.
    const std::vector<uint8_t> unfiltered = ReadBytes(mine);
    const TRackPtr<CSoundPullSocket> source(new MemorySource(kFloatMono, unfiltered));
    const TRackPtr<CPullChainedArray> chain(new CPullChainedArray(kFloatMono, source, 3));
    ASSERT_TRUE(Restore(block, chain));
    const std::vector<float> output = ReadInOrder<float>(*chain, 4410);

    ShellOutput("sox -D " + Quoted(judged) + " -e float -b 32 -L -t raw " + Quoted(mine));
    const std::vector<uint8_t> bytes = ReadBytes(mine);
    std::vector<float> expected(bytes.size() / 4);
    std::memcpy(expected.data(), bytes.data(), expected.size() * 4);
    // The filter may neither add nor drop samples; the loop below also depends on equal lengths.
    ASSERT_EQ(output.size(), expected.size());
    double largest = 0;
    double filteredAway = 0;
    for (size_t i = 0; i < output.size(); ++i) {
        largest = std::max(largest, double(std::fabs(output[i] - expected[i])));
        // Copied out byte by byte, since the vector holds bytes and not floats.
        float in = 0;
        std::memcpy(&in, unfiltered.data() + 4 * i, 4);
        filteredAway = std::max(filteredAway, double(std::fabs(in - expected[i])));
    }
    // The outside host writes 16-bit samples: within two of their steps, while the filter itself
    // changes the sound by far more.
    EXPECT_LT(largest, 2.0 / 32768);
    // Without this the test would also pass if neither host filtered anything. 0.05 is over 800
    // times the tolerance above.
    EXPECT_GT(filteredAway, 0.05);
}

}  // namespace
