#pragma once

#include "core/prefs/PrefRecord.h"

#include <cstdint>
#include <string>

class CDeviceScanner;

// One drive the device list knows.
class CDeviceInfo {
public:
    DeviceRef fDevice{};
    std::string fNode;
    std::string fVendor;
    std::string fProduct;
    std::string fRevision;
    uint8_t fBus = 0;
    bool fSimulated = false;

    // "Vendor Product" as a length-prefixed string in a buffer of 256 bytes.
    void Name(unsigned char* buffer) const;
    std::string Name() const;
};

enum UDevScanModes : int32_t { kScanAll = 0 };

// The drives of the machine as the last scan found them, simulated ones first.
namespace UDeviceList {

// Rescans; the scanner may be null. Answers the error of the discovery (the list stays as it was).
int32_t Scan(CDeviceScanner* scanner, UDevScanModes mode);
int32_t NumDevices();
// From 0; null outside the list.
const CDeviceInfo* NthDevicePtr(int32_t n);
const CDeviceInfo* FindDevice(const DeviceRef& device);
// Whether drives arrived or left since the last call, as the watch that UDevices::Init starts sees
// them; false without a watch. A caller that sees true scans again.
bool DevicesChanged();

}  // namespace UDeviceList
