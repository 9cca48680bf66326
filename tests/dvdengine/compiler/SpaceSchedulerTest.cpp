#include "dvdengine/compiler/Compiler.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <vector>

using namespace dvdengine;

namespace {

constexpr uint32_t kSecond = 90000;

struct AudioStream {
    uint8_t codingMode;
    uint8_t channelsMinusOne;
};

// A DVD title of one PGC and one cell over `vobus` VOBUs of `sectorsEach` sectors, lasting `seconds`.
CCachedTitle* DvdTitle(uint32_t vobus, uint32_t sectorsEach, uint32_t seconds, uint8_t still = 0,
                       std::vector<AudioStream> audio = {}, uint16_t subpictures = 0)
{
    auto* title = new CCachedTitle;
    title->pgcs = std::make_unique<CPGCI_LU>();
    auto srp = std::make_unique<CPGCI_SRP>();
    srp->entry = true;
    srp->titleNumber = 1;
    srp->pgc.stillTime = still;
    CC_PBI cell;
    cell.vobId = 1;
    cell.cellId = 1;
    for (uint32_t i = 0; i < vobus; ++i) {
        CVOBUExt* vobu = title->AppendVOBU();
        vobu->sector = i * sectorsEach;
        vobu->lastSectorOffset = static_cast<int32_t>(sectorsEach) - 1;
        vobu->vobId = 1;
        vobu->cellId = 1;
        vobu->startTime = static_cast<uint32_t>(uint64_t(seconds) * kSecond * i / vobus);
        vobu->endTime = static_cast<uint32_t>(uint64_t(seconds) * kSecond * (i + 1) / vobus);
        if (i == 0)
            cell.firstVOBU = vobu;
        cell.lastVOBU = vobu;
    }
    srp->pgc.cells.push_back(cell);
    title->pgcs->pgcs.push_back(std::move(srp));
    title->attributes.audioCount = static_cast<uint16_t>(audio.size());
    for (size_t i = 0; i < audio.size(); ++i) {
        title->attributes.audio[i].codingMode = audio[i].codingMode;
        title->attributes.audio[i].channelsMinusOne = audio[i].channelsMinusOne;
    }
    title->attributes.subpictureCount = subpictures;
    return title;
}

// Sectors of the compilation apart from the titles, on a target of `target` sectors: the information
// files and a reserve that is 16,384 sectors on a layer and less on a small target.
uint32_t Overhead(const CCompiler& compiler, uint32_t target)
{
    return std::min(16384u, target / 400) + static_cast<uint32_t>(compiler.InformationSectors());
}

// The least target that holds `sectors` of titles besides their overhead.
uint32_t Fit(uint32_t sectors, const CCompiler& compiler)
{
    uint32_t target = sectors;
    while (target < sectors + Overhead(compiler, target))
        ++target;
    return target;
}

void Add(CCompiler& compiler, CCachedTitle* title)
{
    compiler.titles[compiler.titleCount++] = title;
}

}  // namespace

TEST(SpaceScheduler, MeasuresSizePlayTimeAndRate)
{
    CCachedTitle* title = DvdTitle(100, 500, 100);
    uint32_t size = 0, time = 0, rate = 0;
    bool sequential = false;
    GetTitleInfo(*title->pgcs, size, time, rate, sequential);
    EXPECT_EQ(size, 50000u);
    EXPECT_EQ(time, 100 * kSecond);
    EXPECT_EQ(rate, 50000u * 16384 / 100);
    EXPECT_TRUE(sequential);
    title->Release();
}

TEST(SpaceScheduler, ATargetThatFitsChangesNothing)
{
    CCompiler compiler;
    Add(compiler, DvdTitle(100, 500, 100));
    compiler.PrepareSpaceScheduler();
    uint32_t needed = 0;
    const uint32_t target = Fit(50000, compiler);
    EXPECT_EQ(compiler.SpaceScheduler(target, &needed), S_OK);
    EXPECT_EQ(needed, 50000 + Overhead(compiler, target));
    EXPECT_EQ(compiler.titles[0]->scheduledSize, 50000u);
}

TEST(SpaceScheduler, OneCompressibleTitleTakesTheWholeExcessOrFails)
{
    struct Case {
        uint32_t target;
        std::vector<AudioStream> audio;
        HRESULT result;
        uint32_t budget;
    };
    const Case cases[] = {
        {950000, {}, S_OK, 950000},
        {1, {}, S_OK, 1},
        // Linear PCM of an hour takes 337,500 sectors, which no cut of the video gives back.
        {100000, {{4, 1}}, kCompilationDoesNotFit, 337501},
    };
    for (const Case& c : cases) {
        CCompiler compiler;
        Add(compiler, DvdTitle(1000, 1000, 3600, 0, c.audio));
        compiler.PrepareSpaceScheduler();
        ASSERT_TRUE(compiler.titles[0]->compressible);
        const uint32_t target = Fit(c.target, compiler);
        EXPECT_EQ(compiler.SpaceScheduler(target, nullptr), c.result) << c.target;
        EXPECT_EQ(compiler.titles[0]->scheduledSize, c.budget) << c.target;
    }
}

TEST(SpaceScheduler, HighestRateTakesTheBigCutOthersTheSmallOne)
{
    CCompiler compiler;
    // 6,000,000 and 5,000,000 bits per second of video over 1,000 seconds.
    Add(compiler, DvdTitle(1000, 366, 1000));
    Add(compiler, DvdTitle(1000, 305, 1000));
    compiler.PrepareSpaceScheduler();
    const uint32_t target = Fit(366000 + 305000, compiler) - 1000;
    EXPECT_EQ(compiler.SpaceScheduler(target, nullptr), S_OK);
    EXPECT_EQ(compiler.titles[0]->scheduledSize, 366000u * 14 / 16);
    EXPECT_EQ(compiler.titles[1]->scheduledSize, 305000u * 15 / 16);
    EXPECT_LE(compiler.NeededSectors(), target);
}

TEST(SpaceScheduler, AudioAndSubpicturesAreReserved)
{
    CCompiler compiler;
    // AC-3 and six-channel DTS, two sub-picture streams, an hour.
    Add(compiler, DvdTitle(1000, 1000, 3600, 0, {{0, 1}, {6, 5}}, 2));
    Add(compiler, DvdTitle(1000, 1000, 3600));
    compiler.PrepareSpaceScheduler();
    EXPECT_EQ(compiler.SpaceScheduler(2000000, nullptr), S_OK);
    EXPECT_EQ(compiler.titles[0]->audioShare, 65917u + 98876u + 3600u);
    EXPECT_EQ(compiler.titles[0]->videoShare, compiler.titles[0]->scheduledSize - 168393u);
}

TEST(SpaceScheduler, BudgetsThatCannotShrinkFurtherAreAFailure)
{
    CCompiler compiler;
    // Mostly audio: linear PCM at 192,000 bytes a second leaves no video to cut.
    Add(compiler, DvdTitle(100, 1000, 100, 0, {{4, 1}}));
    Add(compiler, DvdTitle(100, 1000, 100, 0, {{4, 1}}));
    compiler.PrepareSpaceScheduler();
    uint32_t needed = 0;
    const uint32_t target = Fit(15000, compiler);
    EXPECT_EQ(compiler.SpaceScheduler(target, &needed), kCompilationDoesNotFit);
    EXPECT_GT(compiler.NeededSectors(), target);
    EXPECT_EQ(needed, 200000 + Overhead(compiler, target));
}

TEST(SpaceScheduler, WithoutCompressibleTitlesItFails)
{
    CCompiler empty;
    EXPECT_EQ(empty.SpaceScheduler(Fit(0, empty) - 1, nullptr), kCompilationDoesNotFit);
    EXPECT_EQ(empty.SpaceScheduler(Fit(0, empty), nullptr), S_OK);

    CCompiler stills;
    Add(stills, DvdTitle(100, 1000, 10, 5));
    stills.PrepareSpaceScheduler();
    EXPECT_FALSE(stills.titles[0]->compressible);
    EXPECT_EQ(stills.SpaceScheduler(Fit(1000, stills), nullptr), kCompilationDoesNotFit);
}

TEST(SpaceScheduler, AStillTitleTakesOnlyTheSmallCutAndAWrittenOneNone)
{
    CCompiler compiler;
    Add(compiler, DvdTitle(1000, 700, 1000, 10));  // 11 Mbit/s, with a still
    Add(compiler, DvdTitle(1000, 400, 1000));
    Add(compiler, DvdTitle(1000, 300, 1000));
    Add(compiler, DvdTitle(1000, 400, 1000));
    compiler.PrepareSpaceScheduler();
    EXPECT_FALSE(compiler.titles[0]->compressible);
    compiler.FinishSpaceScheduler(3, 400000);
    EXPECT_EQ(compiler.SpaceScheduler(Fit(1800000, compiler) - 20000, nullptr), S_OK);
    EXPECT_EQ(compiler.titles[0]->scheduledSize, 700000u * 15 / 16);
    EXPECT_EQ(compiler.titles[1]->scheduledSize, 400000u * 14 / 16);
    EXPECT_EQ(compiler.titles[2]->scheduledSize, 300000u * 15 / 16);
    EXPECT_EQ(compiler.titles[3]->scheduledSize, 400000u);
}

TEST(SpaceScheduler, TitlesUnderASecondAreSafe)
{
    for (uint32_t seconds : {0u, 1u}) {
        CCompiler compiler;
        Add(compiler, DvdTitle(2, 1000, seconds));
        Add(compiler, DvdTitle(2, 1000, seconds));
        compiler.PrepareSpaceScheduler();
        const uint32_t target = Fit(1000, compiler);
        const HRESULT result = compiler.SpaceScheduler(target, nullptr);
        EXPECT_EQ(result == S_OK, compiler.NeededSectors() <= target) << seconds;
    }
}

// Measured titles share the room above the least each reaches by what each can give up; below the least
// they can come to, the plan fails and says how much that is.
TEST(SpaceScheduler, MeasuredTitlesShareTheRoomAboveTheirSmallestSizes)
{
    auto measured = [](CCachedTitle* title, uint64_t whole, uint64_t smallest) {
        title->shrink.sourceSectors = title->size;
        title->shrink.sampledSectors = title->size;
        title->shrink.sampledOutput.fill(smallest);
        title->shrink.sampledOutput[0] = whole;
        return title;
    };
    CCompiler compiler;
    Add(compiler, DvdTitle(1000, 100, 200));  // 100,000 sectors, 8 Mbit/s
    Add(compiler, DvdTitle(1000, 50, 100));   // 50,000 sectors
    compiler.PrepareSpaceScheduler();
    // Measured at their strongest, 30,000 and 40,000 (it holds little video); a copy reaches a twentieth
    // more, so one gives up 68,500 sectors and the other 8,000.
    measured(compiler.titles[0], 100000, 30000);
    measured(compiler.titles[1], 50000, 40000);
    ASSERT_EQ(compiler.titles[0]->shrink.Reachable(), 31500u);
    ASSERT_EQ(compiler.titles[1]->shrink.Reachable(), 42000u);
    // Half the room is left: each title takes half of what it can give up.
    const uint32_t target = Fit(31500 + 42000 + (68500 + 8000) / 2, compiler);
    EXPECT_EQ(compiler.SpaceScheduler(target, nullptr), S_OK);
    EXPECT_EQ(compiler.smallestNeeded, 31500 + 42000 + Overhead(compiler, target));
    EXPECT_NEAR(compiler.titles[0]->scheduledSize, 31500 + 68500 / 2, 2);
    EXPECT_NEAR(compiler.titles[1]->scheduledSize, 42000 + 8000 / 2, 2);
    EXPECT_LE(compiler.NeededSectors(), target);

    const uint32_t tooSmall = Fit(73000, compiler);
    EXPECT_EQ(compiler.SpaceScheduler(tooSmall, nullptr), kCompilationDoesNotFit);
    EXPECT_EQ(compiler.smallestNeeded, 31500 + 42000 + Overhead(compiler, tooSmall));
}
