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
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

// The real mDNS daemon, on a private bus and the loopback interface, and recorders announced by its own
// publishing tool.
class PrivateDaemon {
public:
    // Starts the bus, and the daemon too unless `daemon` is false. Empty when this machine cannot run
    // one, with the reason in `skip`.
    explicit PrivateDaemon(bool daemon, std::string& skip)
        : fTool((SharingPeer::Script().parent_path() / "private-avahi").string())
    {
        // The daemon is one per machine (its pid file has a fixed place): tests that run at once take
        // turns.
        const std::string lock =
            (std::filesystem::temp_directory_path() / "quilvar-private-mdns.lock").string();
        fLock = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fLock, 0) << lock;
        if (fLock >= 0)
            flock(fLock, LOCK_EX);
        const ShellResult started = Run(daemon ? "start" : "bus");
        if (started.status == 2) {
            skip = started.output;
            return;
        }
        EXPECT_EQ(started.status, 0) << started.output;
        fBus = started.output;
        fBus.erase(fBus.find_last_not_of('\n') + 1);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", fBus.c_str(), 1);
    }
    ~PrivateDaemon()
    {
        for (const int pid : fPublishers)
            kill(pid, SIGTERM);
        Run("stop");
        if (fLock >= 0)
            close(fLock);
    }
    bool Ready() const { return !fBus.empty(); }

    ShellResult Run(const std::string& command) const
    {
        return Shell(Quoted(fTool) + " " + command + " " + Quoted(fFolder.Path().string()));
    }

    // Announces a recorder until Withdraw.
    int Publish(const std::string& name)
    {
        const std::string pid =
            ShellOutput("DBUS_SYSTEM_BUS_ADDRESS=" + Quoted(fBus) + " avahi-publish -s " + Quoted(name) +
                        " _tindrelwave._tcp 9385 AppID=5 >/dev/null 2>&1 & echo $!");
        fPublishers.push_back(std::atoi(pid.c_str()));
        return fPublishers.back();
    }
    void Withdraw(int pid)
    {
        kill(pid, SIGTERM);
        std::erase(fPublishers, pid);
    }

private:
    const TempFolder fFolder;
    std::string fTool;
    std::string fBus;
    std::vector<int> fPublishers;
    int fLock = -1;
};

// The list finds a recorder through the daemon and drops it when the announcement ends.
TEST(SharingDaemonDiscovery, ARecorderAnnouncedThroughTheDaemonComesAndGoes)
{
    std::string skip;
    PrivateDaemon daemon(true, skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_TRUE(daemon.Ready());
    const int publisher = daemon.Publish("Drive @ peer (3)");
    ASSERT_GT(publisher, 0);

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

    daemon.Withdraw(publisher);
    EXPECT_TRUE(PumpUntil([&] { return hub.CountServices() == 0; }));
    hub.Shutdown();
}

// At login the program may start before the daemon, and the daemon may be restarted under it: the
// list browses whenever the daemon is there, and what a stopped daemon had found leaves the list.
TEST(SharingDaemonDiscovery, ADaemonThatStartsLateOrRestartsIsBrowsedOnceItIsThere)
{
    std::string skip;
    PrivateDaemon daemon(false, skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_TRUE(daemon.Ready());

    StartThreadLayer();
    CTindrelwaveHub& hub = CTindrelwaveHub::Get();
    hub.Init();
    ASSERT_NE(hub.GetServiceList(), nullptr) << "no daemon yet is no reason to give up browsing";
    EXPECT_EQ(hub.CountServices(), 0);

    const ShellResult started = daemon.Run("daemon");
    ASSERT_EQ(started.status, 0) << started.output;
    daemon.Publish("Drive @ early (1)");
    ASSERT_TRUE(PumpUntil([&] { return hub.CountServices() == 1; }));
    EXPECT_EQ(hub.GetService(0).GetServiceName(), TCFString("Drive @ early (1)"));

    const ShellResult stopped = daemon.Run("stop-daemon");
    ASSERT_EQ(stopped.status, 0) << stopped.output;
    EXPECT_TRUE(PumpUntil([&] { return hub.CountServices() == 0; }));

    const ShellResult restarted = daemon.Run("daemon");
    ASSERT_EQ(restarted.status, 0) << restarted.output;
    daemon.Publish("Drive @ again (2)");
    ASSERT_TRUE(PumpUntil([&] { return hub.CountServices() == 1; }));
    EXPECT_EQ(hub.GetService(0).GetServiceName(), TCFString("Drive @ again (2)"));
    hub.Shutdown();
}

}  // namespace
