#include "recording/devices/UDevices.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/threads/LXThread.h"
#include "platform/Errors.h"
#include "platform/scsi/DeviceRef.h"
#include "platform/scsi/Transport.h"
#include "recording/devices/DriveAccess.h"
#include "recording/devices/UDeviceList.h"
#include "recording/devices/UMMC.h"

#include <chrono>
#include <map>
#include <mutex>

namespace {

// A device that is acquired: its transport, and how often it is held each way. Commands on one
// transport are sent one at a time; a step that runs commands may call another that runs more, so the
// lock is taken again by its holder. A command in flight keeps its transport alive, so a release
// never waits for a long one (a blank, a close) to end.
struct tHeld {
    std::shared_ptr<platform::scsi::Transport> transport;
    std::shared_ptr<std::recursive_mutex> commandLock = std::make_shared<std::recursive_mutex>();
    int32_t shared = 0;
    int32_t exclusive = 0;
};

std::mutex sLock;
std::map<uint32_t, tHeld> sHeld;
std::once_flag sInit;
CDeviceMessenger* sMessenger = nullptr;

TCFString GuidOf(const tDriveRecord& drive)
{
    // The node tells two drives of one model apart; vendor and product keep a drive that moved to
    // another node from matching a different one there.
    return TCFString::CFPrintf("%u:%s:%s:%s", unsigned(drive.fBus), drive.fVendor.c_str(),
                               drive.fModel.c_str(), drive.fNode.c_str());
}

}  // namespace

uint32_t UDevices::RefNumber(const DeviceRef& device)
{
    return platform::scsi::DriveRefOf(device);
}

DeviceRef UDevices::MakeDeviceRef(uint32_t number)
{
    return platform::scsi::MakeDeviceRef(number);
}

void UDevices::Init(bool /*cacheSense*/, bool watchArrivals)
{
    std::call_once(sInit, [&] {
        UDeviceList::Scan(nullptr, kScanAll);
        // Without device events the list is brought up to date by each scan instead.
        if (watchArrivals)
            DriveAccess::StartWatching();
    });
}

namespace {

int32_t TryAcquireDevice(const DeviceRef& device, bool exclusive)
{
    const uint32_t ref = UDevices::RefNumber(device);
    if (ref == 0)
        return kErrNoSuchDrive;
    std::lock_guard hold(sLock);
    tHeld& held = sHeld[ref];
    const bool needsOpen = !held.transport || (exclusive && held.exclusive == 0);
    if (needsOpen) {
        // Going from shared to exclusive takes a new open: the shared transport closes first, so that
        // the exclusive open does not find the device in use by this program.
        held.transport.reset();
        std::unique_ptr<platform::scsi::Transport> transport;
        int32_t error = DriveAccess::Open(ref, exclusive || held.exclusive > 0, transport);
        if (error != kNoErr && held.shared > 0) {
            // Keep the shared holders served.
            std::unique_ptr<platform::scsi::Transport> again;
            if (DriveAccess::Open(ref, false, again) == kNoErr)
                held.transport = std::move(again);
        }
        if (error != kNoErr) {
            if (!held.transport && held.shared == 0 && held.exclusive == 0)
                sHeld.erase(ref);
            return error;
        }
        held.transport = std::move(transport);
    }
    ++(exclusive ? held.exclusive : held.shared);
    return kNoErr;
}

}  // namespace

int32_t UDevices::AcquireDevice(const DeviceRef& device, bool exclusive)
{
    // A short command of another thread of this program (a status query while a burn starts, say) keeps
    // the device open for a moment; an exclusive open waits that out instead of failing as busy. A
    // device that another program holds is still reported busy, only a little later.
    constexpr auto kBusyPatience = std::chrono::seconds(2);
    const auto giveUp = std::chrono::steady_clock::now() + kBusyPatience;
    for (;;) {
        const int32_t result = TryAcquireDevice(device, exclusive);
        if (result != kErrFileBusy || !exclusive || std::chrono::steady_clock::now() >= giveUp)
            return result;
        LXThreadSleep(5);
    }
}

void UDevices::ReleaseDevice(const DeviceRef& device, bool exclusive)
{
    const uint32_t ref = RefNumber(device);
    std::shared_ptr<platform::scsi::Transport> closing;
    {
        std::lock_guard hold(sLock);
        const auto found = sHeld.find(ref);
        if (found == sHeld.end())
            return;
        tHeld& held = found->second;
        int32_t& count = exclusive ? held.exclusive : held.shared;
        if (count == 0)
            return;
        --count;
        if (held.shared + held.exclusive > 0)
            return;
        closing = std::move(held.transport);
        sHeld.erase(found);
    }
    // Closed here unless a command still runs on it; then it closes when that one ends.
    closing.reset();
}

bool UDevices::IsAcquired(const DeviceRef& device)
{
    std::lock_guard hold(sLock);
    return sHeld.count(RefNumber(device)) != 0;
}

int32_t UDevices::WithTransport(const DeviceRef& device,
                                const std::function<int32_t(platform::scsi::Transport&)>& use)
{
    const uint32_t ref = RefNumber(device);
    if (ref == 0)
        return kErrNoSuchDrive;
    std::shared_ptr<platform::scsi::Transport> transport;
    std::shared_ptr<std::recursive_mutex> commandLock;
    {
        std::lock_guard hold(sLock);
        const auto found = sHeld.find(ref);
        if (found != sHeld.end() && found->second.transport) {
            transport = found->second.transport;
            commandLock = found->second.commandLock;
        }
    }
    if (transport) {
        std::lock_guard command(*commandLock);
        return use(*transport);
    }
    std::unique_ptr<platform::scsi::Transport> opened;
    const int32_t error = DriveAccess::Open(ref, false, opened);
    if (error != kNoErr)
        return error;
    return use(*opened);
}

bool UDevices::SameDevice(const DeviceRef& a, const DeviceRef& b)
{
    return RefNumber(a) == RefNumber(b);
}

uint8_t UDevices::GetDeviceBusType(const DeviceRef& device)
{
    tDriveRecord drive;
    return DriveAccess::Find(RefNumber(device), drive) == kNoErr ? drive.fBus : 0;
}

TCFString UDevices::GetGUIDString(const DeviceRef& device)
{
    tDriveRecord drive;
    if (DriveAccess::Find(RefNumber(device), drive) != kNoErr)
        return TCFString();
    return GuidOf(drive);
}

bool UDevices::GetDeviceRefFromGUIDString(const TCFString& guid, DeviceRef& device)
{
    if (guid.UTF8().empty())
        return false;
    std::vector<tDriveRecord> drives;
    if (DriveAccess::List(drives) != kNoErr)
        return false;
    for (const tDriveRecord& drive : drives) {
        if (GuidOf(drive).UTF8() == guid.UTF8()) {
            device = MakeDeviceRef(drive.fRef);
            return true;
        }
    }
    return false;
}

DeviceRef UDevices::SafeInvalidDeviceRef()
{
    return DeviceRef{};
}

bool UDevices::IsValidDeviceRef(const DeviceRef& device)
{
    return RefNumber(device) != 0;
}

void UDevices::MakeIDString(const DeviceRef& device, unsigned char* text, unsigned char max)
{
    if (!text || max == 0)
        return;
    const std::string id =
        TCFString::CFPrintf("%u:%u", unsigned(GetDeviceBusType(device)), unsigned(RefNumber(device))).UTF8();
    const size_t length = std::min<size_t>(id.size(), size_t(max) - 1);
    text[0] = uint8_t(length);
    std::copy_n(id.begin(), length, text + 1);
}

StAcquireDevice::StAcquireDevice(const DeviceRef& device, bool exclusive)
    : fDevice(device), fExclusive(exclusive), fStatus(UDevices::AcquireDevice(device, exclusive))
{
}

StAcquireDevice::~StAcquireDevice()
{
    if (fStatus == kNoErr)
        UDevices::ReleaseDevice(fDevice, fExclusive);
}

void CDeviceMessenger::Install(CDeviceMessenger* messenger)
{
    std::lock_guard hold(sLock);
    sMessenger = messenger;
}

CDeviceMessenger* CDeviceMessenger::Installed()
{
    std::lock_guard hold(sLock);
    return sMessenger;
}

StAcquireDeviceWithMessage::~StAcquireDeviceWithMessage()
{
    if (fAcquired)
        UDevices::ReleaseDevice(fDevice, false);
}

void StAcquireDeviceWithMessage::Acquire(bool quiet)
{
    int32_t error = UDevices::AcquireDevice(fDevice, false);
    fAcquired = error == kNoErr;
    if (fAcquired) {
        UMMC::tInquiry inquiry;
        error = UMMC::Inquiry(fDevice, inquiry);
    }
    if (error == kNoErr)
        return;
    if (fAcquired) {
        UDevices::ReleaseDevice(fDevice, false);
        fAcquired = false;
    }
    if (!quiet)
        if (CDeviceMessenger* messenger = CDeviceMessenger::Installed())
            messenger->ShowDeviceMessage(kDeviceMessagesListID, kDeviceNotAnsweringIndex, error);
    LException::Throw(kErrQuietCancel);
}
