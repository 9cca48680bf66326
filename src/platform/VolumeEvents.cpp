#include "platform/VolumeEvents.h"

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/MainLoop.h"

#include <map>
#include <mutex>

namespace platform {
namespace {

struct Listeners {
    std::mutex lock;
    std::map<int32_t, VolumeListener> byID;
    int32_t next = 1;
};

Listeners& All()
{
    static Listeners listeners;
    return listeners;
}

}  // namespace

int32_t AddVolumeListener(VolumeListener listener)
{
    Listeners& all = All();
    std::lock_guard hold(all.lock);
    const int32_t id = all.next++;
    all.byID.emplace(id, std::move(listener));
    return id;
}

void RemoveVolumeListener(int32_t id)
{
    Listeners& all = All();
    std::lock_guard hold(all.lock);
    all.byID.erase(id);
}

void PostVolumeEvent(VolumeEvent event, int16_t refNum)
{
    PostToMainThread([event, refNum] {
        // A number is given again to the next volume mounted, and the turn that tells of a volume gone
        // can come after one took its number: a volume mounted under it now is not the one that went.
        VolumeInfo now;
        if (event == VolumeEvent::kUnmounted && GetVolume(refNum, now) == kNoErr)
            return;
        // A listener may add or remove listeners, so it runs on a copy and outside the lock.
        std::map<int32_t, VolumeListener> listeners;
        {
            Listeners& all = All();
            std::lock_guard hold(all.lock);
            listeners = all.byID;
        }
        for (auto& [id, listener] : listeners)
            listener(event, refNum);
    });
}

}  // namespace platform
