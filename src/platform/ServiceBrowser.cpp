#include "platform/ServiceBrowser.h"

#include "platform/Errors.h"
#include "platform/Failure.h"
#include "platform/MainLoop.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include <arpa/inet.h>

namespace platform {

namespace {

ServiceBrowserFactory sFactory;
std::mutex sFactoryMutex;

// The daemon's browser. Avahi calls back on its own thread, with its lock held; every report is posted
// to the main thread, where the client lives, and dropped there once the browser is gone. The daemon may
// start after the browser (at login both start together) and may restart under it: browsing begins
// whenever the daemon is there, and what it had found is reported lost when it goes away.
class AvahiBrowser : public ServiceBrowser {
public:
    AvahiBrowser(const std::string& type, const std::string& domain, ServiceBrowserClient& client)
        : fType(type), fDomain(domain), fAlive(std::make_shared<Alive>(client))
    {
        fPoll = avahi_threaded_poll_new();
        if (!fPoll)
            Fail(kErrServiceBrowse);
        const AvahiPoll* api = avahi_threaded_poll_get(fPoll);
        fReconnect = api->timeout_new(api, nullptr, &ReconnectEvent, this);
        if (!fReconnect || !Connect() || avahi_threaded_poll_start(fPoll) < 0) {
            Disconnect();
            avahi_threaded_poll_free(fPoll);
            Fail(kErrServiceBrowse);
        }
    }

    ~AvahiBrowser() override
    {
        avahi_threaded_poll_stop(fPoll);
        fAlive->client = nullptr;
        Disconnect();
        avahi_threaded_poll_free(fPoll);  // frees the reconnection timeout too
    }

    void Resolve(const std::string& name) override
    {
        avahi_threaded_poll_lock(fPoll);
        // Each address family is asked for on its own, so that a service with both gives both.
        for (const AvahiProtocol family : {AVAHI_PROTO_INET, AVAHI_PROTO_INET6}) {
            auto pending = std::make_unique<Pending>(Pending{this, name, family});
            if (fBrowser && avahi_service_resolver_new(fClient, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                       name.c_str(), fType.c_str(), fDomain.c_str(), family,
                                                       AvahiLookupFlags(0), &ResolveEvent, pending.get())) {
                Pending* const key = pending.get();
                fPending.emplace(key, std::move(pending));
                ++fResolving[name];
            }
        }
        avahi_threaded_poll_unlock(fPoll);
    }

private:
    struct Alive {
        explicit Alive(ServiceBrowserClient& c) : client(&c) {}
        ServiceBrowserClient* client;
    };
    struct Pending {
        AvahiBrowser* owner;
        std::string name;
        AvahiProtocol family;
    };

    void Post(std::function<void(ServiceBrowserClient&)> report)
    {
        PostToMainThread([alive = fAlive, report = std::move(report)] {
            if (alive->client)
                report(*alive->client);
        });
    }

    // Makes the client; browsing starts now if the daemon is there, else once it comes. False when
    // there is no bus to reach a daemon through.
    bool Connect()
    {
        int error = 0;
        fClient = avahi_client_new(avahi_threaded_poll_get(fPoll), AVAHI_CLIENT_NO_FAIL, &ClientEvent, this,
                                   &error);
        if (!fClient)
            return false;
        // The state the client was made in was reported before fClient was set.
        if (IsConnected(avahi_client_get_state(fClient)))
            StartBrowsing();
        return true;
    }

    // Frees the client, which frees its browser and resolvers without calling them back.
    void Disconnect()
    {
        if (fClient)
            avahi_client_free(fClient);
        fClient = nullptr;
        fBrowser = nullptr;
        fPending.clear();
        fResolving.clear();
        fResolved.clear();
    }

    static bool IsConnected(AvahiClientState state)
    {
        return state == AVAHI_CLIENT_S_RUNNING || state == AVAHI_CLIENT_S_REGISTERING ||
               state == AVAHI_CLIENT_S_COLLISION;
    }

    void StartBrowsing()
    {
        if (fBrowser)
            return;
        fBrowser = avahi_service_browser_new(fClient, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, fType.c_str(),
                                             fDomain.c_str(), AvahiLookupFlags(0), &BrowseEvent, this);
        if (!fBrowser)
            Post([](ServiceBrowserClient& c) { c.BrowseFailed(kErrServiceBrowse); });
    }

    // Everything the daemon had found went with it.
    void LoseEverything()
    {
        for (const std::string& name : fFound)
            Post([name](ServiceBrowserClient& c) { c.ServiceLost(name); });
        fFound.clear();
    }

    static void ClientEvent(AvahiClient* client, AvahiClientState state, void* context)
    {
        auto* self = static_cast<AvahiBrowser*>(context);
        if (self->fClient != client)
            return;
        if (IsConnected(state)) {
            self->StartBrowsing();
            return;
        }
        const bool gone =
            (state == AVAHI_CLIENT_FAILURE && avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) ||
            (state == AVAHI_CLIENT_CONNECTING && self->fBrowser);
        if (gone) {
            // The daemon went away. A client cannot be freed inside its own report, so a new one is
            // made from the poll, and waits for the daemon to come back.
            self->LoseEverything();
            struct timeval now {};
            avahi_elapse_time(&now, 0, 0);
            const AvahiPoll* api = avahi_threaded_poll_get(self->fPoll);
            api->timeout_update(self->fReconnect, &now);
        } else if (state == AVAHI_CLIENT_FAILURE) {
            self->LoseEverything();
            self->Post([](ServiceBrowserClient& c) { c.BrowseFailed(kErrServiceBrowse); });
        }
    }

    static void ReconnectEvent(AvahiTimeout* timeout, void* context)
    {
        auto* self = static_cast<AvahiBrowser*>(context);
        const AvahiPoll* api = avahi_threaded_poll_get(self->fPoll);
        api->timeout_update(timeout, nullptr);
        self->Disconnect();
        if (!self->Connect())
            self->Post([](ServiceBrowserClient& c) { c.BrowseFailed(kErrServiceBrowse); });
    }

    static void BrowseEvent(AvahiServiceBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                            const char* name, const char*, const char*, AvahiLookupResultFlags, void* context)
    {
        auto* self = static_cast<AvahiBrowser*>(context);
        const std::string found = name ? name : "";
        switch (event) {
        case AVAHI_BROWSER_NEW:
            self->fFound.insert(found);
            self->Post([found](ServiceBrowserClient& c) { c.ServiceFound(found); });
            break;
        case AVAHI_BROWSER_REMOVE:
            self->fFound.erase(found);
            self->Post([found](ServiceBrowserClient& c) { c.ServiceLost(found); });
            break;
        case AVAHI_BROWSER_FAILURE:
            self->Post([](ServiceBrowserClient& c) { c.BrowseFailed(kErrServiceBrowse); });
            break;
        default: break;
        }
    }

    static void ResolveEvent(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                             AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                             const char* host, const AvahiAddress* address, uint16_t port,
                             AvahiStringList* txt, AvahiLookupResultFlags, void* context)
    {
        auto* pending = static_cast<Pending*>(context);
        AvahiBrowser* self = pending->owner;
        ResolvedService& service = self->fResolved[pending->name];
        if (event == AVAHI_RESOLVER_FOUND && address) {
            service.name = name ? name : "";
            service.type = type ? type : "";
            service.domain = domain ? domain : "";
            service.host = host ? host : "";
            service.port = port;
            if (address->proto == AVAHI_PROTO_INET)
                service.ipv4.push_back(ntohl(address->data.ipv4.address));
            else if (address->proto == AVAHI_PROTO_INET6) {
                std::array<uint8_t, 16> bytes{};
                std::memcpy(bytes.data(), address->data.ipv6.address, bytes.size());
                service.ipv6.push_back(bytes);
            }
            if (service.txt.empty())
                for (AvahiStringList* entry = txt; entry; entry = entry->next) {
                    // The record as sent: each entry behind its length byte (an entry has at most 255).
                    const size_t size = std::min<size_t>(entry->size, 255);
                    service.txt += char(size);
                    service.txt.append(reinterpret_cast<const char*>(entry->text), size);
                }
        }
        const std::string key = pending->name;
        avahi_service_resolver_free(resolver);
        self->fPending.erase(pending);  // frees it
        if (--self->fResolving[key] > 0)
            return;
        ResolvedService done = std::move(self->fResolved[key]);
        self->fResolved.erase(key);
        self->fResolving.erase(key);
        if (done.name.empty())
            self->Post([key](ServiceBrowserClient& c) { c.ResolveFailed(key, kErrServiceResolve); });
        else
            self->Post([done](ServiceBrowserClient& c) { c.ServiceResolved(done); });
    }

    std::string fType;
    std::string fDomain;
    std::shared_ptr<Alive> fAlive;
    AvahiThreadedPoll* fPoll = nullptr;
    AvahiClient* fClient = nullptr;
    AvahiServiceBrowser* fBrowser = nullptr;
    AvahiTimeout* fReconnect = nullptr;
    // Guarded by the poll's lock: the services found, the resolutions under way and what they found
    // so far.
    std::set<std::string> fFound;
    std::map<const Pending*, std::unique_ptr<Pending>> fPending;
    std::map<std::string, int> fResolving;
    std::map<std::string, ResolvedService> fResolved;
};

}  // namespace

std::unique_ptr<ServiceBrowser> BrowseServices(const std::string& type, const std::string& domain,
                                               ServiceBrowserClient& client)
{
    ServiceBrowserFactory factory;
    {
        const std::lock_guard lock(sFactoryMutex);
        factory = sFactory;
    }
    if (factory)
        return factory(type, domain, client);
    return std::make_unique<AvahiBrowser>(type, domain, client);
}

ServiceBrowserFactory InstallServiceBrowserFactory(ServiceBrowserFactory factory)
{
    const std::lock_guard lock(sFactoryMutex);
    return std::exchange(sFactory, std::move(factory));
}

}  // namespace platform
