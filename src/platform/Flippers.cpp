/*
 * Keeps one process-wide table from resource type to the function that converts such a resource's
 * bytes in place. Lookups share the lock; registering takes it alone and replaces an earlier
 * entry.
 */
#include "platform/Errors.h"
#include "platform/Resources.h"

#include <map>
#include <shared_mutex>

namespace platform {
namespace {

struct Registry {
    std::shared_mutex lock;
    std::map<ResType, Flipper> flippers;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

}  // namespace

void RegisterFlipper(ResType type, Flipper flipper)
{
    Registry& registry = TheRegistry();
    std::unique_lock hold(registry.lock);
    registry.flippers[type] = std::move(flipper);
}

bool HasFlipper(ResType type)
{
    Registry& registry = TheRegistry();
    std::shared_lock hold(registry.lock);
    return registry.flippers.count(type) > 0;
}

int32_t FlipResource(ResType type, int16_t id, std::span<uint8_t> bytes, FlipDirection direction)
{
    Flipper flipper;
    {
        Registry& registry = TheRegistry();
        std::shared_lock hold(registry.lock);
        const auto found = registry.flippers.find(type);
        // A type without a flipper counts as success and its bytes stay untouched.
        if (found == registry.flippers.end())
            return kNoErr;
        // Copied so that it runs unlocked: a flipper may then use the registry itself without
        // deadlock.
        flipper = found->second;
    }
    return flipper(id, bytes, direction);
}

}  // namespace platform
