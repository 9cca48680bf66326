#include "audio/items/CMixedSource.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kConverterFrames = 0x4000;

// The fade gain of one side at frame t: the shape g = (e^(kx) - 1) / (e^k - 1) over x in 0..1, or its
// circular counterpart sqrt(1 - g^2). The outgoing side is whole before its fade and silent after it;
// the incoming side the other way round.
class FadeShape {
public:
    FadeShape(const CSoundTraits& traits, const KRVFTrackInfo& info)
        : fStart(traits.Convert(info.fadeStart)), fEnd(traits.Convert(info.fadeEnd)), fCurve(info.curve),
          fRising(info.circular == info.outgoing), fCircular(info.circular != 0),
          fOutgoing(info.outgoing != 0)
    {
    }

    double At(int64_t t) const
    {
        if (t < fStart)
            return fOutgoing ? 1.0 : 0.0;
        if (t >= fEnd)
            return fOutgoing ? 0.0 : 1.0;
        const double along = double(t - fStart) / double(fEnd - fStart);
        const double g = std::clamp(Shape(fRising ? along : 1.0 - along), 0.0, 1.0);
        return fCircular ? std::sqrt(1.0 - g * g) : g;
    }

private:
    // Written so that no curve overflows; a flat curve (k = 0, where the formula would divide by zero)
    // is the straight line it tends to.
    double Shape(double x) const
    {
        const double k = fCurve;
        if (!std::isfinite(k) || std::abs(k) < 1e-9)
            return x;
        if (k > 0)
            return std::exp(k * (x - 1.0)) * std::expm1(-k * x) / std::expm1(-k);
        return std::expm1(k * x) / std::expm1(k);
    }

    int64_t fStart = 0;
    int64_t fEnd = 0;
    double fCurve = 0;
    bool fRising = false;
    bool fCircular = false;
    bool fOutgoing = false;
};

bool AllUnity(const KGainArray& gains, int channels)
{
    for (int c = 0; c < channels; ++c)
        if (gains[c] != 1.0)
            return false;
    return true;
}

// Reads `frames` frames at `position`; what the socket does not deliver is silence (zero bytes, which
// is the zero of the mixer's formats).
void ReadFully(CSoundPullSocket& socket, uint8_t* out, int64_t frames, int64_t position)
{
    const int32_t frameSize = socket.GetFrameSize();
    int64_t done = 0;
    while (done < frames) {
        const int32_t got =
            socket.ReadBounded(out + done * frameSize, int32_t(frames - done), position + done);
        if (got <= 0)
            break;
        done += got;
    }
    std::memset(out + done * frameSize, 0, size_t((frames - done) * frameSize));
}

}  // namespace

// Where both sides stand for one read, in frames of the mixer.
struct CMixedSource::Timeline {
    KRVFTrackInfo first, second;
    int64_t firstTrim = 0, secondTrim = 0;
    int64_t secondStart = 0;   // where the second's material begins: its frame 0 is read there
    int64_t firstEnd = 0;      // the first is silent from here (its material or its fade-out ended)
    int64_t secondSounds = 0;  // the second is silent before here (its material or its fade-in began)
    FadeShape firstFade, secondFade;

    Timeline(const CSoundTraits& traits, const KRVFTrackInfo& one, const KRVFTrackInfo& two, int64_t trim1,
             int64_t trim2)
        : first(one), second(two), firstTrim(trim1), secondTrim(trim2),
          secondStart(traits.Convert(two.windowStart)),
          firstEnd(std::min(traits.Convert(one.windowEnd), traits.Convert(one.fadeEnd))),
          secondSounds(std::max(secondStart, traits.Convert(two.fadeStart))), firstFade(traits, one),
          secondFade(traits, two)
    {
    }
};

CSoundTraits CMixedSource::MixerTraits(const CSoundTraits& traits)
{
    if (traits.GetChannels() == 2 && traits.GetSampleType() == CSampleType::k16Bit)
        return traits;
    return CSoundTraits(CSampleType::kFloat32, traits.GetChannels(), traits.GetSampleRate());
}

CMixedSource::CMixedSource(const CSoundTraits& traits, double filterQuality)
    : CSoundItemBase(MixerTraits(traits)), fFilterQuality(filterQuality)
{
    fSixteenBit = GetSampleType() == CSampleType::k16Bit;
    fFirst.buffer.resize(kBlendSamples);
    fSecond.buffer.resize(kBlendSamples);
}

CMixedSource::~CMixedSource() = default;

void CMixedSource::SetSide(Side& side, const TRackPtr<CSoundItemBase>& item)
{
    if (side.item.Get() == item.Get())
        return;
    side.item = item;
    side.direct.Release();
    side.floats.Release();
    if (!item)
        return;
    side.direct = item->MakeTraitsConverter(*this, fFilterQuality, kConverterFrames);
    side.floats =
        item->MakeTraitsConverter(CSoundTraits(CSampleType::kFloat32, GetChannels(), GetSampleRate()),
                                  fFilterQuality, kConverterFrames);
}

void CMixedSource::SetSources(const TRackPtr<CSoundItemBase>& first, const TRackPtr<CSoundItemBase>& second)
{
    SetSide(fFirst, first);
    SetSide(fSecond, second);
}

CSoundItemBase::JointInfo CMixedSource::GetJointInfo() const
{
    const JointInfo one = fFirst.item ? fFirst.item->GetJointInfo() : JointInfo();
    const JointInfo two = fSecond.item ? fSecond.item->GetJointInfo() : JointInfo();
    JointInfo pair;
    pair.fades.CopyFade(KRVFSavedInfo::kFadeIn, one.fades);
    pair.fades.CopyFade(KRVFSavedInfo::kFadeOut, two.fades);
    pair.nextOverlap = two.nextOverlap;
    // As long as either sounds: a second item shorter than the overlap leaves the first's end.
    pair.length =
        KDuration{std::max(one.length.ticks, one.length.ticks - one.nextOverlap.ticks + two.length.ticks)};
    return pair;
}

int32_t CMixedSource::Read(void* buffer, int32_t frames, int64_t position)
{
    if (position == kCurrentPosition || frames < 0)
        LException::Throw(kErrParam);
    if (GetChannels() < 1 || GetChannels() > kMostChannels)
        LException::Throw(kErrParam);
    // A pass blends through buffers of kBlendSamples samples: with more than two channels it covers fewer
    // frames than an item asks for at once.
    const int32_t pass = kBlendSamples / GetChannels();
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < frames) {
        const int32_t wanted = std::min(pass, frames - done);
        const int32_t got = ReadPass(out + int64_t(done) * GetFrameSize(), wanted, position + done);
        done += got;
        if (got < wanted)
            break;
    }
    return done;
}

void CMixedSource::Put(uint8_t* out, int64_t sample, int channel, double value)
{
    if (fSixteenBit) {
        const int16_t quantised = fQuantizers[channel].QuantiseForBuffer(value);
        std::memcpy(out + sample * 2, &quantised, 2);
    } else {
        const auto single = float(value);
        std::memcpy(out + sample * 4, &single, 4);
    }
}

int32_t CMixedSource::ReadPass(uint8_t* out, int32_t frames, int64_t position)
{
    KRVFTrackInfo one, two;
    KDuration trim1, trim2;
    ExtractInfo(one, two, trim1, trim2, fFirst.item, fSecond.item);
    const Timeline line(*this, one, two, Convert(trim1), Convert(trim2));

    // The mix lasts while either side has material: a second side shorter than the first's overlap
    // (or none at all) does not cut off the first's end.
    const int64_t end = std::min(std::max(Convert(one.windowEnd), Convert(two.windowEnd)), position + frames);
    if (end <= position)
        return 0;
    const int64_t firstAlone = std::min({Convert(one.fadeStart), line.firstEnd, line.secondSounds});
    const int64_t blendEnd = std::max({line.firstEnd, line.secondSounds, Convert(two.fadeEnd)});
    const int32_t frameSize = GetFrameSize();

    int64_t t = position;
    const int64_t aloneEnd = std::min(end, firstAlone);
    if (t < aloneEnd) {
        ReadAlone(fFirst, one, out, t, aloneEnd, t + line.firstTrim);
        t = aloneEnd;
    }
    const int64_t blendTo = std::min(end, blendEnd);
    if (t < blendTo) {
        Blend(line, out + (t - position) * frameSize, t, blendTo);
        t = blendTo;
    }
    if (t < end)
        ReadAlone(fSecond, two, out + (t - position) * frameSize, t, end,
                  t - line.secondStart + line.secondTrim);
    return int32_t(end - position);
}

void CMixedSource::ReadAlone(Side& side, const KRVFTrackInfo& info, uint8_t* out, int64_t from, int64_t to,
                             int64_t at)
{
    const int channels = GetChannels();
    if (!side.item) {
        std::memset(out, 0, size_t((to - from) * GetFrameSize()));
        return;
    }
    if (AllUnity(info.gains, channels)) {
        ReadFully(*side.direct, out, to - from, at);
        return;
    }
    const int64_t frames = to - from;
    ReadFully(*side.floats, reinterpret_cast<uint8_t*>(side.buffer.data()), frames, at);
    for (int64_t i = 0; i < frames * channels; ++i)
        Put(out, i, int(i % channels), double(side.buffer[size_t(i)]) * info.gains[int(i % channels)]);
}

void CMixedSource::Blend(const Timeline& line, uint8_t* out, int64_t from, int64_t to)
{
    const int channels = GetChannels();
    // Each side's samples for the part of the span where it has any.
    const int64_t firstTo = std::min(to, line.firstEnd);
    if (fFirst.item && from < firstTo)
        ReadFully(*fFirst.floats, reinterpret_cast<uint8_t*>(fFirst.buffer.data()), firstTo - from,
                  from + line.firstTrim);
    const int64_t secondFrom = std::max(from, line.secondSounds);
    if (fSecond.item && secondFrom < to)
        ReadFully(*fSecond.floats, reinterpret_cast<uint8_t*>(fSecond.buffer.data()), to - secondFrom,
                  secondFrom - line.secondStart + line.secondTrim);

    for (int64_t t = from; t < to; ++t) {
        const bool firstSounds = fFirst.item && t < firstTo;
        const bool secondSounds = fSecond.item && t >= secondFrom;
        const double g1 = firstSounds ? line.firstFade.At(t) : 0.0;
        const double g2 = secondSounds ? line.secondFade.At(t) : 0.0;
        for (int c = 0; c < channels; ++c) {
            double v = 0;
            if (firstSounds)
                v += double(fFirst.buffer[size_t((t - from) * channels + c)]) * g1 * line.first.gains[c];
            if (secondSounds)
                v += double(fSecond.buffer[size_t((t - secondFrom) * channels + c)]) * g2 *
                     line.second.gains[c];
            Put(out, (t - from) * channels + c, c, v);
        }
    }
}
