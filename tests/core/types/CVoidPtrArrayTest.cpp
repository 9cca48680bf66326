/*
 * Checks a list of plain pointers that callbacks may change while it is being walked, and an
 * owning list that deletes what it holds. The Pointers fixture gives each test a fresh array of
 * five items named a to e, and Names spells an array out as a string, so that its order can be
 * compared in one step. The lists are collaborators too: a DeletionRecorder depends on one and
 * collects what it reports about deleted items.
 */
#include "core/types/CVoidPtrArray.h"

#include "core/types/Utilities.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

// Items that are told the array they live in, so a callback can change it.
struct Item {
    char name = 0;
    CVoidPtrArray* home = nullptr;
};

std::string Names(const CVoidPtrArray& array)
{
    std::string names;
    for (int32_t i = 1; i <= array.GetNumItems(); ++i)
        names += static_cast<Item*>(array.NthItem(i))->name;
    return names;
}

class Pointers : public testing::Test {
protected:
    Pointers()
    {
        // The members are initialized before this body runs, so the items already have their names
        // and their home when they are added.
        for (Item& item : items)
            array.Add(&item);
    }
    CVoidPtrArray array{3};
    Item items[5] = {{'a', &array}, {'b', &array}, {'c', &array}, {'d', &array}, {'e', &array}};
};

}  // namespace

TEST_F(Pointers, LookupsAnswerNothingOutsideTheItems)
{
    Item absent{'z'};
    EXPECT_EQ(array.NthItem(0), nullptr);
    EXPECT_EQ(array.NthItem(6), nullptr);
    EXPECT_EQ(array.FindIndex(&absent), 0);
    EXPECT_FALSE(array.Includes(&absent));
    EXPECT_EQ(array.FindIndex(&items[3]), 4);
    EXPECT_EQ(array.FirstItem(), &items[0]);
    EXPECT_EQ(array.LastItem(), &items[4]);
    // Removing a pointer that is not in the list changes nothing.
    array.Remove(&absent);
    EXPECT_EQ(Names(array), "abcde");
}

TEST_F(Pointers, InsertAfterAnAbsentItemGoesSecond)
{
    CVoidPtrArray two(3), empty(3);
    Item x{'x'}, absent{'?'};
    two.Add(&items[0]);
    two.Add(&items[1]);
    // FindIndex answers 0 for an absent item, yet x does not go to the front: it lands at position
    // 2, or becomes the only item of an empty list.
    two.InsertAfter(&x, &absent);
    EXPECT_EQ(Names(two), "axb");
    empty.InsertAfter(&x, &absent);
    EXPECT_EQ(Names(empty), "x");
    array.InsertAfter(&x, &items[3]);
    EXPECT_EQ(Names(array), "abcdxe");
}

TEST_F(Pointers, BringFrontMovesTheFirstOccurrence)
{
    array.BringFront(&items[2]);
    EXPECT_EQ(Names(array), "cabde");
}

// The walks hand out each item that is still there exactly once, whatever the callback removes.
TEST_F(Pointers, CallbacksMayRemoveItemsDuringAWalk)
{
    // The callbacks capture nothing, so they reach the log through a static. It outlives the test
    // and is cleared before each walk.
    static std::string seen;
    seen.clear();
    // When b removes itself, c moves into its place and must not be skipped. c then removes d, the
    // item after it, which must not be handed out any more.
    array.DoForEach([](void* p) {
        auto* item = static_cast<Item*>(p);
        seen += item->name;
        if (item->name == 'b')
            item->home->Remove(item);
        if (item->name == 'c')
            item->home->Remove(item->home->NthItem(item->home->FindIndex(item) + 1));  // d
    });
    EXPECT_EQ(seen, "abce");
    EXPECT_EQ(Names(array), "ace");

    seen.clear();
    // Walks from the back over a, c, e. Removing item 2 during the call for e shifts e itself down
    // from 3 to 2, and the walk must still go on to a without handing out c or repeating e.
    void* found = array.LastSuccess1(
        [](void* p, void* target) {
            auto* item = static_cast<Item*>(p);
            seen += item->name;
            if (item->name == 'e')
                item->home->Remove(item->home->NthItem(2));  // c, not reached yet
            return item->name == *static_cast<char*>(target);
        },
        const_cast<char*>("a"));
    EXPECT_EQ(found, &items[0]);
    EXPECT_EQ(seen, "ea");
}

TEST_F(Pointers, FindersStopAtTheFirstSuccess)
{
    char wanted = 'c';
    // With >= instead of ==, c, d and e all succeed, so the two directions give different answers:
    // c from the front and e from the back.
    const auto named = [](void* p, void* name) {
        return static_cast<Item*>(p)->name >= *static_cast<char*>(name);
    };
    EXPECT_EQ(array.FindItem1(named, &wanted), &items[2]);
    EXPECT_EQ(array.LastSuccess1(named, &wanted), &items[4]);
    wanted = 'z';
    EXPECT_EQ(array.FindItem1(named, &wanted), nullptr);
    EXPECT_EQ(array.FindItem([](void* p) { return static_cast<Item*>(p)->name == 'd'; }), &items[3]);
}

namespace {

// Deleting one of these can delete a sibling too, as a director may close the ones it opened.
struct Owned {
    // Constructions minus destructions: above 0 at the end something was left over, below 0
    // something was deleted twice.
    static inline int alive = 0;
    Owned() { ++alive; }
    virtual ~Owned()
    {
        --alive;
        if (sibling) {
            // The link is cleared and the other object taken out of the list before it is deleted,
            // so the list's own walk cannot come to it and delete it again.
            Owned* other = sibling;
            sibling = nullptr;
            list->Remove(other);
            delete other;
        }
    }
    Owned* sibling = nullptr;
    TOwningPtrArray<Owned>* list = nullptr;
};

class DeletionRecorder : public CCollaborator {
public:
    void ProviderChanged(CCollaborator*, int32_t reason, void* info) override
    {
        if (reason == kArrayItemDeleted)
            deleted.push_back(*static_cast<int32_t*>(info));
    }
    std::vector<int32_t> deleted;
};

}  // namespace

TEST(TOwningPtrArray, DisposeItemsDeletesEveryItemOnce)
{
    TOwningPtrArray<Owned> list(3);
    DeletionRecorder recorder;
    for (int i = 0; i < 7; ++i)
        list.Add(new Owned);
    // Seven objects and one null are added, but seven deletions are expected below, so the null
    // must not be reported as one.
    list.Add(static_cast<Owned*>(nullptr));
    // Deleting item 2 takes item 5 along, in the middle of the walk by DisposeItems.
    list.NthItem(2)->sibling = list.NthItem(5);
    list.NthItem(2)->list = &list;
    recorder.DependUpon(&list);

    list.DisposeItems();
    EXPECT_EQ(Owned::alive, 0);
    EXPECT_EQ(list.GetNumItems(), 0);
    // The room gained for more than three items is given back: the slots return to the 3 asked for
    // at construction.
    EXPECT_EQ(list.GetSlots(), 3);
    EXPECT_EQ(recorder.deleted.size(), 7u);  // six by the walk, one by the removal of the sibling

    auto* heap = new TOwningPtrArray<Owned>(3);
    heap->Add(new Owned);
    heap->DisposeAll();
    EXPECT_EQ(Owned::alive, 0);
}

TEST_F(Pointers, AssignmentCopiesThePointersOnly)
{
    CVoidPtrArray other(3);
    Item x{'x'};
    other.Add(&x);
    DeletionRecorder recorder;
    recorder.DependUpon(&other);
    // The five pointers replace x, while the recorder stays linked to other, because assignment
    // leaves the links alone.
    other = array;
    EXPECT_EQ(Names(other), "abcde");
    EXPECT_EQ(other.NthItem(1), &items[0]);
    EXPECT_EQ(other.GetDependents()->GetNumItems(), 1);  // its own links stay
    // Each array has its own storage for the pointers, so a removal from one does not show in the
    // other.
    other.Remove(&items[0]);
    EXPECT_EQ(Names(array), "abcde");
}

namespace {

TEST(PointerLists, ConcatenatingAndCopyingKeepTheOrder)
{
    int a = 1, b = 2, c = 3;
    CVoidPtrArray first(3);
    first.Add(&a);
    first.Add(&b);
    CVoidPtrArray second(3);
    second.Add(&c);
    ConcatLists(&first, &second);
    // The number of items has to be settled before copying starts, as the list grows while it is
    // read: 3 items become 6.
    ConcatLists(&first, &first);  // onto itself: each item once more, not for ever
    const std::unique_ptr<CVoidPtrArray> copy = CopyList(&first);
    ASSERT_EQ(copy->GetNumItems(), 6);
    const std::vector<void*> expected{&a, &b, &c, &a, &b, &c};
    for (int32_t index = 1; index <= 6; ++index)
        EXPECT_EQ(copy->NthItem(index), expected[size_t(index - 1)]);
    // The source list keeps its item when it is appended to another.
    EXPECT_EQ(second.GetNumItems(), 1);
}

}  // namespace
