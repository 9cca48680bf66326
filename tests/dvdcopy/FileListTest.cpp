#include "dvdcopy/FileList.h"

#include "dvdengine/DVDStorage.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <map>

using namespace dvdcopy;
// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

namespace {

// Files of the given sizes in sectors, made by truncate.
void MakeFiles(const std::filesystem::path& folder, const std::map<std::string, int>& sectors)
{
    for (const auto& [name, count] : sectors)
        ASSERT_EQ(Shell("truncate -s " + std::to_string(count * 2048 + 100) + " " +
                        Quoted((folder / name).string()))
                      .status,
                  0);
}

std::map<std::string, std::pair<int32_t, int32_t>> Sizes(const FileList& list)
{
    std::map<std::string, std::pair<int32_t, int32_t>> sizes;
    for (const FileListEntry& entry : list.entries)
        sizes[entry] = {entry.sourceSize, entry.targetSize};
    return sizes;
}

FileList Listed(const std::filesystem::path& folder)
{
    TComPtr<IStorage> storage(new DVDStorage(WideFromNarrow((folder.string() + "/").c_str()).c_str(), false));
    FileList list;
    EXPECT_EQ(list.Read(storage.Get()), S_OK);
    return list;
}

// Entries with the given sources; "c" compressible, "f" fixed, "x" foreign.
FileList Made(std::initializer_list<std::pair<const char*, int32_t>> items)
{
    FileList list;
    for (auto [kind, size] : items) {
        FileListEntry entry;
        entry.sourceSize = entry.targetSize = size;
        entry.compressible = kind[0] == 'c';
        entry.foreign = kind[0] == 'x';
        list.entries.push_back(entry);
    }
    return list;
}

}  // namespace

TEST(FileList, ReadsClassifiesAndMergesTitleVobs)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "SUB");
    MakeFiles(folder.Path(), {{"VIDEO_TS.IFO", 5},
                              {"VTS_01_0.VOB", 7},
                              {"VTS_01_1.VOB", 10},
                              {"vts_01_2.vob", 20},
                              {"VTS_01_3.VOB", 30},
                              {"VTS_01_5.VOB", 1},
                              {"VTS_02_2.VOB", 40},
                              {"VTS_01_0.BUP", 2},
                              {"README.TXT", 3}});
    FileList list = Listed(folder.Path());
    auto sizes = Sizes(list);
    EXPECT_EQ(sizes.size(), 7u);
    EXPECT_EQ(sizes["VTS_01_1.VOB"], std::make_pair(60, 60));
    EXPECT_EQ(sizes.count("VTS_01_2.VOB"), 0u);
    EXPECT_EQ(sizes["VTS_01_5.VOB"], std::make_pair(1, 1));  // after a missing part, not merged
    EXPECT_EQ(sizes["VTS_02_2.VOB"], std::make_pair(40, 40));
    EXPECT_EQ(sizes.count("SUB"), 0u);

    ASSERT_NE(list.Find(1, 0), nullptr);
    EXPECT_TRUE(list.Find(1, 0)->compressible);
    EXPECT_TRUE(list.Find("*VTS_02_2.VOB")->compressible);
    EXPECT_FALSE(list.Find("VIDEO_TS.IFO")->compressible);
    EXPECT_FALSE(list.Find("VIDEO_TS.IFO")->foreign);
    EXPECT_TRUE(list.Find("README.TXT")->foreign);
    EXPECT_EQ(list.Find(2, 1), nullptr);
    // The foreign file is outside every budget.
    EXPECT_EQ(list.TargetTotal(), 5 + 7 + 60 + 1 + 40 + 2);
}

TEST(FileList, ShareOfTheTargetAndTheFit)
{
    FileList empty;
    EXPECT_EQ(empty.AdjustCompRate(0), kDefaultCopyTarget);
    EXPECT_EQ(empty.AdjustCompRate(-1), 0);

    FileList half = Made({{"c", 1000000}});
    EXPECT_EQ(half.AdjustCompRate(-1), 500000);

    FileList list = Made({{"f", 100000}, {"c", 600000}, {"c", 400000}, {"x", 999999}});
    EXPECT_EQ(list.AdjustCompRate(450000), 450000);
    EXPECT_EQ(std::next(list.entries.begin())->targetSize, 210000);
    EXPECT_EQ(list.TargetTotal(), 450000);
    EXPECT_TRUE(list.Fits(450000));

    // The rate is floored: the plan ends above the target and says so.
    EXPECT_EQ(list.AdjustCompRate(300000), 300000);
    EXPECT_EQ(list.TargetTotal(), 500000);
    EXPECT_FALSE(list.Fits(300000));

    EXPECT_EQ(list.AdjustCompRate(5000000), 5000000);
    EXPECT_EQ(std::next(list.entries.begin())->targetSize, 600000);

    // A finished file counts with its target among the fixed sizes.
    list.entries.begin()->compressible = false;
    std::next(list.entries.begin())->compressible = false;
    list.AdjustCompRate(300000);
    EXPECT_EQ(list.TargetTotal(), 100000 + 600000 + 160000);
}

namespace {

// An estimate whose copy reaches `smallest` of `source` sectors at the last index: it measured a little
// less, what a copy cannot hold all through.
ShrinkEstimate ShrinksTo(uint64_t source, uint64_t smallest)
{
    ShrinkEstimate estimate;
    estimate.sourceSectors = estimate.sampledSectors = source;
    estimate.sampledOutput.fill(source);
    uint64_t measured =
        smallest * ShrinkEstimate::kReachSlackDivisor / (ShrinkEstimate::kReachSlackDivisor + 1);
    while (measured + measured / ShrinkEstimate::kReachSlackDivisor < smallest)
        ++measured;
    estimate.sampledOutput.back() = measured;
    EXPECT_EQ(estimate.Reachable(), smallest);
    return estimate;
}

}  // namespace

// What is left above the measured smallest sizes goes to each file by how far it can still shrink.
TEST(FileList, MeasuredFilesShareTheRoomAboveTheirSmallestSizes)
{
    FileList list = Made({{"f", 1000}, {"c", 10000}, {"c", 10000}, {"c", 1000}});
    auto entry = list.entries.begin();
    auto& busy = *++entry;
    auto& simple = *++entry;
    auto& unmeasured = *++entry;
    busy.shrink = ShrinksTo(10000, 2000);
    simple.shrink = ShrinksTo(10000, 8400);
    // 1,000 fixed; smallest sizes 2,000 + 8,400 + 0; room 8,000 + 1,600 + 1,000 of which 5,300 is left.
    EXPECT_EQ(list.AdjustCompRate(16700), 16700);
    EXPECT_EQ(busy.targetSize, 2000 + 4000);
    EXPECT_EQ(simple.targetSize, 8400 + 800);
    EXPECT_EQ(unmeasured.targetSize, 500);
    EXPECT_TRUE(list.Fits(16700));

    // Below the smallest sizes each file gets its smallest, and the plan shows that it does not fit.
    list.AdjustCompRate(9000);
    EXPECT_EQ(busy.targetSize, 2000);
    EXPECT_EQ(simple.targetSize, 8400);
    EXPECT_EQ(unmeasured.targetSize, 0);
    EXPECT_FALSE(list.Fits(9000));

    // One file may take what the others can give up: three quarters of the room above a measured
    // smallest size, none of an unmeasured target or of a finished file.
    list.AdjustCompRate(16700);
    EXPECT_EQ(list.LimitFor(busy, 16700), 16700 - 1000 - (8400 + 200) - 500);
    EXPECT_EQ(list.LimitFor(simple, 16700), 16700 - 1000 - (2000 + 1000) - 500);
    busy.compressible = false;
    EXPECT_EQ(list.LimitFor(simple, 16700), 16700 - 1000 - 6000 - 500);
    // Never below its own target.
    EXPECT_EQ(list.LimitFor(simple, 1000), simple.targetSize);
    busy.compressible = true;

    // A target above the sources keeps every file whole.
    list.AdjustCompRate(50000);
    EXPECT_EQ(busy.targetSize, 10000);
    EXPECT_EQ(unmeasured.targetSize, 1000);
}

// A file that loses a stream is planned on what is left of it: a measure that re-quantised nothing
// tells what the drop frees (a sample a little less), and no target goes above the rest.
TEST(FileList, DroppedStreamsFreeTheirRoom)
{
    FileList list = Made({{"f", 1000}, {"c", 10000}, {"c", 10000}});
    auto entry = list.entries.begin();
    auto& dropping = *++entry;
    auto& keeping = *++entry;
    dropping.shrink = ShrinksTo(10000, 2000);
    dropping.shrink.sampledOutput.front() = 9000;
    dropping.CountDroppedStreams();
    EXPECT_EQ(dropping.droppedSize, 1000);
    EXPECT_EQ(list.KeptTotal(), 20000);
    keeping.CountDroppedStreams();
    EXPECT_EQ(keeping.droppedSize, 0) << "not measured";

    // Room for all that is left: nothing shrinks.
    list.AdjustCompRate(20000);
    EXPECT_EQ(dropping.targetSize, 9000);
    EXPECT_EQ(keeping.targetSize, 10000);
    EXPECT_TRUE(list.Fits(20000));
    // Less: the room above the smallest sizes is shared by what each has left to give.
    list.AdjustCompRate(15000);
    EXPECT_EQ(dropping.targetSize, 2000 + 7000 * 12000 / 17000);
    EXPECT_TRUE(list.Fits(15000));

    FileList sampled = Made({{"c", 10000}});
    FileListEntry& part = sampled.entries.front();
    part.shrink = ShrinksTo(10000, 2000);
    part.shrink.sampledSectors = 1000;
    part.shrink.sampledOutput.fill(1000);
    part.shrink.sampledOutput.front() = 900;
    part.CountDroppedStreams();
    EXPECT_EQ(part.droppedSize, 1000 - 1000 / kSampleSlackDivisor);
}

TEST(FileList, ReadOfANullStorageFails)
{
    FileList list;
    EXPECT_TRUE(FAILED(list.Read(nullptr)));
}
