/*
 * Turns a "name=address:port" list into resolved services and plays them back through the
 * ServiceBrowser interface. The installed factory keeps a copy of the list, and each browser made
 * parses it anew with the type and domain asked for. Calls to the client are posted to the main
 * thread and reach it through a shared cell, which the browser empties when it is destroyed.
 */
#include "platform/FixedServiceBrowser.h"

#include "platform/MainLoop.h"

#include <cstdlib>
#include <memory>
#include <sstream>

#include <arpa/inet.h>

namespace platform {

namespace {

bool ParsePort(const std::string& text, uint16_t& port)
{
    // At most five digits keeps stoul from throwing on overflow, and the digit test bars the signs
    // and spaces stoul would take. "99999" passes here and falls to the range test below.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::stoul(text);
    if (value == 0 || value > 0xFFFF)
        return false;
    port = uint16_t(value);
    return true;
}

bool ParseAddress(const std::string& text, ResolvedService& service)
{
    if (text.starts_with('[')) {
        // In "[::1]:9385" the "]:" is found at 4, so the address is the 3 characters from 1 and
        // the port starts at 6.
        const size_t close = text.find("]:");
        std::array<uint8_t, 16> bytes = {};
        if (close == std::string::npos || !ParsePort(text.substr(close + 2), service.port) ||
            inet_pton(AF_INET6, text.substr(1, close - 1).c_str(), bytes.data()) != 1)
            return false;
        service.ipv6.push_back(bytes);
        return true;
    }
    const size_t colon = text.rfind(':');
    in_addr address = {};
    if (colon == std::string::npos || !ParsePort(text.substr(colon + 1), service.port) ||
        inet_pton(AF_INET, text.substr(0, colon).c_str(), &address) != 1)
        return false;
    service.ipv4.push_back(ntohl(address.s_addr));
    return true;
}

class FixedBrowser : public ServiceBrowser {
public:
    FixedBrowser(std::vector<ResolvedService> services, ServiceBrowserClient& client)
        : fServices(std::move(services)), fClient(std::make_shared<ServiceBrowserClient*>(&client))
    {
        // The browser's owner is still being made: it hears of the services at the next turn.
        std::vector<std::string> names;
        for (const ResolvedService& service : fServices)
            names.push_back(service.name);
        // The closure owns its names and holds the cell only weakly. The cell is locked anew for
        // each name, so a ServiceFound call that destroys the browser ends the rest of the
        // announcements.
        PostToMainThread([client = std::weak_ptr(fClient), names] {
            for (const std::string& name : names)
                if (const auto alive = client.lock(); alive && *alive)
                    (*alive)->ServiceFound(name);
        });
    }
    ~FixedBrowser() override { *fClient = nullptr; }

    void Resolve(const std::string& name) override
    {
        // Entries that share a name are each reported, and an unknown name brings no call at all.
        // The closure carries its own copy of the service.
        for (const ResolvedService& service : fServices)
            if (service.name == name)
                PostToMainThread([client = std::weak_ptr(fClient), service] {
                    if (const auto alive = client.lock(); alive && *alive)
                        (*alive)->ServiceResolved(service);
                });
    }

private:
    std::vector<ResolvedService> fServices;
    std::shared_ptr<ServiceBrowserClient*> fClient;
};

}  // namespace

std::vector<ResolvedService> ParseFixedServices(const std::string& list, const std::string& type,
                                                const std::string& domain)
{
    std::vector<ResolvedService> services;
    std::stringstream entries(list);
    std::string entry;
    while (std::getline(entries, entry, ';')) {
        const size_t equals = entry.rfind('=');
        if (equals == std::string::npos || equals == 0)
            continue;
        ResolvedService service;
        service.name = entry.substr(0, equals);
        service.type = type;
        service.domain = domain;
        if (!ParseAddress(entry.substr(equals + 1), service))
            continue;
        service.host = service.name;
        services.push_back(std::move(service));
    }
    return services;
}

void InstallFixedServicesFromEnvironment()
{
    const char* list = std::getenv(kSharedRecordersVariable);
    if (list == nullptr)
        return;
    // The text is copied because a later change of the environment may invalidate getenv's
    // pointer.
    InstallServiceBrowserFactory([list = std::string(list)](const std::string& type,
                                                            const std::string& domain,
                                                            ServiceBrowserClient& client) {
        return std::make_unique<FixedBrowser>(ParseFixedServices(list, type, domain), client);
    });
}

}  // namespace platform
