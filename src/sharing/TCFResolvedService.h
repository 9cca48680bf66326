#pragma once

#include "core/threads/LXSocketAddress.h"
#include "core/types/TCFString.h"
#include "platform/ServiceBrowser.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// A resolved service as the recorder list keeps it. The IPv4 address is the one the sharing client can
// reach; IPv6 addresses are kept beside it, never folded into the IPv4 record.
class TCFResolvedServiceCache {
public:
    TCFResolvedServiceCache() = default;
    explicit TCFResolvedServiceCache(const platform::ResolvedService& service);

    // The first IPv4 address with the service's port, or LXSocketAddress::sInvalid when it has none.
    const LXSocketAddress& GetAddress() const { return fAddress; }
    bool HasIPv4Address() const { return !(fAddress == LXSocketAddress::sInvalid); }
    const std::vector<std::array<uint8_t, 16>>& GetIPv6Addresses() const { return fIPv6; }
    const TCFString& GetServiceName() const { return fName; }
    const TCFString& GetServiceType() const { return fType; }
    // The TXT record (one character per byte).
    const TCFString& GetProtocolInfo() const { return fTXT; }

private:
    LXSocketAddress fAddress = LXSocketAddress::sInvalid;
    std::vector<std::array<uint8_t, 16>> fIPv6;
    TCFString fName;
    TCFString fType;
    TCFString fTXT;
};

// Browses for one service type and resolves what it finds.
class TCFNetBrowser : public platform::ServiceBrowserClient {
public:
    class Callback {
    public:
        virtual ~Callback() = default;
        virtual void AddService(TCFNetBrowser&, const platform::ResolvedService&) {}
        // The service is gone; only its name is known.
        virtual void RemoveService(TCFNetBrowser&, const TCFString& /*name*/) {}
        virtual void ReportError(int32_t /*code*/) {}
    };

    // Throws kErrServiceBrowse when browsing cannot start.
    TCFNetBrowser(const TCFString& serviceType, Callback& callback);
    ~TCFNetBrowser() override;

private:
    void ServiceFound(const std::string& name) override;
    void ServiceLost(const std::string& name) override;
    void ServiceResolved(const platform::ResolvedService& service) override;
    void ResolveFailed(const std::string& name, int32_t code) override;
    void BrowseFailed(int32_t code) override;

    Callback& fCallback;
    std::unique_ptr<platform::ServiceBrowser> fBrowser;
};

// The services of one type that the network announces, in the order found, each once.
class TCFResolvedServiceList : public TCFNetBrowser::Callback {
public:
    class Callback {
    public:
        virtual ~Callback() = default;
        virtual void AddService(const TCFResolvedServiceCache&, int32_t /*index*/) {}
        // Called before the entry goes.
        virtual void RemoveService(const TCFResolvedServiceCache&, int32_t /*index*/) {}
        virtual void ReportError(int32_t /*code*/) {}
        // False drops the service. The base keeps every service the sharing client can reach.
        virtual bool Filter(const TCFResolvedServiceCache& cache) { return cache.HasIPv4Address(); }
    };

    TCFResolvedServiceList(const TCFString& serviceType, Callback* callback);
    ~TCFResolvedServiceList() override;

    int32_t GetCount() const { return int32_t(fServices.size()); }
    // From 0; kErrParam outside the list.
    const TCFResolvedServiceCache& GetService(int32_t index) const;
    // Changes whenever a service comes or goes.
    uint32_t GetChangeCount() const { return fChangeCount; }

private:
    void AddService(TCFNetBrowser& browser, const platform::ResolvedService& service) override;
    void RemoveService(TCFNetBrowser& browser, const TCFString& name) override;
    void ReportError(int32_t code) override;

    Callback* fCallback = nullptr;
    std::vector<TCFResolvedServiceCache> fServices;
    uint32_t fChangeCount = 0;
    std::unique_ptr<TCFNetBrowser> fBrowser;
};
