/*
 * Finds optical drives and gives each node a number that callers keep in place of its path.
 * ListDrives gathers simulated, iSCSI and udev drives, turns to sysfs when udev yields none, and
 * stores the descriptions in one shared table. FindDrive and OpenDevice look a number up there,
 * with one new listing when it is missing. HotPlugMonitor updates the same table from udev events,
 * so a drive reported as removed stops being found until it is seen again. Its Start must succeed
 * before Read can return events.
 */
#include "platform/scsi/Discovery.h"

#include "platform/Errors.h"
#include "platform/scsi/IscsiTransport.h"
#include "platform/scsi/MountMap.h"
#include "platform/scsi/SimulatedDrive.h"
#include "platform/scsi/Transport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <libudev.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/sysmacros.h>

namespace platform::scsi {
namespace {

// References by node: given out in the order nodes are first seen, never reused.
class References {
public:
    // One table for the whole process, made on first use, so that listing, lookup and hot-plug
    // events agree on the numbers.
    static References& Shared()
    {
        static References references;
        return references;
    }

    DriveRef For(const std::string& node)
    {
        std::lock_guard hold(fLock);
        // A new node gets a zero entry here, which equals kNoDevice and marks it as not yet
        // numbered. The first node gets 1, the second 2; asking again for either returns the same
        // number.
        auto& ref = fByNode[node];
        if (ref == kNoDevice)
            ref = fNext++;
        return ref;
    }
    // The reference of a node seen before; kNoDevice for a new one.
    DriveRef Known(const std::string& node)
    {
        std::lock_guard hold(fLock);
        const auto found = fByNode.find(node);
        return found == fByNode.end() ? kNoDevice : found->second;
    }
    // Replaces an earlier description under the same number, so the latest one seen wins.
    void Remember(const DriveInfo& drive)
    {
        std::lock_guard hold(fLock);
        fDrives[drive.ref] = drive;
    }
    // Drops the description but keeps the node's number in fByNode: a node that comes back gets
    // the number it had.
    void Forget(DriveRef ref)
    {
        std::lock_guard hold(fLock);
        fDrives.erase(ref);
    }
    bool Find(DriveRef ref, DriveInfo& drive)
    {
        std::lock_guard hold(fLock);
        const auto found = fDrives.find(ref);
        if (found == fDrives.end())
            return false;
        drive = found->second;
        return true;
    }

private:
    // Guards both maps and the counter; Find copies the description out, so callers hold no
    // pointer into the map after the lock is released.
    std::mutex fLock;
    std::map<std::string, DriveRef> fByNode;
    std::map<DriveRef, DriveInfo> fDrives;
    DriveRef fNext = 1;
};

std::string Property(udev_device* device, const char* name)
{
    const char* value = udev_device_get_property_value(device, name);
    return value ? value : "";
}

// USB speeds are in megabits per second as text: "480" gives kBusUsbHighSpeed, while "12", "1.5"
// or no speed at all gives kBusUsb.
BusType BusOf(const std::string& bus, const std::string& usbSpeed)
{
    if (bus == "ata")
        return kBusAtapi;
    if (bus == "usb")
        return usbSpeed.empty() || usbSpeed == "12" || usbSpeed == "1.5" ? kBusUsb : kBusUsbHighSpeed;
    if (bus == "ieee1394")
        return kBusFireWire;
    if (bus == "scsi")
        return kBusScsi;
    return kBusUnknown;
}

// The generic node of the SCSI device that a block device belongs to.
std::string GenericNode(udev* context, udev_device* block)
{
    // The parent is borrowed from the block device and lives as long as it does, so it must not be
    // unreferenced here.
    udev_device* scsi = udev_device_get_parent_with_subsystem_devtype(block, "scsi", "scsi_device");
    if (!scsi)
        return "";
    std::string node;
    udev_enumerate* children = udev_enumerate_new(context);
    if (!children)
        return "";
    udev_enumerate_add_match_parent(children, scsi);
    udev_enumerate_add_match_subsystem(children, "scsi_generic");
    udev_enumerate_scan_devices(children);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(children))
    {
        if (udev_device* child = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry))) {
            // The first node found is kept, but the loop goes on so that each child opened is also
            // released.
            if (const char* name = udev_device_get_devnode(child); name && node.empty())
                node = name;
            udev_device_unref(child);
        }
    }
    udev_enumerate_unref(children);
    return node;
}

// The type test keeps out partitions of a disc, which are block devices too; a device without a
// type is accepted.
bool IsOpticalDrive(udev_device* device)
{
    const char* type = udev_device_get_devtype(device);
    return Property(device, "ID_CDROM") == "1" && (!type || std::string(type) == "disk");
}

DriveInfo DescribeDevice(udev* context, udev_device* device)
{
    DriveInfo drive;
    if (const char* node = udev_device_get_devnode(device))
        drive.node = node;
    drive.sgNode = GenericNode(context, device);
    drive.vendor = Property(device, "ID_VENDOR");
    drive.model = Property(device, "ID_MODEL");
    drive.revision = Property(device, "ID_REVISION");
    // udev writes the spaces in these names as underscores; this turns them back for display.
    std::replace(drive.vendor.begin(), drive.vendor.end(), '_', ' ');
    std::replace(drive.model.begin(), drive.model.end(), '_', ' ');
    drive.bus = BusOf(Property(device, "ID_BUS"), Property(device, "ID_USB_SPEED"));
    drive.deviceNumber = udev_device_get_devnum(device);
    drive.ref = drive.node.empty() ? kNoDevice : References::Shared().For(drive.node);
    return drive;
}

DriveInfo DescribeSimulated(const std::string& path)
{
    DriveInfo drive;
    drive.node = path;
    drive.vendor = "QUILVAR";
    drive.model = "SIMULATED DRIVE";
    drive.revision = "1.00";
    drive.bus = kBusDiskImage;
    drive.simulated = true;
    drive.ref = References::Shared().For(path);
    return drive;
}

// A unit that does not answer is still listed, so that its commands fail with a message instead of the
// drive going missing without one.
DriveInfo DescribeIscsi(const std::string& address)
{
    DriveInfo drive;
    drive.node = address;
    // The result is ignored because the three strings are written on success alone and otherwise
    // stay empty. The call logs in to the unit, so a target that does not answer holds up the
    // listing until the login times out.
    InquireIscsiDrive(address, drive.vendor, drive.model, drive.revision);
    drive.bus = kBusScsi;
    drive.ref = References::Shared().For(address);
    return drive;
}

// A missing or unreadable file gives an empty string. Trailing blanks go because SCSI identity
// fields are padded to a fixed width.
std::string FirstLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

}  // namespace

std::vector<DriveInfo> DrivesFromSysfs(const std::string& root)
{
    std::vector<DriveInfo> drives;
    // With an error code the iterator does not throw when the directory cannot be opened: it is at
    // its end at once and the list stays empty.
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(root) / "class/block", error)) {
        const std::string name = entry.path().filename().string();
        // Accepts "sr" followed by digits alone: "sr0" and "sr12" pass, while "sr", "sr0x" and
        // "sda" do not.
        if (name.rfind("sr", 0) != 0 || name.size() < 3 ||
            name.find_first_not_of("0123456789", 2) != std::string::npos)
            continue;
        DriveInfo drive;
        drive.node = "/dev/" + name;
        drive.vendor = FirstLine(entry.path() / "device/vendor");
        drive.model = FirstLine(entry.path() / "device/model");
        drive.revision = FirstLine(entry.path() / "device/rev");
        unsigned major = 0, minor = 0;
        // The file holds text such as "11:0"; if it does not parse, deviceNumber keeps its 0.
        if (std::sscanf(FirstLine(entry.path() / "dev").c_str(), "%u:%u", &major, &minor) == 2)
            drive.deviceNumber = makedev(major, minor);
        for (const auto& generic :
             std::filesystem::directory_iterator(entry.path() / "device/scsi_generic", error))
            drive.sgNode = "/dev/" + generic.path().filename().string();
        drive.ref = References::Shared().For(drive.node);
        drives.push_back(std::move(drive));
    }
    // Directory order is arbitrary, so the drives are sorted. The order is that of text: /dev/sr10
    // comes before /dev/sr2.
    std::sort(drives.begin(), drives.end(),
              [](const DriveInfo& a, const DriveInfo& b) { return a.node < b.node; });
    return drives;
}

// The transport is emptied first, so an unknown reference leaves the caller with none. The lookup
// may list all drives again, which can take as long as ListDrives.
int32_t OpenDevice(DriveRef ref, bool exclusive, std::unique_ptr<Transport>& transport)
{
    transport.reset();
    DriveInfo drive;
    if (const int32_t result = FindDrive(ref, drive); result != kNoErr)
        return result;
    return OpenTransport(drive.node, exclusive, transport);
}

DriveRef RefForNode(const std::string& node)
{
    return node.empty() ? kNoDevice : References::Shared().For(node);
}

int32_t ListDrives(std::vector<DriveInfo>& drives)
{
    drives.clear();
    for (const auto& path : SimulatedDrivePaths())
        drives.push_back(DescribeSimulated(path));
    for (const auto& address : IscsiDriveAddresses())
        drives.push_back(DescribeIscsi(address));
    // Counts the iSCSI units as well as the simulated drives, so that the test further down asks
    // whether udev itself added anything.
    const size_t simulated = drives.size();
    if (udev* context = udev_new()) {
        if (udev_enumerate* devices = udev_enumerate_new(context)) {
            udev_enumerate_add_match_subsystem(devices, "block");
            udev_enumerate_add_match_property(devices, "ID_CDROM", "1");
            udev_enumerate_scan_devices(devices);
            // Collected apart so that sorting by node leaves the configured order of the simulated
            // and iSCSI drives alone.
            std::vector<DriveInfo> real;
            udev_list_entry* entry = nullptr;
            udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(devices))
            {
                udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
                if (!device)
                    continue;
                if (IsOpticalDrive(device)) {
                    DriveInfo drive = DescribeDevice(context, device);
                    if (!drive.node.empty())
                        real.push_back(std::move(drive));
                }
                udev_device_unref(device);
            }
            udev_enumerate_unref(devices);
            std::sort(real.begin(), real.end(),
                      [](const DriveInfo& a, const DriveInfo& b) { return a.node < b.node; });
            drives.insert(drives.end(), real.begin(), real.end());
        }
        udev_unref(context);
    }
    // Reached with nothing added when udev is absent, has no database or knows no optical drive;
    // sysfs is then asked directly.
    if (drives.size() == simulated) {
        const auto found = DrivesFromSysfs();
        drives.insert(drives.end(), found.begin(), found.end());
    }
    // Adds or replaces entries and removes none: a drive missing from this listing can still be
    // found by its number until Read sees its removal.
    for (const auto& drive : drives)
        References::Shared().Remember(drive);
    return kNoErr;
}

int32_t FindDrive(DriveRef ref, DriveInfo& drive)
{
    if (ref == kNoDevice)
        return kErrNoSuchDrive;
    if (References::Shared().Find(ref, drive))
        return kNoErr;
    // The number may belong to a node that was numbered by RefForNode but not yet described, so
    // one listing is made. The second lookup alone decides the result, and there is no further
    // try.
    std::vector<DriveInfo> drives;
    ListDrives(drives);
    return References::Shared().Find(ref, drive) ? kNoErr : kErrNoSuchDrive;
}

struct HotPlugMonitor::State {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
};

HotPlugMonitor::HotPlugMonitor() : fState(new State) {}

// Either pointer may be null, when Start was not called or failed part way.
HotPlugMonitor::~HotPlugMonitor()
{
    if (fState->monitor)
        udev_monitor_unref(fState->monitor);
    if (fState->context)
        udev_unref(fState->context);
    delete fState;
}

// Calling it again while the monitor runs changes nothing. After a failure the context is kept and
// a later call tries again.
int32_t HotPlugMonitor::Start()
{
    if (fState->monitor)
        return kNoErr;
    if (!fState->context)
        fState->context = udev_new();
    if (!fState->context)
        return kErrUnimplemented;
    // "udev" selects the events sent after the udev rules have run, when properties such as
    // ID_CDROM are filled in; the kernel's own events come without them.
    fState->monitor = udev_monitor_new_from_netlink(fState->context, "udev");
    if (!fState->monitor)
        return kErrUnimplemented;
    // The filter is set before receiving starts, so events of other subsystems and of partitions
    // do not wake the caller.
    if (udev_monitor_filter_add_match_subsystem_devtype(fState->monitor, "block", "disk") < 0 ||
        udev_monitor_enable_receiving(fState->monitor) < 0) {
        udev_monitor_unref(fState->monitor);
        // A null monitor is what Start, FileDescriptor and Read take as not running.
        fState->monitor = nullptr;
        return kErrUnimplemented;
    }
    return kNoErr;
}

// Gives -1 while not running, which poll() skips as a descriptor.
int HotPlugMonitor::FileDescriptor() const
{
    return fState->monitor ? udev_monitor_get_fd(fState->monitor) : -1;
}

std::vector<DriveEvent> HotPlugMonitor::Read()
{
    std::vector<DriveEvent> events;
    if (!fState->monitor)
        return events;
    while (true) {
        pollfd ready{udev_monitor_get_fd(fState->monitor), POLLIN, 0};
        // A timeout of 0 returns at once, so the loop empties the queue and stops without waiting
        // for more.
        if (::poll(&ready, 1, 0) <= 0)
            break;
        udev_device* device = udev_monitor_receive_device(fState->monitor);
        if (!device)
            break;
        const char* action = udev_device_get_action(device);
        const std::string what = action ? action : "";
        const char* node = udev_device_get_devnode(device);
        if (what == "remove") {
            // udev no longer gives a removed device's properties: it was a drive if we knew its node.
            DriveEvent event;
            event.kind = DriveEvent::Kind::kRemoved;
            const DriveRef ref = node ? References::Shared().Known(node) : kNoDevice;
            // The stored description is copied into the event before it is forgotten. Removal of a
            // disk that was not listed, or a second removal of the same drive, finds no entry and
            // gives no event.
            if (ref != kNoDevice && References::Shared().Find(ref, event.drive)) {
                References::Shared().Forget(ref);
                events.push_back(std::move(event));
            }
        } else if (IsOpticalDrive(device)) {
            DriveEvent event;
            // Any action other than "add" or "remove" on an optical drive counts as a change of
            // medium.
            event.kind = what == "add" ? DriveEvent::Kind::kArrived : DriveEvent::Kind::kMediumChanged;
            // The drive is described afresh and stored, so an arrival can be opened by its number
            // without another listing.
            event.drive = DescribeDevice(fState->context, device);
            References::Shared().Remember(event.drive);
            events.push_back(std::move(event));
        }
        udev_device_unref(device);
    }
    return events;
}

}  // namespace platform::scsi
