/*
 * Tests a growable array of fixed-size items that counts from 1, tells its dependents about
 * changes and keeps its iterators in step. Most cases store letters as one-byte items, so that the
 * order after an operation can be compared as a string. Where notifications matter, a Recorder
 * attached to the array collects them. It hears only what happens once it is attached, so the
 * order of filling and attaching decides what a test expects.
 */
#include "core/types/CArray.h"

#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

using testing::ElementsAre;
using testing::Pair;

namespace {

// Writes down what an array tells its dependents: the reason and the first index of the data.
class Recorder : public CCollaborator {
public:
    explicit Recorder(CArray& array) { DependUpon(&array); }
    // Each reason, disposal included, has to come with at least one int32_t; a second one, the
    // destination, is read only for a move.
    void ProviderChanged(CCollaborator*, int32_t reason, void* info) override
    {
        const auto* data = static_cast<const int32_t*>(info);
        heard.emplace_back(reason, data[0]);
        if (reason == kArrayItemMoved)
            movedTo = data[1];
    }
    std::vector<std::pair<int32_t, int32_t>> heard;
    int32_t movedTo = 0;
};

// Needs an array of one-byte items, since each item is copied into a single char.
std::string Letters(const CArray& array)
{
    std::string letters;
    for (int32_t i = 1; i <= array.GetNumItems(); ++i) {
        char c = 0;
        array.GetArrayItem(&c, i);
        letters += c;
    }
    return letters;
}

void AddLetters(CArray& array, const std::string& letters)
{
    for (char c : letters)
        array.Add(&c);
}

}  // namespace

TEST(CArray, InsertingBeyondTheEndAppendsAndReportsTheRealIndex)
{
    CArray array(sizeof(int32_t), 4);
    Recorder recorder(array);
    for (int32_t value : {10, 20})
        array.Add(&value);
    const int32_t value = 30;
    // With two items the index asked for is 7, yet the item lands at 3, and 3 is what the
    // dependents hear.
    array.InsertAtIndex(&value, array.GetNumItems() + 5);

    EXPECT_EQ(array.GetNumItems(), 3);
    int32_t last = 0;
    array.GetArrayItem(&last, 3);
    EXPECT_EQ(last, 30);
    EXPECT_THAT(recorder.heard, ElementsAre(Pair(kArrayItemInserted, 1), Pair(kArrayItemInserted, 2),
                                            Pair(kArrayItemInserted, 3)));
}

TEST(CArray, GrowsAndShrinksByWholeBlocks)
{
    // The block is three items, so the slots go 0, 3, 6, 9 as the count reaches 0, 3, 4 and 7.
    CArray array(1, 3);
    EXPECT_EQ(array.GetSlots(), 0);
    AddLetters(array, "abc");
    EXPECT_EQ(array.GetSlots(), 3);
    AddLetters(array, "d");
    EXPECT_EQ(array.GetSlots(), 6);
    AddLetters(array, "efg");
    EXPECT_EQ(array.GetSlots(), 9);

    array.DeleteItem(1);  // 6 items in 9 slots: not more than a block free
    EXPECT_EQ(array.GetSlots(), 9);
    array.DeleteItem(1);  // 5 items: 4 free, one block goes
    EXPECT_EQ(array.GetSlots(), 6);
    EXPECT_EQ(Letters(array), "cdefg");
}

TEST(CArray, IndexesOutsideTheItemsAreRefused)
{
    CArray array(1, 3);
    AddLetters(array, "abc");
    char buffer = 'x';
    // The items are 1 to 3, so 0, 4 and negative indexes are refused. An insertion past the end is
    // not in the list because it appends.
    const std::vector<std::function<void()>> operations = {
        [&] { array.GetArrayItem(&buffer, 0); },
        [&] { array.GetArrayItem(&buffer, 4); },
        [&] { array.SetArrayItem(&buffer, 4); },
        [&] { array.SetArrayItem(&buffer, -1); },
        [&] { array.DeleteItem(4); },
        [&] { array.MoveItemToIndex(1, 4); },
        [&] { array.MoveItemToIndex(0, 2); },
        [&] { array.Swap(3, 4); },
        [&] { array.InsertAtIndex(&buffer, 0); },
        [&] { array.Resize(-1); },
    };
    for (size_t i = 0; i < operations.size(); ++i)
        EXPECT_EQ(ErrorOf(operations[i]), kErrParam) << "operation " << i;
    EXPECT_EQ(Letters(array), "abc");
    // A refused read leaves the caller's buffer as it was.
    EXPECT_EQ(buffer, 'x');
}

TEST(CArray, MovesItemsBothWays)
{
    CArray array(1, 3);
    Recorder recorder(array);
    AddLetters(array, "ABCDEF");
    // The target is the index the item has after the move: B leaves 2, C, D and E close up, and B
    // ends at 5.
    array.MoveItemToIndex(2, 5);
    EXPECT_EQ(Letters(array), "ACDEBF");
    EXPECT_EQ(recorder.heard.back(), std::make_pair(kArrayItemMoved, 2));
    EXPECT_EQ(recorder.movedTo, 5);

    CArray other(1, 3);
    AddLetters(other, "ABCDEF");
    other.MoveItemToIndex(5, 2);
    EXPECT_EQ(Letters(other), "AEBCDF");
}

TEST(CArray, SwapAndSetBroadcastTheChangedItems)
{
    CArray array(1, 3);
    AddLetters(array, "abc");
    // Attached after the filling, so only the swap and the set are heard.
    Recorder recorder(array);
    array.Swap(1, 3);
    const char z = 'z';
    array.SetArrayItem(&z, 2);
    EXPECT_EQ(Letters(array), "cza");
    EXPECT_THAT(recorder.heard, ElementsAre(Pair(kArrayItemChanged, 1), Pair(kArrayItemChanged, 3),
                                            Pair(kArrayItemChanged, 2)));
}

TEST(CArray, LockedArrayIgnoresInsertionsAndDeletions)
{
    CArray array(1, 3);
    AddLetters(array, "ab");
    Recorder recorder(array);
    // The answer is the previous state: false here, true when the lock is lifted below. Changes
    // made in between are dropped without an error.
    EXPECT_FALSE(array.SetLockChanges(true));
    AddLetters(array, "c");
    array.DeleteItem(1);
    EXPECT_TRUE(array.SetLockChanges(false));
    EXPECT_EQ(Letters(array), "ab");
    EXPECT_TRUE(recorder.heard.empty());
}

TEST(CArray, SearchFindsTheFirstMatchOrAnswersMinusOne)
{
    CArray array(1, 3);
    // As with other comparisons, 0 means equal.
    const auto same = [](const void* key, const void* item) {
        return *static_cast<const char*>(key) == *static_cast<const char*>(item) ? 0 : 1;
    };
    const char b = 'b';
    EXPECT_EQ(array.Search(&b, same), -1);
    AddLetters(array, "abcb");
    EXPECT_EQ(array.Search(&b, same), 2);
}

TEST(CArray, CopyHasTheItemsButNoLinks)
{
    CArray array(1, 3);
    AddLetters(array, "abcd");
    Recorder recorder(array);
    const CArray copy(array);
    EXPECT_EQ(Letters(copy), "abcd");
    EXPECT_EQ(copy.GetSlots(), array.GetSlots());
    // The source has a dependent at this point, so a null list shows that the links stayed behind.
    EXPECT_EQ(copy.GetDependents(), nullptr);
}

TEST(CArray, DestructionIsAnnouncedAndEndsTheIterators)
{
    auto array = std::make_unique<CArray>(1, 3);
    AddLetters(*array, "ab");
    Recorder recorder(*array);
    CArrayIterator walk(array.get());
    // The recorder and the iterator both outlive the array. Its destruction has to detach the
    // iterator, or Next below would reach freed memory.
    array.reset();
    EXPECT_EQ(recorder.heard.back().first, kArrayDisposing);
    EXPECT_EQ(recorder.GetProviders(), nullptr);
    char c = 0;
    EXPECT_FALSE(walk.Next(&c));
}

TEST(CArrayIterator, FollowsInsertionsAndDeletions)
{
    CArray array(1, 3);
    AddLetters(array, "abcde");
    CArrayIterator inserted(&array, 3);
    CArrayIterator deleted(&array, 3);
    const char x = 'x';
    // Both iterators stand on c and move with it from 3 to 4. Deleting c puts `deleted` back to 3,
    // on b, so that its Next gives d and skips nothing.
    array.InsertAtIndex(&x, 2);  // a x b c d e
    EXPECT_EQ(inserted.GetPosition(), 4);
    array.DeleteItem(4);  // the item the second iterator was on
    EXPECT_EQ(deleted.GetPosition(), 3);

    char c = 0;
    ASSERT_TRUE(deleted.Next(&c));
    EXPECT_EQ(c, 'd');
    CArrayIterator other(&array, 3);
    array.DeleteItem(3);
    EXPECT_EQ(other.GetPosition(), 2);
}

TEST(CArrayIterator, WalkSurvivesDeletingItemsAsItGoes)
{
    CArray array(1, 3);
    AddLetters(array, "abcdef");
    std::string seen;
    CArrayIterator walk(&array);
    // Deleting b at 2 sets the walk back to 1, so Next gives c, now at 2. Deleting position 3 then
    // removes d before it is reached, and e follows.
    for (char c = 0; walk.Next(&c);) {
        seen += c;
        if (c == 'b')
            array.DeleteItem(walk.GetPosition());  // itself
        if (c == 'c')
            array.DeleteItem(walk.GetPosition() + 1);  // the next one, d
    }
    EXPECT_EQ(seen, "abcef");
    EXPECT_EQ(Letters(array), "acef");

    std::string backwards;
    // Starting one past the end makes the first Previous give the last item. In a c e f, deleting
    // c while on e moves the walk from 3 to 2, and Previous then gives a.
    CArrayIterator back(&array, array.GetNumItems() + 1);
    for (char c = 0; back.Previous(&c);) {
        backwards += c;
        if (c == 'e')
            array.DeleteItem(2);  // c, still ahead of the walk
    }
    EXPECT_EQ(backwards, "fea");
}

namespace {

int ByLetter(const void* a, const void* b)
{
    // Both chars are promoted to int, so the difference cannot overflow and its sign gives the
    // order.
    return *static_cast<const char*>(a) - *static_cast<const char*>(b);
}

// A comparison that sorts another array on the way, which the sorts must allow.
int ByLetterSortingAnother(const void* a, const void* b, void* other)
{
    // A sort that kept its comparison or array in shared state would go on with the wrong one
    // after this nested call.
    static_cast<CArray*>(other)->SortArray(ByLetter);
    return ByLetter(a, b);
}

}  // namespace

TEST(CArray, SortsWholeArraysAndRangesThroughSwaps)
{
    CArray array(1, 3);
    AddLetters(array, "qwertyuiopasdfghjkl");
    Recorder recorder(array);
    array.SortArray(ByLetter);
    EXPECT_EQ(Letters(array), "adefghijklopqrstuwy");
    ASSERT_FALSE(recorder.heard.empty());
    for (const auto& [reason, index] : recorder.heard)
        EXPECT_EQ(reason, kArrayItemChanged);

    CArray range(1, 3);
    AddLetters(range, "zdcbaz");
    // The range 1 to 4 covers d, c, b and a, which are items 2 to 5 when counted from 1; both z
    // stay in place.
    range.SortArrayRange(ByLetter, 1, 4);
    EXPECT_EQ(Letters(range), "zabcdz");

    CArray outer(1, 3), inner(1, 3);
    AddLetters(outer, "cab");
    AddLetters(inner, "zyx");
    outer.SortArray2(ByLetterSortingAnother, &inner);
    EXPECT_EQ(Letters(outer), "abc");
    EXPECT_EQ(Letters(inner), "xyz");
    outer.SortArrayRange2(ByLetterSortingAnother, 1, 99, &inner);  // the range stops at the last item
    EXPECT_EQ(Letters(outer), "abc");
}
