#include "MemorySource.h"

#include "audio/items/CSoundItem.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>

namespace {

const CSoundTraits kCD(CSampleType::k16Bit, 2, 44100);
constexpr double kSecond = KDuration::kTicksPerSecond;

// Every frame of an item's track, read at the frame mark in CD-sector pieces as the track data reads it.
std::vector<int16_t> ReadTrack(CSoundItem& item)
{
    const int64_t frames = kCD.Convert(item.ItemDuration());
    std::vector<int16_t> samples(size_t(frames) * 2);
    for (int64_t at = 0; at < frames; at += 588) {
        int32_t count = int32_t(std::min<int64_t>(588, frames - at));
        const int32_t wanted = count;
        item.ReadFrames(reinterpret_cast<char*>(samples.data() + at * 2), &count);
        EXPECT_EQ(count, wanted) << at;
    }
    return samples;
}

// The mix as numpy makes it from the two inputs: 16-bit samples over 32,768 as floats, the fade
// curves (e^(kx) - 1) / (e^k - 1), the gains, and the plain 16-bit quantiser.
constexpr char kMixScript[] = R"(
import sys, numpy as np
a_file, b_file, out_file = sys.argv[1:4]
x, boundary, fade_in, curve_in, gain_l, gain_r = (float(v) for v in sys.argv[4:10])
rate = 44100
def as_float(s):
    return s.astype(np.float64) / 32768.0
def shape(k, t):
    return (np.exp(k * t) - 1.0) / (np.exp(k) - 1.0)
def plain(v):
    return np.where(v < -1, -32768, np.where(v < 0, np.trunc(v * 32768.0), np.where(v <= 1, np.trunc(v * 32767.0), 32767))).astype(np.int16)
a = np.fromfile(a_file, dtype='<i2').reshape(-1, 2)
b = np.fromfile(b_file, dtype='<i2').reshape(-1, 2)
X = int(x * rate)
la, lb = len(a), len(b)
out = np.zeros((la - X + lb, 2), dtype=np.int16)
out[:la - X] = a[:la - X]
# A's own fade-in over its first frames
n = int(fade_in * rate)
g = shape(curve_in, np.arange(n) / n)[:, None]
out[:n] = plain(as_float(a[:n]) * g)
gains = np.array([gain_l, gain_r])
# the crossfade: A falls along x from 1 to 0, B rises along x from 0 to 1
t = np.arange(X)
g_out = shape(1.0, 1.0 - t / X)[:, None]
g_in = shape(1.0, t / X)[:, None]
out[la - X:la] = plain(as_float(a[la - X:]) * g_out + as_float(b[:X]) * g_in * gains)
# B's own track holds the second half: B comes with its gains already applied, as 16-bit samples
h = X - int(boundary * rate)
b_gained = as_float(plain(as_float(b[h:X]) * gains))
out[la - h:la] = plain(as_float(a[la - h:]) * g_out[X - h:] + b_gained * g_in[X - h:])
out[la:] = plain(as_float(b[X:]) * gains)
out.tofile(out_file)
)";

TEST(SoundItemCrossfade, TwoTracksCrossfadedForTwoSecondsEqualANumpyMix)
{
    const NoDither plain;
    // Odd lengths, neither a whole number of CD sectors.
    TRackPtr<MemorySource> a = SoxSource(kCD, "synth 4.3 sine 440 sine 445 gain -4", "xfade-a");
    TRackPtr<MemorySource> b = SoxSource(kCD, "synth 3.7 sine 660 pinknoise gain -6", "xfade-b");
    TRackPtr<CSoundItem> first(new CSoundItem(TRackPtr<CSoundItemSource>(a), kCD));
    TRackPtr<CSoundItem> second(new CSoundItem(TRackPtr<CSoundItemSource>(b), kCD));
    first->LinkToNextSoundItem(second);

    KRVFSavedInfo out;
    out.fadeInEnd = KDuration{0.5 * kSecond};
    out.fadeInStart = KDuration{0};
    out.fadeInCurve = 3.0;
    out.fadeOutStart = KDuration{-2 * kSecond};
    out.fadeOutEnd = KDuration{0};
    first->SetXfade(out, KDuration{2 * kSecond}, KDuration{1 * kSecond});
    KRVFSavedInfo in;
    in.fadeInStart = KDuration{0};
    in.fadeInEnd = KDuration{2 * kSecond};
    second->SetXfade(in, KDuration{0}, KDuration{0});
    KGainArray gains;
    gains[0] = 0.8;
    gains[1] = 0.6;
    second->SetGains(gains);

    // The boundary lies one second into the overlap.
    EXPECT_EQ(kCD.Convert(first->ItemDuration()), a->GetFrameCount() - 44100);
    EXPECT_EQ(kCD.Convert(second->ItemDuration()), b->GetFrameCount() - 44100);
    std::vector<int16_t> mixed = ReadTrack(*first);
    const std::vector<int16_t> rest = ReadTrack(*second);
    mixed.insert(mixed.end(), rest.begin(), rest.end());

    const std::filesystem::path folder = SoxFiles::Shared().Folder();
    WriteBytes(folder / "mix.py",
               std::span(reinterpret_cast<const uint8_t*>(kMixScript), std::strlen(kMixScript)));
    // numpy comes with the system's own Python.
    ShellOutput("/usr/bin/python3 " + Quoted((folder / "mix.py").string()) + " " +
                Quoted((folder / "xfade-a.raw").string()) + " " + Quoted((folder / "xfade-b.raw").string()) +
                " " + Quoted((folder / "mix.raw").string()) + " 2 1 0.5 3 0.8 0.6");
    const std::vector<int16_t> expected = RawSamples<int16_t>(folder / "mix.raw");
    ASSERT_EQ(mixed.size(), expected.size());
    // The curves are computed in another way than numpy's: now and then a sample rounds the other way.
    int largest = 0;
    size_t off = 0;
    for (size_t i = 0; i < mixed.size(); ++i) {
        const int difference = std::abs(int(mixed[i]) - int(expected[i]));
        largest = std::max(largest, difference);
        off += difference > 0;
    }
    EXPECT_LE(largest, 1);
    EXPECT_LT(off, mixed.size() / 1000);
}

}  // namespace
