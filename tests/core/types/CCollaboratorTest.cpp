/*
 * Checks how broadcasting providers and their dependents are linked by DependUpon and unlinked by
 * CancelDependency or by destruction of either end. A Listener sits at the dependent end:
 * BroadcastChange reaches its ProviderChanged, which records the call and then runs a hook that
 * can change the links while the broadcast is still under way. The tests look at both ends,
 * through GetDependents and GetProviders, because a link made or undone at one end has to show at
 * the other.
 */
#include "core/types/CCollaborator.h"

#include "core/types/CVoidPtrArray.h"

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// A dependent that notes what it hears and may act on it.
class Listener : public CCollaborator {
public:
    explicit Listener(std::string name, std::string* log = nullptr) : name(std::move(name)), log(log) {}
    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override
    {
        // Read without a null check, so a broadcast has to deliver a pointer to an int32_t even
        // when BroadcastChange was given null.
        lastInfo = *static_cast<int32_t*>(info);
        ++heard;
        if (log)
            *log += name;
        // Runs last, once the count and the log are up to date, because the hook may cancel links
        // or destroy the provider.
        if (onChange)
            onChange(provider, reason);
    }
    std::string name;
    std::string* log = nullptr;
    int heard = 0;
    int32_t lastInfo = -1;
    std::function<void(CCollaborator*, int32_t)> onChange;
};

// A collaborator without links answers a null list, which counts as 0 here.
int32_t CountLinks(const CPtrArray_CCollaborator* links)
{
    return links ? links->GetNumItems() : 0;
}

}  // namespace

TEST(CCollaborator, DependingTwiceMakesOneLink)
{
    CCollaborator provider;
    Listener dependent("a");
    dependent.DependUpon(&provider);
    dependent.DependUpon(&provider);
    EXPECT_EQ(CountLinks(provider.GetDependents()), 1);
    EXPECT_EQ(CountLinks(dependent.GetProviders()), 1);
    provider.BroadcastChange(1, nullptr);
    EXPECT_EQ(dependent.heard, 1);
}

TEST(CCollaborator, NullInfoArrivesAsAPointerToZero)
{
    CCollaborator provider;
    Listener dependent("a");
    dependent.DependUpon(&provider);
    provider.BroadcastChange(1, nullptr);
    EXPECT_EQ(dependent.lastInfo, 0);
    int32_t seven = 7;
    provider.BroadcastChange(1, &seven);
    EXPECT_EQ(dependent.lastInfo, 7);
}

TEST(CCollaborator, EitherSideGoingUndoesTheLinks)
{
    Listener dependent("a");
    {
        CCollaborator provider;
        dependent.DependUpon(&provider);
        auto other = std::make_unique<Listener>("b");
        other->DependUpon(&provider);
        // The dependent goes first this time: its end takes it out of the provider's list and
        // leaves only the link to "a".
        other.reset();
        EXPECT_EQ(CountLinks(provider.GetDependents()), 1);
    }
    // The provider left its scope with this link still in place, so its own end had to clear the
    // dependent's side.
    EXPECT_EQ(dependent.GetProviders(), nullptr);
}

TEST(CCollaborator, ListsExistOnlyWhileTheyHaveLinks)
{
    CCollaborator provider;
    Listener dependent("a");
    dependent.DependUpon(&provider);
    dependent.CancelDependency(&provider);
    EXPECT_EQ(provider.GetDependents(), nullptr);
    EXPECT_EQ(dependent.GetProviders(), nullptr);
    dependent.DependUpon(&provider);
    EXPECT_EQ(CountLinks(provider.GetDependents()), 1);
}

TEST(CCollaborator, CopiesHaveNoLinks)
{
    CCollaborator provider;
    Listener dependent("a");
    dependent.DependUpon(&provider);
    const Listener copy(dependent);
    EXPECT_EQ(copy.GetProviders(), nullptr);
    EXPECT_EQ(provider.Copy()->GetDependents(), nullptr);
}

// Each dependent still linked hears a broadcast once; one that leaves or is destroyed meanwhile does not.
TEST(CCollaborator, DependentsMayLeaveDuringABroadcast)
{
    std::string log;
    CCollaborator provider;
    Listener a("a", &log), b("b", &log), d("d", &log);
    auto c = std::make_unique<Listener>("c", &log);
    for (Listener* dependent : {&a, &b, c.get(), &d})
        dependent->DependUpon(&provider);
    // b is second in line. It leaves and destroys c, which would be next, so the walk has to pass
    // over c without touching it and still reach d. The links to a and d remain, hence 2.
    b.onChange = [&](CCollaborator* from, int32_t) {
        b.CancelDependency(from);
        c.reset();
    };
    provider.BroadcastChange(1, nullptr);
    EXPECT_EQ(log, "abd");
    EXPECT_EQ(CountLinks(provider.GetDependents()), 2);

    log.clear();
    // a comes first and cancels both remaining links, so the list vanishes while the broadcast is
    // walking it and d hears nothing.
    a.onChange = [&](CCollaborator* from, int32_t) {
        a.CancelDependency(from);
        d.CancelDependency(from);
    };
    provider.BroadcastChange(2, nullptr);
    EXPECT_EQ(log, "a");
    EXPECT_EQ(provider.GetDependents(), nullptr);
}

TEST(CCollaborator, ProviderMayBeDestroyedByItsOwnBroadcast)
{
    std::string log;
    auto provider = std::make_unique<CCollaborator>();
    Listener a("a", &log), b("b", &log);
    a.DependUpon(provider.get());
    b.DependUpon(provider.get());
    // The broadcast has to notice, once a returns, that its own object is gone: b is not called,
    // and neither dependent keeps a provider list.
    a.onChange = [&](CCollaborator*, int32_t) { provider.reset(); };
    provider->BroadcastChange(1, nullptr);
    EXPECT_EQ(log, "a");
    EXPECT_EQ(a.GetProviders(), nullptr);
    EXPECT_EQ(b.GetProviders(), nullptr);
}
