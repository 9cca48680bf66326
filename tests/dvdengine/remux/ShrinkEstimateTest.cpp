#include "dvdengine/remux/ShrinkEstimate.h"

#include "RemuxFixtures.h"
#include "dvdengine/remux/CVobbler.h"
#include "dvdengine/remux/Requantiser.h"
#include "dvdengine/requant/Threads.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/PlacedStream.h"
#include "support/dvd/TestDisc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <string_view>

using namespace dvdengine;
using namespace dvdengine::remux;
using namespace dvdengine::remux_test;

namespace {

// What a whole copy of `source` comes to with its coding index held at `index`; with `counted`, as a
// measure counts it, its video not written; with `byCost`, its levels chosen by cost and weighed as for
// a stream with B pictures or, `bPictures` false, without.
uint64_t CopiedAt(const std::vector<uint8_t>& source, int32_t index, bool counted = false,
                  bool byCost = false, bool bPictures = true)
{
    const uint32_t sectors = uint32_t(source.size() / kPackSize);
    auto* memory = new MemoryStream(source);
    IStream* stream = CopyDVDStream(memory, 0, sectors, sectors, 0x1FF, 0xFF, 0xFFFFFFFF, 0, nullptr);
    memory->Release();
    static_cast<CVobbler*>(stream)->FixCodingIndex(index);
    if (counted)
        static_cast<CVobbler*>(stream)->CountOnly();
    if (byCost)
        static_cast<CVobbler*>(stream)->ChooseLevelsByCost(bPictures);
    const RemuxOutput output = ReadAll(stream, 32);
    stream->Release();
    EXPECT_EQ(output.result, S_OK);
    return output.bytes.size() / kPackSize;
}

// Two titles in two languages, with a menu, over `titleSets` title sets.
TestDiscOptions TwoLanguages(int titleSets)
{
    TestDiscOptions options;
    options.languages = 2;
    options.titles = 2;
    options.menu = true;
    options.sizeMB = 30;
    options.titleSets = titleSets;
    return options;
}

// Sets the re-quantiser's thread count for a scope.
struct RequantThreadCount {
    explicit RequantThreadCount(int count) { SetRequantThreads(count); }
    ~RequantThreadCount() { SetRequantThreads(0); }
};

}  // namespace

// Which of two neighbours shrinks more depends on the pictures: the ladder keeps only the indexes that
// shrink more than every one below them (by more than a hundredth), the weaker of two that save about as
// much (1 and not 2, 3 and not 4: without their cut-offs the stronger only spoils more), and the start is
// the weakest rung whose output keeps within the target.
TEST(ShrinkEstimate, TheLadderKeepsIndexesThatShrinkMoreAndStartsOnTheWeakestThatFits)
{
    ShrinkEstimate estimate;
    estimate.sourceSectors = 1000;
    estimate.sampledSectors = 100;
    estimate.sampledVobus = 4;
    estimate.sampledOutput = {100, 57, 60, 50, 52, 46, 46, 47, 47, 47, 46, 36, 33, 32, 30, 28};
    EXPECT_EQ(estimate.SizeAt(2), 600u);
    EXPECT_EQ(estimate.Smallest(), 280u);
    const remux::Ladder ladder = estimate.MakeLadder();
    EXPECT_EQ(ladder.indexes, (std::vector<int32_t>{0, 1, 3, 5, 11, 12, 13, 14, 15}));
    EXPECT_EQ(ladder.ratios[1], 570'000u);
    EXPECT_EQ(ladder.sectorsPerVobu, 25u);
    const std::pair<uint64_t, int32_t> cases[] = {
        {1000, 0}, {2000, 0}, {900, 1}, {700, 1}, {520, 3}, {400, 11}, {200, 15},
    };
    for (const auto& [target, index] : cases) {
        RateControl control;
        control.Start(estimate.sourceSectors, target, 16, 0);
        control.UseLadder(ladder, estimate.sourceSectors, target);
        EXPECT_EQ(control.currentIndex, index) << target;
    }

    // Nothing measured: the stream is taken to keep its size, and there is no ladder.
    ShrinkEstimate none;
    none.sourceSectors = 500;
    EXPECT_FALSE(none.Measured());
    EXPECT_EQ(none.Smallest(), 500u);
    EXPECT_TRUE(none.MakeLadder().indexes.empty());
}

// A stream short enough to be measured whole, in batches, gives what the copy at each index gives; the
// re-muxers re-quantise on their workers.
TEST(ShrinkEstimateThread, MeasuresWhatTheCopyGives)
{
    const std::vector<uint8_t> source = ReadBytes(TestDisc(TwoLanguages(2)) / "VIDEO_TS" / "VTS_02_1.VOB");
    auto* memory = new MemoryStream(source);
    ShrinkEstimate estimate;
    ASSERT_EQ(EstimateShrink(memory, 0xFF, 0xFFFFFFFF, estimate), S_OK);
    EXPECT_EQ(estimate.sourceSectors, source.size() / kPackSize);
    EXPECT_EQ(estimate.sampledSectors, estimate.sourceSectors);
    for (size_t level = 0; level < ShrinkEstimate::kIndexes.size(); ++level)
        EXPECT_EQ(estimate.SizeAt(level), CopiedAt(source, ShrinkEstimate::kIndexes[level])) << level;
    EXPECT_LT(estimate.Smallest(), estimate.sourceSectors);
    memory->Release();

    // A stop asked for between batches, and a read error, end the estimate with their own codes.
    auto* stopped = new MemoryStream(source);
    EXPECT_EQ(EstimateShrink(stopped, 0xFF, 0xFFFFFFFF, estimate, [] { return false; }), E_ABORT);
    stopped->Release();
    auto* failing = new MemoryStream(source);
    failing->FailAt(source.size() / 2 / kPackSize * kPackSize);
    EXPECT_EQ(EstimateShrink(failing, 0xFF, 0xFFFFFFFF, estimate), E_FAIL);
    failing->Release();
}

// A measure counts each VOBU's new video and packs it without writing it: at every index it comes to
// the very sectors of a copy that writes it, on grainy pictures coded as frames and as fields, in
// VOBUs that ffmpeg's muxer made and in those of a disc that dvdauthor made.
TEST(ShrinkEstimateThread, ACountedCopyComesToTheSectorsOfAWrittenOne)
{
    TempFolder folder;
    const std::string grain = "testsrc2=size=720x576:rate=25,noise=alls=14:allf=t";
    const std::vector<std::vector<uint8_t>> sources = {
        MakeDvdStream(folder.Path(), 2, "-bf 2", grain),
        MakeDvdStream(folder.Path(), 2, "-bf 2 -flags +ilme+ildct -top 1 -alternate_scan 1", grain),
        ReadBytes(TestDisc(TwoLanguages(1)) / "VIDEO_TS" / "VTS_01_1.VOB"),
    };
    for (size_t s = 0; s < sources.size(); ++s) {
        for (const int32_t index : ShrinkEstimate::kIndexes)
            EXPECT_EQ(CopiedAt(sources[s], index, true), CopiedAt(sources[s], index))
                << "source " << s << ", index " << index;
        EXPECT_LT(CopiedAt(sources[s], 15), sources[s].size() / kPackSize) << "source " << s;
    }
}

// The P pictures of a stream with no B picture weigh their bits against their errors otherwise, far
// from the source's scales: the measure notes that the stream has none and measures, at every index,
// what the copy that takes its estimate gives; a copy weighed as for B pictures comes out larger.
TEST(ShrinkEstimateThread, AStreamWithoutBPicturesIsMeasuredAsItsCopyWeighsIt)
{
    TempFolder folder;
    const std::vector<uint8_t> source =
        MakeDvdStream(folder.Path(), 2, "-bf 0 -g 15", "testsrc2=size=720x576:rate=25,noise=alls=14:allf=t");
    auto* memory = new MemoryStream(source);
    ShrinkEstimate estimate;
    ASSERT_EQ(EstimateShrink(memory, 0xFF, 0xFFFFFFFF, estimate, {}, {}, 0, false, true), S_OK);
    memory->Release();
    EXPECT_TRUE(estimate.levelsByCost);
    EXPECT_FALSE(estimate.bPictures);
    ASSERT_EQ(estimate.sampledSectors, estimate.sourceSectors);
    for (size_t level = 0; level < ShrinkEstimate::kIndexes.size(); ++level)
        EXPECT_EQ(estimate.SizeAt(level),
                  CopiedAt(source, ShrinkEstimate::kIndexes[level], false, true, false))
            << level;
    const int32_t strongest = ShrinkEstimate::kIndexes.back();
    EXPECT_GT(CopiedAt(source, strongest, false, true, true),
              CopiedAt(source, strongest, false, true, false));

    // A stream with B pictures is noted as one.
    const std::vector<uint8_t> withB = MakeDvdStream(folder.Path(), 1, "-bf 2");
    auto* other = new MemoryStream(withB);
    ASSERT_EQ(EstimateShrink(other, 0xFF, 0xFFFFFFFF, estimate, {}, {}, 0, false, true), S_OK);
    other->Release();
    EXPECT_TRUE(estimate.bPictures);
}

// Sound that runs 20 s past a title's pictures, which ffmpeg's DVD muxer puts in one last VOBU of some
// 560 sectors, is measured on its own: the sample of a stream, spread over it, misses that VOBU, and
// promised at the strongest index some 8% less than the copy then gave. The estimate now keeps within
// 2% of the copy at every index, and the rate control's ladder carries the VOBU at its measured output.
TEST(ShrinkEstimateThread, SoundPastThePicturesIsMeasuredOnItsOwn)
{
    const std::vector<uint8_t> source = ReadBytes(EncoderDisc("long-sound") / "VIDEO_TS" / "VTS_01_1.VOB");
    const std::string_view bytes(reinterpret_cast<const char*>(source.data()), source.size());
    const uint64_t sectors = source.size() / kPackSize;
    ASSERT_GT(sectors, ShrinkEstimate::kWholeSectors);
    TComPtr<PlacedStream> stream(new PlacedStream(bytes, source.size(), true));
    ShrinkEstimate estimate;
    ASSERT_EQ(EstimateShrink(stream.Get(), 0xFF, 0xFFFFFFFF, estimate), S_OK);
    ASSERT_EQ(estimate.soundVobus.size(), 1u);
    const ShrinkEstimate::SoundVobu& sound = estimate.soundVobus.back();
    EXPECT_EQ(sound.start + sound.sectors, sectors);
    EXPECT_GT(sound.sectors, 500u);
    EXPECT_FALSE(sound.sampled);
    // At the strongest index it keeps nine tenths of itself.
    EXPECT_GT(sound.output.back() * 10, sound.sectors * 9);
    for (const size_t level : {size_t{0}, size_t{4}, ShrinkEstimate::kIndexes.size() - 1}) {
        const double copied = double(CopiedAt(source, ShrinkEstimate::kIndexes[level]));
        EXPECT_NEAR(double(estimate.SizeAt(level)), copied, 0.02 * copied) << level;
    }
    const remux::Ladder ladder = estimate.MakeLadder();
    ASSERT_EQ(ladder.fixed.size(), 1u);
    EXPECT_EQ(ladder.fixed[0].start, sound.start);
    ASSERT_EQ(ladder.fixed[0].output.size(), ladder.indexes.size());
    for (size_t rung = 0; rung < ladder.indexes.size(); ++rung) {
        const auto level = size_t(ladder.indexes[rung]);
        EXPECT_EQ(ladder.fixed[0].output[rung], sound.output[level]) << rung;
    }
}

// A stream too long to be measured whole is measured on a sample spread over it, which it reaches by
// seeking (reading on only through the stream's end, for the sound that may outlast its pictures): the
// same VOBUs as a reader that cannot seek finds by reading on, and the same estimate at one thread, at
// eight and at more threads than VOBUs (each VOBU's indexes then split among several workers, each
// parsing it once), close to what measuring the whole stream gives.
TEST(ShrinkEstimateThread, SampleOfALongStreamIsFairAndTheSameOnAnyThreads)
{
    const std::vector<uint8_t> source = ReadBytes(TestDisc(TwoLanguages(1)) / "VIDEO_TS" / "VTS_01_1.VOB");
    const std::string_view bytes(reinterpret_cast<const char*>(source.data()), source.size());
    const uint64_t sectors = source.size() / kPackSize;
    ASSERT_GT(sectors, ShrinkEstimate::kWholeSectors);

    // Without a size there is nothing to spread a sample over: it is measured whole.
    ShrinkEstimate whole;
    auto* memory = new MemoryStream(source);
    ASSERT_EQ(EstimateShrink(memory, 0xFF, 0xFFFFFFFF, whole), S_OK);
    memory->Release();
    ASSERT_EQ(whole.sampledSectors, sectors);

    std::optional<ShrinkEstimate> first;
    for (const bool seekable : {true, false}) {
        for (const int threads : {1, 8, 40}) {
            const RequantThreadCount count(threads);
            TComPtr<PlacedStream> stream(new PlacedStream(bytes, source.size(), seekable));
            ShrinkEstimate estimate;
            ASSERT_EQ(EstimateShrink(stream.Get(), 0xFF, 0xFFFFFFFF, estimate), S_OK);
            const std::string where = (seekable ? "seeking, " : "reading on, ") + std::to_string(threads);
            EXPECT_EQ(estimate.sourceSectors, sectors) << where;
            EXPECT_LT(estimate.sampledSectors * 4, sectors) << where;
            if (seekable) {
                EXPECT_LT(stream->BytesRead(),
                          (2 * estimate.sampledSectors + ShrinkEstimate::kEndSectors) * kPackSize)
                    << where;
            }
            if (!first)
                first = estimate;
            EXPECT_EQ(estimate.sampledSectors, first->sampledSectors) << where;
            EXPECT_EQ(estimate.sampledOutput, first->sampledOutput) << where;
        }
    }
    for (size_t level = 0; level < ShrinkEstimate::kIndexes.size(); ++level)
        EXPECT_NEAR(double(first->SizeAt(level)), double(whole.SizeAt(level)),
                    0.03 * double(whole.SizeAt(level)))
            << level;

    // A read error in a sampled VOBU, and a stop asked for, keep their own codes.
    TComPtr<PlacedStream> failing(new PlacedStream(bytes, source.size(), true));
    failing->FailAt(source.size() / 2);
    ShrinkEstimate estimate;
    EXPECT_EQ(EstimateShrink(failing.Get(), 0xFF, 0xFFFFFFFF, estimate), E_FAIL);
    TComPtr<PlacedStream> stopped(new PlacedStream(bytes, source.size(), true));
    EXPECT_EQ(EstimateShrink(stopped.Get(), 0xFF, 0xFFFFFFFF, estimate, [] { return false; }), E_ABORT);
}

namespace {

// A measure told a budget, as the stream's copy measures it.
using BudgetMeasure = std::function<ShrinkEstimate(uint64_t budget, bool strongest)>;

struct StopCase {
    uint64_t budget;
    bool strongest;
    bool stops;         // before the last index
    size_t mostLevels;  // the indexes it measures at most
};

// The budget that index `level` is the first to reach with a tenth's room, by a full measure.
uint64_t FirstReachedAt(const ShrinkEstimate& full, size_t level)
{
    const uint64_t budget = full.SizeAt(level) * 10 / 9 + 1;
    for (size_t weaker = 1; weaker < level; ++weaker)
        EXPECT_GT(full.SizeAt(weaker) * 10, budget * 9) << "index " << weaker << " reaches it too";
    return budget;
}

// Each case measured: where it stops, and that what it measured and its ladder are those of `full`.
void ExpectStopsWithinTheFullMeasure(const BudgetMeasure& measure, const ShrinkEstimate& full,
                                     const std::vector<StopCase>& cases)
{
    constexpr size_t kStrongest = ShrinkEstimate::kIndexes.size() - 1;
    const uint64_t sectors = full.sourceSectors;
    const remux::Ladder ladder = full.MakeLadder();
    for (const auto& [budget, strongest, stops, mostLevels] : cases) {
        const ShrinkEstimate estimate = measure(budget, strongest);
        const std::string where = "budget " + std::to_string(budget) + " of " + std::to_string(sectors) +
                                  (strongest ? ", strongest too" : "");
        EXPECT_EQ(estimate.measuredLevels < ShrinkEstimate::kIndexes.size(), stops) << where;
        EXPECT_LE(estimate.measuredLevels, mostLevels) << where;
        for (size_t level = 0; level < estimate.measuredLevels; ++level)
            EXPECT_EQ(estimate.SizeAt(level), full.SizeAt(level)) << where << ", index " << level;
        const remux::Ladder prefix = estimate.MakeLadder();
        ASSERT_LE(prefix.indexes.size(), ladder.indexes.size()) << where;
        EXPECT_TRUE(std::equal(prefix.indexes.begin(), prefix.indexes.end(), ladder.indexes.begin()))
            << where;
        EXPECT_TRUE(std::equal(prefix.ratios.begin(), prefix.ratios.end(), ladder.ratios.begin())) << where;
        if (!stops) {
            EXPECT_EQ(prefix.indexes, ladder.indexes) << where;
            continue;
        }
        // It reached the budget with room, on a rung the ladder keeps.
        EXPECT_LE(uint64_t(prefix.ratios.back()) * sectors * 10, budget * 9 * remux::kLadderRatioScale)
            << where;
        EXPECT_EQ(estimate.strongestMeasured, strongest) << where;
        if (strongest) {
            EXPECT_EQ(estimate.SizeAt(kStrongest), full.SizeAt(kStrongest)) << where;
            EXPECT_EQ(estimate.Smallest(), full.Smallest()) << where;
        } else {
            // The least of what it measured, which on grainy pictures may be an index before the last.
            uint64_t least = full.SizeAt(0);
            for (size_t level = 0; level < estimate.measuredLevels; ++level)
                least = std::min(least, full.SizeAt(level));
            EXPECT_EQ(estimate.Smallest(), least) << where;
            EXPECT_GE(estimate.Smallest(), full.Smallest()) << where;
        }
    }
}

// Six seconds of grainy camera footage at a DVD's rate, authored by dvdauthor, and its title VOB.
std::vector<uint8_t> ShortFootage()
{
    TestDiscOptions options;
    options.picture = TestDiscOptions::Picture::Footage;
    options.seconds = 6;
    options.bitrateKbps = 7000;
    return ReadBytes(TestDisc(options) / "VIDEO_TS" / "VTS_01_1.VOB");
}

}  // namespace

// Told the stream's budget, the measure stops once an index reaches a tenth under it and the two after it
// are known: a copy that shrinks a little measures five indexes, the first of them 0, and one that
// shrinks by a third the round of index 5 too, as the light indexes cut no predicted block's high
// frequencies off and shrink it by less. Past the first round a short stream measures every index, as its
// copy's guard needs the strongest rungs, whether its budget is first reached at index 5 or at 11. What it
// measured is what a full measure gives, and its ladder is the first rungs of a full measure's; asked for
// the strongest index too, it knows the smallest the stream can be. A budget that no index but the
// strongest reaches, or none, measures every index.
TEST(ShrinkEstimateThread, ABudgetEndsTheMeasureAtTheFirstIndexThatFitsIt)
{
    const std::vector<uint8_t> source = ShortFootage();
    // Every measure chooses its levels one way, so that what it measured compares with the full one.
    const BudgetMeasure measure = [&](uint64_t budget, bool strongest) {
        auto* memory = new MemoryStream(source);
        ShrinkEstimate estimate;
        EXPECT_EQ(EstimateShrink(memory, 0xFF, 0xFFFFFFFF, estimate, {}, {}, budget, strongest, false), S_OK);
        memory->Release();
        return estimate;
    };
    const ShrinkEstimate full = measure(0, false);
    ASSERT_EQ(full.measuredLevels, ShrinkEstimate::kIndexes.size());
    ASSERT_GT(full.MakeLadder().indexes.size(), 3u);
    const uint64_t sectors = full.sourceSectors;
    constexpr size_t kAll = ShrinkEstimate::kIndexes.size();
    ExpectStopsWithinTheFullMeasure(measure, full,
                                    {
                                        {sectors * 98 / 100, false, true, 5},
                                        {sectors * 98 / 100, true, true, 5},
                                        {sectors * 70 / 100, false, true, 6},
                                        {FirstReachedAt(full, 5), false, false, kAll},
                                        {FirstReachedAt(full, 5), true, false, kAll},
                                        {FirstReachedAt(full, 11), true, false, kAll},
                                        {full.SizeAt(kAll - 2), true, false, kAll},
                                        {1, false, false, kAll},
                                    });
}

// A long stream, here the VOBUs of six seconds of grainy footage repeated for a quarter of an hour, is
// sampled, and a budget first reached at index 5 ends its measure after the second round, ten indexes:
// what it measured is the full measure's, and its ladder the first rungs of the full measure's. One
// first reached at index 11 still measures every index, one that shrinks a little five.
TEST(ShrinkEstimateThread, ALongStreamsMeasureEndsAfterTheIndexesUpToNine)
{
    const std::vector<uint8_t> source = ShortFootage();
    const std::string_view bytes(reinterpret_cast<const char*>(source.data()), source.size());
    constexpr uint64_t kCopies = 150;
    const BudgetMeasure measure = [&](uint64_t budget, bool strongest) {
        TComPtr<PlacedStream> stream(new PlacedStream(bytes, source.size() * kCopies, true, kCopies));
        ShrinkEstimate estimate;
        EXPECT_EQ(EstimateShrink(stream.Get(), 0xFF, 0xFFFFFFFF, estimate, {}, {}, budget, strongest, false),
                  S_OK);
        return estimate;
    };
    const ShrinkEstimate full = measure(0, false);
    ASSERT_EQ(full.measuredLevels, ShrinkEstimate::kIndexes.size());
    ASSERT_LT(full.sampledSectors * 8, full.sourceSectors);
    ASSERT_GT(full.MakeLadder().indexes.size(), 3u);
    const uint64_t sectors = full.sourceSectors;
    constexpr size_t kAll = ShrinkEstimate::kIndexes.size();
    ExpectStopsWithinTheFullMeasure(measure, full,
                                    {
                                        {sectors * 98 / 100, false, true, 5},
                                        {FirstReachedAt(full, 5), false, true, 10},
                                        {FirstReachedAt(full, 5), true, true, 10},
                                        {FirstReachedAt(full, 11), true, false, kAll},
                                    });
}

namespace {

// Hands each VOBU on to a re-quantiser of the video's type, and counts the VOBUs it was given.
class CountingRequantiser : public Requantiser {
public:
    explicit CountingRequantiser(std::atomic<int>& given) : fGiven(given) {}
    int32_t SetCodingTableIndex(int32_t index) override
    {
        fIndex = index;
        return fInner ? fInner->SetCodingTableIndex(index) : 0;
    }
    int32_t TranscodeData(uint8_t* out, const uint8_t* in, int64_t length, int64_t* outLength) override
    {
        ++fGiven;
        return Start(in, length) ? fInner->TranscodeData(out, in, length, outLength) : -1;
    }

private:
    bool Start(const uint8_t* in, int64_t length)
    {
        if (!fInner && (fInner = MakeRequantiser(in, size_t(length))))
            fInner->SetCodingTableIndex(fIndex);
        return fInner != nullptr;
    }

    std::atomic<int>& fGiven;
    std::unique_ptr<Requantiser> fInner;
    int32_t fIndex = 0;
};

// Thirty seconds of grainy camera footage at a DVD's rate, authored by dvdauthor, and its title VOB.
std::filesystem::path GrainyFootage()
{
    TestDiscOptions options;
    options.picture = TestDiscOptions::Picture::Footage;
    options.seconds = 30;
    options.bitrateKbps = 7000;
    return TestDisc(options) / "VIDEO_TS" / "VTS_01_1.VOB";
}

// What a measure of `source` told `budget` (0: none) gives, its levels chosen as `byCost` says when given.
ShrinkEstimate Measured(const std::vector<uint8_t>& source, uint64_t budget,
                        std::optional<bool> byCost = std::nullopt)
{
    ShrinkEstimate estimate;
    auto* measured = new MemoryStream(source);
    EXPECT_EQ(EstimateShrink(measured, 0xFF, 0xFFFFFFFF, estimate, {}, {}, budget, false, byCost), S_OK);
    measured->Release();
    return estimate;
}

// `source` copied to `target` sectors on the ladder of `estimate`; with `given`, by re-quantisers that
// count into it the VOBUs handed to them.
std::vector<uint8_t> CopiedOn(const std::vector<uint8_t>& source, uint32_t target,
                              const ShrinkEstimate& estimate, std::atomic<int>* given = nullptr)
{
    const uint32_t sectors = uint32_t(source.size() / kPackSize);
    auto* memory = new MemoryStream(source);
    IStream* stream = CopyDVDStream(memory, 0, sectors, target, 0x1FF, 0xFF, 0xFFFFFFFF, 0, nullptr);
    memory->Release();
    auto* vobbler = static_cast<CVobbler*>(stream);
    if (given != nullptr)
        vobbler->UseRequantisers([given] { return std::make_unique<CountingRequantiser>(*given); });
    vobbler->UseShrinkEstimate(estimate);
    const RemuxOutput output = ReadAll(stream, 32);
    stream->Release();
    EXPECT_EQ(output.result, S_OK);
    return output.bytes;
}

// `source` copied to `target` sectors on the ladder that a measure told `budget` (0: none) gives; the
// VOBUs handed to the re-quantiser are counted into `given`.
std::vector<uint8_t> CopiedOnTheLadder(const std::vector<uint8_t>& source, uint32_t target, uint64_t budget,
                                       std::atomic<int>& given)
{
    return CopiedOn(source, target, Measured(source, budget), &given);
}

// ffmpeg's PSNR of each picture of `copy` against `source`, in dB, in the pictures' order; an equal
// picture has an infinite one.
std::vector<double> PicturePsnr(const std::vector<uint8_t>& copy, const std::filesystem::path& source)
{
    const TempFolder folder;
    WriteBytes(folder.Path() / "copy.vob", copy);
    const std::string stats = (folder.Path() / "psnr.log").string();
    ShellOutput("ffmpeg -v error -i " + Quoted((folder.Path() / "copy.vob").string()) + " -i " +
                Quoted(source.string()) + " -lavfi '[0:v][1:v]psnr=stats_file=" + stats + "' -f null -");
    const std::string frames = ReadText(stats);
    std::vector<double> psnr;
    for (size_t at = frames.find("psnr_avg:"); at != std::string::npos;
         at = frames.find("psnr_avg:", at + 1)) {
        const std::string value = frames.substr(at + 9, frames.find(' ', at) - at - 9);
        psnr.push_back(value == "inf" ? std::numeric_limits<double>::infinity() : std::stod(value));
    }
    return psnr;
}

// The PSNR of pictures' mean squared error, in dB, as ffmpeg averages it; the mean of 8-bit pictures.
double MeanPsnr(const std::vector<double>& psnr)
{
    double error = 0;
    for (const double picture : psnr)
        error += std::isinf(picture) ? 0 : std::pow(10.0, -picture / 10);
    return error == 0 ? std::numeric_limits<double>::infinity()
                      : -10 * std::log10(error / double(std::max<size_t>(psnr.size(), 1)));
}

}  // namespace

// A copy that shrinks a little spends most of its VOBUs on the ladder's first rung, index 0, which keeps
// the source's video as the measure took it: those VOBUs are never handed to the re-quantiser, the copy
// fills its target, and ffmpeg finds most of its pictures equal to the source's and none of them poor.
TEST(ShrinkEstimateThread, ACopyThatShrinksLittleLeavesMostVobusAsTheyAre)
{
    const RequantThreadCount threads(1);
    const std::filesystem::path vob = GrainyFootage();
    std::vector<uint8_t> source = ReadBytes(vob);
    const uint32_t target = uint32_t(source.size() / kPackSize) * 98 / 100;
    const size_t vobus = NavPacks(source).size();
    std::atomic<int> given{0};
    const std::vector<uint8_t> copy = CopiedOnTheLadder(source, target, target, given);
    const size_t written = copy.size() / kPackSize;
    EXPECT_LE(written, target);
    EXPECT_GE(written, size_t(target) * 95 / 100);
    EXPECT_GT(given.load(), 0);
    EXPECT_LT(size_t(given.load()) * 4, vobus) << given.load() << " of " << vobus << " VOBUs re-quantised";

    const std::vector<double> psnr = PicturePsnr(copy, vob);
    ASSERT_GT(psnr.size(), 100u);
    const size_t equal =
        size_t(std::count(psnr.begin(), psnr.end(), std::numeric_limits<double>::infinity()));
    EXPECT_GT(equal * 2, psnr.size()) << equal << " of " << psnr.size() << " pictures equal to the source's";
    EXPECT_GT(*std::min_element(psnr.begin(), psnr.end()), 30.0);
}

// A measure told its budget stops at the first index that fits it, and its ladder has none of the rungs
// after that: on grainy footage the copy to 50, 70, 90 and 98% of the source fills its target within a
// fiftieth of a copy on the ladder of every index, and ffmpeg finds its pictures no worse against the
// source.
TEST(ShrinkEstimateThread, ACopyOnTheLadderOfAMeasureThatStoppedIsAsFullAndAsGood)
{
    const RequantThreadCount threads(1);
    const std::filesystem::path vob = GrainyFootage();
    const std::vector<uint8_t> source = ReadBytes(vob);
    const uint32_t sectors = uint32_t(source.size() / kPackSize);
    for (const uint32_t percent : {50u, 70u, 90u, 98u}) {
        const uint32_t target = sectors * percent / 100;
        std::atomic<int> given{0};
        const std::vector<uint8_t> stopped = CopiedOnTheLadder(source, target, target, given);
        const std::vector<uint8_t> full = CopiedOnTheLadder(source, target, 0, given);
        const std::string where = std::to_string(percent) + "% of the source";
        EXPECT_LE(stopped.size() / kPackSize, target) << where;
        EXPECT_GE(stopped.size() / kPackSize * 100, uint64_t(target) * 95) << where;
        EXPECT_GE(stopped.size() * 100, full.size() * 98) << where;
        if (stopped == full)
            continue;
        const double stoppedPsnr = MeanPsnr(PicturePsnr(stopped, vob));
        const double fullPsnr = MeanPsnr(PicturePsnr(full, vob));
        std::cout << where << ": " << stopped.size() / kPackSize << " and " << full.size() / kPackSize
                  << " sectors of " << target << ", PSNR " << stoppedPsnr << " and " << fullPsnr << " dB\n";
        // Within what ffmpeg's rounding of each picture's figure to a hundredth can make of it.
        EXPECT_GE(stoppedPsnr, fullPsnr - 0.05) << where;
    }
}

namespace {

// Eight seconds of grainy camera footage from mpeg2enc, whose P pictures each predict from the last, with
// no B picture between them: its levels are chosen by cost at any cut.
std::filesystem::path ChainedFootage()
{
    TestDiscOptions options;
    options.picture = TestDiscOptions::Picture::Footage;
    options.encoder = TestDiscOptions::Encoder::Mpeg2enc;
    options.seconds = 8;
    options.bitrateKbps = 5000;
    return TestDisc(options) / "VIDEO_TS" / "VTS_01_1.VOB";
}

}  // namespace

// Where levels are chosen by cost, every index measured costs about a copy of the sample: told its budget,
// the measure sizes every index by the plain rule from one parse and probes by cost only the strongest
// index and the one that fits (and, for a short stream its copy blends, the rung below it). What it probed is
// what a full measure gives, the index that fits by its estimate is one it probed, and the sizes it worked
// out are near the full measure's. A copy on its ladder fills its target and ffmpeg finds it as sharp as one
// on the full measure's.
TEST(ShrinkEstimateThread, AMeasureByCostProbesTheIndexThatFitsItsBudget)
{
    const RequantThreadCount threads(1);
    const std::filesystem::path vob = ChainedFootage();
    const std::vector<uint8_t> source = ReadBytes(vob);
    ASSERT_EQ(ShellOutput("ffprobe -v error -select_streams v -show_entries frame=pict_type -of csv=p=0 " +
                          Quoted(vob.string()) + " | grep -c B || true"),
              "0\n");
    const uint32_t sectors = uint32_t(source.size() / kPackSize);
    const ShrinkEstimate full = Measured(source, 0, true);
    ASSERT_EQ(full.measuredLevels, ShrinkEstimate::kIndexes.size());
    // Its packs hold a PES header whose last bytes and the payload after it look like the start of a B
    // picture: only the video itself tells.
    EXPECT_FALSE(full.bPictures);
    for (const uint32_t percent : {50u, 70u, 90u}) {
        const uint32_t target = sectors * percent / 100;
        const std::string where = std::to_string(percent) + "% of the source";
        const ShrinkEstimate estimate = Measured(source, target, true);
        ASSERT_EQ(estimate.measuredLevels, ShrinkEstimate::kIndexes.size()) << where;
        size_t probed = 0;
        for (size_t level = 1; level < estimate.measuredLevels; ++level) {
            const double size = double(estimate.SizeAt(level)), truth = double(full.SizeAt(level));
            if (!estimate.interpolated[level]) {
                ++probed;
                EXPECT_EQ(estimate.SizeAt(level), full.SizeAt(level)) << where << ", index " << level;
            } else {
                EXPECT_NEAR(size / truth, 1.0, 0.12) << where << ", index " << level;
            }
        }
        EXPECT_LE(probed, 4u) << where;
        size_t fits = 1;
        while (fits + 1 < estimate.measuredLevels && estimate.SizeAt(fits) > target)
            ++fits;
        EXPECT_FALSE(estimate.interpolated[fits]) << where << ", index " << fits;

        const std::vector<uint8_t> probedCopy = CopiedOn(source, target, estimate);
        const std::vector<uint8_t> whole = CopiedOn(source, target, full);
        EXPECT_LE(probedCopy.size() / kPackSize, target) << where;
        EXPECT_GE(probedCopy.size() / kPackSize * 100, uint64_t(target) * 95) << where;
        const double probedPsnr = MeanPsnr(PicturePsnr(probedCopy, vob));
        const double wholePsnr = MeanPsnr(PicturePsnr(whole, vob));
        std::cout << where << ": " << probedCopy.size() / kPackSize << " and " << whole.size() / kPackSize
                  << " sectors of " << target << ", PSNR " << probedPsnr << " and " << wholePsnr << " dB, "
                  << probed << " indexes probed\n";
        EXPECT_GE(probedPsnr, wholePsnr - 0.1) << where;
    }
}

// A short stream is measured whole, every VOBU at the indexes about its budget, and the measure keeps
// that video: its copy, blended picture by picture between two indexes, learns from it what each picture
// comes to at both instead of re-quantising every picture twice. The copy is as full and as sharp as
// one that re-quantises to learn it.
TEST(ShrinkEstimateThread, ACopyTakesTheVideoItsWholeMeasureKept)
{
    const RequantThreadCount threads(1);
    const std::filesystem::path vob = ChainedFootage();
    const std::vector<uint8_t> source = ReadBytes(vob);
    const uint32_t sectors = uint32_t(source.size() / kPackSize);
    for (const uint32_t percent : {50u, 70u}) {
        const uint32_t target = sectors * percent / 100;
        const std::string where = std::to_string(percent) + "% of the source";
        const ShrinkEstimate estimate = Measured(source, target, true);
        ASSERT_TRUE(estimate.kept) << where;
        EXPECT_GT(estimate.kept->Bytes(), 0u) << where;
        ShrinkEstimate unkept = estimate;
        unkept.kept.reset();
        const std::vector<uint8_t> taken = CopiedOn(source, target, estimate);
        const std::vector<uint8_t> made = CopiedOn(source, target, unkept);
        for (const std::vector<uint8_t>* copy : {&taken, &made}) {
            EXPECT_LE(copy->size() / kPackSize, target) << where;
            EXPECT_GE(copy->size() / kPackSize * 100, uint64_t(target) * 95) << where;
        }
        const double takenPsnr = MeanPsnr(PicturePsnr(taken, vob));
        const double madePsnr = MeanPsnr(PicturePsnr(made, vob));
        std::cout << where << ": " << taken.size() / kPackSize << " and " << made.size() / kPackSize
                  << " sectors of " << target << ", PSNR " << takenPsnr << " and " << madePsnr << " dB\n";
        EXPECT_GE(takenPsnr, madePsnr - 0.1) << where;
    }
}
