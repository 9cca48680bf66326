/*
 * Finds optical drives and lets callers query, read, lock, unmount and eject them through light
 * handles. Lookups go through a process-wide registry, so handles of one drive share a Drive
 * object, and a lookup that finds nothing gives an empty handle that the methods test for first.
 * Commands pass through Drive::Run, which opens the device, executes and closes again; Drive::In
 * adds the reply buffer and trims it to what the drive sent. Failed results are turned into the
 * program's error codes by DeviceError. Mounts are read from the system's mount table and released
 * over D-Bus, which has to succeed before an eject is tried.
 */
#include "platform/scsi/TDriver.h"

#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/scsi/MountMap.h"
#include "platform/scsi/Transport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace mmc = platform::mmc;
using platform::scsi::Command;
using platform::scsi::Direction;
using platform::scsi::DriveInfo;
using platform::scsi::Result;

// An empty handle, equal in effect to what the lookups below return when no drive matches.
const TDriver TDriver::Null;

namespace {

// Shared by the whole process and atomic, because SetTOCRetryPause may change it while another
// thread is between attempts in ReadFullTOC.
std::atomic<uint32_t> sTOCRetryPauseMs = 5;

}  // namespace

// What the handles of one drive share. It keeps only the drive's description and no open device,
// so the methods can be const and a burn or another program is not kept out between commands.
struct TDriver::Drive {
    DriveInfo info;

    // One command on the drive, opened shared for its time. A drive that reports a changed medium is
    // asked once more, since that report is news rather than a refusal.
    Result Run(Command command) const
    {
        // Declared here so that the device closes on return, whichever way the method ends.
        std::unique_ptr<platform::scsi::Transport> transport;
        Result result;
        result.error = platform::scsi::OpenTransport(info.node, false, transport);
        if (result.error != kNoErr)
            return result;
        // The command stays intact for a possible second run, and its data still points to the
        // caller's buffer. Only one repeat is made; a second unit attention goes back to the
        // caller as a failure.
        result = transport->Execute(command);
        if (result.Failed(mmc::kUnitAttention, result.sense.Code()))
            result = transport->Execute(command);
        return result;
    }
    // Runs a command that reads. lengthAt is the offset of the 16-bit allocation length in the
    // command block; 0 means the command has no such field, which is free for this use because
    // byte 0 holds the operation code. After a failure data keeps its full requested size, so
    // callers must test the result before they trust the size.
    Result In(Command command, std::vector<uint8_t>& data, size_t length, size_t lengthAt) const
    {
        // The buffer gets its final size before the command refers to it; a later growth could
        // move it and leave the command with a stale address.
        data.assign(length, 0);
        command.direction = Direction::kFromDevice;
        command.data = data;
        if (lengthAt)
            command.Put16(lengthAt, uint16_t(std::min<size_t>(length, 0xFFFF)));
        Result result = Run(command);
        // The residual is the part the drive did not fill: 1024 bytes asked with a residual of
        // 1000 leave 24. The clamp keeps a negative or oversized residual from turning into a huge
        // size.
        if (result.Ok())
            data.resize(length - size_t(std::clamp<int64_t>(result.residual, 0, int64_t(length))));
        return result;
    }
    // The profile of the medium now in the drive, or kProfileNone when the command fails or the
    // answer is shorter than the header. Each call asks the drive again.
    uint16_t CurrentProfile() const
    {
        std::vector<uint8_t> data;
        Command command = Command::Make(mmc::kGetConfiguration);
        command.block[1] = mmc::kConfigurationOne;
        if (!In(command, data, mmc::kConfigurationHeaderLength, 7).Ok() ||
            data.size() < mmc::kConfigurationHeaderLength)
            return mmc::kProfileNone;
        platform::Reader<platform::ByteOrder::kBigEndian> in(data);
        // The header starts with a 4-byte length and 2 further bytes; the current profile is in
        // bytes 6 and 7.
        in.Skip(6);
        return in.U16();
    }
    // The profiles the drive can handle at all, whatever medium is in it. An empty list means the
    // drive could not be asked or did not return the profile list feature.
    std::vector<uint16_t> Profiles() const
    {
        std::vector<uint8_t> data;
        Command command = Command::Make(mmc::kGetConfiguration);
        command.block[1] = mmc::kConfigurationOne;
        command.Put16(2, mmc::kFeatureProfileList);
        std::vector<uint16_t> profiles;
        if (!In(command, data, 1024, 7).Ok())
            return profiles;
        try {
            platform::Reader<platform::ByteOrder::kBigEndian> in(data);
            in.Skip(mmc::kConfigurationHeaderLength);
            // A drive may answer with a later feature when it lacks the requested one, so the code
            // is checked before the bytes are taken as profiles.
            if (in.U16() != mmc::kFeatureProfileList)
                return profiles;
            // Skips the byte with version and flags. The next byte is the length of the list that
            // follows; a length of 8 holds two descriptors of 4 bytes.
            in.Skip(1);
            auto list = in.Sub(in.U8());
            while (list.Remaining() >= mmc::kProfileDescriptorLength) {
                profiles.push_back(list.U16());
                // The rest of a descriptor tells whether the profile is current, which is not
                // needed here.
                list.Skip(2);
            }
        } catch (const std::exception&) {
            // A short answer lists what it holds.
        }
        return profiles;
    }
    // Reads the mount table afresh at each call, which UnmountVolumes relies on to see the effect
    // of its requests. A device number of 0 stands for no known block device and gives no mounts.
    std::vector<platform::scsi::MountEntry> Mounts() const
    {
        std::vector<platform::scsi::MountEntry> mounts;
        if (info.deviceNumber == 0 || platform::scsi::ReadMountInfo(mounts) != kNoErr)
            return {};
        return platform::scsi::MountsOfDevice(mounts, info.deviceNumber);
    }
};

namespace {

// Handles of one drive share one object, so that handles compare by the drive they denote.
class Drives {
public:
    static Drives& Shared()
    {
        static Drives drives;
        return drives;
    }
    std::shared_ptr<TDriver::Drive> For(const DriveInfo& info)
    {
        std::lock_guard hold(fLock);
        // Indexing creates an empty entry for a drive seen for the first time, which the next step
        // fills. Entries are not removed, so a drive keeps its object even when no handle refers
        // to it.
        auto& drive = fByRef[info.ref];
        if (!drive)
            drive = std::make_shared<TDriver::Drive>();
        // The object is kept but its description is replaced, so handles made earlier also see the
        // newest one.
        drive->info = info;
        return drive;
    }

private:
    std::mutex fLock;
    std::map<platform::scsi::DriveRef, std::shared_ptr<TDriver::Drive>> fByRef;
};

// Meant for results already known to have failed; a successful one would end as kErrIO. An error
// from the system side wins over the drive's sense data.
int32_t DeviceError(const Result& result)
{
    if (result.error != kNoErr)
        return result.error;
    // The constant joins the additional sense code and its qualifier in 16 bits. Shifting by 8
    // leaves the code alone, so the variants for an open and a closed tray count as no medium too.
    if (result.sense.key == mmc::kNotReady && result.sense.asc == (mmc::kAscMediumNotPresent >> 8))
        return kErrNoSuchVolume;
    return kErrIO;
}

// Groups profiles into the coarser media types. Rewritable DVD-RW and DVD+RW share kMediaDvdRom,
// while kMediaDvdRecordable covers the write-once kinds. A failed CurrentProfile comes in as
// kProfileNone and ends as kMediaUnknown.
uint32_t MediaTypeOf(uint16_t profile)
{
    switch (profile) {
    case mmc::kProfileCdRom: return TDriver::kMediaCdRom;
    case mmc::kProfileCdR: return TDriver::kMediaCdR;
    case mmc::kProfileCdRw: return TDriver::kMediaCdRw;
    case mmc::kProfileDvdRom:
    case mmc::kProfileDvdMinusRwOverwrite:
    case mmc::kProfileDvdMinusRwSequential:
    case mmc::kProfileDvdPlusRw: return TDriver::kMediaDvdRom;
    case mmc::kProfileDvdRam: return TDriver::kMediaDvdRam;
    case mmc::kProfileDvdMinusR:
    case mmc::kProfileDvdMinusRDualLayer:
    case mmc::kProfileDvdMinusRDualLayerJump:
    case mmc::kProfileDvdPlusR:
    case mmc::kProfileDvdPlusRDualLayer: return TDriver::kMediaDvdRecordable;
    case mmc::kProfileBdRom: return TDriver::kMediaBdRom;
    case mmc::kProfileBdRSequential:
    case mmc::kProfileBdRRandom: return TDriver::kMediaBdR;
    case mmc::kProfileBdRe: return TDriver::kMediaBdRe;
    default: return TDriver::kMediaUnknown;
    }
}

// Returns a path without a slash unchanged, and an empty text for a path that ends in one.
std::string Basename(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Asks the system's disk service to unmount one file system.
int32_t UnmountThroughDiskService(const std::string& source)
{
    // The service names its objects after device nodes, so a source that is not under /dev, such
    // as a network share, has no object to ask.
    if (source.rfind("/dev/", 0) != 0)
        return kErrParam;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return kErrUnimplemented;
    std::string object = Basename(source);
    // D-Bus object paths allow only letters, digits and underscores between slashes. The cast
    // matters because isalnum is undefined for negative char values. A source of /dev/sr0 gives
    // the object name sr0.
    std::replace_if(
        object.begin(), object.end(), [](char c) { return !std::isalnum(uint8_t(c)); }, '_');
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.UDisks2", QString::fromStdString("/org/freedesktop/UDisks2/block_devices/" + object),
        "org.freedesktop.UDisks2.Filesystem", "Unmount");
    // Unmount takes a map of options; an empty one asks for the default behaviour, but the
    // argument must be there for the signature to match.
    call << QVariantMap();
    // Blocks the calling thread for up to 30 seconds, as flushing a file system can take time.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 30'000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return kNoErr;
    const QString error = reply.errorName();
    // These two errors mean that nobody is there to do the work. Any other failure, a timeout or a
    // denied permission included, is reported as a busy volume.
    if (error == "org.freedesktop.DBus.Error.ServiceUnknown" ||
        error == "org.freedesktop.DBus.Error.NoServer")
        return kErrUnimplemented;
    return kErrFileBusy;
}

}  // namespace

TDriver TDriver::GetDeviceDriver(platform::scsi::DriveRef drive)
{
    DriveInfo info;
    if (platform::scsi::FindDrive(drive, info) != kNoErr)
        return TDriver();
    return TDriver(Drives::Shared().For(info));
}

TDriver TDriver::GetDeviceDriver(const DeviceRef& device)
{
    return GetDeviceDriver(platform::scsi::DriveRefOf(device));
}

TDriver TDriver::GetVolumeDriver(int16_t volume)
{
    platform::VolumeInfo info;
    if (platform::GetVolume(volume, info) != kNoErr)
        return TDriver();
    // A volume may lie on a partition, whose number differs from that of the drive, so both the
    // volume's own device and the whole device around it are compared.
    const uint64_t whole = platform::scsi::SystemWholeDevice(info.device);
    std::vector<DriveInfo> drives;
    platform::scsi::ListDrives(drives);
    // Drives without a device number are passed over, since 0 could otherwise match a volume that
    // has no device either.
    for (const auto& drive : drives)
        if (drive.deviceNumber != 0 && (drive.deviceNumber == info.device || drive.deviceNumber == whole))
            return TDriver(Drives::Shared().For(drive));
    return TDriver();
}

// Returns how many handles were written, at most max, not how many drives exist. Without an array
// the count is 0.
int32_t TDriver::FindCDDrivers(TDriver* handles, int32_t max)
{
    std::vector<DriveInfo> drives;
    platform::scsi::ListDrives(drives);
    int32_t count = 0;
    for (const auto& drive : drives)
        if (count < max && handles)
            handles[count++] = TDriver(Drives::Shared().For(drive));
    return count;
}

// device may be null when only the yes or no is wanted; it is left as it was when the handle is
// empty.
bool TDriver::IsDeviceDriver(DeviceRef* device) const
{
    if (!fDrive)
        return false;
    if (device)
        *device = platform::scsi::MakeDeviceRef(fDrive->info.ref);
    return true;
}

bool TDriver::IsCDDriver() const
{
    return fDrive != nullptr;
}

// Sends TEST UNIT READY and reads the failure as well as the success. A sense key other than not
// ready, or a system error other than busy, counts as no medium.
bool TDriver::HasMedia() const
{
    if (!fDrive)
        return false;
    const Result result = fDrive->Run(Command::Make(mmc::kTestUnitReady));
    // A drive held by a burn has its medium in.
    if (result.Ok() || result.error == kErrFileBusy)
        return true;
    // A drive that is busy or becoming ready has its medium in.
    return result.error == kNoErr && result.sense.key == mmc::kNotReady &&
           result.sense.asc != (mmc::kAscMediumNotPresent >> 8);
}

std::vector<int16_t> TDriver::GetDriverVolumes() const
{
    std::vector<int16_t> volumes;
    // One reading of the mount table serves the drive's mounts and the volume of each.
    std::vector<platform::MountEntry> table;
    if (!fDrive || fDrive->info.deviceNumber == 0 || platform::ReadMountInfo(table) != kNoErr)
        return volumes;
    for (const auto& mount : platform::scsi::MountsOfDevice(table, fDrive->info.deviceNumber)) {
        platform::VolumeInfo volume;
        // One volume can be mounted at several places, so its number is added only the first time.
        if (platform::GetVolumeOf(mount.mountPoint, table, volume) == kNoErr &&
            std::find(volumes.begin(), volumes.end(), volume.refNum) == volumes.end())
            volumes.push_back(volume.refNum);
    }
    return volumes;
}

int32_t TDriver::CountDriverVolumes() const
{
    return int32_t(GetDriverVolumes().size());
}

// Writes at most max numbers and returns how many were written. A negative max counts as 0, and a
// null array gives 0 as well.
int32_t TDriver::GetDriverVolumes(int16_t* vRefNums, int32_t max) const
{
    const auto volumes = GetDriverVolumes();
    const int32_t count = std::min<int32_t>(int32_t(volumes.size()), std::max(max, 0));
    for (int32_t i = 0; i < count && vRefNums; ++i)
        vRefNums[i] = volumes[size_t(i)];
    return vRefNums ? count : 0;
}

// Tries every mount even after a failure and remembers the first error. The mount table decides at
// the end, not the replies: if no mount remains the call succeeds, even when a request had failed
// because its mount was already gone.
int32_t TDriver::UnmountVolumes() const
{
    if (!fDrive)
        return kErrNoSuchDrive;
    int32_t result = kNoErr;
    for (const auto& mount : fDrive->Mounts())
        if (const int32_t failed = UnmountThroughDiskService(mount.source);
            failed != kNoErr && result == kNoErr)
            result = failed;
    if (fDrive->Mounts().empty())
        return kNoErr;
    // All requests succeeded and yet something is still mounted, for instance a mount stacked
    // under another on the same point, so the drive counts as busy.
    return result == kNoErr ? kErrFileBusy : result;
}

bool TDriver::UnmountAll() const
{
    return UnmountVolumes() == kNoErr;
}

// The order matters: file systems go first so that no mounted medium is ejected, then our lock,
// then the tray. The result of the unlocking is not looked at, because the eject itself shows
// whether the medium was free.
bool TDriver::UnmountAndEjectAll() const
{
    if (!UnmountAll())
        return false;
    // A medium locked by us would stay in; a lock of another program makes the eject fail.
    LockMedia(false);
    Command eject = Command::Make(mmc::kStartStopUnit);
    // Load/eject bit set and start bit clear: stop the disc and open the tray.
    eject.block[4] = 0x02;
    return fDrive->Run(eject).Ok();
}

// Compares only the last path component, so sr0 and /dev/sr0 both match. Symbolic links are not
// resolved.
bool TDriver::OwnsDisk(const char* diskName) const
{
    if (!fDrive || !diskName || !*diskName)
        return false;
    const std::string name = Basename(diskName);
    // A name such as /dev/ has an empty last component, which would equal that of an empty sgNode;
    // hence the test for one.
    return name == Basename(fDrive->info.node) ||
           (!fDrive->info.sgNode.empty() && name == Basename(fDrive->info.sgNode));
}

uint8_t TDriver::GetDeviceBusType() const
{
    return fDrive ? uint8_t(fDrive->info.bus) : uint8_t(platform::scsi::kBusUnknown);
}

// Joins the parts that are known, as in "VENDOR MODEL, 1.00". Separators are added only after
// existing text, so a missing vendor leaves no leading space.
std::string TDriver::GetDeviceDescription() const
{
    if (!fDrive)
        return "";
    const auto& info = fDrive->info;
    std::string text = info.vendor;
    if (!info.model.empty())
        text += (text.empty() ? "" : " ") + info.model;
    if (!info.revision.empty())
        text += (text.empty() ? "" : ", ") + info.revision;
    return text;
}

// Describes what the drive can do, not the medium in it. A drive with CD-RW, both DVD recording
// families with their rewritable kinds, DVD+R DL and DVD-RAM gives "CD-R/RW, DVD±R/RW, DVD+R DL,
// DVD-RAM". An empty profile list gives an empty text.
std::string TDriver::GetDeviceType() const
{
    if (!fDrive)
        return "";
    const auto profiles = fDrive->Profiles();
    const auto has = [&](std::initializer_list<uint16_t> any) {
        return std::any_of(any.begin(), any.end(), [&](uint16_t profile) {
            return std::find(profiles.begin(), profiles.end(), profile) != profiles.end();
        });
    };
    std::vector<std::string> parts;
    // Within a family only the strongest ability is named, so the tests run from recordable down
    // to read-only.
    if (has({mmc::kProfileCdR, mmc::kProfileCdRw}))
        parts.push_back(has({mmc::kProfileCdRw}) ? "CD-R/RW" : "CD-R");
    else if (has({mmc::kProfileCdRom}))
        parts.push_back("CD-ROM");
    const bool minus = has({mmc::kProfileDvdMinusR}),
               minusRw = has({mmc::kProfileDvdMinusRwSequential, mmc::kProfileDvdMinusRwOverwrite});
    const bool plus = has({mmc::kProfileDvdPlusR}), plusRw = has({mmc::kProfileDvdPlusRw});
    // The joint form claims RW only if both families have it; a drive that rewrites just one of
    // them is shown as DVD±R.
    if (minus && plus)
        parts.push_back(minusRw && plusRw ? "DVD\u00B1R/RW" : "DVD\u00B1R");
    else if (minus)
        parts.push_back(minusRw ? "DVD-R/RW" : "DVD-R");
    else if (plus)
        parts.push_back(plusRw ? "DVD+R/RW" : "DVD+R");
    else if (has({mmc::kProfileDvdRom}))
        parts.push_back("DVD-ROM");
    if (has({mmc::kProfileDvdPlusRDualLayer}))
        parts.push_back("DVD+R DL");
    if (has({mmc::kProfileDvdMinusRDualLayer, mmc::kProfileDvdMinusRDualLayerJump}))
        parts.push_back("DVD-R DL");
    if (has({mmc::kProfileDvdRam}))
        parts.push_back("DVD-RAM");
    if (has({mmc::kProfileBdRSequential, mmc::kProfileBdRRandom}))
        parts.push_back(has({mmc::kProfileBdRe}) ? "BD-R/RE" : "BD-R");
    else if (has({mmc::kProfileBdRe}))
        parts.push_back("BD-RE");
    else if (has({mmc::kProfileBdRom}))
        parts.push_back("BD-ROM");
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}

// The response is cleared first, so it is all zero after any failure.
int32_t TDriver::GetMediaInfo(TDriverMediaInfo& response) const
{
    response = {};
    if (!fDrive)
        return kErrNoSuchDrive;
    // Only a missing medium ends the call here. Other failures go on to READ CAPACITY, whose own
    // result then decides.
    const Result ready = fDrive->Run(Command::Make(mmc::kTestUnitReady));
    if (!ready.Ok() && DeviceError(ready) == kErrNoSuchVolume)
        return kErrNoSuchVolume;
    std::vector<uint8_t> capacity;
    const Result read = fDrive->In(Command::Make(mmc::kReadCapacity), capacity, mmc::kReadCapacityLength, 0);
    if (!read.Ok())
        return DeviceError(read);
    if (capacity.size() < mmc::kReadCapacityLength)
        return kErrIO;
    // The reply is two big-endian words: the address of the last block, then the block size.
    platform::Reader<platform::ByteOrder::kBigEndian> in(capacity);
    const uint32_t last = in.U32();
    response.blockSize = in.U32();
    const uint16_t profile = fDrive->CurrentProfile();
    // A drive answers 0 for a blank medium; that medium has no blocks yet.
    response.blockCount = last == 0 && profile != mmc::kProfileDvdRam ? 0 : uint64_t(last) + 1;
    response.mediaType = MediaTypeOf(profile);
    return kNoErr;
}

int32_t TDriver::GetTOC1(uint8_t*, size_t) const
{
    return fDrive ? kErrParam : kErrNoSuchDrive;
}

int32_t TDriver::GetTOC4(uint8_t*, size_t) const
{
    return fDrive ? kErrParam : kErrNoSuchDrive;
}

// Gives the table as the drive sends it, header included. Up to four attempts are made with a
// pause before each repeat, so the default pause adds at most 15 ms. toc stays empty on failure.
int32_t TDriver::ReadFullTOC(std::vector<uint8_t>& toc) const
{
    toc.clear();
    if (!fDrive)
        return kErrNoSuchDrive;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(sTOCRetryPauseMs.load()));
        Command command = Command::Make(mmc::kReadTocPmaAtip);
        command.block[2] = mmc::kTocFormatFullToc;
        std::vector<uint8_t> data;
        const Result result = fDrive->In(command, data, 0xFFFE, 7);
        // Errors of the system, such as a busy device, go back at once; kErrIO alone is worth
        // another attempt.
        if (result.error != kNoErr && result.error != kErrIO)
            return result.error;
        if (result.Ok() && data.size() >= mmc::kTocHeaderLength) {
            // The first two bytes hold the length of what follows them, hence the 2. A disc with
            // one track has four descriptors of 11 bytes after the 4-byte header: 48 bytes in all,
            // with 46 in the length field. The smaller size wins if the drive sent less than it
            // announced.
            data.resize(std::min<size_t>(data.size(), size_t(platform::BigEndianReader(data).U16()) + 2));
            toc = std::move(data);
            return kNoErr;
        }
        // An illegal request or a missing medium will not change by waiting, so the remaining
        // attempts are dropped.
        if (result.sense.key == mmc::kIllegalRequest || DeviceError(result) == kErrNoSuchVolume)
            break;
    }
    return kErrNoSuchVolume;
}

void TDriver::SetTOCRetryPause(uint32_t milliseconds)
{
    sTOCRetryPauseMs = milliseconds;
}

// Copies as much of the full table as fits and does not report a cut. With a null buffer it only
// tells whether the table can be read.
int32_t TDriver::GetTOC6(uint8_t* buffer, size_t length) const
{
    std::vector<uint8_t> toc;
    if (const int32_t error = ReadFullTOC(toc))
        return error;
    if (buffer)
        std::copy_n(toc.begin(), std::min(toc.size(), length), buffer);
    return kNoErr;
}

// Yields the start of the last lead-out as a block address, which is the size of the disc in
// blocks. Any failure to read the table is folded into kErrDriverControl.
int32_t TDriver::GetTOC2(uint32_t& blocks) const
{
    blocks = 0;
    if (!fDrive)
        return kErrNoSuchDrive;
    std::vector<uint8_t> toc;
    if (ReadFullTOC(toc) != kNoErr)
        return kErrDriverControl;
    const size_t size = toc.size();
    bool anyTrack = false;
    uint32_t leadOut = 0;
    // The bound covers a whole descriptor, so an incomplete one at the end is ignored.
    for (size_t at = mmc::kTocHeaderLength; at + mmc::kFullTocDescriptorLength <= size;
         at += mmc::kFullTocDescriptorLength) {
        const uint8_t point = toc[at + 3];
        // Minutes, seconds and frames at 75 frames a second: 74:00:00 is 74 * 60 * 75 = 333000
        // frames.
        const uint32_t frames = uint32_t(toc[at + 8]) * 60 * 75 + uint32_t(toc[at + 9]) * 75 + toc[at + 10];
        // Points 1 to 99 are tracks; 0xA2 gives the start of a session's lead-out. Block 0 lies at
        // 00:02:00, so 150 frames come off and 333000 becomes 332850. The test for 150 prevents an
        // unsigned wrap, and the maximum picks the outermost session.
        if (point >= 1 && point <= 99)
            anyTrack = true;
        else if (point == 0xA2 && frames >= 150)
            leadOut = std::max(leadOut, frames - 150);
    }
    if (!anyTrack || leadOut == 0)
        return kErrDriverControl;
    blocks = leadOut;
    return kNoErr;
}

int32_t TDriver::GetCDText(uint8_t* buffer, size_t length) const
{
    if (!fDrive)
        return kErrNoSuchDrive;
    Command command = Command::Make(mmc::kReadTocPmaAtip);
    command.block[2] = mmc::kTocFormatCdText;
    std::vector<uint8_t> data;
    // At least the 4-byte header is requested and at most what the 16-bit length field can carry.
    // The copy below is still bound by the caller's length, so a length of 0 sends the command but
    // copies nothing.
    const Result result = fDrive->In(command, data, std::clamp<size_t>(length, 4, 0xFFFE), 7);
    if (!result.Ok())
        return DeviceError(result);
    if (buffer)
        std::copy_n(data.begin(), std::min(data.size(), length), buffer);
    return kNoErr;
}

// False also when the profile cannot be read, since that gives kProfileNone.
bool TDriver::IsDVDRAM() const
{
    return fDrive && fDrive->CurrentProfile() == mmc::kProfileDvdRam;
}

int32_t TDriver::LockMedia(bool lock) const
{
    if (!fDrive)
        return kErrParam;
    Command command = Command::Make(mmc::kPreventAllowMediumRemoval);
    // Bit 0 prevents removal; clearing it allows removal again.
    command.block[4] = lock ? 0x01 : 0x00;
    const Result result = fDrive->Run(command);
    return result.Ok() ? kNoErr : DeviceError(result);
}

int32_t TDriver::Quiescence(bool) const
{
    // The handle opens the device only for the time of a command, so nothing is held to give up.
    return fDrive ? kNoErr : kErrParam;
}

// Reads in batches into consecutive places of the buffer, which must hold count *
// kCdAudioSectorSize bytes whatever parts are chosen. A count of 0 succeeds without a command. If
// a batch fails, the earlier ones remain in the buffer.
int32_t TDriver::ReadCdBlocks(uint32_t start, uint32_t count, uint8_t* buffer, uint8_t expectedType,
                              uint8_t parts) const
{
    if (!fDrive || !buffer)
        return kErrParam;
    constexpr uint32_t kBatch = 27;  // blocks per command, under 64 KB
    for (uint32_t done = 0; done < count;) {
        // A count of 60 is read as 27, 27 and 6 blocks. With sectors of 2352 bytes a full batch is
        // 63504 bytes; 28 sectors would pass 65536.
        const uint32_t blocks = std::min(kBatch, count - done);
        std::span<uint8_t> data(buffer + size_t(done) * mmc::kCdAudioSectorSize,
                                size_t(blocks) * mmc::kCdAudioSectorSize);
        Command command = Command::Make(mmc::kReadCd, Direction::kFromDevice, data, mmc::kTimeoutTransfer);
        // The expected sector type sits in bits 2 to 4 of this byte.
        command.block[1] = uint8_t(expectedType << 2);
        command.Put32(2, start + done);
        command.Put24(6, blocks);
        command.block[9] = parts;
        const Result result = fDrive->Run(command);
        if (!result.Ok())
            return DeviceError(result);
        done += blocks;
    }
    return kNoErr;
}

int32_t TDriver::ReadAudio(uint32_t start, uint32_t count, uint8_t* buffer) const
{
    // Audio sectors only.
    if (const int32_t result = ReadCdBlocks(start, count, buffer, mmc::kReadCdAudio, mmc::kReadCdUserData))
        return result;
    // The drive delivers little-endian samples.
    const size_t bytes = size_t(count) * mmc::kCdAudioSectorSize;
    // Swaps each 16-bit sample to big-endian, so the bytes 34 12 become 12 34. The null buffer was
    // already refused by ReadCdBlocks.
    for (size_t i = 0; i + 1 < bytes; i += 2)
        std::swap(buffer[i], buffer[i + 1]);
    return kNoErr;
}

// Takes sectors of any type and leaves the bytes as the drive delivers them, without the swap that
// ReadAudio makes.
int32_t TDriver::ReadRawSectors(uint32_t start, uint32_t count, uint8_t* buffer) const
{
    return ReadCdBlocks(start, count, buffer, mmc::kReadCdAnyType, mmc::kReadCdWholeSector);
}

namespace {

// READ SUB-CHANNEL of a code: the text of `length` characters at byte 9 when the valid bit of byte 8 is
// set, else an empty text.
int32_t ReadCode(const TDriver::Drive& drive, uint8_t format, uint8_t track, size_t length, char* text)
{
    // text must have room for length + 1 characters. It is emptied before the command, so it is a
    // valid text on failure too. A disc without the code gives kNoErr and an empty text, so
    // callers must look at the text and not only at the result.
    if (!text)
        return kErrParam;
    text[0] = 0;
    Command command = Command::Make(mmc::kReadSubChannel);
    command.block[2] = 0x40;  // the Q sub-channel
    command.block[3] = format;
    command.block[6] = track;
    std::vector<uint8_t> data;
    const Result result = drive.In(command, data, mmc::kSubChannelCodeLength, 7);
    if (!result.Ok())
        return DeviceError(result);
    // A reply too short to hold the whole code is treated like one without a code.
    if (data.size() < 9 + length || !(data[8] & 0x80))
        return kNoErr;
    // Unprintable bytes become '?', so a zero byte cannot end the text early and its length stays
    // fixed.
    for (size_t i = 0; i < length; ++i)
        text[i] = std::isprint(data[9 + i]) ? char(data[9 + i]) : '?';
    text[length] = 0;
    return kNoErr;
}

}  // namespace

int32_t TDriver::ReadMCN(char* number) const
{
    // The catalog number has 13 characters, so number needs 14 bytes. It belongs to the whole
    // disc, hence track 0. An empty handle leaves the buffer untouched.
    return fDrive ? ReadCode(*fDrive, mmc::kSubChannelMediaCatalog, 0, 13, number) : kErrNoSuchDrive;
}

int32_t TDriver::ReadISRC(uint8_t track, char* isrc) const
{
    // An ISRC has 12 characters, so isrc needs 13 bytes.
    return fDrive ? ReadCode(*fDrive, mmc::kSubChannelTrackIsrc, track, 12, isrc) : kErrNoSuchDrive;
}

DriveInfo TDriver::Info() const
{
    // Returns a copy, which does not follow later updates made by the registry.
    return fDrive ? fDrive->info : DriveInfo();
}
