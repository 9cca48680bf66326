#include "support/sharing/SharingPeer.h"

#include "platform/MainLoop.h"
#include "sharing/CTindrelwaveHub.h"
#include "sharing/CTindrelwaveRegistrar.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

namespace {

// Serves the main loop until `done` or the time is up.
template <class Condition>
bool PumpUntil(Condition done, double seconds = 10)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        platform::ProcessPendingEvents(50);
    }
    return true;
}

// The real mDNS daemon, on a private bus and the loopback interface, with a recorder announced by its
// own publishing tool: the list finds it through the daemon and drops it when the announcement ends.
TEST(SharingDaemonDiscovery, ARecorderAnnouncedThroughTheDaemonComesAndGoes)
{
    const TempFolder folder;
    const std::string tool = (SharingPeer::Script().parent_path() / "private-avahi").string();
    const ShellResult started = Shell(Quoted(tool) + " start " + Quoted(folder.Path().string()));
    if (started.status == 2)
        GTEST_SKIP() << started.output;
    ASSERT_EQ(started.status, 0) << started.output;
    struct Stop {
        std::string command;
        ~Stop() { Shell(command); }
    } stop{Quoted(tool) + " stop " + Quoted(folder.Path().string())};
    std::string bus = started.output;
    bus.erase(bus.find_last_not_of('\n') + 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.c_str(), 1);

    const std::string publisher =
        ShellOutput("DBUS_SYSTEM_BUS_ADDRESS=" + Quoted(bus) +
                    " avahi-publish -s 'Drive @ peer (3)' _tindrelwave._tcp 9385 AppID=5 "
                    ">/dev/null 2>&1 & echo $!");
    const int publisherPid = std::atoi(publisher.c_str());
    ASSERT_GT(publisherPid, 0);

    StartThreadLayer();
    CTindrelwaveHub& hub = CTindrelwaveHub::Get();
    hub.Init();
    ASSERT_NE(hub.GetServiceList(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return hub.CountServices() == 1; }));
    const TCFResolvedServiceCache& found = hub.GetService(0);
    EXPECT_EQ(found.GetServiceName(), TCFString("Drive @ peer (3)"));
    EXPECT_EQ(found.GetAddress(), LXSocketAddress::IPv4(0x7F000001, 9385));
    EXPECT_EQ(CTindrelwaveRegistrar::CacheToAddress(found).GetRecorderIndex(), 3u);
    EXPECT_FALSE(CTindrelwaveHub::IsLocalService(found));

    kill(publisherPid, SIGTERM);
    EXPECT_TRUE(PumpUntil([&] { return hub.CountServices() == 0; }));
    hub.Shutdown();
}

}  // namespace
