#pragma once

#include "audio/items/CSoundItemBase.h"
#include "audio/items/KRVFQuantizer.h"
#include "audio/items/KRVFTrackInfo.h"

#include <cstdint>
#include <vector>

// Joins two sound items into one stream: the second starts where the first's crossfade with it begins,
// the first fades out and the second in along their own curves, each with its own channel gains, and the
// two are added. Stereo 16-bit mixes come out as native 16-bit samples quantised per channel; every
// other format mixes in 32-bit float. A mixer has no current position: it is read at explicit ones.
class CMixedSource : public CSoundItemBase {
public:
    // 16-bit native stereo for stereo 16-bit traits, otherwise 32-bit float with the traits' channels;
    // the traits' rate. `filterQuality` goes to the items' rate converters.
    CMixedSource(const CSoundTraits& traits, double filterQuality);
    ~CMixedSource() override;

    // Either may be empty. A side whose item is unchanged keeps its converters.
    void SetSources(const TRackPtr<CSoundItemBase>& first, const TRackPtr<CSoundItemBase>& second);

    // The current position (-50) and more than kMostChannels channels (-50) are refused.
    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override { return kOpenLength; }
    // The pair as one item: the first's fade-in, the second's fade-out and overlap, and as long as
    // either sounds; unity gains, no trim.
    JointInfo GetJointInfo() const override;

    // Samples of each blend buffer: a read of more channels covers fewer frames a pass.
    static constexpr int32_t kBlendSamples = 65536;
    static constexpr int kMostChannels = 16;

    // The mixer's own format for the given traits.
    static CSoundTraits MixerTraits(const CSoundTraits& traits);

private:
    struct Side {
        TRackPtr<CSoundItemBase> item;
        TRackPtr<CSoundPullSocket> direct;  // in the mixer's traits
        TRackPtr<CSoundPullSocket> floats;  // 32-bit float at the mixer's channels and rate
        std::vector<float> buffer;
    };
    struct Timeline;

    void SetSide(Side& side, const TRackPtr<CSoundItemBase>& item);
    int32_t ReadPass(uint8_t* out, int32_t frames, int64_t position);
    // Frames [from, to) of a side that sounds alone, read at `at` in its source.
    void ReadAlone(Side& side, const KRVFTrackInfo& info, uint8_t* out, int64_t from, int64_t to, int64_t at);
    void Blend(const Timeline& line, uint8_t* out, int64_t from, int64_t to);
    void Put(uint8_t* out, int64_t sample, int channel, double value);

    bool fSixteenBit = false;
    KRVFQuantizer fQuantizers[2];
    Side fFirst;
    Side fSecond;
    double fFilterQuality = 0;
};
