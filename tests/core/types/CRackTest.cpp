/*
 * Checks reference counting: TRackPtr holders retain and release objects derived from CRack, and
 * the last release ends the object through Delete. Counted objects add to a counter outside
 * themselves when destroyed, so a test can tell a missing end from a double one after the object
 * is gone. The test types derive from CRack virtually, so an object reached through several bases
 * still has a single count.
 */
#include "core/types/CRack.h"

#include <gmock/gmock.h>

#include <thread>
#include <vector>

namespace {

// Counts the ends of its objects.
struct Counted : virtual CRack {
    explicit Counted(int* ends) : fEnds(ends) {}
    ~Counted() override { ++*fEnds; }
    int* fEnds = nullptr;
};

// Holds the only reference to the next node of a chain.
struct Node : Counted {
    using Counted::Counted;
    TRackPtr<Node> next;
};

struct Pooled : virtual CRack {
    // Counts instead of destroying, which lets an instance live on the stack and still be held by
    // a TRackPtr.
    void Delete() override { ++fDeletes; }
    int fDeletes = 0;
};

struct Pull : virtual CRack {};
struct Push : virtual CRack {};
// Both bases share one CRack, so holders of Pull, Push and Socket all move the same count.
struct Socket : Pull, Push {};

TEST(CRack, CountsOwners)
{
    int ends = 0;
    {
        TRackPtr<Counted> first = new Counted(&ends);
        EXPECT_EQ(first->RefCount(), 1);
        TRackPtr<Counted> second = first;
        EXPECT_EQ(first->RefCount(), 2);
        TRackPtr<CRack> base = first;
        EXPECT_EQ(first->RefCount(), 3);
        first = first.Get();  // the pointer it holds already
        EXPECT_EQ(second->RefCount(), 3);
    }
    EXPECT_EQ(ends, 1);
}

TEST(CRack, SelfAssignmentKeepsTheObject)
{
    int ends = 0;
    TRackPtr<Counted> held = new Counted(&ends);
    TRackPtr<Counted>& alias = held;
    held = alias;
    // Moving a holder onto itself must neither end the object nor leave the holder empty.
    held = std::move(alias);
    EXPECT_EQ(ends, 0);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->RefCount(), 1);
}

TEST(CRack, AssignmentRetainsBeforeItReleases)
{
    // The head is the only owner of the second node: moving along the chain must not end it before the
    // holder takes it.
    int ends = 0;
    TRackPtr<Node> walker = new Node(&ends);
    walker->next = new Node(&ends);
    walker->next->next = new Node(&ends);
    walker = walker->next;
    EXPECT_EQ(ends, 1);
    ASSERT_TRUE(walker);
    EXPECT_EQ(walker->RefCount(), 1);
    TRackPtr<Node> same = walker;
    walker = same;  // a second holder of the same object
    EXPECT_EQ(walker->RefCount(), 2);
    // walker goes on to the third node while same keeps the second alive, so ends stays at 1 until
    // same lets go.
    walker = walker->next.Get();
    EXPECT_EQ(ends, 1);
    same.Release();
    EXPECT_EQ(ends, 2);
    EXPECT_FALSE(same);
}

// Records what its holder holds while it ends.
struct Watcher : virtual CRack {
    ~Watcher() override { *fSeen = fHolder->Get(); }
    TRackPtr<Watcher>* fHolder = nullptr;
    Watcher** fSeen = nullptr;
};

TEST(CRack, HoldersAreEmptyBeforeTheObjectEnds)
{
    Watcher* seen = nullptr;
    TRackPtr<Watcher> holder = new Watcher;
    holder->fHolder = &holder;
    holder->fSeen = &seen;
    Watcher* const original = holder.Get();
    // Preset to something other than null, so that the null found later can only have been written
    // by the destructor.
    seen = original;
    holder.Release();
    EXPECT_EQ(seen, nullptr);

    holder = new Watcher;
    holder->fHolder = &holder;
    holder->fSeen = &seen;
    seen = original;
    holder = nullptr;
    EXPECT_EQ(seen, nullptr);
}

TEST(CRack, OverriddenDeleteIsCalledOnce)
{
    Pooled pooled;
    {
        TRackPtr<Pooled> a = &pooled;
        TRackPtr<Pooled> b = a;
    }
    EXPECT_EQ(pooled.fDeletes, 1);
}

TEST(CRack, DynCastAndVirtualBase)
{
    TRackPtr<Socket> socket = new Socket;
    TRackPtr<Pull> pull = socket;
    TRackPtr<Push> push = socket;
    EXPECT_EQ(socket->RefCount(), 3);
    TRackPtr<CRack> base = static_cast<Pull*>(socket.Get());
    TRackPtr<Push> found;
    // The cast goes by the object's real type: it finds Push although base was made from a Pull
    // pointer.
    EXPECT_TRUE(base.DynCast(found));
    EXPECT_EQ(found.Get(), push.Get());
    int ends = 0;
    TRackPtr<Counted> wrong = new Counted(&ends);
    // A failed cast empties its target, which drops the only reference to the Counted object, so
    // ends becomes 1.
    EXPECT_FALSE(base.DynCast(wrong));
    EXPECT_FALSE(wrong);
    EXPECT_EQ(ends, 1);
    TRackPtr<CRack> empty;
    EXPECT_FALSE(empty.DynCast(found));
    EXPECT_FALSE(found);
    // Four holders share the original by now (socket, pull, push and base), yet the duplicate
    // starts at 1: the count is not copied.
    TRackPtr<CRack> copy = base->Dup();
    EXPECT_EQ(copy->RefCount(), 1);
}

TEST(CRackThread, LastReferenceEndsOnce)
{
    int ends = 0;
    TRackPtr<Counted> shared = new Counted(&ends);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([held = shared] {
            for (int i = 0; i < 10000; ++i) {
                TRackPtr<Counted> copy = held;
                copy.Release();
            }
        });
    shared.Release();
    // ends is a plain int, so it is read only after the joins, which order the destructor's write
    // before the check.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(ends, 1);
}

}  // namespace
