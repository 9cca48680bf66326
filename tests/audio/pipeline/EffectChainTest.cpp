/*
 * Builds a three-slot effect chain over a numbered source and checks which effects are linked, in
 * which order, and what comes out. The chain hands each active effect its predecessor through
 * ChangeSoundSource, and reads are then pulled from the last link back to the source. Tests look
 * at the links directly and also at the sum the effects leave in the first sample. The last test
 * replaces the source beneath the chain.
 */
#include "NumberedSound.h"

#include "audio/pipeline/CPullChainedArray.h"

#include <gmock/gmock.h>

namespace {

constexpr int64_t kAt = CDataSocket::kCurrentPosition;
const CSoundTraits kStereo(CSampleType::k16Bit, 2, 44100);

// An effect that adds its own amount to every sample of its source, and can refuse a source.
class AddingEffect : public CSoundPullSocket {
public:
    explicit AddingEffect(int16_t amount, bool refuses = false)
        : CSoundPullSocket(kStereo), fAmount(amount), fRefuses(refuses)
    {
    }
    int32_t Read(void* buffer, int32_t frames, int64_t position) override
    {
        // The source fills the caller's buffer and the amount is then added in place, so no second
        // buffer is needed.
        const int32_t got = fSource->Read(buffer, frames, position);
        auto* samples = static_cast<int16_t*>(buffer);
        // Counts samples, not frames, and covers just what the source delivered. After a short
        // read the rest of the buffer is left alone.
        for (int32_t i = 0; i < got * GetChannels(); ++i)
            samples[i] = int16_t(samples[i] + fAmount);
        return got;
    }
    int64_t GetFrameCount() const override { return fSource->GetFrameCount(); }
    bool ChangeSoundSource(const TRackPtr<CSoundPullSocket>& source) override
    {
        // Counted before the refusal, so a refused attempt shows up in fLinks too.
        ++fLinks;
        if (fRefuses)
            return false;
        // Reached only on acceptance; a refusing effect keeps the source it had.
        fSource = source;
        return true;
    }

    // Starts on endless silence, so Read and GetFrameCount have a source to call before the chain
    // links one.
    TRackPtr<CSoundPullSocket> fSource{new CSilencePullSocket(kStereo, CDataSocket::kOpenLength)};
    int fLinks = 0;

private:
    int16_t fAmount = 0;
    bool fRefuses = false;
};

class EffectChain : public testing::Test {
protected:
    // The first sample of the chain's first frame: the source gives 0, each linked effect adds its amount.
    int FirstSample()
    {
        // Room for one stereo frame, of which only channel 0 is returned.
        int16_t frame[2] = {};
        EXPECT_EQ(fChain->Read(frame, 1, 0), 1);
        return frame[0];
    }
    // Must stay declared before fChain, whose initialiser uses it: members are initialised in the
    // order of declaration.
    TRackPtr<NumberedSound> fSource{new NumberedSound(2, 1000)};
    TRackPtr<CPullChainedArray> fChain{new CPullChainedArray(kStereo, fSource, 3)};
    // Every combination of these amounts has a different sum, so one sample tells which effects
    // ran: 301 is slots 0 and 2, 321 is all three.
    TRackPtr<AddingEffect> fEffects[3] = {new AddingEffect(1), new AddingEffect(20), new AddingEffect(300)};
};

TEST_F(EffectChain, EmptySlotsDeliverTheSourceInTheChainsFormat)
{
    // One float channel also makes a 4-byte frame, though the source's 4 bytes are two 16-bit
    // samples.
    fChain = new CPullChainedArray(CSoundTraits(CSampleType::kFloat32, 1, 44100), fSource, 3);
    EXPECT_EQ(fChain->CountSources(false), 0);
    EXPECT_EQ(fChain->CountSources(true), 0);
    EXPECT_EQ(fChain->GetFrameSize(), 4);
    EXPECT_EQ(fChain->GetFrameCount(), 1000);
    float samples[4] = {};
    EXPECT_EQ(fChain->Read(samples, 4, 10), 4);
    // 10 * 13 + 0 = 130. Channel 1 holds 131 there, so an average of both channels would fail this
    // check.
    EXPECT_FLOAT_EQ(samples[3], float(130) / 32768.0f);  // frame 13, channel 0
    EXPECT_EQ(fChain->GetLastLink().Get(), fSource.Get());
}

TEST_F(EffectChain, LinksTheActiveSlotsInOrderWhateverOrderTheyCameIn)
{
    // Slot 2 is filled first, and has to be linked again once slot 0 arrives ahead of it.
    // SetSource does this without a call to RelinkSources.
    fChain->SetSource(2, fEffects[2]);
    fChain->SetSource(0, fEffects[0]);
    EXPECT_EQ(fEffects[2]->fSource.Get(), fEffects[0].Get());  // across the empty slot 1
    EXPECT_EQ(fEffects[0]->fSource.Get(), fSource.Get());
    EXPECT_EQ(FirstSample(), 301);
    EXPECT_EQ(fChain->GetLastLink().Get(), fEffects[2].Get());

    fChain->SetSource(1, fEffects[1]);
    EXPECT_EQ(FirstSample(), 321);
    fChain->SetSource(1, nullptr);  // emptied: linked around
    EXPECT_EQ(FirstSample(), 301);
    EXPECT_EQ(fEffects[2]->fSource.Get(), fEffects[0].Get());
}

TEST_F(EffectChain, AMutedSlotIsLeftOutUntilItIsUnmuted)
{
    fChain->SetSource(0, fEffects[0]);
    fChain->SetSource(1, fEffects[1]);
    fChain->SetMuted(0, true);
    fChain->RelinkSources();
    EXPECT_EQ(fEffects[1]->fSource.Get(), fSource.Get());
    // A muted slot still counts as filled; passing true leaves it out.
    EXPECT_EQ(fChain->CountSources(false), 2);
    EXPECT_EQ(fChain->CountSources(true), 1);
    EXPECT_EQ(FirstSample(), 20);
    fChain->SetMuted(0, false);
    fChain->RelinkSources();
    EXPECT_EQ(fEffects[1]->fSource.Get(), fEffects[0].Get());
    EXPECT_EQ(FirstSample(), 21);
}

TEST_F(EffectChain, ARefusingSlotIsBypassed)
{
    // Its 4000 would stand out in the sum if the slot were linked after all.
    TRackPtr<AddingEffect> refusing(new AddingEffect(4000, true));
    fChain->SetSource(0, fEffects[0]);
    fChain->SetSource(1, refusing);
    fChain->SetSource(2, fEffects[2]);
    EXPECT_EQ(fEffects[2]->fSource.Get(), fEffects[0].Get());
    EXPECT_EQ(FirstSample(), 301);
}

TEST_F(EffectChain, SlotsOutsideTheChainChangeNothing)
{
    fChain->SetSource(0, fEffects[0]);
    // Taken after SetSource, because filling the slot already links the effect.
    const int links = fEffects[0]->fLinks;
    fChain->SetSource(3, fEffects[1]);
    fChain->SetSource(-1, fEffects[1]);
    EXPECT_EQ(fEffects[0]->fLinks, links);  // not relinked
    EXPECT_EQ(fChain->GetSource(3).Get(), nullptr);
    EXPECT_EQ(fChain->GetSource(-1).Get(), nullptr);
    EXPECT_EQ(fChain->GetSource(0).Get(), fEffects[0].Get());
    EXPECT_FALSE(fChain->IsMuted(7));
}

TEST_F(EffectChain, ANewSourceOfAnyRateIsAdaptedToTheChain)
{
    EXPECT_FALSE(fChain->ChangeSoundSource(nullptr));
    // The refused null leaves the old source in place, and a frame can still be read from it.
    EXPECT_EQ(FirstSample(), 0);
    // Half the rate: the chain still delivers 44.1 kHz, twice the frames.
    TRackPtr<CSoundPullSocket> slow(new NumberedSound(2, 1000, false, 22050));
    EXPECT_TRUE(fChain->ChangeSoundSource(slow));
    EXPECT_EQ(fChain->GetSampleRate(), 44100);
    // 1000 frames at 22050 Hz last as long as 2000 at 44100 Hz.
    EXPECT_EQ(fChain->GetFrameCount(), 2000);
    std::vector<int16_t> all(2 * 2100);
    // Asks for 100 frames more than there are, so the answer shows where the adapted sound ends.
    EXPECT_EQ(fChain->Read(all.data(), 2100, kAt), 2000);
    // An effect is handed the new source itself.
    fChain->SetSource(0, fEffects[0]);
    TRackPtr<CSoundPullSocket> other(new NumberedSound(2, 10));
    EXPECT_TRUE(fChain->ChangeSoundSource(other));
    EXPECT_EQ(fEffects[0]->fSource.Get(), other.Get());
}

}  // namespace
