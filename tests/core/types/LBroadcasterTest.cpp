/*
 * Checks how broadcasters and listeners are linked, how a message reaches the listeners, and how
 * links come undone when either side goes. Listeners write their names to one shared log, so a
 * single string shows who heard a message and in what order. The later tests change the links, or
 * destroy an object, from inside a broadcast that is still running.
 */
#include "core/types/LBroadcaster.h"
#include "core/types/LListener.h"

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Holds the log by reference, so the log has to outlive it; the tests declare the log first for
// that reason. onMessage runs last, after the message has been recorded, and may change the links
// under way.
class Ear : public LListener {
public:
    Ear(std::string name, std::string& log) : name(std::move(name)), log(log) {}
    void ListenToMessage(int32_t message, void* param) override
    {
        log += name;
        lastMessage = message;
        lastParam = param;
        if (onMessage)
            onMessage();
    }
    std::string name;
    std::string& log;
    int32_t lastMessage = 0;
    void* lastParam = nullptr;
    std::function<void()> onMessage;
};

}  // namespace

TEST(LBroadcaster, ListenersHearInTheOrderTheyCame)
{
    std::string log;
    LBroadcaster broadcaster;
    Ear a("a", log), b("b", log);
    broadcaster.AddListener(&b);
    broadcaster.AddListener(&a);
    // Adding a listener twice has no effect: b is heard once and keeps its first place, hence
    // "ba".
    broadcaster.AddListener(&b);
    int data = 0;
    broadcaster.BroadcastMessage('Shh!', &data);
    EXPECT_EQ(log, "ba");
    EXPECT_EQ(a.lastMessage, 'Shh!');
    EXPECT_EQ(a.lastParam, &data);
    EXPECT_TRUE(a.HasBroadcaster(&broadcaster));
    EXPECT_TRUE(broadcaster.HasListener(&a));
}

TEST(LBroadcaster, SilencedSidesPassNothing)
{
    std::string log;
    LBroadcaster broadcaster;
    Ear a("a", log), b("b", log);
    broadcaster.AddListener(&a);
    broadcaster.AddListener(&b);
    a.StopListening();
    broadcaster.BroadcastMessage(1);
    EXPECT_EQ(log, "b");
    broadcaster.StopBroadcasting();
    broadcaster.BroadcastMessage(1);
    EXPECT_EQ(log, "b");
}

TEST(LBroadcaster, EitherSideGoingUndoesTheLink)
{
    std::string log;
    Ear a("a", log);
    {
        LBroadcaster broadcaster;
        broadcaster.AddListener(&a);
        auto b = std::make_unique<Ear>("b", log);
        broadcaster.AddListener(b.get());
        // b goes while still linked, so the next broadcast must pass it by. The block's end then
        // destroys the broadcaster while a is linked.
        b.reset();
        broadcaster.BroadcastMessage(1);
    }
    EXPECT_EQ(log, "a");
    // Asking for null shows that no emptied entry stays behind in the listener.
    EXPECT_FALSE(a.HasBroadcaster(nullptr));
}

TEST(LBroadcaster, ListenersMayLeaveOrBeDestroyedDuringABroadcast)
{
    std::string log;
    LBroadcaster broadcaster;
    Ear a("a", log), b("b", log), d("d", log);
    auto c = std::make_unique<Ear>("c", log);
    for (LListener* listener : std::initializer_list<LListener*>{&a, &b, c.get(), &d})
        broadcaster.AddListener(listener);
    // While b is being told, it leaves the list and destroys c, the next in line. The walk must
    // neither reach c nor skip d: "abd", then "ad" in the second round.
    b.onMessage = [&] {
        broadcaster.RemoveListener(&b);
        c.reset();
    };
    broadcaster.BroadcastMessage(1);
    EXPECT_EQ(log, "abd");
    log.clear();
    broadcaster.BroadcastMessage(2);
    EXPECT_EQ(log, "ad");
}

TEST(LBroadcaster, BroadcasterMayBeDestroyedByItsOwnMessage)
{
    std::string log;
    auto broadcaster = std::make_unique<LBroadcaster>();
    Ear a("a", log), b("b", log);
    broadcaster->AddListener(&a);
    broadcaster->AddListener(&b);
    // The broadcaster is destroyed inside its own BroadcastMessage call. The walk has to end there
    // without touching it again, so b hears nothing.
    a.onMessage = [&] { broadcaster.reset(); };
    broadcaster->BroadcastMessage(1);
    EXPECT_EQ(log, "a");
    EXPECT_FALSE(b.HasBroadcaster(nullptr));
}
