/*
 * Runs real plug-in effects inside pull sockets and checks the sound that comes out, sample by
 * sample. A numbered source, whose values tell their frame and channel, feeds an effect socket
 * either directly or through a chain, and the chain turns the effect's floats back into 16-bit
 * samples. Reads pull from the far end, so positions, short reads and failures travel between
 * reader and source through the effect. An effect socket starts over a silent placeholder and must
 * be given its real source before a read means anything. The last test compares the rendering with
 * that of a separate plug-in host.
 */
#include "NumberedSound.h"

#include "audio/items/KRVFQuantizer.h"
#include "audio/pipeline/CAudioUnitSocket.h"
#include "audio/pipeline/CPullChainedArray.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/media/EffectUnit.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using platform::media::EffectChannels;
using platform::media::FindEffect;

const CSoundTraits kStereo(CSampleType::k16Bit, 2, 44100);
const CSoundTraits kFloatStereo(CSampleType::kFloat32, 2, 44100);

// Effects of the system's plug-in packages.
constexpr uint32_t kMonoAmplifier = 1048;
constexpr uint32_t kDelay = 1043;
constexpr uint32_t kPitchShifter = 1433;  // tells its delay

// A missing effect is recorded as a failure, but the null reference is still returned and the test
// goes on with it.
EffectComponentRef Effect(uint32_t id)
{
    EffectComponentRef effect = FindEffect(id);
    EXPECT_NE(effect, nullptr) << "effect " << id << " is not installed (packages.txt)";
    return effect;
}

// An effect socket made as the disc model makes them: over a placeholder until its chain links it.
TRackPtr<CAudioUnitEffectSocket> MakeEffect(uint32_t id, int latencyFactor = 2)
{
    // The silence has open length and a sample type unlike the effect's. It stands in until
    // SetSource on a chain or ChangeSoundSource puts the real source in its place.
    TRackPtr<CSoundPullSocket> placeholder(
        new CSilencePullSocket(CSoundTraits(CSampleType::kSwapped16Bit, 2, 44100), CDataSocket::kOpenLength));
    return new CAudioUnitEffectSocket(placeholder, kFloatStereo, Effect(id), 2, latencyFactor, 128, 2048,
                                      4096);
}

// The result shrinks to the frames actually read, two values each, so a short read shows in its
// size.
std::vector<int16_t> ReadAll(CSoundPullSocket& socket, int32_t frames, int64_t position)
{
    std::vector<int16_t> samples(size_t(frames) * 2);
    samples.resize(size_t(socket.Read(samples.data(), frames, position)) * 2);
    return samples;
}

// Without dither, a float that holds a 16-bit value comes back as that value, the same at every read.
class EffectSocket : public testing::Test {
protected:
    // The switch is static and shared by the whole program, so TearDown has to put it back for
    // tests that run later.
    void SetUp() override { KRVFQuantizer::sDitheringActive = false; }
    void TearDown() override { KRVFQuantizer::sDitheringActive = true; }
};

TEST(EffectChannelNegotiation, FollowsTheEffectsLayouts)
{
    // Layouts are pairs of inputs and outputs. The pair -1, -1 means any number as long as both
    // are equal, so 2 outputs force 2 inputs although 1 was wanted; -1, -2 leaves the two sides
    // independent, so the wanted 1 stands. With 3, -1 the input count is fixed at 3 whatever is
    // wanted, and 0 reports that no layout gives the outputs.
    const struct {
        std::vector<EffectChannels> layouts;
        int outputs;
        int wanted;
        int inputs;
    } cases[] = {
        {{}, 2, 1, 2},
        {{{1, 2}}, 2, 1, 2},  // one layout: as many in as out
        {{{1, 1}, {2, 2}}, 2, 2, 2},
        {{{1, 1}, {2, 2}}, 2, 1, 2},  // the best, widened by the converter
        {{{-1, -1}, {1, 1}}, 2, 1, 2},
        {{{-1, -2}, {1, 1}}, 2, 1, 1},
        {{{1, 1}, {4, 4}}, 2, 2, 0},  // none fits
        {{{3, -1}, {1, 1}}, 2, 2, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NegotiateEffectInputChannels(c.layouts, c.outputs, c.wanted), c.inputs)
            << c.layouts.size() << " layouts, wanted " << c.wanted;
}

TEST_F(EffectSocket, RefusesAnyOutputButFloatsBeforeOpeningTheEffect)
{
    TRackPtr<CSoundPullSocket> source(new NumberedSound(2, 100));
    // The effect is null here and in the next check. Getting the assertion first, and the missing
    // effect only once the format is right, shows the order of the checks.
    EXPECT_EQ(ErrorOf([&] { CAudioUnitRawSocket(source, kStereo, nullptr, 2, 4096); }), kErrAssertion);
    EXPECT_EQ(ErrorOf([&] { CAudioUnitRawSocket(source, kFloatStereo, nullptr, 2, 4096); }),
              platform::media::kErrEffectNotFound);
    // A slice of 0 frames could never make progress, so it is refused even with a valid effect.
    EXPECT_EQ(ErrorOf([&] { CAudioUnitRawSocket(source, kFloatStereo, Effect(kMonoAmplifier), 2, 0); }),
              kErrParam);
}

TEST_F(EffectSocket, AnAmplifierInAChainScalesEveryChannel)
{
    TRackPtr<CAudioUnitEffectSocket> amplifier = MakeEffect(kMonoAmplifier);
    ASSERT_EQ(amplifier->GetAudioUnit()->SetParameter(0, 0.5f), kNoErr);
    EXPECT_EQ(amplifier->GetPreRoll(), 128);  // no delay told: the least pre-roll
    TRackPtr<CSoundPullSocket> source(new NumberedSound(2, 3000));
    // The chain has three places and only the first is filled; the empty ones let the sound
    // through.
    TRackPtr<CPullChainedArray> chain(new CPullChainedArray(kStereo, source, 3));
    chain->SetSource(0, amplifier);
    // The source holds 10 * frame + channel, so value 2001, which is frame 1000 of channel 1,
    // starts as 10001 and should come back near 5000.5.
    const std::vector<int16_t> halved = ReadAll(*chain, 3000, 0);
    ASSERT_EQ(halved.size(), 6000u);
    // Within the one step that the way back to 16 bits truncates.
    for (size_t i = 0; i < halved.size(); ++i)
        ASSERT_NEAR(halved[i], (10 * (int(i) / 2) + int(i) % 2) / 2.0, 1.0) << i;
    // Muted, the chain passes the source untouched.
    chain->SetMuted(0, true);
    chain->RelinkSources();
    EXPECT_EQ(ReadAll(*chain, 3, 100), (std::vector<int16_t>{1000, 1001, 1010, 1011, 1020, 1021}));
}

TEST_F(EffectSocket, ADelayReadAfterASeekMatchesTheStraightRead)
{
    // This sound climbs by one a frame, so 20000 frames fit in 16 bits; at ten a frame it would
    // pass 32767 at frame 3277.
    TRackPtr<CSoundPullSocket> source(new NumberedSound(2, 20000, false, 44100, 1));
    const auto run = [&](TRackPtr<CAudioUnitEffectSocket> delay) {
        EXPECT_EQ(delay->GetAudioUnit()->SetParameter(0, 0.001f), kNoErr);  // 44 frames, under the pre-roll
        EXPECT_TRUE(delay->ChangeSoundSource(source));
        return TRackPtr<CPullChainedArray>(new CPullChainedArray(kStereo, delay, 0));
    };
    TRackPtr<CPullChainedArray> straight = run(MakeEffect(kDelay));
    const std::vector<int16_t> whole = ReadAll(*straight, 12000, 0);
    TRackPtr<CPullChainedArray> seeking = run(MakeEffect(kDelay));
    // Reading at 15000 first fills the delay with later sound. Going back to 10000 must replace it
    // with the frames just before 10000, which the pre-roll of at least 128 frames supplies to a
    // delay of 44.
    ReadAll(*seeking, 500, 15000);
    const std::vector<int16_t> after = ReadAll(*seeking, 2000, 10000);
    ASSERT_EQ(after.size(), 4000u);
    // Frame 10000 of the straight read starts at value 20000, since each frame has two.
    EXPECT_TRUE(std::equal(after.begin(), after.end(), whole.begin() + 20000));
    // The wet half of the sound is the source 44 frames earlier: the delay did run.
    EXPECT_NE(after[0], int16_t(10000));
}

TEST_F(EffectSocket, PastTheEndOfItsSourceARawSocketRendersSilenceAndThenStops)
{
    TRackPtr<CSoundPullSocket> source(new NumberedSound(2, 1000));
    TRackPtr<CAudioUnitRawSocket> raw(
        new CAudioUnitRawSocket(source, kFloatStereo, Effect(kMonoAmplifier), 2, 512));
    EXPECT_EQ(raw->GetFrameCount(), 1000);
    // Filling with 9 proves that the zeros checked below were written by the read.
    std::vector<float> out(3000 * 2, 9.0f);
    // Slices of 512 cover frames 0 to 511 and 512 to 1023. The second finds 488 source frames and
    // 24 of silence, and 1024 is returned although 3000 were asked for.
    EXPECT_EQ(raw->Read(out.data(), 3000, 0), 1024);  // the slice that reached the end, then no more
    EXPECT_FLOAT_EQ(out[999 * 2], 9990.0f / 32768.0f);
    EXPECT_EQ(out[1000 * 2], 0.0f);
    EXPECT_EQ(out[1023 * 2 + 1], 0.0f);
}

TEST_F(EffectSocket, ASourceFailureReachesTheReaderAndTheNextReadGoesOn)
{
    class Failing : public NumberedSound {
    public:
        using NumberedSound::NumberedSound;
        int32_t Read(void* buffer, int32_t frames, int64_t position) override
        {
            // The flag is cleared before the throw, because nothing after the throw runs; so just
            // the first read fails.
            if (fFail) {
                fFail = false;
                LException::Throw(kErrFileNotFound);
            }
            return NumberedSound::Read(buffer, frames, position);
        }
        bool fFail = true;
    };
    TRackPtr<CSoundPullSocket> source(new Failing(2, 1000));
    TRackPtr<CAudioUnitRawSocket> raw(
        new CAudioUnitRawSocket(source, kFloatStereo, Effect(kMonoAmplifier), 2, 512));
    std::vector<float> out(200 * 2);
    EXPECT_EQ(ErrorOf([&] { raw->Read(out.data(), 200, 0); }), kErrFileNotFound);
    // The same position is asked for again and comes back in full, so the failed read has used up
    // nothing.
    EXPECT_EQ(raw->Read(out.data(), 200, 0), 200);
    EXPECT_FLOAT_EQ(out[2 * 150 + 1], 1501.0f / 32768.0f);
}

TEST_F(EffectSocket, ItsStoredStateRestoresTheSameSound)
{
    TRackPtr<CSoundPullSocket> source(new NumberedSound(2, 1000));
    TRackPtr<CAudioUnitEffectSocket> first = MakeEffect(kMonoAmplifier);
    first->GetAudioUnit()->SetParameter(0, 0.25f);
    const TCFData saved = first->GetSaveData();
    first->ChangeSoundSource(source);
    const std::vector<int16_t> expected =
        ReadAll(*TRackPtr<CPullChainedArray>(new CPullChainedArray(kStereo, first, 0)), 500, 0);

    TRackPtr<CAudioUnitEffectSocket> second = MakeEffect(kMonoAmplifier);
    std::vector<uint32_t> told;
    second->GetAudioUnit()->AddParameterListener([&](uint32_t port) { told.push_back(port); });
    const char garbage[] = "not a list";
    // The 10 bytes leave out the terminating zero. Refused data must change no parameter and call
    // no listener, as the next two checks show.
    EXPECT_EQ(second->SetSaveData(TCFData(garbage, 10)), kErrParam);
    EXPECT_FLOAT_EQ(second->GetAudioUnit()->GetParameter(0), 1.0f);  // kept
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(second->SetSaveData(saved), kNoErr);
    // A restored state is announced once for all parameters, not once for each.
    EXPECT_EQ(told, std::vector<uint32_t>{platform::media::EffectUnit::kAnyParameter});
    second->ChangeSoundSource(source);
    EXPECT_EQ(ReadAll(*TRackPtr<CPullChainedArray>(new CPullChainedArray(kStereo, second, 0)), 500, 0),
              expected);

    // Another effect's state is refused.
    EXPECT_EQ(MakeEffect(kDelay)->SetSaveData(saved), platform::media::kErrEffectInvalidProperty);
}

TEST_F(EffectSocket, ThePreRollFollowsTheDelayTheEffectTells)
{
    TRackPtr<CAudioUnitEffectSocket> shifter = MakeEffect(kPitchShifter);
    TRackPtr<CSoundPullSocket> source(new NumberedSound(2, 100));
    TRackPtr<CAudioUnitRawSocket> raw(
        new CAudioUnitRawSocket(source, kFloatStereo, Effect(kPitchShifter), 2, 4096));
    ASSERT_GT(raw->GetLatency(), 0.0);
    // The latency is in seconds and the factor 2 is MakeEffect's default. A latency of 0.01 s
    // would give 441 * 2 = 882 frames, while 0.001 s would give 88 and be raised to 128.
    const double frames = std::trunc(raw->GetLatency() * 44100) * 2;
    EXPECT_EQ(shifter->GetPreRoll(), int32_t(std::clamp(frames, 128.0, 2048.0)));
    // A factor of 0 turns the pre-roll off altogether; the least of 128 does not apply.
    EXPECT_EQ(MakeEffect(kPitchShifter, 0)->GetPreRoll(), 0);
}

}  // namespace

namespace {

// The 16-bit samples of a mono WAVE file as sound.
class WaveSamples : public CSoundPullSocket {
public:
    explicit WaveSamples(std::vector<int16_t> samples)
        : CSoundPullSocket(CSoundTraits(CSampleType::k16Bit, 1, 44100)), fSamples(std::move(samples))
    {
    }
    int32_t Read(void* buffer, int32_t frames, int64_t position) override
    {
        if (position != kCurrentPosition)
            fPosition = position;
        // What is left limits the read: with 100 samples to go, a request for 512 gives 100, and
        // at the end it gives 0.
        const auto n = int32_t(std::clamp<int64_t>(int64_t(fSamples.size()) - fPosition, 0, frames));
        std::memcpy(buffer, fSamples.data() + fPosition, size_t(n) * 2);
        fPosition += n;
        return n;
    }
    int64_t GetFrameCount() const override { return int64_t(fSamples.size()); }

private:
    std::vector<int16_t> fSamples;
    int64_t fPosition = 0;
};

std::vector<int16_t> WaveData(const std::filesystem::path& file)
{
    const std::vector<uint8_t> bytes = ReadBytes(file);
    // The end of the literal is moved back by one so that its terminating zero is not part of the
    // search. Four bytes of little-endian size follow the name, and the samples start 8 bytes
    // after it.
    const auto data =
        std::search(bytes.begin(), bytes.end(), std::begin("data"), std::end("data") - 1) - bytes.begin();
    const uint32_t size = uint32_t(bytes[size_t(data + 4)]) | uint32_t(bytes[size_t(data + 5)]) << 8 |
                          uint32_t(bytes[size_t(data + 6)]) << 16 | uint32_t(bytes[size_t(data + 7)]) << 24;
    std::vector<int16_t> samples(size / 2);
    // The bytes are copied as they stand, which needs a 16-bit file and a little-endian machine.
    std::memcpy(samples.data(), bytes.data() + data + 8, samples.size() * 2);
    return samples;
}

TEST_F(EffectSocket, TheAmplifierGivesWhatTheReferenceHostGives)
{
    TempFolder folder;
    // Two seconds of noise and a sine are mixed into one channel and brought to 2 dB below full
    // scale, so the whole range is exercised without clipping.
    ShellOutput("sox -n -r 44100 -c 1 -b 16 " + Quoted((folder / "in.wav").string()) +
                " synth 2 pinknoise sine 330 remix 1v0.6,2v0.3 norm -2");
    ShellOutput("applyplugin " + Quoted((folder / "in.wav").string()) + " " +
                Quoted((folder / "out.wav").string()) + " " + Quoted(Effect(kMonoAmplifier)->library) +
                " amp_mono 0.5");
    const std::vector<int16_t> source = WaveData(folder / "in.wav");
    const std::vector<int16_t> reference = WaveData(folder / "out.wav");
    ASSERT_EQ(reference.size(), source.size());
    TRackPtr<CAudioUnitRawSocket> raw(new CAudioUnitRawSocket(new WaveSamples(source),
                                                              CSoundTraits(CSampleType::kFloat32, 1, 44100),
                                                              Effect(kMonoAmplifier), 1, 4096));
    ASSERT_EQ(raw->GetAudioUnit()->SetParameter(0, 0.5f), kNoErr);
    std::vector<float> rendered(source.size());
    ASSERT_EQ(raw->Read(rendered.data(), int32_t(rendered.size()), 0), int32_t(rendered.size()));
    // Back to 16 bits as the reference host does it, a step down from full scale; the program's own way
    // back is the dither quantiser's.
    size_t differing = 0;
    // Floor rounds towards minus infinity, unlike a cast: a source sample of -3 halves to -1.5 and
    // becomes -2, where a cast would give -1.
    for (size_t i = 0; i < source.size(); ++i)
        differing += int16_t(std::floor(rendered[i] * 32768.0f)) != reference[i];
    EXPECT_EQ(differing, 0u);
}

}  // namespace
