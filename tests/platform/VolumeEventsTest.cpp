#include "platform/VolumeEvents.h"

#include "platform/MainLoop.h"

#include <gmock/gmock.h>

#include <thread>

namespace {

TEST(VolumeEvents, ListenersHearEventsPostedFromAnyThreadOnTheMainThread)
{
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    platform::InitializeMainLoop(argc, argv);
    std::vector<std::pair<platform::VolumeEvent, int16_t>> heard;
    bool onMainThread = true;
    const int32_t first = platform::AddVolumeListener([&](platform::VolumeEvent event, int16_t refNum) {
        heard.emplace_back(event, refNum);
        onMainThread = onMainThread && platform::IsMainThread();
    });
    int32_t second = 0;
    // A listener that removes itself while the event is told.
    second = platform::AddVolumeListener(
        [&](platform::VolumeEvent, int16_t) { platform::RemoveVolumeListener(second); });
    std::thread([] { platform::PostVolumeEvent(platform::VolumeEvent::kMounted, -3); }).join();
    platform::PostVolumeEvent(platform::VolumeEvent::kUnmounted, -3);
    platform::ProcessPendingEvents(200);
    platform::RemoveVolumeListener(first);
    platform::PostVolumeEvent(platform::VolumeEvent::kMounted, -4);
    platform::ProcessPendingEvents(200);
    using platform::VolumeEvent;
    EXPECT_THAT(heard, testing::ElementsAre(std::pair(VolumeEvent::kMounted, int16_t(-3)),
                                            std::pair(VolumeEvent::kUnmounted, int16_t(-3))));
    EXPECT_TRUE(onMainThread);
}

}  // namespace
