#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Which optical drives the machine has, and when that changes.
//
namespace platform::scsi {

class Transport;

// A drive is known by a DriveRef: a 32-bit number given out the first time the drive is seen and never
// reused while the program runs, so a number kept across a removal never names another drive. 0 names
// no drive. The recording layer's DeviceRef holds it in four bytes (see DriveRef.h).
using DriveRef = uint32_t;
constexpr DriveRef kNoDevice = 0;

// The bus codes that callers store and show.
enum BusType : uint8_t {
    kBusUnknown = 0,
    kBusScsi = 1,
    kBusAtapi = 2,
    kBusUsb = 3,
    kBusFireWire = 4,
    kBusUsbHighSpeed = 5,
    kBusDiskImage = 6,  // a simulated drive
};

struct DriveInfo {
    DriveRef ref = kNoDevice;
    std::string node;    // /dev/sr0, the state file of a simulated drive, or an iSCSI unit's address
    std::string sgNode;  // /dev/sg1 when the generic node is known
    std::string vendor;
    std::string model;
    std::string revision;
    BusType bus = kBusUnknown;
    uint64_t deviceNumber = 0;  // the block device's number (0 for a simulated drive)
    bool simulated = false;
};

// The simulated drives of QUILVAR_SIMULATED_DRIVES first, in their order, then the iSCSI units of
// QUILVAR_ISCSI_DRIVES, then the optical drives that udev knows, in the order of their nodes. A machine
// without udev has only the simulated and iSCSI drives.
int32_t ListDrives(std::vector<DriveInfo>& drives);
// The drive of a reference, from the drives seen so far (kErrNoSuchDrive when none).
int32_t FindDrive(DriveRef ref, DriveInfo& drive);
// The reference of a node, given out when the node is new.
DriveRef RefForNode(const std::string& node);
// Opens the transport of a drive by its reference (see OpenTransport in Transport.h).
int32_t OpenDevice(DriveRef ref, bool exclusive, std::unique_ptr<Transport>& transport);
// The drives that sysfs names, for a system without the udev database (as in a container): the block
// devices sr0, sr1, ... with the vendor, model and revision of their SCSI device. `root` is "/sys" but
// for tests.
std::vector<DriveInfo> DrivesFromSysfs(const std::string& root = "/sys");

// Drives arriving and leaving, and media changing, while the program runs.
struct DriveEvent {
    enum class Kind : uint8_t { kArrived, kRemoved, kMediumChanged };
    Kind kind = Kind::kArrived;
    DriveInfo drive;
};

// Watches udev for optical drives. Poll FileDescriptor() for reading (the main loop or a thread), then
// call Read() for what happened.
class HotPlugMonitor {
public:
    HotPlugMonitor();
    ~HotPlugMonitor();
    HotPlugMonitor(const HotPlugMonitor&) = delete;
    HotPlugMonitor& operator=(const HotPlugMonitor&) = delete;

    // 0 when the monitor runs; kErrUnimplemented when the system offers no device events.
    int32_t Start();
    int FileDescriptor() const;
    // The events received since the last call; never blocks.
    std::vector<DriveEvent> Read();

private:
    struct State;
    State* fState = nullptr;
};

}  // namespace platform::scsi
