/*
 * Runs sound through an effect unit that pulls its own input. Read asks the unit to render a
 * slice; the unit calls back into DoCallback, which fetches source frames through a converter and
 * a deinterleaver, and Read then interleaves the result. The unit counts time from the last reset,
 * and fBasePosition maps that time to source positions for both sides. CAudioUnitEffectSocket
 * wraps this raw socket in a stabilizer with a pre-roll derived from the effect's latency, and
 * saves and restores the effect's state as a property list.
 */
#include "audio/pipeline/CAudioUnitSocket.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/Plist.h"
#include "platform/media/EffectUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using platform::media::EffectUnit;

namespace {

constexpr int32_t kPassFrames = 16384;
constexpr double kRateQuality = 0.5;

void ThrowIf(int32_t status)
{
    if (status != kNoErr)
        LException::Throw(status);
}

}  // namespace

CAudioUnitRawSocket::CAudioUnitRawSocket(const TRackPtr<CSoundPullSocket>& source, const CSoundTraits& traits,
                                         EffectComponentRef component, int inputChannels, int sliceFrames)
    : CSoundPullSocket(traits), fComponent(component), fSliceFrames(sliceFrames)
{
    // Read stores the unit's float output directly in the caller's buffer, so no other sample type
    // can work.
    if (GetSampleType() != CSampleType::kFloat32)
        LException::Throw(kErrAssertion);
    // A slice of no frames would render nothing, for ever.
    if (!source || sliceFrames < 1 || GetChannels() < 1 || GetChannels() > kMostChannels)
        LException::Throw(kErrParam);
    ThrowIf(EffectUnit::Open(component, fUnit));
    // A failure from here on closes the effect as the members go.
    const int channels = NegotiateEffectInputChannels(
        fUnit->SupportedChannels(), GetChannels(), inputChannels > 0 ? inputChannels : source->GetChannels());
    if (channels <= 0)
        LException::Throw(platform::media::kErrEffectFormatNotSupported);
    if (channels > kMostChannels)
        LException::Throw(kErrParam);
    ThrowIf(fUnit->SetStreamFormat(true, GetSampleRate(), channels));
    ThrowIf(fUnit->SetStreamFormat(false, GetSampleRate(), GetChannels()));
    // The unit's limit can only lower the slice: 4,096 asked with a limit of 1,024 gives 1,024. A
    // missing or zero limit is ignored. The render buffer is sized from the result, so this must
    // come before its allocation.
    if (const std::optional<uint32_t> most = fUnit->MaximumFramesPerSlice(); most && *most > 0)
        fSliceFrames = int32_t(std::min<uint32_t>(uint32_t(sliceFrames), *most));
    // The source is connected before the callback is installed and the unit initialized, so a pull
    // at any time after that finds something to read.
    Connect(source, channels);
    fUnit->SetInputCallback([this](double sampleTime, int32_t frames, float* const* planes, int count) {
        return DoCallback(sampleTime, frames, planes, count);
    });
    fLatency = fUnit->Latency().value_or(0.0);
    ThrowIf(fUnit->Initialize());
    fRenderBuffer.assign(size_t(GetChannels()) * size_t(fSliceFrames), 0.0f);
}

CAudioUnitRawSocket::~CAudioUnitRawSocket() = default;

int NegotiateEffectInputChannels(const std::vector<platform::media::EffectChannels>& layouts, int outputs,
                                 int wanted)
{
    if (layouts.size() <= 1)
        return outputs;
    int best = 0;
    // The first layout that allows the wanted input count wins. With 2 outputs and 6 inputs
    // wanted, the layouts 1 to 2 and 2 to 2 both miss, and the larger input count, 2, is returned.
    // A result of 0 means no layout fits, which the constructor refuses.
    for (const platform::media::EffectChannels& layout : layouts) {
        const int in = layout.inputs;
        const int out = layout.outputs;
        // Both sides open: equal negative values tie the input count to the output count, while
        // different ones leave the two independent.
        if (in < 0 && out < 0)
            return in == out ? outputs : wanted;
        if (out >= 0 && out != outputs)
            continue;
        if (in < 0 || in == wanted)
            return wanted;
        best = std::max(best, in);
    }
    return best;
}

void CAudioUnitRawSocket::Connect(const TRackPtr<CSoundPullSocket>& source, int channels)
{
    // Both stages are built in locals first, so a throw leaves the previous chain in place.
    TRackPtr<CSoundPullSocket> converted = source->MakeTraitsConverter(
        CSoundTraits(CSampleType::kFloat32, channels, GetSampleRate()), kRateQuality, kPassFrames);
    TRackPtr<CSoundChannelDeinterleaver> deinterleaver(
        new CSoundChannelDeinterleaver(converted, kPassFrames));
    fConverted = converted;
    fDeinterleaver = deinterleaver;
}

bool CAudioUnitRawSocket::ChangeSoundSource(const TRackPtr<CSoundPullSocket>& source)
{
    if (!source)
        return false;
    // The input channel count negotiated at the start is kept, so the unit's stream format stays
    // valid. The unit is not reset, and the position goes on in the new source.
    Connect(source, fConverted->GetChannels());
    return true;
}

int64_t CAudioUnitRawSocket::GetFrameCount() const
{
    // Counted after conversion, in frames at this socket's rate; sound the effect rings out beyond
    // the source is not included.
    return fConverted->GetFrameCount();
}

int32_t CAudioUnitRawSocket::Read(void* buffer, int32_t frames, int64_t position)
{
    const int channels = GetChannels();
    if (channels > kMostChannels)
        LException::Throw(kErrAssertion);
    if (frames < 0)
        LException::Throw(kErrParam);
    // A read that continues where the last one ended keeps the delay lines. Any other position
    // restarts the unit's time at 0: after a jump to 48,000, a pull for time 512 reads source
    // frame 48,512.
    if (position != kCurrentPosition && position != fBasePosition + fRenderedFrames) {
        // A reset that failed would leave the effect's old sound in its delay lines.
        ThrowIf(fUnit->Reset());
        fBasePosition = position;
        fRenderedFrames = 0;
        fInputFrames = 0;
    }
    float* planes[kMostChannels];
    for (int c = 0; c < channels; ++c)
        planes[c] = fRenderBuffer.data() + size_t(c) * size_t(fSliceFrames);
    auto* out = static_cast<float*>(buffer);
    int32_t delivered = 0;
    while (delivered < frames) {
        // A request for 2,500 frames with a slice of 1,024 renders 1,024, 1,024 and 452.
        const int32_t n = std::min(frames - delivered, fSliceFrames);
        fSourceFailure = nullptr;
        const int32_t status = fUnit->Render(double(fRenderedFrames), n, planes, channels);
        // Looked at before the status, so the source's own exception reaches the caller instead of
        // the general I/O error the callback returned.
        if (fSourceFailure)
            std::rethrow_exception(std::exchange(fSourceFailure, nullptr));
        if (status == kErrEndOfFile)
            break;  // the input lies past the end of the source
        ThrowIf(status);
        for (int c = 0; c < channels; ++c) {
            const float* plane = planes[c];
            // Frame k of channel c goes to index (delivered + k) * channels + c.
            float* into = out + int64_t(delivered) * channels + c;
            for (int32_t k = 0; k < n; ++k)
                into[int64_t(k) * channels] = plane[k];
        }
        fRenderedFrames += n;
        delivered += n;
    }
    return delivered;
}

int32_t CAudioUnitRawSocket::DoCallback(double sampleTime, int32_t frames, float* const* planes, int channels)
{
    const int c = fConverted->GetChannels();
    // A negative sample time carries no position, so the input continues where the last callback
    // stopped.
    const int64_t t = sampleTime >= 0 ? int64_t(std::trunc(sampleTime)) : fInputFrames;
    if (t < 0 || !planes || channels != c || c > kMostChannels || frames < 0)
        return kErrParam;
    const int64_t position = fBasePosition + t;
    const int64_t count = GetFrameCount();
    int32_t wanted = frames;
    if (count >= 1) {
        // Only a position beyond the count ends the sound. With 1,000 source frames and slices of
        // 512, the second slice gets 488 frames and 24 of silence, and the third, at 1,024, ends
        // it. A count below 1 sets no limit.
        if (position > count)
            return kErrEndOfFile;
        wanted = int32_t(std::min<int64_t>(frames, count - position));
    }
    int32_t got = 0;
    try {
        if (position < 0) {
            // Before the first frame: silence.
            got = int32_t(std::min<int64_t>(-position, wanted));
            for (int k = 0; k < c; ++k)
                std::fill(planes[k], planes[k] + got, 0.0f);
        }
        if (wanted > got) {
            void* rest[kMostChannels];
            for (int k = 0; k < c; ++k)
                rest[k] = planes[k] + got;
            // With position -100 and 512 frames wanted, 100 are already silent, and the other 412
            // are read from source frame 0 into the space behind them.
            got += fDeinterleaver->DeinterleavedRead(rest, wanted - got, position + got);
        }
    } catch (...) {
        // Not through the effect's own code: Read raises it again once the render is back.
        fSourceFailure = std::current_exception();
        return kErrIO;
    }
    // The unit processes the full slice it asked for, so whatever the source did not supply must
    // be cleared, or stale samples would be heard.
    for (int k = 0; k < c; ++k)
        std::fill(planes[k] + got, planes[k] + frames, 0.0f);
    fInputFrames = t + got;
    return kNoErr;
}

// ---- The effect socket

CAudioUnitEffectSocket::CAudioUnitEffectSocket(const TRackPtr<CSoundPullSocket>& source,
                                               const CSoundTraits& traits, EffectComponentRef component,
                                               int inputChannels, int latencyFactor, int minPreRoll,
                                               int maxPreRoll, int sliceFrames)
    : CSoundPullSocket(traits)
{
    fRaw = new CAudioUnitRawSocket(source, traits, component, inputChannels, sliceFrames);
    if (latencyFactor != 0) {
        // Latency is in seconds: 0.0625 s at 48,000 Hz is 3,000 frames, and a factor of 2 makes
        // 6,000, which a maximum of 4,096 cuts to 4,096. The maximum is applied after the minimum
        // and so prevails if they conflict.
        const auto frames = int64_t(fRaw->GetLatency() * source->GetSampleRate());
        int64_t preRoll = frames * latencyFactor;
        preRoll = std::max<int64_t>(preRoll, minPreRoll);
        preRoll = std::min<int64_t>(preRoll, maxPreRoll);
        fPreRoll = int32_t(std::max<int64_t>(preRoll, 0));
    }
    fStabilizer = new CStabilizerSocket(fRaw, fPreRoll);
}

CAudioUnitEffectSocket::~CAudioUnitEffectSocket()
{
    // The stabilizer was built on the raw socket, so it is let go first.
    fStabilizer.Release();
    fRaw.Release();
}

int32_t CAudioUnitEffectSocket::Read(void* buffer, int32_t frames, int64_t position)
{
    return fStabilizer->Read(buffer, frames, position);
}

int64_t CAudioUnitEffectSocket::GetFrameCount() const
{
    return fStabilizer->GetFrameCount();
}

bool CAudioUnitEffectSocket::ChangeSoundSource(const TRackPtr<CSoundPullSocket>& source)
{
    // Goes past the stabilizer, whose pre-roll remains the one computed from the first source's
    // rate.
    return fRaw->ChangeSoundSource(source);
}

TCFData CAudioUnitEffectSocket::GetSaveData() const
{
    std::vector<uint8_t> bytes;
    // The size is limited because the data object takes its length as a 32-bit signed integer.
    if (platform::WritePlist(GetAudioUnit()->GetClassInfo(), platform::PlistFormat::kXml, bytes) != kNoErr ||
        bytes.empty() || bytes.size() > size_t(INT32_MAX))
        LException::Throw(kErrParam);
    return TCFData(bytes.data(), int32_t(bytes.size()));
}

int32_t CAudioUnitEffectSocket::SetSaveData(const TCFData& data)
{
    platform::PlistValue state;
    const uint8_t* bytes = data.GetPointer();
    // Parsed in full before the effect is touched, so unreadable data leaves its settings as they
    // were. Failures are returned here, whereas GetSaveData throws.
    if (!bytes || data.GetLength() <= 0 ||
        platform::ReadPlist({bytes, size_t(data.GetLength())}, state) != kNoErr)
        return kErrParam;
    if (const int32_t status = GetAudioUnit()->SetClassInfo(state))
        return status;
    // Restoring the state replaces parameter values as a whole, so listeners are told separately,
    // and only once the new state has been accepted.
    return GetAudioUnit()->NotifyAllParameters();
}
