/*
 * Checks CSoundItem, alone and in linked pairs, by reading its output and comparing it with what
 * sox makes, with the bare source or with values worked out by hand. A test wraps a source through
 * ItemOver, sets trims, gains, fades or links, then pulls frames either with Read at a given
 * position or with ReadFrames at the frame mark. Files exchanged with sox lie in the one folder of
 * SoxFiles::Shared(), so the names given to Saved, SoxSource and GrainyMusic have to differ
 * between tests. Fade and crossfade tests near the end use steady levels instead of music, so that
 * a sample can be read directly as a gain.
 */
#include "MemorySource.h"

#include "audio/items/CMixedSource.h"
#include "audio/items/CQTSoundItem.h"
#include "audio/items/CSoundItem.h"
#include "audio/items/KRVFQuantizer.h"
#include "audio/pipeline/CPullChainedArray.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>

namespace {

constexpr double kSecond = KDuration::kTicksPerSecond;
const CSoundTraits kCD(CSampleType::k16Bit, 2, 44100);
// Differs from kCD in byte order alone, so frame counts computed with kCD also hold for items that
// deliver in this format.
const CSoundTraits kCDBigEndian(CSampleType::kSwapped16Bit, 2, 44100);

KDuration Seconds(double seconds)
{
    // The product is taken in floating point, so fractions, negative times and NAN reach the item
    // as they are; the clamping tests depend on that.
    return KDuration{seconds * kSecond};
}

TRackPtr<CSoundItem> ItemOver(const TRackPtr<CSoundItemSource>& source, const CSoundTraits& traits)
{
    return TRackPtr<CSoundItem>(new CSoundItem(source, traits));
}

// The whole track of an item, in the requested format, read at the frame mark in CD-sector pieces.
std::vector<uint8_t> ReadTrack(CSoundItem& item, const CSoundTraits& requested)
{
    // Taken from the item rather than its source, so trims and the part of an overlap that goes to
    // the next item are already left out.
    const int64_t frames = requested.Convert(item.ItemDuration());
    const int32_t frameSize = requested.GetTraitsFrameSize();
    std::vector<uint8_t> bytes(size_t(frames * frameSize));
    // ReadFrames goes on from the frame mark, so without this a second pass over the same item
    // would start where the last read ended.
    item.SetFrameMark(KDuration{0});
    for (int64_t at = 0; at < frames; at += 588) {
        // The last piece is usually short: 104517 frames are 177 pieces of 588 and one of 441.
        int32_t count = int32_t(std::min<int64_t>(588, frames - at));
        // ReadFrames gets count by pointer and may change it, so the requested number is kept
        // aside for the comparison.
        const int32_t wanted = count;
        item.ReadFrames(reinterpret_cast<char*>(bytes.data() + at * frameSize), &count);
        EXPECT_EQ(count, wanted) << at;
    }
    return bytes;
}

std::filesystem::path Saved(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path file = SoxFiles::Shared().Folder() / name;
    WriteBytes(file, bytes);
    return file;
}

// One figure of `sox stats` for the raw samples of a file (channel 0 = all of them together).
double SoxStat(const std::string& input, const std::string& figure, int channel = 0)
{
    // With a channel number, remix cuts the input down to that channel before stats sees it, so
    // the figure found is that channel's own; channels count from 1.
    const std::string remix = channel ? " remix " + std::to_string(channel) : "";
    // sox prints its statistics on the error stream, hence the redirection; -n drops the audio
    // itself.
    const std::string out = ShellOutput("sox " + input + " -n" + remix + " stats 2>&1");
    const size_t at = out.find(figure);
    if (at == std::string::npos)
        throw std::runtime_error("no " + figure + " in: " + out);
    // Takes the first number after the figure's name, which for several channels is the overall
    // column. A silent channel's "-inf" is found by its minus sign, and stod reads it as negative
    // infinity.
    return std::stod(out.substr(out.find_first_of("-0123456789", at + figure.size())));
}

// Raw files have no header, so sox has to be told encoding, byte order, channels and rate, all
// ahead of the file name. Float32 and the two 16-bit types are described correctly; another sample
// type would be passed off as signed 16-bit little-endian.
std::string RawInput(const std::filesystem::path& file, const CSoundTraits& traits)
{
    const bool floats = traits.GetSampleType() == CSampleType::kFloat32;
    const bool big = traits.GetSampleType() == CSampleType::kSwapped16Bit;
    return std::string("-t raw ") + (floats ? "-e float -b 32" : "-e signed -b 16") + (big ? " -B" : " -L") +
           " -c " + std::to_string(traits.GetChannels()) + " -r " + std::to_string(traits.GetSampleRate()) +
           " " + Quoted(file.string());
}

TEST(SoundItem, ATrimCutsExactlyThatMuchOfAFile)
{
    SoxFiles& sox = SoxFiles::Shared();
    const std::filesystem::path wave = sox.Make("s16.wav", "-b 16 -e signed");
    // The WAVE file holds little-endian samples and the item is asked for big-endian ones, so the
    // byte comparison below covers the swap as well as the trim.
    TRackPtr<CSoundItem> item =
        ItemOver(TRackPtr<CSoundItemSource>(new CQTSoundItem(Spec(wave))), kCDBigEndian);
    item->SetTrimOffsets(Seconds(0.5), Seconds(0.25));
    // From 132300 frames, 22050 go at the start and 11025 at the end, which leaves 99225.
    EXPECT_EQ(kCD.Convert(item->ItemDuration()), 3 * 44100 - 22050 - 11025);
    const std::vector<uint8_t> ours = ReadTrack(*item, kCDBigEndian);
    const std::filesystem::path cut = sox.Folder() / "trimmed.raw";
    // In sox's trim, =2.75 is a position counted from the start of the audio, so the end trim of
    // 0.25 seconds becomes 3 - 0.25. The -D switch turns dither off, without which the bytes could
    // not be compared exactly.
    ShellOutput("sox -D " + Quoted(wave.string()) + " -t raw -e signed -b 16 -B " + Quoted(cut.string()) +
                " trim 0.5 =2.75");
    EXPECT_EQ(ours, ReadBytes(cut));
}

// Grainy music: pink noise under a chord, at the format's rate and channels.
TRackPtr<MemorySource> GrainyMusic(const CSoundTraits& traits, const std::string& name)
{
    // At 44100 Hz the 2.37 seconds are 104517 frames, no multiple of a 588-frame sector, so a
    // ReadTrack over this music ends with a short piece.
    return SoxSource(traits, "synth 2.37 pinknoise sine 330 sine 495 remix - gain -8", name);
}

// Measures a channel's level before and after the item and compares the difference in dB with the
// gain that was set, which makes the level of the music itself drop out.
TEST(SoundItem, GainsScaleEachChannelAsSoxMeasuresIt)
{
    const struct {
        CSoundTraits traits;
        double left, right;  // dB
    } cases[] = {
        {CSoundTraits(CSampleType::kFloat32, 1, 48000), -6.0206, 0},
        {CSoundTraits(CSampleType::k16Bit, 2, 44100), -6.0206, -12.0412},
        {CSoundTraits(CSampleType::kFloat32, 2, 48000), 3.0, -20.0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        // The counter goes into the file names, so one case does not overwrite the samples of
        // another.
        const std::string name = "gain" + std::to_string(n++);
        TRackPtr<MemorySource> source = GrainyMusic(c.traits, name);
        TRackPtr<CSoundItem> item = ItemOver(TRackPtr<CSoundItemSource>(source), c.traits);
        KGainArray gains;
        // Gains are linear factors, so decibels are converted first: 10^(3.0 / 20) is about 1.41.
        gains[0] = std::pow(10.0, c.left / 20);
        gains[1] = std::pow(10.0, c.right / 20);
        item->SetGains(gains);
        const std::filesystem::path out = Saved(name + ".out", ReadTrack(*item, c.traits));
        // The untouched input is the .raw file that stands under the source's name in the shared
        // folder; the item's output went to .out beside it.
        const std::string in = RawInput(SoxFiles::Shared().Folder() / (name + ".raw"), c.traits);
        for (int channel = 1; channel <= c.traits.GetChannels(); ++channel) {
            const double expected = channel == 1 ? c.left : c.right;
            // The tolerance of 0.02 dB is about 0.23 percent of the level, which leaves room for
            // 16-bit rounding and for the digits sox prints.
            EXPECT_NEAR(SoxStat(RawInput(out, c.traits), "RMS lev dB", channel) -
                            SoxStat(in, "RMS lev dB", channel),
                        expected, 0.02);
        }
    }
}

TEST(SoundItem, AFlatFadeCurveIsAStraightLine)
{
    // A curve of 0 would make the fade's formula divide by zero.
    const CSoundTraits mono(CSampleType::kFloat32, 1, 48000);
    TRackPtr<MemorySource> source = SoxSource(mono, "synth 3 sine 440 gain -3", "flat-fade");
    TRackPtr<CSoundItem> item = ItemOver(TRackPtr<CSoundItemSource>(source), mono);
    KRVFSavedInfo fades;
    fades.fadeInStart = Seconds(0);
    fades.fadeInEnd = Seconds(1);
    fades.fadeInCurve = 0;
    // Fade-out times count from the end of the track, so -1 to 0 is the last of the three seconds,
    // while fade-in times count from its start.
    fades.fadeOutStart = Seconds(-1);
    fades.fadeOutEnd = Seconds(0);
    fades.fadeOutCurve = 0;
    item->SetXfade(fades, KDuration{0}, KDuration{0});
    const std::vector<uint8_t> bytes = ReadTrack(*item, mono);
    std::vector<float> ours(bytes.size() / 4);
    std::memcpy(ours.data(), bytes.data(), bytes.size());
    // sox's fade of type t is linear.
    const std::filesystem::path faded = SoxFiles::Shared().Folder() / "flat-fade.sox";
    // The arguments of fade are one second in, a stop position of 0, which means the end of the
    // audio, and one second out.
    ShellOutput("sox -D " + RawInput(SoxFiles::Shared().Folder() / "flat-fade.raw", mono) +
                " -t raw -e float -b 32 -L " + Quoted(faded.string()) + " fade t 1 0 1");
    const std::vector<float> theirs = RawSamples<float>(faded);
    ASSERT_EQ(ours.size(), theirs.size());
    float largest = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        // This has to come before the maximum: std::max keeps its first argument when the second
        // is NaN, so a NaN sample would otherwise leave largest unchanged and the test would pass.
        ASSERT_TRUE(std::isfinite(ours[i])) << i;
        largest = std::max(largest, std::abs(ours[i] - theirs[i]));
    }
    EXPECT_LT(largest, 1e-4);
}

// Feeds values outside the item's range to the setters and checks what the getters return:
// settings are pulled back into range, not refused.
TEST(SoundItem, SettingsAreKeptWithinTheItem)
{
    TRackPtr<MemorySource> source(new MemorySource(kCD, std::vector<uint8_t>(6 * 44100 * 4)));
    TRackPtr<CSoundItem> item = ItemOver(TRackPtr<CSoundItemSource>(source), kCD);
    const struct {
        double start, end, wantStart, wantEnd;
    } trims[] = {
        {-1, 2, 0, 2},
        {4, 4, 3, 3},
        {NAN, 1, 0, 1},
        {0.25, 0.5, 0.25, 0.5},
    };
    for (const auto& t : trims) {
        item->SetTrimOffsets(Seconds(t.start), Seconds(t.end));
        EXPECT_EQ(item->GetTrimStart().ticks, Seconds(t.wantStart).ticks) << t.start;
        EXPECT_EQ(item->GetTrimEnd().ticks, Seconds(t.wantEnd).ticks) << t.start;
    }
    KRVFSavedInfo fades;
    KDuration overlap, boundary;
    // The boundary lies inside the overlap: 3 seconds in an overlap of 2 become 2, and the -1
    // further down becomes 0.
    item->SetXfade(KRVFSavedInfo(), Seconds(2), Seconds(3));
    item->GetXfade(fades, overlap, boundary);
    EXPECT_EQ(boundary.ticks, Seconds(2).ticks);
    item->SetXfade(KRVFSavedInfo(), Seconds(2), Seconds(-1));
    item->GetXfade(fades, overlap, boundary);
    EXPECT_EQ(boundary.ticks, 0);

    // The last trim case is still in force here and would leave an item of 5.25 seconds; the clamp
    // of the frame mark is checked against the full six.
    item->SetTrimOffsets(KDuration{0}, KDuration{0});
    item->SetFrameMark(Seconds(10));
    EXPECT_EQ(item->GetFrameMark().ticks, Seconds(6).ticks);
    item->SetFrameMark(Seconds(-1));
    EXPECT_EQ(item->GetFrameMark().ticks, 0);
}

TEST(SoundItem, ItsDurationIsWholeFramesOfCDAudio)
{
    const CSoundTraits at48(CSampleType::kFloat32, 2, 48000);
    // A frame is two floats, 8 bytes, so the buffer holds exactly 44101 frames.
    TRackPtr<MemorySource> source(new MemorySource(at48, std::vector<uint8_t>(44101 * 8)));
    TRackPtr<CSoundItem> item = ItemOver(TRackPtr<CSoundItemSource>(source), kCD);
    // 44,101 frames at 48 kHz last 40,517.5... frames of CD audio.
    EXPECT_EQ(item->GetDuration().ticks, KDuration::Frames(40517, 44100).ticks);
}

TEST(SoundItem, FilterQualityFollowsTheProcessorClock)
{
    const struct {
        // Must be 64 bits wide: in a signed 32-bit integer 3,200,000,000 would wrap to
        // -1,094,967,296.
        int64_t hertz;
        double quality;
    } cases[] = {
        {0, 0.1},
        {400'000'000, 0.1},
        {1'000'000'000, 0.2},
        {2'000'000'000, 0.3},
        // Clocks beyond a signed 32-bit count are fast ones, not unknown ones.
        {3'200'000'000, 0.3},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CSoundItem::FilterQualityForClock(c.hertz), c.quality, 1e-12) << c.hertz;
}

TEST(SoundItem, BeforeItsStartAnItemIsSilent)
{
    TRackPtr<MemorySource> source = GrainyMusic(kCD, "before-start");
    TRackPtr<CSoundItem> item = ItemOver(TRackPtr<CSoundItemSource>(source), kCD);
    // Filled with ones, so that samples the item leaves unwritten are not mistaken for the silence
    // it has to write.
    std::vector<int16_t> ours(2000 * 2, 1);
    // Position -500 lies before the item: the first 500 frames (1000 samples) have to be zeros,
    // and the other 1500 are the source's frames from 0 on.
    ASSERT_EQ(item->Read(ours.data(), 2000, -500), 2000);
    std::vector<int16_t> start(1500 * 2);
    source->Read(start.data(), 1500, 0);
    EXPECT_TRUE(std::all_of(ours.begin(), ours.begin() + 1000, [](int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::equal(start.begin(), start.end(), ours.begin() + 1000));
    // The frame mark follows each read.
    EXPECT_EQ(kCD.Convert(item->GetFrameMark()), 1500);
}

// The tracks of linked items without fades: the second's material plays on top of the first's over the
// overlap.
TEST(SoundItem, LinkedTracksOverlapByTheCrossfade)
{
    const struct {
        CSoundTraits traits;
        double overlap, boundary;
    } cases[] = {
        {CSoundTraits(CSampleType::kFloat32, 4, 44100), 1.0, 0.6},  // more channels than a blend buffer holds
        {CSoundTraits(CSampleType::kFloat32, 6, 48000), 0.5, 0.5},
        {CSoundTraits(CSampleType::kFloat32, 1, 44100), 0, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const int channels = c.traits.GetChannels();
        TRackPtr<MemorySource> a = GrainyMusic(c.traits, "overlap-a" + std::to_string(n));
        // The increment belongs in this second name: the trace and the name of a need the same
        // number as b, and the next case needs a new one.
        TRackPtr<MemorySource> b = GrainyMusic(c.traits, "overlap-b" + std::to_string(n++));
        TRackPtr<CSoundItem> first = ItemOver(TRackPtr<CSoundItemSource>(a), c.traits);
        TRackPtr<CSoundItem> second = ItemOver(TRackPtr<CSoundItemSource>(b), c.traits);
        first->LinkToNextSoundItem(second);
        first->SetXfade(KRVFSavedInfo(), Seconds(c.overlap), Seconds(c.boundary));

        const int64_t la = a->GetFrameCount(), lb = b->GetFrameCount();
        // x is the length of the overlap and s the point inside it where the first track ends and
        // the second begins. The first item therefore gives up x - s frames at its end and the
        // second one s frames at its start.
        const int64_t x = c.traits.Convert(Seconds(c.overlap)), s = c.traits.Convert(Seconds(c.boundary));
        std::vector<float> wa(size_t(la * channels)), wb(size_t(lb * channels));
        a->Read(wa.data(), int32_t(la), 0);
        b->Read(wb.data(), int32_t(lb), 0);
        std::vector<float> expected(size_t((la + lb - x) * channels));
        for (size_t i = 0; i < wa.size(); ++i)
            expected[i] = wa[i];
        // Builds the mix by hand: b begins x frames before the end of a and is added to what is
        // already there.
        for (size_t i = 0; i < wb.size(); ++i)
            expected[size_t((la - x) * channels) + i] =
                float(double(expected[size_t((la - x) * channels) + i]) + wb[i]);

        // Large reads, as a track data may make them.
        std::vector<float> ours(expected.size(), 99.0f);
        const int64_t firstFrames = c.traits.Convert(first->ItemDuration());
        // In the first case, with la = 104517, x = 44100 and s = 26460, the first track has 104517
        // - 17640 = 86877 frames and the second 104517 - 26460 = 78057, together 164934.
        ASSERT_EQ(firstFrames, la - (x - s));
        for (int64_t at = 0; at < firstFrames; at += 32768)
            ASSERT_EQ(first->Read(ours.data() + at * channels,
                                  int32_t(std::min<int64_t>(32768, firstFrames - at)), at),
                      std::min<int64_t>(32768, firstFrames - at));
        const int64_t secondFrames = c.traits.Convert(second->ItemDuration());
        ASSERT_EQ(firstFrames + secondFrames, la + lb - x);
        for (int64_t at = 0; at < secondFrames; at += 32768)
            ASSERT_EQ(second->Read(ours.data() + (firstFrames + at) * channels,
                                   int32_t(std::min<int64_t>(32768, secondFrames - at)), at),
                      std::min<int64_t>(32768, secondFrames - at));
        // Compared without tolerance: outside the overlap the samples have to pass unchanged, and
        // inside it they have to be the plain sum.
        EXPECT_TRUE(ours == expected);
    }
}

TEST(SoundItem, TheLastItemKeepsItsTailWhateverItsOverlap)
{
    const CSoundTraits mono(CSampleType::kFloat32, 1, 44100);
    TRackPtr<MemorySource> source = GrainyMusic(mono, "tail");
    TRackPtr<CSoundItem> item = ItemOver(TRackPtr<CSoundItemSource>(source), mono);
    // An overlap without a next item: nothing comes in, so nothing of this one may go.
    item->SetXfade(KRVFSavedInfo(), Seconds(1), Seconds(0.5));
    const int64_t frames = source->GetFrameCount();
    // With a next item, the half second after the boundary, 22050 frames, would belong to that
    // item's track. Here the full length has to remain.
    ASSERT_EQ(mono.Convert(item->ItemDuration()), frames);
    std::vector<float> ours(static_cast<size_t>(frames)), theirs(static_cast<size_t>(frames));
    ASSERT_EQ(item->Read(ours.data(), int32_t(frames), 0), frames);
    source->Read(theirs.data(), int32_t(frames), 0);
    EXPECT_TRUE(ours == theirs);
}

TEST(SoundItem, LinksStayConsistent)
{
    TRackPtr<MemorySource> silence(new MemorySource(kCD, std::vector<uint8_t>(44100 * 4 * 5)));
    TRackPtr<CSoundItem> a = ItemOver(TRackPtr<CSoundItemSource>(silence), kCD);
    TRackPtr<CSoundItem> b = ItemOver(TRackPtr<CSoundItemSource>(silence), kCD);
    // At 4 bytes a frame this source has just 1000 frames, far fewer than the one-second overlap
    // and fade-in set up below.
    TRackPtr<CSoundItem> c =
        ItemOver(TRackPtr<CSoundItemSource>(new MemorySource(kCD, std::vector<uint8_t>(4000))), kCD);
    a->LinkToNextSoundItem(c);
    KRVFSavedInfo fades;
    fades.fadeOutStart = Seconds(-1);
    a->SetXfade(fades, Seconds(1), Seconds(0.5));
    KRVFSavedInfo in;
    in.fadeInEnd = Seconds(1);
    c->SetXfade(in, KDuration{0}, KDuration{0});
    EXPECT_TRUE(a->FadesToNext());
    // c follows b now: a no longer leads to it, and loses its crossfade and fade-out; c its fade-in.
    b->LinkToNextSoundItem(c);
    EXPECT_EQ(a->GetLinkedSoundItem(), nullptr);
    EXPECT_EQ(c->GetLastLinkedSoundItem(), b.Get());
    KDuration overlap, boundary;
    // GetXfade overwrites fades, so the comparison below is with what a holds now, not with what
    // was put in above.
    a->GetXfade(fades, overlap, boundary);
    EXPECT_TRUE(fades == KRVFSavedInfo());
    EXPECT_EQ(overlap.ticks, 0);
    EXPECT_FALSE(c->HasFadeIn());
    // An item that goes unlinks itself on both sides.
    a->LinkToNextSoundItem(b);
    // Drops the last counted reference, which destroys b. The links on either side must not count
    // as references, or b would live on and a would still lead to it.
    b.Release();
    EXPECT_EQ(a->GetLinkedSoundItem(), nullptr);
    EXPECT_EQ(c->GetLastLinkedSoundItem(), nullptr);
}

TEST(SoundItem, ACopyDeliversWhatTheOriginalDelivers)
{
    // Halving 16-bit samples calls for rounding, and random dither in that step would let two
    // reads of the same track differ.
    const NoDither plain;
    SoxFiles& sox = SoxFiles::Shared();
    const std::filesystem::path wave = sox.Make("s16.wav", "-b 16 -e signed");
    TRackPtr<CSoundItem> item =
        ItemOver(TRackPtr<CSoundItemSource>(new CQTSoundItem(Spec(wave))), kCDBigEndian);
    item->SetTrimOffsets(Seconds(0.1), Seconds(1));
    KGainArray gains;
    gains[1] = 0.5;
    item->SetGains(gains);
    TRackPtr<CSoundItem> copy;
    // Dup hands back a general pointer, and DynCast fills copy if the object is a CSoundItem. The
    // ASSERT stops the test before a null copy is used.
    ASSERT_TRUE(item->Dup().DynCast(copy));
    EXPECT_EQ(copy->ItemDuration().ticks, item->ItemDuration().ticks);
    EXPECT_TRUE(copy->GetGains() == gains);
    // Big-endian samples for a track that asked for them, from the copy as from the original.
    EXPECT_EQ(ReadTrack(*copy, kCDBigEndian), ReadTrack(*item, kCDBigEndian));
    EXPECT_EQ(copy->GetSource()->GetJointInfoSource() != nullptr, true);
    // The copy has a source object of its own, so reading one item does not move the read position
    // in the other's source.
    EXPECT_NE(copy->GetSource().Get(), item->GetSource().Get());
}

TEST(SoundItem, AMixerRefusesWhatItCannotMix)
{
    CMixedSource mixer(CSoundTraits(CSampleType::kFloat32, 2, 44100), 0.2);
    float buffer[8];
    // The mixer needs an explicit position; a request to go on from the current one is refused.
    EXPECT_EQ(ErrorOf([&] { mixer.Read(buffer, 1, CDataSocket::kCurrentPosition); }), kErrParam);
    CMixedSource wide(CSoundTraits(CSampleType::kFloat32, 17, 44100), 0.2);
    // Seventeen channels are refused even for zero frames, so the check does not depend on there
    // being anything to mix.
    EXPECT_EQ(ErrorOf([&] { wide.Read(buffer, 0, 0); }), kErrParam);
    // The mixer has no end of its own and reports an open length instead of a number of frames.
    EXPECT_EQ(mixer.GetFrameCount(), CDataSocket::kOpenLength);
}

TEST(SoundItem, ASocketThatIsNoSourceChangesNothing)
{
    TRackPtr<MemorySource> source = GrainyMusic(kCD, "no-source");
    TRackPtr<CSoundItem> item = ItemOver(TRackPtr<CSoundItemSource>(source), kCD);
    const KDuration duration = item->GetDuration();
    EXPECT_FALSE(item->ChangeSoundSource(TRackPtr<CSoundPullSocket>(new CSilencePullSocket(kCD, 10))));
    // An item that became its own source would call itself without end on the next read.
    EXPECT_FALSE(item->ChangeSoundSource(TRackPtr<CSoundPullSocket>(item)));
    EXPECT_EQ(item->GetSource().Get(), source.Get());
    EXPECT_EQ(item->GetDuration().ticks, duration.ticks);
}

}  // namespace

namespace {

const CSoundTraits kMono(CSampleType::kFloat32, 1, 44100);

// Three seconds of a steady level, so that what comes out is the gain itself.
TRackPtr<CSoundItemSource> Level(float level)
{
    std::vector<float> samples(3 * 44100, level);
    std::vector<uint8_t> bytes(samples.size() * 4);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return TRackPtr<CSoundItemSource>(new MemorySource(kMono, bytes));
}

// The levels of a pair of linked items, the first's track and the second's one after the other.
std::vector<float> PairLevels(float first, float second, const KRVFSavedInfo& out, const KRVFSavedInfo& in,
                              double overlap)
{
    TRackPtr<CSoundItem> a = ItemOver(Level(first), kMono);
    TRackPtr<CSoundItem> b = ItemOver(Level(second), kMono);
    a->LinkToNextSoundItem(b);
    // Overlap and boundary are equal, so the whole overlap plays in the first track and the second
    // track starts after it. Two three-second items with an overlap of 1 give 3 + 2 = 5 seconds.
    a->SetXfade(out, Seconds(overlap), Seconds(overlap));
    b->SetXfade(in, KDuration{0}, KDuration{0});
    std::vector<float> levels;
    for (CSoundItem* item : {a.Get(), b.Get()}) {
        std::vector<float> part(size_t(kMono.Convert(item->ItemDuration())));
        // Both items have to be alive during this read, as the first one's track also takes in the
        // second's sound over the overlap.
        EXPECT_EQ(item->Read(part.data(), int32_t(part.size()), 0), int32_t(part.size()));
        levels.insert(levels.end(), part.begin(), part.end());
    }
    return levels;
}

// Levels of 1 and 0 expose the fade-out gain alone, and 0 and 1 the fade-in gain. Power is steady
// when their squares add up to 1 at the same moment, as 0.6 and 0.8 do.
TEST(SoundItem, ACircularFadeOutKeepsThePowerOfACrossfadeSteady)
{
    KRVFSavedInfo out;
    out.fadeOutStart = Seconds(-1);
    out.fadeOutEnd = Seconds(0);
    out.fadeOutCircular = 1;
    for (const uint8_t inCircular : {0, 1}) {
        KRVFSavedInfo in;
        in.fadeInStart = Seconds(0);
        in.fadeInEnd = Seconds(1);
        // Two circular shapes would not add up: the second's is then a plain one.
        in.fadeInCircular = inCircular;
        const std::vector<float> falling = PairLevels(1, 0, out, in, 1);
        const std::vector<float> rising = PairLevels(0, 1, out, in, 1);
        ASSERT_EQ(falling.size(), size_t(5 * 44100));
        // Covers the overlap, which is the third second of the result, at 100 points. The look
        // ahead by 441 frames stays inside the five seconds.
        for (size_t t = 2 * 44100; t < 3 * 44100; t += 441) {
            EXPECT_NEAR(falling[t] * falling[t] + rising[t] * rising[t], 1.0, 1e-5) << t;
            EXPECT_LE(falling[t + 441], falling[t]) << t;
        }
        EXPECT_NEAR(falling[2 * 44100], 1.0, 1e-4);
        EXPECT_NEAR(rising[3 * 44100 - 1], 1.0, 1e-4);
    }
}

TEST(SoundItem, AFadeOutThatEndsBeforeTheNextItemLeavesSilence)
{
    KRVFSavedInfo out;
    // In a three-second item the fade runs from second 1 to second 2. The overlap of 0.5 starts at
    // 2.5, which leaves half a second where neither item sounds.
    out.fadeOutStart = Seconds(-2);
    out.fadeOutEnd = Seconds(-1);
    const std::vector<float> levels = PairLevels(0.5f, 0.25f, out, KRVFSavedInfo(), 0.5);
    ASSERT_EQ(levels.size(), size_t(5.5 * 44100));
    EXPECT_FLOAT_EQ(levels[44099], 0.5f);
    // The last frame inside the fade is still audible; exact zeros are required from the next one
    // on.
    EXPECT_GT(levels[2 * 44100 - 1], 0.0f);
    for (size_t t = 2 * 44100; t < size_t(2.5 * 44100); ++t)
        ASSERT_EQ(levels[t], 0.0f) << t;
    // Here the second item comes in at its full 0.25 at once, since it has no fade-in and the
    // first has nothing left to add.
    EXPECT_FLOAT_EQ(levels[size_t(2.5 * 44100)], 0.25f);
    EXPECT_FLOAT_EQ(levels.back(), 0.25f);
}

}  // namespace

namespace {

// An effect that halves its input, as an effect unit of the chain would process it.
class HalfLevel : public CSoundPullSocket {
public:
    HalfLevel() : CSoundPullSocket(kMono) {}
    int32_t Read(void* buffer, int32_t frames, int64_t position) override
    {
        // fSource is empty until the chain links this effect through ChangeSoundSource, so Read
        // and GetFrameCount may not be called earlier. Just the frames actually delivered are
        // halved, at one sample a frame, since the format is mono.
        const int32_t got = fSource->Read(buffer, frames, position);
        auto* samples = static_cast<float*>(buffer);
        for (int32_t i = 0; i < got; ++i)
            samples[i] /= 2;
        return got;
    }
    int64_t GetFrameCount() const override { return fSource->GetFrameCount(); }
    bool ChangeSoundSource(const TRackPtr<CSoundPullSocket>& source) override
    {
        fSource = source;
        return true;
    }

private:
    TRackPtr<CSoundPullSocket> fSource;
};

TEST(SoundItem, AnEffectInTheChainIsHeardFromTheNextRead)
{
    TRackPtr<CSoundItem> item = ItemOver(Level(0.5f), kMono);
    float sample = 0;
    ASSERT_EQ(item->Read(&sample, 1, 1000), 1);
    EXPECT_FLOAT_EQ(sample, 0.5f);
    item->GetSoundEffects()->SetSource(1, TRackPtr<CSoundPullSocket>(new HalfLevel));
    // The same position is read again, so a sample kept from the earlier read would show up as 0.5
    // instead of 0.25.
    ASSERT_EQ(item->Read(&sample, 1, 1000), 1);
    EXPECT_FLOAT_EQ(sample, 0.25f);
    // Muted, the effect is passed by.
    item->GetSoundEffects()->SetMuted(1, true);
    // Relinks the chain after the change of the muted flag, so that the next read goes around the
    // effect.
    item->GetSoundEffects()->RelinkSources();
    ASSERT_EQ(item->Read(&sample, 1, 1000), 1);
    EXPECT_FLOAT_EQ(sample, 0.5f);
}

}  // namespace

namespace {

TEST(SoundItem, AFadeInThatStartsLateDoesNotMoveTheSound)
{
    TRackPtr<MemorySource> source = GrainyMusic(kMono, "late-fade");
    TRackPtr<CSoundItem> item = ItemOver(TRackPtr<CSoundItemSource>(source), kMono);
    KRVFSavedInfo fades;
    fades.fadeInStart = Seconds(1);
    fades.fadeInEnd = Seconds(1.5);
    item->SetXfade(fades, KDuration{0}, KDuration{0});
    const int64_t frames = source->GetFrameCount();
    std::vector<float> ours(static_cast<size_t>(frames)), theirs(static_cast<size_t>(frames));
    ASSERT_EQ(item->Read(ours.data(), int32_t(frames), 0), frames);
    source->Read(theirs.data(), int32_t(frames), 0);
    // Silent until the fade begins, then the sound where it was, to its very end.
    EXPECT_TRUE(std::all_of(ours.begin(), ours.begin() + 44100, [](float s) { return s == 0; }));
    // The fade ends at 1.5 seconds, frame 66150. From there on the gain has to be exactly 1, as
    // the samples are compared for equality; the frames inside the fade are not checked.
    EXPECT_TRUE(std::equal(ours.begin() + 66150, ours.end(), theirs.begin() + 66150));
}

TEST(SoundItem, AnItemThatGoesLetsItsSourceGo)
{
    TRackPtr<MemorySource> source = GrainyMusic(kCD, "lets-go");
    {
        TRackPtr<CSoundItem> item = ItemOver(TRackPtr<CSoundItemSource>(source), kCDBigEndian);
        TRackPtr<CSoundItem> next = ItemOver(TRackPtr<CSoundItemSource>(source), kCDBigEndian);
        // Links the two items as well, so that neither the link nor the shared source may keep
        // anything alive. At the closing brace next is destroyed before item.
        item->LinkToNextSoundItem(next);
        std::vector<char> frames(588 * 4);
        int32_t count = 588;
        // Reads first, so that whatever the item sets up for conversion has to be released too,
        // not just the pointer it was built with.
        item->ReadFrames(frames.data(), &count);
        EXPECT_GT(source->RefCount(), 1);
    }
    EXPECT_EQ(source->RefCount(), 1);
    // The source outlives its items, so it must not keep pointing at one that is gone.
    EXPECT_EQ(source->GetJointInfoSource(), nullptr);
}

}  // namespace
