// Sound traits and the sound sockets: frame sizes that follow the format, durations in ticks, pushes
// of known and open lengths in blocks, silence in each format's zero, progress that follows the
// position, and the converter input socket that changes the sample type on the way.
#include "audio/pipeline/CSoundConverterInputSocket.h"
#include "audio/pipeline/CSoundSocket.h"

#include "NumberedSound.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <cstring>
#include <vector>

namespace {

using Calls = std::vector<std::pair<int32_t, int64_t>>;
constexpr int64_t kAt = CDataSocket::kCurrentPosition;

// Frames whose samples are 100 times the frame's number plus the channel's.
class ToneSource : public NumberedSound {
public:
    // Frame 328 would be 32,800, past the 16-bit range, so tests that compare values keep to the
    // first frames; the longer sources serve for counting only.
    ToneSource(int channels, int64_t frames, bool open = false)
        : NumberedSound(channels, frames, open, 44100, 100)
    {
    }
};

// Accepts every write whole and keeps its size, position and bytes, so a test can check both how
// the sound was cut into blocks and what arrived.
class SoundSink : public CSoundPushSocket {
public:
    explicit SoundSink(const CSoundTraits& traits) : CSoundPushSocket(traits) {}
    int32_t Write(const void* buffer, int32_t frames, int64_t position) override
    {
        fWrites.emplace_back(frames, position);
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        // The byte count follows the sink's own frame size, so the pushing side must already have
        // converted to the sink's format. The product is taken in 64 bits.
        fBytes.insert(fBytes.end(), bytes, bytes + int64_t(frames) * GetFrameSize());
        return frames;
    }
    void Flush(bool final) override { fFlushes.push_back(final); }

    // T has to be the sink's sample type, as the bytes are only reinterpreted, not converted.
    // Copying them avoids reading a byte vector through a pointer of another type.
    template <class T>
    std::vector<T> Samples() const
    {
        std::vector<T> samples(fBytes.size() / sizeof(T));
        std::memcpy(samples.data(), fBytes.data(), samples.size() * sizeof(T));
        return samples;
    }

    Calls fWrites;
    std::vector<bool> fFlushes;
    std::vector<uint8_t> fBytes;
};

class CountingIndicator : public CProgressIndicator {
public:
    void SetTotalToDo(int64_t total) override { fTotal = total; }
    void UpdateProgress(int64_t delta) override { fDeltas.push_back(delta); }
    void CheckCancelCondition() override
    {
        // Code 1 is simply a value the test can recognise when it comes out of the read.
        if (fCancel)
            LException::Throw(1);
    }
    // Starts at -1 so that a total reported as 0 differs from none reported.
    int64_t fTotal = -1;
    std::vector<int64_t> fDeltas;
    bool fCancel = false;
};

const CSoundTraits kStereo16(CSampleType::k16Bit, 2, 44100);

}  // namespace

TEST(SoundTraits, FrameSizesDurationsAndEquality)
{
    EXPECT_EQ(CSoundTraits(CSampleType::k16Bit, 2, 44100).GetTraitsFrameSize(), 4);
    EXPECT_EQ(CSoundTraits(CSampleType::k24Bit, 6, 48000).GetTraitsFrameSize(), 18);
    EXPECT_EQ(CSoundTraits(CSampleType::kFloat64, 1, 48000).GetTraitsFrameSize(), 8);
    // These type values yield a frame size of 0, whatever the channel count.
    EXPECT_EQ(CSoundTraits(CSampleType::Type(0), 2, 48000).GetTraitsFrameSize(), 0);
    EXPECT_EQ(CSoundTraits(CSampleType::Type(25), 6, 48000).GetTraitsFrameSize(), 0);

    const CSoundTraits at48(CSampleType::k16Bit, 2, 48000);
    // A second is 28,224,000 ticks, which makes a frame 588 ticks at 48,000 Hz and 640 at 44,100
    // Hz.
    EXPECT_EQ(at48.Convert(KDuration{28224000}), 48000);
    // One tick short of a frame counts as none. Division cuts toward zero, so -1000 / 588 gives
    // -1, not -2.
    EXPECT_EQ(at48.Convert(KDuration{587}), 0);
    EXPECT_EQ(at48.Convert(KDuration{-1000}), -1);
    EXPECT_EQ(kStereo16.Convert(int64_t(44100)).ticks, 28224000);
    EXPECT_EQ(kStereo16.Convert(KDuration{639}), 0);

    EXPECT_TRUE(kStereo16 == CSoundTraits(CSampleType::k16Bit, 2, 44100));
    EXPECT_FALSE(kStereo16 == CSoundTraits(CSampleType::k16Bit, 1, 44100));
    EXPECT_FALSE(kStereo16 == CSoundTraits(CSampleType::kSwapped16Bit, 2, 44100));
    EXPECT_FALSE(kStereo16 == at48);

    // The frame size follows the format, also when it is changed through the traits.
    TRackPtr<ToneSource> mono(new ToneSource(1, 10));
    EXPECT_EQ(mono->GetFrameSize(), 2);
    mono->SetChannels(2);
    EXPECT_EQ(mono->GetFrameSize(), 4);
    // Changing the format through the base class must reach the socket's frame size too: 2
    // channels of 8 bytes are 16. A stale size would make reads and writes miscount their bytes.
    CSoundTraits& traits = *mono;
    traits.SetSampleType(CSampleType::kFloat64);
    EXPECT_EQ(mono->GetFrameSize(), 16);
    traits.SetSampleRate(22050);
    EXPECT_EQ(mono->GetFrameSize(), 16);
    TRackPtr<SoundSink> sink(new SoundSink(kStereo16));
    static_cast<CSoundTraits&>(*sink).SetChannels(6);
    EXPECT_EQ(sink->GetFrameSize(), 12);
}

TEST(SoundPush, KnownAndOpenLengthsGoInBlocksAndEndOnAShortRead)
{
    struct Case {
        const char* name;
        int64_t frames;
        bool open;
        Calls reads;
    };
    // With a known length the last block is cut to what remains and no read follows the end. An
    // open length is read at the current position until a read comes up short, here the third,
    // which asks for 4 and gets 2.
    const Case cases[] = {
        {"known length", 10, false, {{4, 0}, {4, 4}, {2, 8}}},
        {"a whole number of blocks", 8, false, {{4, 0}, {4, 4}}},
        {"no frames", 0, false, {}},
        {"open length", 10, true, {{4, kAt}, {4, kAt}, {4, kAt}}},
    };
    for (const Case& c : cases) {
        TRackPtr<ToneSource> source(new ToneSource(2, c.frames, c.open));
        TRackPtr<SoundSink> sink(new SoundSink(kStereo16));
        source->PushSoundTo(sink, 0.5, 4, nullptr);
        EXPECT_EQ(source->fReads, c.reads) << c.name;
        // One flush per push, not a final one, and it comes even when there were no frames.
        EXPECT_EQ(sink->fFlushes, std::vector<bool>{false}) << c.name;
        EXPECT_EQ(sink->fBytes.size(), size_t(c.frames * 4)) << c.name;
        if (c.open) {
            // The last write has the 2 frames delivered, not the 4 asked for.
            EXPECT_EQ(sink->fWrites, (Calls{{4, kAt}, {4, kAt}, {2, kAt}})) << c.name;
        }
    }

    // Part of the stream, from a position; a source that ends early ends it.
    TRackPtr<ToneSource> source(new ToneSource(2, 10));
    TRackPtr<SoundSink> sink(new SoundSink(kStereo16));
    // Five frames from frame 3 in blocks of 2 become reads of 2, 2 and 1. The return value is the
    // number of frames pushed.
    EXPECT_EQ(source->PushSomeSoundTo(sink, 5, 3, 0.5, 2, nullptr), 5);
    EXPECT_EQ(source->fReads, (Calls{{2, 3}, {2, 5}, {1, 7}}));
    EXPECT_EQ(sink->Samples<int16_t>().front(), 300);
    // Only frames 8 and 9 exist, so 2 of the 50 are pushed.
    EXPECT_EQ(source->PushSomeSoundTo(sink, 50, 8, 0.5, 4, nullptr), 2);
    EXPECT_EQ(source->PushSomeSoundTo(sink, 0, 0, 0.5, 4, nullptr), 0);
    // One flush for each of the three pushes, the empty one included.
    EXPECT_EQ(sink->fFlushes.size(), 3u);
}

TEST(SoundPush, IntoASinkOfAnotherSampleTypeConverts)
{
    TRackPtr<ToneSource> source(new ToneSource(2, 9));
    TRackPtr<SoundSink> sink(new SoundSink(CSoundTraits(CSampleType::kFloat32, 2, 44100)));
    source->PushSoundTo(sink, 0.5, 4, nullptr);
    const std::vector<float> samples = sink->Samples<float>();
    ASSERT_EQ(samples.size(), 18u);
    // Sample 16 is the left channel of frame 8: 800 / 32768. Full scale is 32768, so the 16-bit
    // values come out exact in float.
    EXPECT_EQ(samples[16], float((100 * 8) / 32768.0));
    EXPECT_EQ(samples[17], float((100 * 8 + 1) / 32768.0));

    // Across a change of rate the length is counted at the sink's rate, the tail included.
    TRackPtr<ToneSource> longer(new ToneSource(2, 44100));
    TRackPtr<SoundSink> faster(new SoundSink(CSoundTraits(CSampleType::k16Bit, 2, 48000)));
    longer->PushSoundTo(faster, 0.5, 4096, nullptr);
    // One second of sound: 44,100 frames in, 48,000 frames of 4 bytes out.
    EXPECT_EQ(faster->fBytes.size(), size_t(48000 * 4));
}

TEST(SoundSockets, SilenceIsEachFormatsZero)
{
    TRackPtr<CSilencePullSocket> unsignedSilence(
        new CSilencePullSocket(CSoundTraits(CSampleType::kUnsigned8Bit, 2, 44100), CDataSocket::kOpenLength));
    EXPECT_EQ(unsignedSilence->GetFrameCount(), CDataSocket::kOpenLength);
    std::vector<uint8_t> bytes(8, 0);
    EXPECT_EQ(unsignedSilence->Read(bytes.data(), 4, kAt), 4);
    EXPECT_EQ(bytes, std::vector<uint8_t>(8, 127));  // not 0, which is full negative
    // A null buffer is allowed: the frames are counted and nothing is written.
    EXPECT_EQ(unsignedSilence->Read(nullptr, 6, 0), 6);
    // The count comes back as it was given, even when negative.
    EXPECT_EQ(unsignedSilence->Read(bytes.data(), -2, 0), -2);

    TRackPtr<CSilencePullSocket> signedSilence(new CSilencePullSocket(kStereo16, 3));
    std::vector<int16_t> samples(6, 9);
    EXPECT_EQ(signedSilence->Read(samples.data(), 3, 0), 3);
    EXPECT_EQ(samples, std::vector<int16_t>(6, 0));
    EXPECT_EQ(signedSilence->GetFrameCount(), 3);
}

TEST(SoundSockets, ProgressFollowsThePositionAndACancelEndsTheRead)
{
    CountingIndicator indicator;
    TRackPtr<ToneSource> open(new ToneSource(2, 100, true));
    TRackPtr<CProgressReporterPullSocket> reporter(new CProgressReporterPullSocket(open, &indicator));
    // An open length has no total to announce, so the indicator is given 0.
    EXPECT_EQ(indicator.fTotal, 0);
    EXPECT_EQ(reporter->GetFrameCount(), CDataSocket::kOpenLength);
    EXPECT_EQ(reporter->GetFrameSize(), 4);

    CountingIndicator known;
    TRackPtr<ToneSource> source(new ToneSource(2, 5000));
    reporter = TRackPtr<CProgressReporterPullSocket>(new CProgressReporterPullSocket(source, &known));
    EXPECT_EQ(known.fTotal, 5000);
    std::vector<int16_t> buffer(2 * 100);
    reporter->Read(buffer.data(), 100, kAt);
    reporter->Read(buffer.data(), 100, 1100);  // a jump of 1,000 frames counts as progress
    // Progress is the distance the position moved: from 0 to 100, then from 100 to 1200, the end
    // of the second read.
    EXPECT_EQ(known.fDeltas, (std::vector<int64_t>{100, 1100}));
    known.fCancel = true;
    // The indicator's exception passes through Read to the caller.
    EXPECT_EQ(ErrorOf([&] { reporter->Read(buffer.data(), 100, kAt); }), 1);
}

TEST(SoundConverterInput, ConvertsInChunksAndPassesTheSameTypeStraightThrough)
{
    TRackPtr<ToneSource> source(new ToneSource(2, 10));
    // The last argument is the chunk size: the source is read and converted 3 frames at a time.
    TRackPtr<CSoundConverterInputSocket> floats(
        new CSoundConverterInputSocket(source, CSampleType::kFloat32, {}, 3));
    EXPECT_EQ(floats->GetFrameSize(), 8);
    EXPECT_EQ(floats->GetFrameCount(), 10);
    std::vector<float> out(2 * 12, -9.0f);
    EXPECT_EQ(floats->Read(out.data(), 12, 0), 10);
    // Each chunk names its position. The fourth asks for 3 at frame 9 and gets 1, and that short
    // read ends the loop at 10 frames.
    EXPECT_EQ(source->fReads, (Calls{{3, 0}, {3, 3}, {3, 6}, {3, 9}}));
    // The right channel of the last frame: 9 x 100 + 1.
    EXPECT_EQ(out[19], float(901 / 32768.0));
    EXPECT_EQ(out[20], -9.0f);  // nothing past the frames delivered
    EXPECT_EQ(floats->Read(out.data(), 0, 0), 0);

    TRackPtr<ToneSource> other(new ToneSource(2, 4));
    TRackPtr<CSoundConverterInputSocket> same(
        new CSoundConverterInputSocket(other, CSampleType::k16Bit, {}, 3));
    std::vector<int16_t> raw(8);
    EXPECT_EQ(same->Read(raw.data(), 4, 0), 4);
    // The chunk size of 3 plays no part when there is nothing to convert.
    EXPECT_EQ(other->fReads, (Calls{{4, 0}}));  // one read, no chunks
    EXPECT_EQ(raw[7], 301);

    // A source of other channels is refused; one of another type is taken and converted.
    TRackPtr<ToneSource> mono(new ToneSource(1, 4));
    // After the refusal the converter stays on its old source, which the chain built next reads
    // through.
    EXPECT_FALSE(floats->ChangeSoundSource(mono));
    // Now the sound goes from 16 bits to float in one converter and back to 16 bits in the other,
    // so this one must start converting where it passed samples through before.
    EXPECT_TRUE(same->ChangeSoundSource(floats));
    EXPECT_EQ(same->Read(raw.data(), 2, 0), 2);
    // Sample 3 is the right channel of frame 1, 101 at the source; the margin of 2 leaves room for
    // the dither.
    EXPECT_NEAR(raw[3], 101, 2);  // float to 16 bits goes through the dithering funnel

    // A type that no funnel reaches is refused instead of read through a buffer of the wrong size.
    EXPECT_EQ(ErrorOf([&] { CSoundConverterInputSocket(source, CSampleType::Type(31), {}, 3); }), kErrParam);
}
