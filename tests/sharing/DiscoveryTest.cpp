/*
 * Checks how the hub turns announced network services into its list of recorders, with a made-up
 * network in place of a real one. FakeNetwork installs a browser factory; Announce stores a
 * service and reports it found, the hub asks the browser to resolve the name, and the answer comes
 * back through the client within the same call. The tests can therefore look at the list at once,
 * without running a main loop. The factory must be installed before the hub's Init, which is when
 * the browser is made. The last test needs no hub and checks how service names are taken apart.
 */
#include "core/threads/CDNSSDParser.h"
#include "platform/Errors.h"
#include "platform/ServiceBrowser.h"
#include "recording/CRecorder.h"
#include "sharing/CTindrelwaveHub.h"
#include "sharing/CTindrelwaveRecorder.h"
#include "sharing/CTindrelwaveRegistrar.h"
#include "sharing/SharingServices.h"

#include <gmock/gmock.h>

#include <map>

namespace {

constexpr uint32_t kPeerAddress = 0xC0A80117;  // 192.168.1.23

// The network as the tests make it up: services are announced, resolved and withdrawn on request.
class FakeNetwork {
public:
    // The browser belongs to whoever called the factory, and the network keeps a plain pointer to
    // it. Constructor and destructor keep that pointer either valid or null, so the network must
    // outlive the browser.
    struct Browser : platform::ServiceBrowser {
        Browser(FakeNetwork& network, platform::ServiceBrowserClient& client)
            : fNetwork(network), fClient(client)
        {
            network.fBrowser = this;
        }
        ~Browser() override { fNetwork.fBrowser = nullptr; }
        void Resolve(const std::string& name) override
        {
            // The name is noted before the lookup, so failed requests are recorded too and a test
            // can prove that nothing was asked.
            fNetwork.fResolved.push_back(name);
            const auto found = fNetwork.fServices.find(name);
            if (found == fNetwork.fServices.end())
                fClient.ResolveFailed(name, kErrServiceResolve);
            else
                fClient.ServiceResolved(found->second);
        }
        FakeNetwork& fNetwork;
        platform::ServiceBrowserClient& fClient;
    };

    FakeNetwork()
    {
        // The factory captures this object, so the destructor puts the earlier factory back before
        // the object is gone.
        fBefore = platform::InstallServiceBrowserFactory(
            [this](const std::string&, const std::string&, platform::ServiceBrowserClient& client) {
                return std::make_unique<Browser>(*this, client);
            });
    }
    ~FakeNetwork() { platform::InstallServiceBrowserFactory(fBefore); }

    // Needs a live browser, so the hub must have been initialised.
    void Announce(const std::string& name, std::vector<uint32_t> ipv4, bool ipv6 = false,
                  const std::string& txt = "")
    {
        platform::ResolvedService service;
        service.name = name;
        service.type = CTindrelwaveRegistrar::kServiceType;
        service.domain = "local";
        service.port = CTindrelwaveAddress::kDefaultPort;
        service.ipv4 = std::move(ipv4);
        if (ipv6)
            service.ipv6.push_back({0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
        service.txt = txt;
        // The service is stored before it is reported, because the hub's request to resolve it
        // arrives inside ServiceFound and would otherwise fail.
        fServices[name] = service;
        fBrowser->fClient.ServiceFound(name);
    }
    // The service is gone from the network before anyone could ask it anything.
    void Withdraw(const std::string& name)
    {
        fServices.erase(name);
        fBrowser->fClient.ServiceLost(name);
    }

    Browser* fBrowser = nullptr;
    std::map<std::string, platform::ResolvedService> fServices;
    std::vector<std::string> fResolved;

private:
    platform::ServiceBrowserFactory fBefore;
};

class CountingServices : public SharingServices {
public:
    void RecordersChanged() override { ++fChanges; }
    int fChanges = 0;
};

class SharingDiscovery : public testing::Test {
protected:
    void SetUp() override
    {
        fBefore = SharingServices::Install(&fServices);
        CTindrelwaveHub::Get().Init();
        // Shows that Init went through the fake factory; without a browser Announce and Withdraw
        // would follow a null pointer.
        ASSERT_NE(fNetwork.fBrowser, nullptr);
    }
    void TearDown() override
    {
        // The hub is shut down while the counting services are still installed, so a notice sent
        // on the way out does not reach the restored ones.
        CTindrelwaveHub::Get().Shutdown();
        SharingServices::Install(fBefore);
    }
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < CTindrelwaveHub::Get().CountServices(); ++i)
            names.push_back(CTindrelwaveHub::Get().GetService(i).GetServiceName().UTF8());
        return names;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the fake factory
    // covers the hub's whole run from Init to Shutdown.
    FakeNetwork fNetwork;
    CountingServices fServices;
    SharingServices* fBefore = nullptr;
};

TEST_F(SharingDiscovery, AnAnnouncedRecorderIsListedWithItsIndexAndPeer)
{
    CTindrelwaveHub& hub = CTindrelwaveHub::Get();
    const uint32_t changes = hub.GetChangeCount();
    fNetwork.Announce("Drive @ peer (3)", {kPeerAddress});
    ASSERT_EQ(hub.CountServices(), 1);
    // The counter need only differ from its earlier value; the size of the step is not fixed here.
    EXPECT_NE(hub.GetChangeCount(), changes);
    const TCFResolvedServiceCache& cache = hub.GetService(0);
    EXPECT_EQ(cache.GetAddress(), LXSocketAddress::IPv4(kPeerAddress, 9385));
    const CTindrelwaveAddress address = CTindrelwaveRegistrar::CacheToAddress(cache);
    EXPECT_EQ(address.GetRecorderIndex(), 3u);
    EXPECT_EQ(address.GetPeerName(), TCFString("peer"));
    // Only the start of the name is compared, so what stands in the brackets is left open.
    EXPECT_THAT(address.GetDisplayName().UTF8(), testing::StartsWith("Drive on peer ("));
    EXPECT_FALSE(CTindrelwaveHub::IsLocalService(cache));
}

TEST_F(SharingDiscovery, ALostServiceIsRemovedByNameWithoutResolvingIt)
{
    fNetwork.Announce("Drive @ peer (3)", {kPeerAddress});
    fNetwork.Announce("Other @ desk (1)", {kPeerAddress + 1});
    // Forgets the requests made by the two announcements, so that a request caused by a withdrawal
    // would stand out.
    fNetwork.fResolved.clear();
    // The recorder of the lost service is the current one: the recorder choices are refreshed.
    const CTindrelwaveAddress current =
        CTindrelwaveRegistrar::CacheToAddress(CTindrelwaveHub::Get().GetService(0));
    CTindrelwaveRecorder recorder(&current);
    StCurrentRecorder chosen(&recorder);
    fNetwork.Withdraw("Drive @ peer (3)");
    EXPECT_THAT(Listed(), testing::ElementsAre("Other @ desk (1)"));
    EXPECT_TRUE(fNetwork.fResolved.empty());
    // Losing the current recorder's service gives one notice. The later loss of another service,
    // and of a name that was never listed, must leave the count at 1.
    EXPECT_EQ(fServices.fChanges, 1);
    fNetwork.Withdraw("Other @ desk (1)");
    fNetwork.Withdraw("never seen");
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(fServices.fChanges, 1);
}

TEST_F(SharingDiscovery, OnlyServicesTheClientCanReachAreListed)
{
    fNetwork.Announce("IPv6 only @ lab (2)", {}, true);
    fNetwork.Announce("Both @ lab (4)", {kPeerAddress}, true);
    fNetwork.Announce("Unresolvable @ lab (5)", {});
    // The name was never stored, so the request to resolve it is answered with a failure, unlike
    // the entry above, which resolves but has no address.
    fNetwork.fServices.erase("Gone @ lab (6)");
    fNetwork.fBrowser->fClient.ServiceFound("Gone @ lab (6)");
    EXPECT_THAT(Listed(), testing::ElementsAre("Both @ lab (4)"));
    const TCFResolvedServiceCache& both = CTindrelwaveHub::Get().GetService(0);
    // A service with both kinds of address is reached by IPv4, and its IPv6 address is kept beside
    // it.
    EXPECT_EQ(both.GetAddress().GetFamily(), LXSocketAddress::kFamilyIPv4);
    EXPECT_EQ(both.GetIPv6Addresses().size(), 1u);
}

TEST_F(SharingDiscovery, ThisRunsOwnServicesAreToldByTheirAppID)
{
    const std::string id = CTindrelwaveSupervisor::GetAppID().UTF8();
    EXPECT_NE(CTindrelwaveSupervisor::GetAppIntID(), 0);
    const std::string entry = "AppID=" + id;
    // A TXT record holds entries that each start with a length byte. For an ID of 1234 the entry
    // AppID=1234 has 10 characters, so the byte is 10.
    fNetwork.Announce("Mine @ here (1)", {kPeerAddress}, false, std::string(1, char(entry.size())) + entry);
    // The length byte promises 40 bytes but 7 follow. The service stays in the list, yet its ID
    // must not be taken as this program's.
    fNetwork.Announce("Damaged @ here (2)", {kPeerAddress}, false, std::string(1, char(40)) + "AppID=1");
    ASSERT_EQ(CTindrelwaveHub::Get().CountServices(), 2);
    EXPECT_TRUE(CTindrelwaveHub::IsLocalService(CTindrelwaveHub::Get().GetService(0)));
    EXPECT_FALSE(CTindrelwaveHub::IsLocalService(CTindrelwaveHub::Get().GetService(1)));
}

TEST(SharingAddresses, ServiceNamesGiveIndexDriveAndMachine)
{
    struct Case {
        std::string name;
        uint32_t index;
        std::string peer;
        std::string displayStart;
    };
    // The number counts only in closed brackets at the end, so an unclosed or empty pair gives
    // index 0 and stays in the machine's name. Brackets earlier in the name belong to the drive,
    // as in Drive (A). The @ splits the name with or without spaces around it; without one, the
    // whole text serves as both peer and display name, though its index is still read.
    const std::vector<Case> cases{
        {"DVD-RW @ Studio Mac (12)", 12, "Studio Mac", "DVD-RW on Studio Mac ("},
        {"DVD-RW @ Studio Mac", 0, "Studio Mac", "DVD-RW on Studio Mac ("},
        {"DVD-RW @ Studio (1", 0, "Studio (1", "DVD-RW on Studio (1 ("},
        {"Drive (A) @ desk (7)", 7, "desk", "Drive (A) on desk ("},
        {"Plain name (2)", 2, "Plain name (2)", "Plain name (2)"},
        {"Drive@desk()", 0, "desk()", "Drive on desk() ("},
    };
    for (const Case& c : cases) {
        platform::ResolvedService service;
        service.name = c.name;
        service.ipv4 = {0x7F000001};
        service.port = 9385;
        const CTindrelwaveAddress address =
            CTindrelwaveRegistrar::CacheToAddress(TCFResolvedServiceCache(service));
        EXPECT_EQ(address.GetRecorderIndex(), c.index) << c.name;
        EXPECT_EQ(address.GetPeerName().UTF8(), c.peer) << c.name;
        EXPECT_THAT(address.GetDisplayName().UTF8(), testing::StartsWith(c.displayStart)) << c.name;
    }
    // An address typed by hand has no service name to read an index from, so the index is 0 and
    // the typed host becomes the peer name.
    const CTindrelwaveAddress typed = CTindrelwaveRegistrar::LiteralToAddress(
        LXSocketAddress::IPv4(0x7F000001, 9385), TCFString("studio.local"));
    EXPECT_EQ(typed.GetRecorderIndex(), 0u);
    EXPECT_EQ(typed.GetPeerName(), TCFString("studio.local"));
}

}  // namespace
