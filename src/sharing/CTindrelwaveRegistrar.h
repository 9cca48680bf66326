#pragma once

#include "sharing/CTindrelwaveAddress.h"
#include "sharing/TCFResolvedService.h"

#include <cstdint>

// This run's identity among the copies that announce recorders: the "AppID" of their TXT records.
class CTindrelwaveSupervisor {
public:
    // Non-zero, drawn once per run at its first use.
    static int32_t GetAppIntID();
    static TCFString GetAppID();
};

// Turns found services and typed addresses into remote recorders.
class CTindrelwaveRegistrar {
public:
    // The service type and domain peers announce their recorders under.
    static constexpr char kServiceType[] = "_tindrelwave._tcp";
    static constexpr char kServiceDomain[] = "local";
    static constexpr char kAppIDKey[] = "AppID";

    // "Drive @ machine (index)": the index, the drive and the machine for the display name, the
    // machine as the peer name.
    static CTindrelwaveAddress CacheToAddress(const TCFResolvedServiceCache& cache);
    // An address the user typed: recorder index 0, the text as the peer name (the host when empty).
    static CTindrelwaveAddress LiteralToAddress(const LXSocketAddress& address, const TCFString& text);
};
