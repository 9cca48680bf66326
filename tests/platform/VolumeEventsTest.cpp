#include "platform/VolumeEvents.h"

#include "platform/Files.h"
#include "platform/MainLoop.h"

#include "support/MainLoopTurns.h"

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
    // Numbers that no volume of this machine has: an unmount is told only of a number nothing holds now.
    std::thread([] { platform::PostVolumeEvent(platform::VolumeEvent::kMounted, -32003); }).join();
    platform::PostVolumeEvent(platform::VolumeEvent::kUnmounted, -32003);
    ASSERT_TRUE(TurnsUntil([&] { return heard.size() >= 2; }));
    platform::RemoveVolumeListener(first);
    platform::PostVolumeEvent(platform::VolumeEvent::kMounted, -32004);
    platform::ProcessPendingEvents(200);
    using platform::VolumeEvent;
    EXPECT_THAT(heard, testing::ElementsAre(std::pair(VolumeEvent::kMounted, int16_t(-32003)),
                                            std::pair(VolumeEvent::kUnmounted, int16_t(-32003))));
    EXPECT_TRUE(onMainThread);
}

// The word that a volume went comes a turn later, and its number can belong to another volume by then (an
// image ejected and the next one mounted on the device number it had): a volume mounted under the number
// now is not the one that went, and its holders hear nothing.
TEST(VolumeEvents, AnUnmountOfANumberThatAVolumeHoldsNowIsNotTold)
{
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    platform::InitializeMainLoop(argc, argv);
    platform::VolumeInfo root;
    ASSERT_EQ(platform::GetVolumeOf("/", root), 0);
    std::vector<std::pair<platform::VolumeEvent, int16_t>> heard;
    const int32_t listener = platform::AddVolumeListener(
        [&](platform::VolumeEvent event, int16_t refNum) { heard.emplace_back(event, refNum); });
    platform::PostVolumeEvent(platform::VolumeEvent::kUnmounted, root.refNum);
    platform::PostVolumeEvent(platform::VolumeEvent::kMounted, root.refNum);
    // Told in the order posted: once the mount is heard, a wrongly told unmount would have come first.
    ASSERT_TRUE(TurnsUntil([&] { return !heard.empty(); }));
    platform::RemoveVolumeListener(listener);
    EXPECT_THAT(heard, testing::ElementsAre(std::pair(platform::VolumeEvent::kMounted, root.refNum)));
}

}  // namespace
