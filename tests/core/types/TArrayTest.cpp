/*
 * Checks an array whose positions count from 1 and an iterator that keeps its place while the
 * array changes. Reading with FetchItemAt reports a bad index by its return value, while the
 * changing calls and operator[] raise kErrParam, which ErrorOf catches. The iterator tests remove
 * and insert items in the middle of a walk.
 */
#include "core/types/TArray.h"

#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <string>

using testing::ElementsAre;

TEST(TArray, ItemsAreNumberedFromOne)
{
    TArray<std::string> array;
    EXPECT_EQ(array.AddItem("b"), 1);
    EXPECT_EQ(array.InsertItemsAt(1, 1, "a"), 1);
    // A position past the end means the end, so 99 puts both copies at 3 and 4 and returns the
    // first of these.
    EXPECT_EQ(array.InsertItemsAt(2, 99, "c"), 3);
    EXPECT_THAT(array.Items(), ElementsAre("a", "b", "c", "c"));
    EXPECT_EQ(array.FetchIndexOf("c"), 3);
    EXPECT_EQ(array.FetchIndexOf("z"), TArray<std::string>::kIndexBad);

    std::string item = "unchanged";
    // A failed fetch leaves the caller's item as it was.
    EXPECT_FALSE(array.FetchItemAt(0, item));
    EXPECT_FALSE(array.FetchItemAt(5, item));
    EXPECT_EQ(item, "unchanged");
    EXPECT_TRUE(array.FetchItemAt(2, item));
    EXPECT_EQ(item, "b");
}

TEST(TArray, AssignmentAndMovesCheckTheirIndexes)
{
    TArray<int> array;
    for (int value : {1, 2, 3})
        array.AddItem(value);
    EXPECT_EQ(ErrorOf([&] { array.AssignItemsAt(1, 4, 9); }), kErrParam);
    // The range is checked before a write: two items from position 3 would reach 4, so position 3
    // is not changed either. Inserting at 0 is refused, unlike inserting past the end.
    EXPECT_EQ(ErrorOf([&] { array.AssignItemsAt(2, 3, 9); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { array.MoveItem(0, 1); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { (void)array[4]; }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { array.InsertItemsAt(1, 0, 9); }), kErrParam);
    EXPECT_THAT(array.Items(), ElementsAre(1, 2, 3));

    array.AssignItemsAt(2, 2, 7);
    // The item is taken out first and then placed: 1, 7, 7 becomes 7, 7, 1.
    array.MoveItem(1, 3);
    EXPECT_THAT(array.Items(), ElementsAre(7, 7, 1));
}

TEST(TArrayIterator, WalksBothWaysThroughRemovals)
{
    TArray<char> array;
    for (char c : std::string("abcdef"))
        array.AddItem(c);
    std::string seen;
    TArrayIterator<char> forward(array);
    for (char c = 0; forward.Next(c);) {
        seen += c;
        // Removing the item just returned must not make the walk skip the next one. Later d and e
        // go before they are reached, so f follows c.
        if (c == 'b')
            array.Remove('b');
        if (c == 'c')
            array.RemoveItemsAt(2, array.FetchIndexOf('d'));  // d and e
    }
    EXPECT_EQ(seen, "abcf");

    seen.clear();
    TArrayIterator<char> backward(array, TArrayIterator<char>::kFromEnd);
    for (char c = 0; backward.Previous(c);) {
        seen += c;
        if (c == 'f')
            array.InsertItemsAt(1, 1, 'z');  // before the walk: still to come
    }
    EXPECT_EQ(seen, "fcaz");

    // An iterator may outlive its array; it then reports the end.
    auto gone = std::make_unique<TArray<char>>(array);
    TArrayIterator<char> orphan(*gone);
    gone.reset();
    char c = 0;
    EXPECT_FALSE(orphan.Next(c));
}
