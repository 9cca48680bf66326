#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Browsing and resolving DNS-SD services on the local network. The system's mDNS daemon serves unless
// a test installs a browser of its own. Every call and every report happens on the main thread.
namespace platform {

// One service as its resolution found it. A service may have addresses of either family or both; the
// families are kept apart because a client that speaks only one of them cannot use the other.
struct ResolvedService {
    std::string name;
    std::string type;
    std::string domain;
    std::string host;                           // the target host's name
    uint16_t port = 0;                          // host byte order
    std::vector<uint32_t> ipv4;                 // host byte order
    std::vector<std::array<uint8_t, 16>> ipv6;  // network byte order
    std::string txt;                            // the TXT record as sent: length byte, entry, ...
};

// What a browser reports. The bases do nothing.
class ServiceBrowserClient {
public:
    virtual ~ServiceBrowserClient() = default;
    // A service of the type appeared; it still has to be resolved before it can be used.
    virtual void ServiceFound(const std::string& /*name*/) {}
    // The service is no longer announced. It is gone: nothing can be resolved for it any more.
    virtual void ServiceLost(const std::string& /*name*/) {}
    virtual void ServiceResolved(const ResolvedService& /*service*/) {}
    // The resolution of a found service failed or timed out (kErrServiceResolve and the like).
    virtual void ResolveFailed(const std::string& /*name*/, int32_t /*code*/) {}
    // Browsing itself stopped: the daemon went away or refused the browse.
    virtual void BrowseFailed(int32_t /*code*/) {}
};

class ServiceBrowser {
public:
    virtual ~ServiceBrowser() = default;
    // Starts resolving a found service; the answer comes as ServiceResolved or ResolveFailed.
    virtual void Resolve(const std::string& name) = 0;
};

using ServiceBrowserFactory = std::function<std::unique_ptr<ServiceBrowser>(
    const std::string& type, const std::string& domain, ServiceBrowserClient& client)>;

// Browses `domain` for services of `type` ("_name._tcp"), reporting to `client`, which must outlive
// the browser. Without the daemon it browses once the daemon starts, and again after the daemon
// restarts. Fails through platform::Fail with kErrServiceBrowse when there is no bus to reach it by.
std::unique_ptr<ServiceBrowser> BrowseServices(const std::string& type, const std::string& domain,
                                               ServiceBrowserClient& client);
// Puts `factory` in place of the daemon for BrowseServices; an empty one puts the daemon back. Answers
// the previous factory.
ServiceBrowserFactory InstallServiceBrowserFactory(ServiceBrowserFactory factory);

}  // namespace platform
