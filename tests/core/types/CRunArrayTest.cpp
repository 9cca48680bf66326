/*
 * Checks a list of int32_t values stored as runs, in which equal neighbours share one run and
 * edits have to split and join runs to keep it so. Values builds an array by appending, and Runs
 * turns it into (count, value) pairs, so the tests see the stored structure and not only the
 * values. Items and runs are numbered from 1, except for the run that FindRun answers.
 */
#include "core/types/CRunArray.h"

#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <utility>
#include <vector>

using testing::ElementsAre;
using testing::Pair;

namespace {

std::vector<std::pair<int32_t, int32_t>> Runs(const CRunArray& array)
{
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (int32_t run = 1; run <= array.GetNumRuns(); ++run)
        runs.emplace_back(array.GetRun(run).count, array.GetRun(run).value);
    return runs;
}

CRunArray Values(std::initializer_list<int32_t> values)
{
    CRunArray array(3);
    for (int32_t value : values)
        array.InsertValue(array.GetNumItems() + 1, value, 1);
    return array;
}

}  // namespace

TEST(CRunArray, EqualNeighboursShareARun)
{
    CRunArray array = Values({10, 10, 10, 20});
    EXPECT_THAT(Runs(array), ElementsAre(Pair(3, 10), Pair(1, 20)));
    // The third 10 becomes 20 and joins the run on its right instead of forming a run of its own.
    array.SetValue(3, 20);
    EXPECT_THAT(Runs(array), ElementsAre(Pair(2, 10), Pair(2, 20)));
    EXPECT_EQ(array.GetNumItems(), 4);

    CRunArray uniform = Values({10, 10, 10, 10});
    // A change in the middle splits the run of 4 into 1 + 1 + 2; deleting the odd value lets its
    // neighbours join again as 1 + 2 = 3.
    uniform.SetValue(2, 30);
    EXPECT_THAT(Runs(uniform), ElementsAre(Pair(1, 10), Pair(1, 30), Pair(2, 10)));
    uniform.DeleteValue(2);
    EXPECT_THAT(Runs(uniform), ElementsAre(Pair(3, 10)));
}

TEST(CRunArray, InsertsCopiesInsideARun)
{
    CRunArray array = Values({5, 5, 7});
    // The copies go before item 2, which splits the two fives around them.
    array.InsertValue(2, 9, 3);
    EXPECT_THAT(Runs(array), ElementsAre(Pair(1, 5), Pair(3, 9), Pair(1, 5), Pair(1, 7)));
    EXPECT_EQ(array.GetNumItems(), 6);
    EXPECT_EQ(array.GetValue(4), 9);
    array.InsertValue(0, 7, 1);  // outside: appended to the last run
    EXPECT_THAT(Runs(array).back(), Pair(2, 7));
}

TEST(CRunArray, SumsAndOffsets)
{
    const CRunArray array = Values({5, 5, 7});
    // Both ends are included and clipped to the items: 0 to 100 gives 5 + 5 + 7, and 2 to 3 gives
    // 5 + 7. A reversed range sums to 0.
    EXPECT_EQ(array.SumRange(0, 100), 17);
    EXPECT_EQ(array.SumRange(2, 3), 12);
    EXPECT_EQ(array.SumRange(3, 2), 0);
    // The items cover offsets 0 to 4, 5 to 9 and 10 to 16, so a boundary belongs to the item that
    // starts there. The total, 17, is already past the end and gives -1, while a negative offset
    // gives 0.
    const std::pair<int32_t, int32_t> offsets[] = {{0, 1},  {4, 1},  {5, 2},   {9, 2},
                                                   {10, 3}, {16, 3}, {17, -1}, {-3, 0}};
    for (auto [offset, index] : offsets)
        EXPECT_EQ(array.FindSum(offset), index) << "offset " << offset;

    const CRunArray zeros = Values({0, 4});
    EXPECT_EQ(zeros.FindSum(0), 2);  // a zero has no extent
}

TEST(CRunArray, FindRunAnswersZeroBasedRunsAndOneBasedStarts)
{
    const CRunArray array = Values({1, 1, 2, 2, 2});
    int32_t run = 0, start = 0;
    // Item 4 lies in the second run, which is 1 counted from 0 and begins at item 3. Item 6 is
    // past the five items, so both answers are -1.
    array.FindRun(4, &run, &start);
    EXPECT_EQ(run, 1);
    EXPECT_EQ(start, 3);
    array.FindRun(6, &run, &start);
    EXPECT_EQ(run, -1);
    EXPECT_EQ(start, -1);
}

TEST(CRunArray, ValueIndexesAreChecked)
{
    CRunArray array = Values({1, 2});
    // These calls refuse an index outside the items, whereas InsertValue takes one and appends.
    EXPECT_EQ(ErrorOf([&] { array.SetValue(3, 1); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { array.GetValue(0); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { array.DeleteValue(3); }), kErrParam);
    array.DisposeAll();
    EXPECT_EQ(array.GetNumItems(), 0);
    EXPECT_EQ(array.GetNumRuns(), 0);
}
