#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::scsi {
class Transport;
}

// The device layer's one way to the drive discovery of the platform. It speaks of references as plain
// 32-bit numbers, so that its users need not see the discovery's own declarations.
struct tDriveRecord {
    uint32_t fRef = 0;
    std::string fNode;
    std::string fVendor;
    std::string fModel;
    std::string fRevision;
    uint8_t fBus = 0;
    bool fSimulated = false;
};

namespace DriveAccess {

int32_t List(std::vector<tDriveRecord>& drives);
int32_t Find(uint32_t ref, tDriveRecord& drive);
int32_t Open(uint32_t ref, bool exclusive, std::unique_ptr<platform::scsi::Transport>& transport);
// Starts watching for drives that arrive or leave; later calls do nothing. 0, or kErrUnimplemented on
// a system without device events.
int32_t StartWatching();
// The drives that arrived or left since the last call (the watch is polled, never waited for).
bool DrivesChanged();

}  // namespace DriveAccess
