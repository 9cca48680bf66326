#pragma once

#include "audio/pipeline/CSoundChannels.h"
#include "audio/pipeline/CSoundMeasures.h"
#include "audio/pipeline/CSoundSocket.h"
#include "core/types/TCFType.h"
#include "platform/media/EffectUnit.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

using EffectComponentRef = const platform::media::EffectComponent*;

// The input channels an effect with these channel layouts runs with for `outputs` output channels when
// `wanted` are asked for; 0 when no layout fits. A unit with one layout or none takes as many as it puts
// out.
int NegotiateEffectInputChannels(const std::vector<platform::media::EffectChannels>& layouts, int outputs,
                                 int wanted);

// Runs an effect over a source: the effect pulls its input through a callback while it renders, and
// what it renders comes out as interleaved 32-bit float frames. Input and output run at one rate, so
// their positions correspond frame for frame; a read anywhere but at the next frame starts the effect
// afresh there.
class CAudioUnitRawSocket : public CSoundPullSocket {
public:
    // `traits` are the output's and must be 32-bit float ('asrt' otherwise); `inputChannels` of 0 or less
    // asks for the source's channels; `sliceFrames` is the most rendered at once (at least 1, else -50).
    // The effect's own errors are thrown; -10868 when none of its channel layouts fits.
    CAudioUnitRawSocket(const TRackPtr<CSoundPullSocket>& source, const CSoundTraits& traits,
                        EffectComponentRef component, int inputChannels, int sliceFrames);
    ~CAudioUnitRawSocket() override;

    // A failure of the effect is thrown, and so is one of the source that it met while pulling its
    // input; only the end of the source ends a read early.
    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override;
    // Reads from `source` from now on, converted to the effect's input; false for no source.
    bool ChangeSoundSource(const TRackPtr<CSoundPullSocket>& source) override;

    EffectComponentRef GetAudioUnitComponent() const { return fComponent; }
    platform::media::EffectUnit* GetAudioUnit() const { return fUnit.get(); }
    // Seconds of delay the effect adds; 0 when it tells none.
    double GetLatency() const { return fLatency; }
    int32_t GetSliceFrames() const { return fSliceFrames; }
    int GetInputChannels() const { return fConverted->GetChannels(); }

    // Serves one pull of the effect's input: `frames` frames of each plane for the slice at `sampleTime`
    // (negative: at the input's own count). 0, -50 for a malformed pull, -39 past the end of the source.
    int32_t DoCallback(double sampleTime, int32_t frames, float* const* planes, int channels);

    static constexpr int kMostChannels = 64;

private:
    void Connect(const TRackPtr<CSoundPullSocket>& source, int channels);

    TRackPtr<CSoundPullSocket> fConverted;
    TRackPtr<CSoundChannelDeinterleaver> fDeinterleaver;
    EffectComponentRef fComponent = nullptr;
    std::unique_ptr<platform::media::EffectUnit> fUnit;
    double fLatency = 0;
    int64_t fBasePosition = 0;
    int64_t fRenderedFrames = 0;
    int64_t fInputFrames = 0;
    int32_t fSliceFrames = 0;
    std::vector<float> fRenderBuffer;
    std::exception_ptr fSourceFailure;
};

// The effect socket that a chain holds: the raw socket under a stabilizer whose pre-roll follows the
// effect's delay, so that a read after a seek starts with the effect's delay lines filled. It also keeps
// the effect's state as property-list bytes.
class CAudioUnitEffectSocket : public CSoundPullSocket {
public:
    // The pre-roll is the effect's delay in frames of the source's rate, times `latencyFactor`, then held
    // between `minPreRoll` and `maxPreRoll`; none for a factor of 0.
    CAudioUnitEffectSocket(const TRackPtr<CSoundPullSocket>& source, const CSoundTraits& traits,
                           EffectComponentRef component, int inputChannels, int latencyFactor, int minPreRoll,
                           int maxPreRoll, int sliceFrames);
    ~CAudioUnitEffectSocket() override;

    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override;
    bool ChangeSoundSource(const TRackPtr<CSoundPullSocket>& source) override;

    EffectComponentRef GetAudioUnitComponent() const { return fRaw->GetAudioUnitComponent(); }
    platform::media::EffectUnit* GetAudioUnit() const { return fRaw->GetAudioUnit(); }
    int32_t GetPreRoll() const { return fPreRoll; }

    // The effect's state as the bytes of an XML property list.
    TCFData GetSaveData() const;
    // Restores such a state and tells every listener of the effect's settings; -50 for bytes that are no
    // property list (the effect keeps its state), else the effect's answer.
    int32_t SetSaveData(const TCFData& data);

private:
    TRackPtr<CAudioUnitRawSocket> fRaw;
    TRackPtr<CStabilizerSocket> fStabilizer;
    int32_t fPreRoll = 0;
};
