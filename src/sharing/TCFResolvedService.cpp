#include "sharing/TCFResolvedService.h"

#include "core/LException.h"
#include "core/Log.h"
#include "platform/Errors.h"
#include "sharing/CTindrelwaveRegistrar.h"

#include <algorithm>

TCFResolvedServiceCache::TCFResolvedServiceCache(const platform::ResolvedService& service)
    : fIPv6(service.ipv6), fName(QString::fromStdString(service.name)),
      fType(QString::fromStdString(service.type)),
      fTXT(QString::fromLatin1(service.txt.data(), qsizetype(service.txt.size())))
{
    if (!service.ipv4.empty())
        fAddress = LXSocketAddress::IPv4(service.ipv4.front(), service.port);
}

TCFNetBrowser::TCFNetBrowser(const TCFString& serviceType, Callback& callback)
    : fCallback(callback),
      fBrowser(platform::BrowseServices(serviceType.UTF8(), CTindrelwaveRegistrar::kServiceDomain, *this))
{
}

TCFNetBrowser::~TCFNetBrowser() = default;

void TCFNetBrowser::ServiceFound(const std::string& name)
{
    fBrowser->Resolve(name);
}

// A lost service cannot be resolved any more: it is removed by its name.
void TCFNetBrowser::ServiceLost(const std::string& name)
{
    fCallback.RemoveService(*this, TCFString(QString::fromStdString(name)));
}

void TCFNetBrowser::ServiceResolved(const platform::ResolvedService& service)
{
    try {
        fCallback.AddService(*this, service);
    } catch (...) {
        LogCaught();
        // A service that cannot be listed is left out.
    }
}

void TCFNetBrowser::ResolveFailed(const std::string& /*name*/, int32_t code)
{
    fCallback.ReportError(code);
}

void TCFNetBrowser::BrowseFailed(int32_t code)
{
    fCallback.ReportError(code);
}

TCFResolvedServiceList::TCFResolvedServiceList(const TCFString& serviceType, Callback* callback)
    : fCallback(callback), fBrowser(std::make_unique<TCFNetBrowser>(serviceType, *this))
{
}

TCFResolvedServiceList::~TCFResolvedServiceList()
{
    fBrowser.reset();
}

const TCFResolvedServiceCache& TCFResolvedServiceList::GetService(int32_t index) const
{
    if (index < 0 || index >= GetCount())
        LException::Throw(kErrParam);
    return fServices[size_t(index)];
}

void TCFResolvedServiceList::AddService(TCFNetBrowser& /*browser*/, const platform::ResolvedService& service)
{
    TCFResolvedServiceCache entry(service);
    const bool keep = fCallback ? fCallback->Filter(entry) : entry.HasIPv4Address();
    if (!keep)
        return;
    // A service resolved again (a new address, a changed record) replaces its entry.
    const auto same =
        std::find_if(fServices.begin(), fServices.end(), [&](const TCFResolvedServiceCache& known) {
            return known.GetServiceName() == entry.GetServiceName();
        });
    ++fChangeCount;
    if (same != fServices.end()) {
        *same = entry;
        return;
    }
    fServices.push_back(entry);
    if (fCallback)
        fCallback->AddService(fServices.back(), GetCount() - 1);
}

void TCFResolvedServiceList::RemoveService(TCFNetBrowser& /*browser*/, const TCFString& name)
{
    const auto found =
        std::find_if(fServices.begin(), fServices.end(),
                     [&](const TCFResolvedServiceCache& known) { return known.GetServiceName() == name; });
    if (found == fServices.end())
        return;
    const int32_t index = int32_t(found - fServices.begin());
    if (fCallback)
        fCallback->RemoveService(*found, index);
    fServices.erase(fServices.begin() + index);
    ++fChangeCount;
}

void TCFResolvedServiceList::ReportError(int32_t code)
{
    if (fCallback)
        fCallback->ReportError(code);
}
