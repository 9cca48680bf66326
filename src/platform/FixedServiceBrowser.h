#pragma once

#include "platform/ServiceBrowser.h"

#include <string>
#include <vector>

// A browser that finds a fixed list of services instead of asking the mDNS daemon, for running the
// program where no daemon is, or against test peers:
//
//     QUILVAR_SHARED_RECORDERS='Drive @ peer (3)=127.0.0.1:9385;Burner @ other (1)=[::1]:9385'
//
// Each entry is a service name, "=", and an IPv4 address with its port or an IPv6 address in brackets
// with its port; entries are separated by ";". Every service is found, and resolved, at the first
// turn of the main loop after browsing starts.
namespace platform {

constexpr const char* kSharedRecordersVariable = "QUILVAR_SHARED_RECORDERS";

// The services of such a list; entries that cannot be read are left out.
std::vector<ResolvedService> ParseFixedServices(const std::string& list, const std::string& type,
                                                const std::string& domain);

// When the variable is set, browsing finds the services it lists and nothing else.
void InstallFixedServicesFromEnvironment();

}  // namespace platform
