#include "dvdengine/remux/ShrinkEstimate.h"

#include "core/Log.h"
#include "dvdengine/remux/CVobbler.h"
#include "dvdengine/remux/Pack.h"
#include "dvdengine/requant/MacroblockTape.h"
#include "dvdengine/requant/RequantPool.h"
#include "dvdengine/requant/Threads.h"
#include "dvdengine/streams/CWrappedStream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <numeric>
#include <span>
#include <type_traits>
#include <vector>

namespace dvdengine {

using namespace remux;

namespace {

constexpr uint64_t kSampleVobus = ShrinkEstimate::kSampleVobus;
constexpr uint64_t kWholeSectors = ShrinkEstimate::kWholeSectors;
// Sampled VOBUs are measured once this many bytes of them have gathered, so that a stream measured
// whole never holds more than this at a time.
constexpr size_t kHeldBytes = 32u << 20;
// A VOBU longer than this is one that its muxer gave a whole title (or that lost its navigation packs):
// the copy keeps it as it is, and so it counts at its own size at every index. One longer than
// kWideVobu is measured an index at a time, since each measuring re-muxer holds several copies of it.
constexpr size_t kLongestVobu = 64u << 20;
constexpr size_t kWideVobu = 4u << 20;
constexpr ULONG kReadPacks = 32;
constexpr uint32_t kAllAngles = 0x1FF;
constexpr size_t kLevels = ShrinkEstimate::kIndexes.size();
// The tapes of the VOBUs measured side by side share this room: a worker's tape holds all of a VOBU at a
// DVD's rate when a few workers measure, and the start of one when many do, whose rest is parsed at
// every index.
constexpr size_t kTapeBytes = 16u << 20;

// Whether a VOBU of `sectors`, `video` of them video, that starts at `start` is one of sound past the
// pictures at the stream's end, from `endStart` on: those are measured on their own (SoundVobu).
bool IsSoundVobu(uint64_t start, uint64_t endStart, uint64_t video, uint64_t sectors)
{
    return start >= endStart && video * 2 < sectors;
}

// The packs of one VOBU, read by each measuring re-muxer of its own.
class UnitStream : public CRefusingStream {
public:
    explicit UnitStream(std::span<const uint8_t> bytes) : fBytes(bytes) {}

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        const size_t taken = std::min<size_t>(count, fBytes.size() - fPosition);
        std::memcpy(buffer, fBytes.data() + fPosition, taken);
        fPosition += taken;
        if (read)
            *read = ULONG(taken);
        return taken == count ? S_OK : S_FALSE;
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Seek(_LARGE_INTEGER, DWORD, _ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Stat(tagSTATSTG*, DWORD) override { return E_NOTIMPL; }

private:
    std::span<const uint8_t> fBytes;
    size_t fPosition = 0;
};

// The packs of a stream in order, read in runs. Moving forward seeks where the stream can, so that a
// sample of a long stream reads little more than the VOBUs measured; elsewhere it reads on.
class PackReader {
public:
    explicit PackReader(IStream* source) : fSource(source)
    {
        fSeekable = source->Seek(0, STREAM_SEEK_CUR, &fOrigin) == S_OK;
    }

    // The next pack, or null at the end of the stream; a read error is returned as it is.
    HRESULT Next(const uint8_t*& pack)
    {
        pack = nullptr;
        if (fAt == fHeld) {
            if (fEnded)
                return S_OK;
            if (const HRESULT result = Fill(); FAILED(result))
                return result;
            if (fHeld == 0)
                return S_OK;
        }
        pack = fBuffer.data() + fAt++ * kPackSize;
        ++fSector;
        return S_OK;
    }
    // The same, with the pack's stream id (PackStreamId) in `id`.
    HRESULT Next(const uint8_t*& pack, uint8_t& id)
    {
        const HRESULT result = Next(pack);
        id = pack ? PackStreamId(ConstPack(pack, kPackSize)) : 0;
        return result;
    }

    // Moves on to `sector`, counted from where the stream stood at first; never back.
    HRESULT SkipTo(uint64_t sector)
    {
        if (sector <= fSector)
            return S_OK;
        if (sector - fSector <= fHeld - fAt) {
            fAt += size_t(sector - fSector);
            fSector = sector;
            return S_OK;
        }
        if (!fSeekable) {
            const uint8_t* pack = nullptr;
            while (fSector < sector)
                if (const HRESULT result = Next(pack); FAILED(result) || !pack)
                    return result;
            return S_OK;
        }
        if (const HRESULT result =
                fSource->Seek(_LARGE_INTEGER(fOrigin + sector * kPackSize), STREAM_SEEK_SET, nullptr);
            FAILED(result))
            return result;
        fHeld = fAt = 0;
        fEnded = false;
        fSector = sector;
        return S_OK;
    }

    // The sector of the pack that `Next` gives next.
    uint64_t Sector() const { return fSector; }

    // Back to where the stream stood at first: false where it cannot seek.
    bool Restart()
    {
        if (!fSeekable || fSource->Seek(_LARGE_INTEGER(fOrigin), STREAM_SEEK_SET, nullptr) != S_OK)
            return false;
        fHeld = fAt = 0;
        fEnded = false;
        fSector = 0;
        return true;
    }

private:
    HRESULT Fill()
    {
        size_t filled = 0;
        while (filled < fBuffer.size()) {
            ULONG got = 0;
            const HRESULT result =
                fSource->Read(fBuffer.data() + filled, ULONG(fBuffer.size() - filled), &got);
            if (FAILED(result))
                return result;
            filled += got;
            if (got == 0 || result != S_OK) {
                fEnded = true;
                break;
            }
        }
        // A piece of a pack at the end is not a pack.
        fHeld = filled / kPackSize;
        fAt = 0;
        return S_OK;
    }

    IStream* fSource = nullptr;
    bool fSeekable = false;
    uint64_t fOrigin = 0;
    std::vector<uint8_t> fBuffer = std::vector<uint8_t>(kReadPacks * kPackSize);
    size_t fHeld = 0;  // packs in the buffer
    size_t fAt = 0;    // the next of them
    uint64_t fSector = 0;
    bool fEnded = false;
};

// The sectors one re-muxer gives for one VOBU with its coding index held at `index`; its re-quantiser
// comes from `maker` when one is given. Only the sectors are wanted: the new video is counted and packed,
// never written.
HRESULT MeasureVobu(std::span<const uint8_t> vobu, int32_t index, uint32_t audioMask, uint32_t subPictureMask,
                    const std::array<uint8_t, 8>& audioIds, const RequantiserMaker& maker, bool byCost,
                    bool bPictures, const std::shared_ptr<KeptVideo>& keepIn, uint64_t& output)
{
    const uint32_t sectors = uint32_t(vobu.size() / kPackSize);
    TComPtr<IStream> source(new UnitStream(vobu));
    TComPtr<CVobbler> vobbler(new CVobbler(source.Get(), 0, sectors, sectors, kAllAngles, audioMask,
                                           subPictureMask, 0, nullptr, nullptr));
    if (std::any_of(audioIds.begin(), audioIds.end(), [](uint8_t id) { return id != 0; }))
        vobbler->SetAudioStreamIds(audioIds);
    vobbler->FixCodingIndex(index);
    vobbler->CountOnly();
    if (keepIn)
        vobbler->KeepVideoIn(keepIn);
    if (byCost)
        vobbler->ChooseLevelsByCost(bPictures);
    if (maker)
        vobbler->UseRequantisers(maker);
    vobbler->ReserveVideo(vobu.size());
    std::vector<uint8_t> out(kReadPacks * kPackSize);
    output = 0;
    for (;;) {
        ULONG got = 0;
        const HRESULT result = vobbler->Read(out.data(), ULONG(out.size()), &got);
        if (FAILED(result))
            return result;
        output += got / kPackSize;
        if (got < out.size())
            return S_OK;
    }
}

// Gathers the sampled VOBUs and re-muxes each of them at every measured index, side by side on the
// re-quantiser's workers. Every VOBU is measured by a re-muxer of its own and the sums are taken in
// the VOBUs' order, so the estimate is the same for any number of workers.
class SampleMeasure {
public:
    // `byCost` tells from whether the stream holds B pictures how the copy chooses its levels. With
    // `keeps`, a measure of the stream whole, a measure by cost keeps the video about the budget for
    // the copy (ShrinkEstimate::kept).
    SampleMeasure(uint32_t audioMask, uint32_t subPictureMask, const std::array<uint8_t, 8>& audioIds,
                  const std::function<bool()>& keepGoing, std::function<bool(bool)> byCost, bool keeps,
                  ShrinkEstimate& estimate)
        : fAudioMask(audioMask), fSubPictureMask(subPictureMask), fAudioIds(audioIds), fKeepGoing(keepGoing),
          fByCost(std::move(byCost)), fKeeps(keeps), fEstimate(estimate),
          fPool(std::max(1, RequantThreads())), fTapes(size_t(fPool.Workers()))
    {
        for (MacroblockTape& tape : fTapes)
            tape.SetLimit(kTapeBytes / fTapes.size());
    }

    // A VOBU to measure: one of the sample when `sampled`, and the VOBU of sound `sound` (an entry of the
    // estimate's list) when that is not kNoSound.
    HRESULT Add(std::vector<uint8_t>&& vobu, bool sampled = true, size_t sound = kNoSound)
    {
        // The first VOBU tells whether the stream's pictures come with B pictures, and so how the copy
        // of its budget chooses its levels.
        if (!fRuleKnown) {
            fRuleKnown = true;
            const std::vector<uint8_t> video = VideoOfPacks(vobu);
            fEstimate.bPictures = remux::HoldsBPictures(video.data(), video.size());
            fEstimate.levelsByCost = fByCost(fEstimate.bPictures);
        }
        const Counted counted{sampled, sound};
        if (vobu.size() > kLongestVobu) {
            Count(counted, vobu.size() / kPackSize, std::vector<uint64_t>(kLevels, vobu.size() / kPackSize));
            return S_OK;
        }
        if (vobu.size() > kWideVobu)
            return MeasureWide(vobu, counted);
        fHeld += vobu.size();
        uint64_t video = 0;
        for (size_t at = 0; at + kPackSize <= vobu.size(); at += kPackSize)
            video += PackStreamId(ConstPack(vobu.data() + at, kPackSize)) == kStreamVideo;
        fVideoSectors.push_back(video);
        fVobus.push_back(std::move(vobu));
        fCounted.push_back(counted);
        return fHeld >= kHeldBytes ? Measure() : S_OK;
    }

    static constexpr size_t kNoSound = SIZE_MAX;

    // Measures what has gathered. The last batch, when the stream's budget is known, is measured a few
    // indexes at a time and stops once the estimate shows an index that reaches the budget with room.
    HRESULT Measure(bool last = false)
    {
        if (fVobus.empty())
            return S_OK;
        if (!Going())
            return E_ABORT;
        const std::vector<size_t> order = LongestFirst();
        std::vector<uint64_t> output(fVobus.size() * kLevels, 0);
        const bool inRounds = last && fBudget != 0;
        size_t measured = kLevels;
        bool strongest = false;
        // Streams that share a target are told the least budget each can get, not what the plan will
        // give them: they are measured in rounds, which leave none of the indexes up to the one that
        // fits unmeasured.
        if (inRounds && fEstimate.levelsByCost && !fStrongest) {
            if (const HRESULT result = MeasureProbes(order, output); FAILED(result))
                return result;
        } else if (const HRESULT result = MeasureInRounds(order, inRounds, output, measured, strongest);
                   FAILED(result)) {
            return result;
        }
        CountGathered(output);
        fEstimate.measuredLevels = std::min(fEstimate.measuredLevels, measured);
        fEstimate.strongestMeasured = strongest;
        fVobus.clear();
        fCounted.clear();
        fVideoSectors.clear();
        fHeld = 0;
        return S_OK;
    }

    // `vobus`, each measured at the position `level` of kIndexes alone, side by side on the workers, into
    // `sectors` and `output`; nothing is counted into the estimate. After `Measure(true)`.
    HRESULT MeasureApart(std::vector<std::vector<uint8_t>>&& vobus, size_t level, uint64_t& sectors,
                         uint64_t& output)
    {
        fVobus = std::move(vobus);
        std::vector<uint64_t> measured(fVobus.size() * kLevels, 0);
        const HRESULT result = MeasureLevels(LongestFirst(), std::array<size_t, 1>{level}, measured);
        for (size_t vobu = 0; vobu < fVobus.size() && SUCCEEDED(result); ++vobu) {
            sectors += fVobus[vobu].size() / kPackSize;
            output += measured[vobu * kLevels + level];
        }
        fVobus.clear();
        return result;
    }

    // Of the video kept, only that of the ladder's rung that fits the budget and the rungs either side
    // of it, which are those the copy steps through: it re-quantises little of the stream again.
    void KeepAboutBudget()
    {
        if (!fEstimate.kept)
            return;
        const remux::Ladder ladder = fEstimate.MakeLadder();
        const uint64_t wanted =
            fEstimate.sourceSectors == 0 ? 0 : fBudget * remux::kLadderRatioScale / fEstimate.sourceSectors;
        size_t fits = 0;
        while (fits + 1 < ladder.ratios.size() && ladder.ratios[fits] > wanted)
            ++fits;
        std::vector<int32_t> near;
        for (size_t rung = fits - std::min<size_t>(fits, 1); rung <= fits + 1 && rung < ladder.indexes.size();
             ++rung)
            near.push_back(ladder.indexes[rung]);
        fEstimate.kept->KeepOnly(near);
    }

    // The stream's budget for `Measure(true)`, and whether a measure that stops early measures the
    // strongest index too; the estimate's sourceSectors must be known by then.
    void SetBudget(uint64_t budget, bool strongest)
    {
        fBudget = budget;
        fStrongest = strongest;
    }

private:
    struct Counted {
        bool sampled = true;
        size_t sound = kNoSound;
    };

    void Count(const Counted& counted, uint64_t sectors, std::span<const uint64_t> output)
    {
        if (counted.sound != kNoSound)
            std::copy(output.begin(), output.end(), fEstimate.soundVobus[counted.sound].output.begin());
        if (!counted.sampled)
            return;
        fEstimate.sampledSectors += sectors;
        ++fEstimate.sampledVobus;
        for (size_t level = 0; level < kLevels; ++level)
            fEstimate.sampledOutput[level] += output[level];
    }

    // Indexes are measured in rounds that end before these positions of kIndexes. A round parses each
    // VOBU once more; an index counted from the parse costs little beside it on a film of few
    // coefficients (a thirtieth), but about as much on grainy footage. The first round ends where a copy
    // that shrinks a little has what it needs: index 0, which costs no parse, and the four after it, so
    // that any of the first three that shrink can end the measure with the one after it known.
    static constexpr std::array<size_t, 3> kRoundEnds = {5, 6, kLevels};
    // A long stream's second round ends after index 9, so that an index up to 8 can end it: a film that
    // shrinks by about a third reaches its budget at 6 or 7, and the five indexes after the first round
    // in one parse cost less than a round for index 5 alone and then one for the rest (a feature at 70%
    // measured in 0.50 s instead of 0.78 s). A round that stopped past index 9 would save a few indexes
    // for the cost of another parse when the measure goes on. A short stream keeps the round of index 5
    // alone and then measures every index: near the end of a short copy the guard climbs towards the
    // ladder's strongest rung, and a ladder without the strongest indexes makes it climb sooner, so that
    // the copy falls short of its target (two minutes of grainy footage at half its size filled 98.5% of
    // its target instead of 99.2% on a ladder of ten indexes).
    static constexpr std::array<size_t, 3> kLongRoundEnds = {5, 10, kLevels};
    // A stream of at least this many VOBUs is long: the rate control then steps at its longest interval,
    // 30 VOBUs, and takes more than its 48 steps over the copy.
    static constexpr uint64_t kLongVobus = 48 * 30;
    static constexpr std::array<size_t, 1> kAll = {kLevels};
    // The most indexes a measure by cost probes to find the one that fits its budget, but for a stream
    // its copy blends; and the room over the control's reach of the strongest index within which it
    // probes the floor's, as a part of it.
    static constexpr size_t kDeepProbes = 2;
    static constexpr uint64_t kReachSlackDivisor = ShrinkEstimate::kReachSlackDivisor;
    static constexpr uint64_t kNearStrongestDivisor = 20;
    // The room under the budget that an index must leave to end the measure, in tenths, and the
    // indexes measured after it: the copy's guard, near the end of a short title, may climb to the rung
    // after the one that fits. The ladder's rungs up to there are those of a full measure: each is chosen
    // by the sizes below it alone.
    static constexpr uint64_t kReachTenths = 9;
    static constexpr size_t kAfterReach = 1;

    // Whether the stream, by the sectors of the VOBUs measured so far and those gathered, has at least
    // kLongVobus VOBUs.
    bool Long() const
    {
        uint64_t sectors = fEstimate.sampledSectors, vobus = fEstimate.sampledVobus;
        for (size_t vobu = 0; vobu < fVobus.size(); ++vobu)
            if (fCounted[vobu].sampled) {
                sectors += fVobus[vobu].size() / kPackSize;
                ++vobus;
            }
        return sectors > 0 && fEstimate.sourceSectors * vobus >= kLongVobus * sectors;
    }

    // The gathered VOBUs in the order they are measured: the longest first, so that no worker is left
    // with a long one at the end.
    std::vector<size_t> LongestFirst() const
    {
        std::vector<size_t> order(fVobus.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return fVobus[a].size() > fVobus[b].size(); });
        return order;
    }

    // The plain rule's measure: every index, or, told the budget, the weakest indexes in rounds until one
    // reaches it with room; `measured` the indexes measured from the first, and `strongest` whether the
    // strongest was measured beside them.
    HRESULT MeasureInRounds(const std::vector<size_t>& order, bool inRounds, std::vector<uint64_t>& output,
                            size_t& measured, bool& strongest)
    {
        const std::span<const size_t> ends = !inRounds ? std::span<const size_t>(kAll)
                                             : Long()  ? std::span<const size_t>(kLongRoundEnds)
                                                       : std::span<const size_t>(kRoundEnds);
        measured = 0;
        for (const size_t end : ends) {
            std::vector<size_t> levels(end - measured);
            std::iota(levels.begin(), levels.end(), measured);
            if (const HRESULT result = MeasureLevels(order, levels, output); FAILED(result))
                return result;
            measured = end;
            if (inRounds && Reached(output, measured))
                break;
        }
        strongest = measured < kLevels && fStrongest;
        if (strongest)
            return MeasureLevels(order, std::array<size_t, 1>{kLevels - 1}, output);
        return S_OK;
    }

    // Where levels are chosen by cost every index costs a re-quantisation with its drift followed, which
    // is most of a copy's work. The ladder's shape is taken from the plain rule instead, every index from
    // one parse of each VOBU, and laid onto the levels by cost by a few probes of those: the strongest
    // index, the floor of any copy, and the weakest index that fits the budget by the ladder so far, the
    // plain sizes scaled by what the probes gave against them, and so on until the index that fits was probed
    // or kDeepProbes were taken. What the copy starts at is measured as it will be copied; the rest only
    // tells the rate control how far a step goes, which it corrects as it goes. A budget the strongest index
    // hardly reaches probes the ladder's strongest rung and those after it, and any index worked out to about
    // as small: the floor a refusal names, and the control's reach, are sizes measured.
    //
    // A stream measured whole and short enough to be blended keeps the video of the indexes it probes
    // and probes the rung below the one that fits as well, between which its copy blends: what was kept
    // tells it what each picture comes to at both (KeepAboutBudget).
    HRESULT MeasureProbes(const std::vector<size_t>& order, std::vector<uint64_t>& output)
    {
        std::vector<size_t> every(kLevels);
        std::iota(every.begin(), every.end(), size_t{0});
        if (const HRESULT result = MeasureLevels(order, every, output, false); FAILED(result))
            return result;
        const std::vector<uint64_t> plain = output;
        Calibrate({}, plain, output);
        // Only a stream blended picture by picture takes what was kept.
        fKeeping = fKeeps && fVobus.size() < remux::kBlendVobus;
        if (fKeeping && !fEstimate.kept)
            fEstimate.kept = std::make_shared<KeptVideo>();
        std::array<bool, kLevels> probed{};
        probed[0] = true;  // index 0 re-quantises nothing, by either rule
        const auto probe = [&](size_t level) -> HRESULT {
            if (probed[level])
                return S_OK;
            probed[level] = true;
            const HRESULT result = MeasureLevels(order, std::array<size_t, 1>{level}, output);
            Calibrate(probed, plain, output);
            return result;
        };
        // The index that fits; and near the floor every index from the ladder's strongest rung on, so
        // that the floor a refusal names, that rung's size, is one measured whatever the budget was: a
        // copy of a second held at a floor worked out from other probes came to 10% under it.
        const auto fitting = [&](const ShrinkEstimate& estimate) {
            size_t level = 1;
            while (level + 1 < kLevels && estimate.SizeAt(level) > fBudget)
                ++level;
            return level;
        };
        // The strongest first, which a copy of a long stream held at its floor comes to: a floor worked
        // out from other probes left such a copy 6% under the size a refusal had named.
        if (const HRESULT result = probe(kLevels - 1); FAILED(result))
            return result;
        // A blend has no steps to correct the index it starts on: it is probed however many it takes.
        for (size_t taken = 0; taken < (fKeeping ? kLevels : kDeepProbes); ++taken) {
            const size_t level = WithGathered(output, probed, fitting);
            if (probed[level])
                break;
            if (const HRESULT result = probe(level); FAILED(result))
                return result;
        }
        const auto floorward = [&](const ShrinkEstimate& estimate) -> std::optional<size_t> {
            const std::optional<size_t> floor = estimate.FloorLevel();
            if (!floor || fBudget >= estimate.Reachable() + estimate.Reachable() / kNearStrongestDivisor)
                return std::nullopt;
            if (!probed[kLevels - 1])
                return kLevels - 1;
            for (size_t level = *floor; level < kLevels; ++level)
                if (!probed[level])
                    return level;
            // And any index worked out to within the control's reach of the least probed.
            uint64_t least = UINT64_MAX;
            for (size_t level = 0; level < kLevels; ++level)
                if (probed[level])
                    least = std::min(least, estimate.SizeAt(level));
            for (size_t level = 1; level < kLevels; ++level)
                if (!probed[level] && estimate.SizeAt(level) < least + least / kReachSlackDivisor)
                    return level;
            return std::nullopt;
        };
        while (const std::optional<size_t> level = WithGathered(output, probed, floorward))
            if (const HRESULT result = probe(*level); FAILED(result))
                return result;
        // The rung below the one that fits, which a blend takes for some of its pictures: the nearest
        // by the sizes worked out as if they were measured, until the one found was probed. A second
        // blended towards an index worked out 2% off, which took the rung of the one probed beside it,
        // and filled 87% of its target.
        std::array<bool, kLevels> asMeasured{};
        asMeasured.fill(true);
        const auto weaker = [&](const ShrinkEstimate& estimate) -> std::optional<size_t> {
            const size_t level = WeakerRung(estimate, fitting(estimate));
            return probed[level] ? std::nullopt : std::optional<size_t>(level);
        };
        while (fKeeping)
            if (const std::optional<size_t> level = WithGathered(output, asMeasured, weaker); !level)
                break;
            else if (const HRESULT result = probe(*level); FAILED(result))
                return result;
        fKeeping = false;
        for (size_t level = 0; level < kLevels; ++level)
            fEstimate.interpolated[level] = !probed[level];
        return S_OK;
    }

    // The output of levels chosen by cost against that of the plain rule at each index, in thousandths,
    // for video with B pictures and without: the rows of the coding table move the levels of one kind of
    // picture at a time, and cost weighs each kind apart (an I picture at its first coarser level keeps
    // more of its size by cost than scaled). The means over grainy film, mpeg2enc's and ffmpeg's footage,
    // a cartoon and scene cuts: the shape from index to index is within a tenth on each of them, and the
    // probes correct the scale, and the rate control's steps the rest.
    static constexpr double kShapeScale = 1000;
    static constexpr std::array<uint32_t, kLevels> kByCostShapeB = {
        1000, 945, 890, 963, 925, 1112, 1048, 975, 990, 974, 944, 1004, 987, 965, 938, 990};
    static constexpr std::array<uint32_t, kLevels> kByCostShapeNoB = {
        1000, 771, 771, 888, 888, 973, 878, 780, 860, 763, 685, 896, 813, 800, 775, 775};

    // Each VOBU's output at the indexes not `probed`: the part of it that is not video as at index 0, and
    // its video's `plain` size there in the shape that levels by cost take against it (kByCostShapeB),
    // scaled as the probes either side came out, on the line between them, or as the nearest's beyond
    // them; with none yet, as the shape says. Index 0, probed by nature, says nothing of the scale. The
    // sound of a title of eight tracks, nine tenths of it, would take the video's shape as its own.
    void Calibrate(const std::array<bool, kLevels>& probed, const std::vector<uint64_t>& plain,
                   std::vector<uint64_t>& output) const
    {
        const std::array<uint32_t, kLevels>& shape = fEstimate.bPictures ? kByCostShapeB : kByCostShapeNoB;
        for (size_t vobu = 0; vobu < fVobus.size(); ++vobu) {
            uint64_t* sizes = output.data() + vobu * kLevels;
            const uint64_t* light = plain.data() + vobu * kLevels;
            const double other = double(light[0] - std::min(light[0], fVideoSectors[vobu]));
            const auto video = [&](uint64_t size) { return std::max(0.0, double(size) - other); };
            std::array<double, kLevels> shaped{};
            for (size_t level = 0; level < kLevels; ++level)
                shaped[level] = video(light[level]) * shape[level];
            std::vector<std::pair<size_t, double>> scales;
            for (size_t level = 1; level < kLevels; ++level)
                if (probed[level] && shaped[level] > 0)
                    scales.push_back({level, video(sizes[level]) / shaped[level]});
            if (scales.empty())
                scales.push_back({0, 1.0 / kShapeScale});
            for (size_t level = 1; level < kLevels; ++level) {
                if (probed[level])
                    continue;
                size_t after = 0;
                while (after < scales.size() && scales[after].first < level)
                    ++after;
                double scale = 0;
                if (after == 0)
                    scale = scales.front().second;
                else if (after == scales.size())
                    scale = scales.back().second;
                else {
                    const auto [from, a] = scales[after - 1];
                    const auto [to, b] = scales[after];
                    scale = a + (b - a) * double(level - from) / double(to - from);
                }
                sizes[level] = uint64_t(other + shaped[level] * scale + 0.5);
            }
        }
    }

    // The index of `estimate`'s ladder's rung below the one at `fits`, the blend's weaker; 0 at the first.
    static size_t WeakerRung(const ShrinkEstimate& estimate, size_t fits)
    {
        size_t weaker = 0;
        for (const int32_t index : estimate.MakeLadder().indexes)
            if (size_t(index) < fits)
                weaker = size_t(index);
        return weaker;
    }

    // What `ask` finds in the estimate so far with the gathered VOBUs counted at `output`, the indexes
    // not `probed` worked out. The estimate is put back after.
    template <class Ask>
    std::invoke_result_t<Ask, const ShrinkEstimate&>
    WithGathered(const std::vector<uint64_t>& output, const std::array<bool, kLevels>& probed, Ask ask)
    {
        const ShrinkEstimate before = fEstimate;
        CountGathered(output);
        fEstimate.measuredLevels = kLevels;
        for (size_t level = 0; level < kLevels; ++level)
            fEstimate.interpolated[level] = !probed[level];
        const auto found = ask(fEstimate);
        fEstimate = before;
        return found;
    }

    void CountGathered(std::span<const uint64_t> output)
    {
        for (size_t vobu = 0; vobu < fVobus.size(); ++vobu)
            Count(fCounted[vobu], fVobus[vobu].size() / kPackSize, output.subspan(vobu * kLevels, kLevels));
    }

    // Measures the gathered VOBUs at the positions `levels` of kIndexes into `output`.
    HRESULT MeasureLevels(const std::vector<size_t>& order, std::span<const size_t> levels,
                          std::vector<uint64_t>& output, std::optional<bool> byCost = std::nullopt)
    {
        const bool levelsByCost = byCost.value_or(fEstimate.levelsByCost);
        std::vector<HRESULT> results(output.size(), S_OK);
        std::atomic<bool> stopped{false};
        const std::shared_ptr<KeptVideo> keepIn = fKeeping ? fEstimate.kept : nullptr;
        try {
            // A VOBU is measured at a run of indexes, one after the other, by one worker, which parses
            // its video once: the other indexes of the run re-quantise what that parse kept. Runs are as
            // long as they can be while every worker still gets two of them.
            const size_t workers = size_t(fPool.Workers());
            const size_t wanted =
                std::clamp<size_t>((2 * workers + fVobus.size() - 1) / fVobus.size(), 1, levels.size());
            const size_t runLength = (levels.size() + wanted - 1) / wanted;
            const size_t runs = (levels.size() + runLength - 1) / runLength;
            fPool.Run(fVobus.size() * runs, [&](size_t job, int worker) {
                const size_t vobu = order[job / runs], from = job % runs * runLength;
                MacroblockTape& tape = fTapes[size_t(worker)];
                tape.Forget();
                const RequantiserMaker maker =
                    MakeTapedRequantiserMaker(tape, levelsByCost, fEstimate.bPictures);
                for (size_t at = from; at < std::min(levels.size(), from + runLength); ++at) {
                    const size_t level = levels[at];
                    // Only the calling thread asks whether to go on: the question may touch a progress
                    // view.
                    if (worker == 0 && !Going())
                        stopped.store(true, std::memory_order_relaxed);
                    if (stopped.load(std::memory_order_relaxed))
                        return;
                    const size_t slot = vobu * kLevels + level;
                    results[slot] = MeasureVobu(fVobus[vobu], ShrinkEstimate::kIndexes[level], fAudioMask,
                                                fSubPictureMask, fAudioIds, maker, levelsByCost,
                                                fEstimate.bPictures, keepIn, output[slot]);
                }
            });
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            LogCaught();
            return E_FAIL;
        }
        if (stopped.load())
            return E_ABORT;
        for (const HRESULT result : results)
            if (FAILED(result))
                return result;
        return S_OK;
    }

    // Whether the estimate so far, with the gathered VOBUs measured at the first `measured` positions
    // of kIndexes, has an index above 0 that reaches the budget with room and the indexes after it.
    // The gathered VOBUs are counted into a copy of the estimate, which is put back after.
    bool Reached(const std::vector<uint64_t>& output, size_t measured)
    {
        const ShrinkEstimate before = fEstimate;
        CountGathered(output);
        fEstimate.measuredLevels = measured;
        bool reached = false;
        for (size_t level = 1; level + kAfterReach < measured && !reached; ++level)
            reached = fEstimate.SizeAt(level) * 10 <= fBudget * kReachTenths;
        fEstimate = before;
        return reached;
    }

    // One long VOBU, at one index after the other on the calling thread.
    HRESULT MeasureWide(const std::vector<uint8_t>& vobu, const Counted& counted)
    {
        std::vector<uint64_t> output(kLevels, 0);
        for (size_t level = 0; level < kLevels; ++level) {
            if (!Going())
                return E_ABORT;
            // Its video is parsed at every index: a tape of it would hold several times its size.
            if (const HRESULT result =
                    MeasureVobu(vobu, ShrinkEstimate::kIndexes[level], fAudioMask, fSubPictureMask, fAudioIds,
                                {}, fEstimate.levelsByCost, fEstimate.bPictures, nullptr, output[level]);
                FAILED(result))
                return result;
        }
        Count(counted, vobu.size() / kPackSize, output);
        return S_OK;
    }

    bool Going() const { return !fKeepGoing || fKeepGoing(); }

    uint32_t fAudioMask = 0;
    uint32_t fSubPictureMask = 0;
    std::array<uint8_t, 8> fAudioIds{};
    const std::function<bool()>& fKeepGoing;
    std::function<bool(bool)> fByCost;
    bool fKeeps = false;
    bool fKeeping = false;    // the indexes being measured keep their video in the estimate's store
    bool fRuleKnown = false;  // the estimate's levelsByCost is the stream's, as the copy will choose
    ShrinkEstimate& fEstimate;
    RequantPool fPool;
    // One a worker, kept from VOBU to VOBU: a worker's tape takes the room of the largest VOBU it
    // measured, and no more.
    std::vector<MacroblockTape> fTapes;
    std::vector<std::vector<uint8_t>> fVobus;
    std::vector<Counted> fCounted;        // of each of fVobus
    std::vector<uint64_t> fVideoSectors;  // of each of fVobus: its packs of video
    size_t fHeld = 0;
    uint64_t fBudget = 0;
    bool fStrongest = false;
};

uint64_t StreamSectors(IStream* source)
{
    tagSTATSTG status;
    return source->Stat(&status, STATFLAG_NONAME) == S_OK ? status.cbSize / kPackSize : 0;
}

}  // namespace

uint64_t ShrinkEstimate::SizeAt(size_t level) const
{
    if (!Measured())
        return sourceSectors;
    if (level >= measuredLevels && !(strongestMeasured && level + 1 == kIndexes.size()))
        level = std::max<size_t>(measuredLevels, 1) - 1;
    return SizeOver(level, sampledSectors, sampledOutput[level]);
}

uint64_t ShrinkEstimate::SizeOver(size_t level, uint64_t sectors, uint64_t output) const
{
    uint64_t sound = 0, soundOutput = 0;
    for (const SoundVobu& vobu : soundVobus)
        if (!vobu.sampled) {
            sound += vobu.sectors;
            soundOutput += vobu.output[level];
        }
    const uint64_t rest = sourceSectors > sound ? sourceSectors - sound : 0;
    return soundOutput + (sectors == 0 ? rest : output * rest / sectors);
}

uint64_t ShrinkEstimate::Smallest() const
{
    uint64_t smallest = sourceSectors;
    for (size_t level = 0; level < std::min(measuredLevels, kIndexes.size()); ++level)
        smallest = std::min(smallest, SizeAt(level));
    if (strongestMeasured)
        smallest = std::min(smallest, SizeAt(kIndexes.size() - 1));
    return smallest;
}

std::optional<size_t> ShrinkEstimate::FloorLevel() const
{
    const remux::Ladder ladder = MakeLadder();
    if (ladder.indexes.empty())
        return std::nullopt;
    return size_t(std::find(kIndexes.begin(), kIndexes.end(), ladder.indexes.back()) - kIndexes.begin());
}

uint64_t ShrinkEstimate::Floor() const
{
    const std::optional<size_t> level = FloorLevel();
    if (!level)
        return sourceSectors;
    if (sampledSectors >= sourceSectors)
        return SizeAt(*level);
    if (floorSampledSectors == 0) {
        const uint64_t held = SizeAt(*level);
        return held + held / kSampleFloorDivisor;
    }
    // The floor's own sample with the first.
    const uint64_t held =
        SizeOver(*level, sampledSectors + floorSampledSectors, sampledOutput[*level] + floorSampledOutput);
    return held + held / kFloorSampleDivisor;
}

remux::Ladder ShrinkEstimate::MakeLadder() const
{
    remux::Ladder ladder;
    if (!Measured() || sourceSectors == 0)
        return ladder;
    // A neighbour within a hundredth of the rung below it is noise of the sample, not a step. Of two
    // indexes that save about as much the weaker is kept: the copy's cut-offs are left out up to the two
    // strongest indexes, so an index of the table spoils the picture no less than those before it.
    // An index whose size was not measured but worked out is a step only where it saves clearly more
    // than the error of that: a step the control takes for one that saves a little, and that saves
    // nothing, sends it on to the next.
    constexpr uint64_t kStepPercent = 99;
    constexpr uint64_t kWorkedOutStepPercent = 97;
    uint64_t last = 0;
    const size_t levels = std::min(measuredLevels, kIndexes.size());
    for (size_t level = 0; level < levels; ++level) {
        const uint64_t size = SizeAt(level);
        if (level > 0 && size * 100 >= last * (interpolated[level] ? kWorkedOutStepPercent : kStepPercent))
            continue;
        ladder.indexes.push_back(kIndexes[level]);
        ladder.ratios.push_back(
            uint32_t(std::min<uint64_t>(size * remux::kLadderRatioScale / sourceSectors, UINT32_MAX)));
        last = size;
        for (size_t i = 0; i < soundVobus.size(); ++i) {
            if (ladder.fixed.size() <= i)
                ladder.fixed.push_back({soundVobus[i].start, soundVobus[i].sectors, {}});
            ladder.fixed[i].output.push_back(soundVobus[i].output[level]);
        }
    }
    ladder.sectorsPerVobu = sampledVobus == 0 ? 0 : std::max<uint64_t>(1, sampledSectors / sampledVobus);
    return ladder;
}

namespace {

// Measures the VOBUs that start nearest after the middle of each of kFloorSampleVobus equal parts of the
// stream at the ladder's strongest index, side by side on the measure's workers, into the estimate's
// floor sample. The VOBUs of sound from `endStart` on are left out: they were measured on their own.
HRESULT MeasureFloorSample(PackReader& reader, uint64_t endStart, SampleMeasure& measure,
                           const std::function<bool()>& keepGoing, ShrinkEstimate& estimate)
{
    const std::optional<size_t> level = estimate.FloorLevel();
    if (!level)
        return S_OK;
    constexpr uint64_t kVobus = ShrinkEstimate::kFloorSampleVobus;
    std::vector<std::vector<uint8_t>> gathered;
    size_t held = 0;
    const auto measureGathered = [&] {
        held = 0;
        return measure.MeasureApart(std::exchange(gathered, {}), *level, estimate.floorSampledSectors,
                                    estimate.floorSampledOutput);
    };
    for (uint64_t k = 0; k < kVobus; ++k) {
        if (keepGoing && !keepGoing())
            return E_ABORT;
        const uint64_t point = (2 * k + 1) * estimate.sourceSectors / (2 * kVobus);
        if (point < reader.Sector())
            continue;  // the VOBU before reached past this point
        if (const HRESULT result = reader.SkipTo(point); FAILED(result))
            return result;
        // The VOBU whose navigation pack comes first from here, whole.
        std::vector<uint8_t> vobu;
        uint64_t start = 0, video = 0;
        for (;;) {
            const uint8_t* pack = nullptr;
            uint8_t id = 0;
            if (const HRESULT result = reader.Next(pack, id); FAILED(result))
                return result;
            if (!pack)
                break;
            if (id == kStreamNavigation) {
                if (!vobu.empty())
                    break;
                start = reader.Sector() - 1;
            }
            if (id != kStreamNavigation && vobu.empty())
                continue;
            vobu.insert(vobu.end(), pack, pack + kPackSize);
            video += id == kStreamVideo;
            if (vobu.size() > kLongestVobu)
                break;
        }
        const uint64_t sectors = vobu.size() / kPackSize;
        if (sectors == 0 || vobu.size() > kLongestVobu || IsSoundVobu(start, endStart, video, sectors))
            continue;
        // A wide VOBU is measured alone, as the first sample measures it: each measuring re-muxer holds
        // several copies of it.
        const bool wide = vobu.size() > kWideVobu;
        if (wide && !gathered.empty())
            if (const HRESULT result = measureGathered(); FAILED(result))
                return result;
        held += vobu.size();
        gathered.push_back(std::move(vobu));
        if (wide || held >= kHeldBytes)
            if (const HRESULT result = measureGathered(); FAILED(result))
                return result;
    }
    return measureGathered();
}

HRESULT Estimate(IStream* source, uint32_t audioMask, uint32_t subPictureMask, ShrinkEstimate& estimate,
                 const std::function<bool()>& keepGoing, const std::array<uint8_t, 8>& audioIds,
                 uint64_t budget, bool strongest, std::optional<bool> byCost)
{
    const uint64_t total = StreamSectors(source);
    estimate.levelsByCost = false;
    estimate.bPictures = true;
    // A stream of unknown size is measured whole too: there is nothing to spread a sample over.
    const bool whole = total <= kWholeSectors;
    // The sampled VOBU of point k is the first to start at or after the middle of the k-th of
    // kSampleVobus equal parts of the stream and after the VOBU sampled before it. Not at the start of
    // each part: the stream's own first VOBU is seldom like the rest (an encoder starts at a rate of its
    // own), and a low-rate title, whose VOBUs are small, would weigh it several times over.
    auto point = [&](uint64_t k) { return (2 * k + 1) * total / (2 * kSampleVobus); };

    // From here on every VOBU is read, for the sound that may run on past the pictures at the end.
    constexpr uint64_t kEndSectors = ShrinkEstimate::kEndSectors;
    const uint64_t endStart = whole || total <= kEndSectors ? 0 : total - kEndSectors;

    SampleMeasure measure(
        audioMask, subPictureMask, audioIds, keepGoing,
        [byCost, total, budget](bool bPictures) {
            return byCost.value_or(remux::ChoosesLevelsByCost(total, budget, bPictures));
        },
        whole, estimate);
    PackReader reader(source);
    std::vector<uint8_t> vobu;
    uint64_t next = 0;    // the sample point sought next
    bool wanted = whole;  // the next navigation pack starts a VOBU to measure
    bool taking = false;  // the packs read belong to a VOBU to read
    bool sample = false;  // ... and it belongs to the sample
    uint64_t start = 0;   // its navigation pack's sector
    uint64_t video = 0;   // its video packs
    const auto finish = [&]() -> HRESULT {
        taking = false;
        const uint64_t sectors = vobu.size() / kPackSize;
        if (IsSoundVobu(start, endStart, video, sectors)) {
            estimate.soundVobus.push_back({start, sectors, {}, whole});
            return measure.Add(std::exchange(vobu, {}), whole, estimate.soundVobus.size() - 1);
        }
        if (!sample) {
            vobu.clear();
            return S_OK;
        }
        return measure.Add(std::exchange(vobu, {}));
    };
    for (;;) {
        if (!wanted && !taking && reader.Sector() < endStart) {
            const uint64_t sought = next == kSampleVobus ? endStart : std::min(point(next), endStart);
            if (sought < endStart)
                ++next;
            if (const HRESULT result = reader.SkipTo(sought); FAILED(result))
                return result;
            wanted = sought < endStart;
        }
        const uint8_t* pack = nullptr;
        uint8_t id = 0;
        if (const HRESULT result = reader.Next(pack, id); FAILED(result))
            return result;
        if (!pack)
            break;
        if (id == kStreamNavigation) {
            if (taking) {
                if (const HRESULT result = finish(); FAILED(result))
                    return result;
                if (!whole && next < kSampleVobus && reader.Sector() - 1 >= point(next)) {
                    ++next;
                    wanted = true;
                }
            }
            start = reader.Sector() - 1;
            video = 0;
            // Where every VOBU is read, a sample point is met rather than sought.
            if (!wanted && start >= endStart && next < kSampleVobus && start >= point(next)) {
                ++next;
                wanted = true;
            }
            sample = wanted;
            taking = wanted || start >= endStart;
            wanted = whole;
        }
        if (taking) {
            vobu.insert(vobu.end(), pack, pack + kPackSize);
            video += id == kStreamVideo;
        }
    }
    if (taking)
        if (const HRESULT result = finish(); FAILED(result))
            return result;
    estimate.sourceSectors = std::max(total, reader.Sector());
    measure.SetBudget(budget, strongest);
    if (const HRESULT result = measure.Measure(true); FAILED(result))
        return result;
    measure.KeepAboutBudget();
    // A budget the control cannot reach is met at the ladder's strongest rung held throughout, whose size
    // is then the floor a refusal names: it is measured on a denser sample of its own.
    if (whole || budget == 0 || budget >= estimate.Reachable() || !reader.Restart())
        return S_OK;
    return MeasureFloorSample(reader, endStart, measure, keepGoing, estimate);
}

}  // namespace

HRESULT EstimateShrink(IStream* source, uint32_t audioMask, uint32_t subPictureMask, ShrinkEstimate& estimate,
                       const std::function<bool()>& keepGoing, const std::array<uint8_t, 8>& audioIds,
                       uint64_t budget, bool strongest, std::optional<bool> byCost)
{
    estimate = ShrinkEstimate{};
    if (!source)
        return E_POINTER;
    try {
        return Estimate(source, audioMask, subPictureMask, estimate, keepGoing, audioIds, budget, strongest,
                        byCost);
    } catch (const std::bad_alloc&) {
        estimate = ShrinkEstimate{};
        return E_OUTOFMEMORY;
    }
}

}  // namespace dvdengine
