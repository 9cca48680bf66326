#pragma once

#include "dvdengine/Com.h"
#include "dvdengine/remux/KeptVideo.h"
#include "dvdengine/remux/RateControl.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// How far a stream of VOBs shrinks when its video is re-quantised, measured before the copy on a
// sample of its VOBUs. Title sets differ widely: one of simple pictures at a low bitrate, or one that is
// mostly audio, keeps most of its size at any coding index, while a busy one at a high bitrate shrinks
// to a fifth. A budget shared by size alone hands the first too little and the second too much.
namespace dvdengine {

struct ShrinkEstimate {
    // The coding indexes measured: every one, since which of two neighbours shrinks more depends on the
    // pictures. 0 re-quantises nothing, so it tells what dropped streams save.
    static constexpr std::array<int32_t, 16> kIndexes = {0, 1, 2,  3,  4,  5,  6,  7,
                                                         8, 9, 10, 11, 12, 13, 14, 15};
    // A stream longer than this many sectors is measured on kSampleVobus VOBUs spread evenly over it:
    // a fair sample of how it shrinks, whatever its length, at a small share of the copy's own work. A
    // shorter one, about what such a sample comes to at a high bitrate, is measured whole.
    static constexpr uint64_t kWholeSectors = 8'192;
    static constexpr uint64_t kSampleVobus = 16;

    // The stream's last this many sectors are read whole for VOBUs of sound (below).
    static constexpr uint64_t kEndSectors = 8'192;

    // A VOBU whose video is less than half its sectors: sound that runs on past a title's pictures, which
    // a muxer may put in one long VOBU or in many, and which hardly shrinks at any index. Those of the
    // stream's end are each measured on their own: the sample, spread over the stream, seldom meets them,
    // and one that it did would stand for a sixteenth of the stream.
    struct SoundVobu {
        uint64_t start = 0;    // its first sector, counted from where the stream stood
        uint64_t sectors = 0;  // of the source
        std::array<uint64_t, kIndexes.size()> output{};
        bool sampled = false;  // also counted among the sampled VOBUs, as when the stream is measured whole
    };

    uint64_t sourceSectors = 0;   // of the whole stream
    uint64_t sampledSectors = 0;  // of the VOBUs measured
    uint64_t sampledVobus = 0;
    std::array<uint64_t, kIndexes.size()> sampledOutput{};  // their output at each measured index
    std::vector<SoundVobu> soundVobus{};                    // in the stream's order
    // The indexes measured, from the first of kIndexes: all of them unless the measure was told the
    // stream's budget and stopped once an index had reached it with room (see EstimateShrink).
    size_t measuredLevels = kIndexes.size();
    // A measure that stopped also measured the strongest index, the smallest the stream can be.
    bool strongestMeasured = false;
    // The indexes whose sizes were not measured but worked out from their sizes by the plain rule, as a
    // measure by cost told a budget takes them (see EstimateShrink).
    std::array<bool, kIndexes.size()> interpolated{};
    // The levels were chosen by their cost, as the copy of a deep budget chooses them
    // (remux::ChoosesLevelsByCost); the copy that takes the estimate does as it measured.
    bool levelsByCost = false;
    // The first VOBU measured holds B pictures, which the cost of the levels weighs.
    bool bPictures = true;
    // A short stream measured whole with its levels chosen by cost: the new video of its VOBUs at the
    // rungs about its budget, from which its copy, blended picture by picture, knows what each picture
    // comes to at both of a blend's indexes. Null: none kept.
    std::shared_ptr<remux::KeptVideo> kept;

    bool Measured() const { return sampledSectors > 0 || !soundVobus.empty(); }
    // The whole stream's estimated output at the measured index `level` (a position in kIndexes): the
    // VOBUs of sound that the sample left out at their own output, the rest as the sample shrank. An
    // index past those measured gives the last one measured, it shrinks at least that far, but for the
    // strongest when that was measured.
    uint64_t SizeAt(size_t level) const;
    // The least estimated output at any measured index.
    uint64_t Smallest() const;
    // The least the copy's control reaches as it steps between indexes: a twentieth above Smallest,
    // since it cannot hold the strongest all through a short stream, nor does a sample shrink just as
    // the whole. Plans with room for the control keep to it.
    static constexpr uint64_t kReachSlackDivisor = remux::kReachSlackDivisor;
    uint64_t Reachable() const { return Smallest() + Smallest() / kReachSlackDivisor; }
    // The least a copy reaches at all: a target below Reachable holds the ladder's strongest rung
    // throughout (remux::RateControl::UseLadder), and comes to that rung's output. A stream measured
    // whole comes to it to the sector; a sampled one may be off it by what its sample is off the whole,
    // which this allows for: sixteen VOBUs of a low-rate title, a dozen sectors each at that rung, came
    // to 0.8% under the copy. A refusal names the size that holds every stream at its floor.
    static constexpr uint64_t kSampleFloorDivisor = 50;
    uint64_t Floor() const;
    // The position in kIndexes of the ladder's strongest rung, which a copy at its floor holds; none
    // when nothing was measured.
    std::optional<size_t> FloorLevel() const;
    // A sampled stream told a budget below Reachable measures its floor on this many VOBUs more, spread
    // over it, at the ladder's strongest index alone; the floor then allows for this part of it only.
    static constexpr uint64_t kFloorSampleVobus = 64;
    static constexpr uint64_t kFloorSampleDivisor = 100;
    uint64_t floorSampledSectors = 0;  // of the floor's own sample
    uint64_t floorSampledOutput = 0;
    // The indexes that shrink more than every index below them, with their measured ratios, for the
    // rate control to step through. Empty when nothing was measured.
    remux::Ladder MakeLadder() const;

private:
    // The whole stream's output at `level` where a sample of `sectors` gave `output`: the VOBUs of sound
    // that the sample left out at their own output, the rest as the sample shrank.
    uint64_t SizeOver(size_t level, uint64_t sectors, uint64_t output) const;
};

// Re-muxes a sample of the VOBUs of `source`, from where it stands, at each measured index, with the
// same stream choice as the copy (`audioMask`, `subPictureMask`; every angle). A long stream whose size
// `Stat` gives is measured on a fixed number of VOBUs spread evenly over it, which are reached by seeking
// where the stream can (a read-ahead in front of it only reads what is skipped); a short one, or one of
// unknown size, is measured whole. The VOBUs are measured side by side on the re-quantiser's threads,
// and the estimate is the same for any number of them. `keepGoing`, when given, is asked on the calling
// thread while the work goes on; its false ends the estimate with E_ABORT. A read error is returned; a
// scrambled source gives E_COPYPROTECTED. `audioIds`, when any is not 0, gives the pack id of each audio
// stream number, as for the copy's re-muxer, so that the streams the mask drops are the copy's.
//
// `budget`, when not 0, is the sectors the stream is to fit. Where the levels are chosen by cost, every
// index is measured by the plain rule, from one parse of each VOBU, and only the index that fits the
// budget (and near the floor the strongest rung) by cost; the sizes of the rest by cost are worked out
// from those (`interpolated`). By the plain rule the
// weakest indexes are measured first, and the measure stops there when an index reaches a tenth under
// the budget and the one after it is measured too, so that the ladder's rungs up to there are those of
// a full measure: a copy that shrinks a little measures five indexes, of which the first, 0, costs no
// parse, and a long stream that shrinks by about a third ten. With `strongest`, a measure that stops
// measures the strongest index as well, for a caller that shares a budget by how small each stream can
// become.
//
// The levels are chosen by their cost when the budget is deep (remux::ChoosesLevelsByCost), or as
// `byCost` says when given, so that a measure told no budget can be one of the same copy.
HRESULT EstimateShrink(IStream* source, uint32_t audioMask, uint32_t subPictureMask, ShrinkEstimate& estimate,
                       const std::function<bool()>& keepGoing = {},
                       const std::array<uint8_t, 8>& audioIds = {}, uint64_t budget = 0,
                       bool strongest = false, std::optional<bool> byCost = std::nullopt);

// The budget of a stream of `sectors` among others that together must give up `over` sectors: what is
// left of it, or where nothing is, the deepest budget there is, a sector. No budget at all (0) would
// measure it as for a light copy, and tell a least size that a deep copy beats.
inline uint64_t BudgetAfter(int64_t sectors, int64_t over)
{
    return sectors > over ? uint64_t(sectors - over) : 1;
}

}  // namespace dvdengine
