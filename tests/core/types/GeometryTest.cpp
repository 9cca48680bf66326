/*
 * Checks the rectangle and point routines on 32-bit coordinates and the sorts that work through
 * compare and swap callbacks. The geometry tests carry one rectangle from step to step, so each
 * expected value builds on the line before. The first sort's callbacks take no data and reach
 * their list through sItems, which therefore has to be set before a sort; the threaded test hands
 * each sort its own list instead.
 */
#include "core/types/LongRect.h"
#include "core/types/QSort.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

namespace {

TEST(LongRect, NarrowingSaturates)
{
    // Fields are in the order top, left, bottom, right. Each one is clamped to 16 bits on its own:
    // -40000 becomes -32768 and 40000 becomes 32767.
    const LongRect wide = {-40000, 5, 40000, 32767};
    Rect narrow;
    LongToQDRect(&wide, &narrow);
    EXPECT_EQ(narrow, (Rect{-32768, 5, 32767, 32767}));
    LongPt point;
    // SetLongPt takes the horizontal value first, while the point stores the vertical one first,
    // so the clamped pair appears in reverse.
    SetLongPt(&point, 70000, -70000);
    Point small;
    LongToQDPt(&point, &small);
    EXPECT_EQ(small, (Point{-32768, 32767}));
    LongRect back;
    QDToLongRect(&narrow, &back);
    EXPECT_EQ(back, (LongRect{-32768, 5, 32767, 32767}));
    QDToLongPt(small, &point);
    EXPECT_EQ(point, (LongPt{-32768, 32767}));
}

TEST(LongRect, Routines)
{
    LongRect rect;
    // The arguments go left, top, right, bottom, unlike the fields. Offset and inset also take the
    // horizontal amount first: the inset by 10, 20 moves left and right by 10, top and bottom by
    // 20.
    SetLongRect(&rect, 10, 20, 110, 220);
    EXPECT_EQ(rect, (LongRect{20, 10, 220, 110}));
    OffsetLongRect(&rect, 5, -5);
    EXPECT_EQ(rect, (LongRect{15, 15, 215, 115}));
    InsetLongRect(&rect, 10, 20);
    EXPECT_EQ(rect, (LongRect{35, 25, 195, 105}));
    EXPECT_FALSE(EmptyLongRect(&rect));
    // An edge already at the largest value stays there and does not wrap to a negative one.
    LongRect big = {0, 0, INT32_MAX, INT32_MAX};
    OffsetLongRect(&big, 1, 1);
    EXPECT_EQ(big.right, INT32_MAX);

    const LongRect flat = {5, 5, 5, 10};
    EXPECT_TRUE(EmptyLongRect(&flat));

    // The top and left edges belong to the rectangle; the right edge at 105 and the bottom edge at
    // 195 do not.
    LongPt inside = {35, 25}, right = {35, 105}, bottom = {195, 50};
    EXPECT_TRUE(PtInLongRect(&inside, &rect));
    EXPECT_FALSE(PtInLongRect(&right, &rect));
    EXPECT_FALSE(PtInLongRect(&bottom, &rect));

    const LongRect other = {100, 100, 300, 300};
    LongRect section;
    EXPECT_TRUE(SectLongRect(&rect, &other, &section));
    EXPECT_EQ(section, (LongRect{100, 100, 195, 105}));
    // Without an overlap the result is false, yet the section is still written: the larger top and
    // left with the smaller bottom and right.
    const LongRect apart = {500, 500, 600, 600};
    EXPECT_FALSE(SectLongRect(&rect, &apart, &section));
    EXPECT_EQ(section, (LongRect{500, 500, 195, 105}));
    LongRect inPlace = rect;
    EXPECT_TRUE(SectLongRect(&inPlace, &other, &inPlace));
    EXPECT_TRUE(EqualLongRect(&inPlace, &(section = {100, 100, 195, 105})));
    EXPECT_TRUE(EqualLongPt(&inside, &inside));

    // Pinning may land on the bottom edge itself, 195, which PtInLongRect does not count as
    // inside.
    LongPt far = {1000, -1000};
    PinInRect(&rect, &far);
    EXPECT_EQ(far, (LongPt{195, 25}));
}

// The items one sort works on, for the callbacks without data.
std::vector<int>* sItems = nullptr;
// Limits the nested sorts to three for each outer sort, which sets it back to 0.
int sNestedChecks = 0;

int CompareItems(uint32_t i, uint32_t j)
{
    // A sort inside the comparison, as a callback may do.
    if (i == 0 && sNestedChecks++ < 3) {
        // The inner sort goes through the same global pointer, so the outer list must be put back
        // before the comparison below reads it.
        std::vector<int>* const outer = sItems;
        std::vector<int> inner = {3, 1, 2};
        sItems = &inner;
        qsortplusplus(
            3, [](uint32_t a, uint32_t b) { return (*sItems)[a] - (*sItems)[b]; },
            [](uint32_t a, uint32_t b) { std::swap((*sItems)[a], (*sItems)[b]); });
        EXPECT_EQ(inner, (std::vector<int>{1, 2, 3}));
        sItems = outer;
    }
    return (*sItems)[i] < (*sItems)[j] ? -1 : ((*sItems)[i] > (*sItems)[j] ? 1 : 0);
}

void SwapItems(uint32_t i, uint32_t j)
{
    std::swap((*sItems)[i], (*sItems)[j]);
}

TEST(QSort, SortsByPositionAndMayBeEnteredAgain)
{
    for (const size_t count : {0, 1, 2, 11, 12, 13, 100, 1000}) {
        // Seeding with the count gives the same items on each run. Values stay below 50, so the
        // longer lists are sure to hold duplicates.
        std::mt19937 random{unsigned(count)};
        std::vector<int> items(count);
        for (int& item : items)
            item = int(random() % 50);
        std::vector<int> expected = items;
        std::sort(expected.begin(), expected.end());
        sItems = &items;
        sNestedChecks = 0;
        qsortplusplus(uint32_t(count), CompareItems, SwapItems);
        EXPECT_EQ(items, expected) << count;
    }
    sItems = nullptr;
}

TEST(QSortThread, WithDataOnManyThreads)
{
    const auto compare = [](uint32_t i, uint32_t j, void* data) {
        const auto& items = *static_cast<std::vector<int>*>(data);
        // Subtracting two truth values gives -1, 0 or 1 and cannot overflow, as a difference of
        // items could.
        return (items[i] > items[j]) - (items[i] < items[j]);
    };
    const auto swap = [](uint32_t i, uint32_t j, void* data) {
        auto& items = *static_cast<std::vector<int>*>(data);
        std::swap(items[i], items[j]);
    };
    // The lists get their final number before a thread starts, so the pointers handed out stay
    // valid. Each thread touches its own list, and `t` is captured by value because the loop goes
    // on changing it.
    std::vector<std::vector<int>> lists(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < lists.size(); ++t) {
        std::mt19937 random{unsigned(t)};
        lists[t].resize(5000);
        for (int& item : lists[t])
            item = int(random() % (t == 0 ? 1 : 100000));  // the first list is all equal
        threads.emplace_back([&, t] { qsort2(uint32_t(lists[t].size()), compare, swap, &lists[t]); });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& items : lists)
        EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
}

}  // namespace
