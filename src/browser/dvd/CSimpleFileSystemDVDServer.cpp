/*
 * Reads the files of a DVD-Video by relative name, from a folder or mounted volume through the
 * platform's files, or from a drive's disc through a UDF volume built on raw sector reads.
 * GetFileSize and Read both go through ActivateFile, which keeps one file open so that a run of
 * reads of the same name costs one lookup. A drive must first be taken with StartAccess, which
 * acquires it and opens the volume; StopAccess with `release` undoes both. For places on disk, a
 * stamp made of dates and sizes tells whether the contents changed since they were last looked at.
 */
#include "browser/dvd/CSimpleFileSystemDVDServer.h"
#include "images/UImageMounter.h"

#include "platform/Errors.h"
#include "platform/scsi/Discovery.h"
#include "platform/scsi/Mmc.h"
#include "platform/scsi/SimulatedDrive.h"
#include "platform/scsi/TDriver.h"
#include "platform/scsi/Transport.h"
#include "recording/devices/DriveAccess.h"
#include "recording/devices/UDevices.h"
#include "recording/devices/UMMC.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// StartAccess refuses a medium that reports another block size, so DriveBytes can rely on this one
// for all its arithmetic.
constexpr int64_t kSectorSize = 2048;
// Sectors asked of the drive in one READ: the volume reader asks for small runs, the VOB reader for
// large ones.
constexpr uint32_t kSectorsPerRead = 32;
// A drive's read of a name that opens no file.
constexpr int32_t kErrNoOpenFile = -11;

// The cast matters: toupper is undefined for negative values, which a plain char of 0x80 or more
// may be. The sizes are compared first because std::equal reads as many characters of `b` as `a`
// has.
bool SameFolded(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// The components of a relative name; false for one that would leave the root.
bool SplitName(const char* name, std::vector<std::string>& parts)
{
    parts.clear();
    std::string part;
    // The closing null is handled as one more separator, so the last component is stored by the
    // same branch as the others. "VIDEO_TS//./VTS_01_1.VOB" gives two parts, while "a/../b" is
    // refused although it would stay inside the root.
    for (const char* c = name;; ++c) {
        if (*c == '/' || *c == '\0') {
            if (part == "..")
                return false;
            if (!part.empty() && part != ".")
                parts.push_back(part);
            part.clear();
            if (*c == '\0')
                break;
        } else {
            part += *c;
        }
    }
    // A name without a real component, such as "/" or ".", is refused too, so it can't stand for
    // the root itself.
    return !parts.empty();
}

// The path under `root` whose components match `parts` without regard to case; empty when any is
// missing.
std::string FindFolded(const std::string& root, const std::vector<std::string>& parts)
{
    std::string path = root;
    for (const std::string& part : parts) {
        std::vector<platform::FolderEntry> entries;
        if (platform::ListFolder(path, entries) != kNoErr)
            return {};
        // An exact match is preferred, since a case-sensitive disk may hold two names that differ
        // in case alone.
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&part](const platform::FolderEntry& e) { return e.name == part; });
        const auto folded =
            found != entries.end()
                ? found
                : std::find_if(entries.begin(), entries.end(),
                               [&part](const platform::FolderEntry& e) { return SameFolded(e.name, part); });
        if (folded == entries.end())
            return {};
        // The spelling found on disk is used, not the one asked for; a case-sensitive disk would
        // not open the latter.
        path += "/" + folded->name;
    }
    return path;
}

// Works in unsigned numbers because the product overflows, which is undefined for signed ones. The
// result depends on the order of the values as well as on the values.
void MixStamp(int64_t& stamp, int64_t value)
{
    stamp = int64_t((uint64_t(stamp) ^ uint64_t(value)) * 0x100000001B3ULL);
}

}  // namespace

// ---- the base

int32_t CSimpleFileSystemDVDServer::StartAccess()
{
    fHasAccess = true;
    return kNoErr;
}

void CSimpleFileSystemDVDServer::StopAccess(bool)
{
    fHasAccess = false;
}

void CSimpleFileSystemDVDServer::SetLocation(const std::string& path)
{
    fLocation = path;
    fHasLocation = true;
}

bool CSimpleFileSystemDVDServer::GetLocation(std::string& path) const
{
    path = fHasLocation ? fLocation : std::string();
    return fHasLocation;
}

// Gives 0 when there is no location or it can't be examined. Without a VIDEO_TS folder the stamp
// is just the location's date in whole seconds.
int64_t CSimpleFileSystemDVDServer::GetModificationTime() const
{
    if (!fHasLocation)
        return 0;
    platform::ItemInfo info;
    if (platform::GetItemInfo(fLocation, info) != kNoErr)
        return 0;
    // The location's own date changes when a VIDEO_TS folder is put in or taken out, but not while the
    // files of one are copied in: the files' dates and sizes count too, so that a disc copied in a
    // second or more is read again once it is whole.
    int64_t stamp = info.modifiedNanoseconds / 1'000'000'000;
    const std::string videoTS = FindFolded(fLocation, {kVideoTSFolderName});
    if (videoTS.empty())
        return stamp;
    std::vector<platform::FolderEntry> entries;
    platform::ListFolder(videoTS, entries);
    for (const platform::FolderEntry& entry : entries) {
        platform::ItemInfo file;
        // A file that went away after the listing is passed over; its absence shows in the stamp
        // because nothing is mixed in for it.
        if (platform::GetItemInfo(videoTS + "/" + entry.name, file) != kNoErr)
            continue;
        MixStamp(stamp, file.size);
        MixStamp(stamp, file.modifiedNanoseconds);
    }
    // 0 is kept for a location that can't be examined, so a mixed stamp that happens to be 0
    // becomes 1.
    return stamp == 0 ? 1 : stamp;
}

// Examines the disk at each call. fLastSeen starts at 0, so a location that exists counts as dirty
// until SetDirty(false) has recorded its stamp. Without a location the stamp stays 0, and such a
// file system turns dirty only through SetDirty(true).
bool CSimpleFileSystemDVDServer::IsDirty() const
{
    return GetModificationTime() != fLastSeen;
}

// Storing one less than the present stamp makes the next comparison fail: a stamp of 500 is
// remembered as 499, and IsDirty is true with nothing changed on disk.
void CSimpleFileSystemDVDServer::SetDirty(bool dirty)
{
    fLastSeen = GetModificationTime() - (dirty ? 1 : 0);
}

void CSimpleFileSystemDVDServer::Unmount(bool) {}

// ---- folders and volumes

CSimpleFileSystemBigFile::CSimpleFileSystemBigFile(eSimpleFileSystemDVDServerType kind,
                                                   const std::string& root)
    : CSimpleFileSystemDVDServer(kind), fRoot(root)
{
    SetLocation(root);
}

// A name that can't be opened is not remembered, so it is searched for again at the next call and
// found once the file has been copied in.
void CSimpleFileSystemBigFile::ActivateFile(const char* name)
{
    const std::string wanted = name != nullptr ? name : "";
    if (wanted == fCurrentName && (fFile.IsOpen() || wanted.empty()))
        return;
    fFile.Close();
    fCurrentName.clear();
    fFileSize = 0;
    std::vector<std::string> parts;
    if (wanted.empty() || !SplitName(wanted.c_str(), parts))
        return;
    const std::string path = FindFolded(fRoot, parts);
    platform::ItemInfo info;
    if (path.empty() || platform::GetItemInfo(path, info) != kNoErr || info.kind != platform::ItemKind::kFile)
        return;
    if (fFile.Open(path, platform::OpenMode::kRead) != kNoErr)
        return;
    // The name is recorded only after the open succeeded. The size is the one at that moment; a
    // file that grows while open is still read up to the old size.
    fFileSize = info.size;
    fCurrentName = wanted;
}

int32_t CSimpleFileSystemBigFile::StartAccess()
{
    // Closing the open file makes the first read afterwards look the name up again and take a
    // fresh size.
    ActivateFile(nullptr);
    return CSimpleFileSystemDVDServer::StartAccess();
}

void CSimpleFileSystemBigFile::StopAccess(bool release)
{
    ActivateFile(nullptr);
    CSimpleFileSystemDVDServer::StopAccess(release);
}

int64_t CSimpleFileSystemBigFile::GetFileSize(const char* name)
{
    ActivateFile(name);
    return fFile.IsOpen() ? fFileSize : 0;
}

int32_t CSimpleFileSystemBigFile::Read(const char* name, int64_t offset, int32_t count, void* buffer)
{
    ActivateFile(name);
    if (!fFile.IsOpen())
        return 0;
    // Keeps the read inside the file, so one that runs over the end is shortened rather than
    // failed. In a file of 5000 bytes, 2048 bytes asked at 4096 become 904, and an offset of 9000
    // gives 0.
    offset = std::clamp<int64_t>(offset, 0, fFileSize);
    count = int32_t(std::min<int64_t>(count, fFileSize - offset));
    if (count <= 0)
        return count;
    size_t done = 0;
    const int32_t error = fFile.ReadAt(offset, {static_cast<uint8_t*>(buffer), size_t(count)}, done);
    if (error != kNoErr)
        return error;
    return int32_t(done);
}

std::string CSimpleFileSystemBigFile::GetVolumeName() const
{
    platform::VolumeInfo volume;
    if (fKind != kSimpleFileSystemVolume || platform::GetVolumeOf(fRoot, volume) != kNoErr)
        return {};
    return volume.name;
}

void CSimpleFileSystemBigFile::Unmount(bool eject)
{
    // The file is closed before the volume is unmounted, as an open file would keep it in use. For
    // a folder this is all that happens, whatever `eject` says.
    StopAccess(true);
    if (fKind != kSimpleFileSystemVolume)
        return;
    platform::VolumeInfo volume;
    if (platform::GetVolumeOf(fRoot, volume) != kNoErr)
        return;
    const TDriver driver = TDriver::GetVolumeDriver(volume.refNum);
    if (eject)
        driver.UnmountAndEjectAll();
    else
        driver.UnmountAll();
}

// ---- drives

// The disc's sectors through the drive the file system holds.
class CSimpleFileSystemQS::DriveBytes : public platform::ByteSource {
public:
    DriveBytes(const DeviceRef& device, int64_t length) : fDevice(device), fLength(length) {}

    int64_t Length() const override { return fLength; }

    // Fills `into` whole or returns an error; a range that passes the end of the disc is refused,
    // not shortened. Bytes needn't begin on a sector: for 5000 bytes at offset 3000, lba is 1 and
    // skip 952, so sectors 1 to 3 are read and the copy starts 952 bytes into them.
    int32_t ReadAt(int64_t offset, std::span<uint8_t> into) override
    {
        if (offset < 0 || offset + int64_t(into.size()) > fLength)
            return kErrEndOfFile;
        size_t done = 0;
        while (done < into.size()) {
            const int64_t position = offset + int64_t(done);
            const uint32_t lba = uint32_t(position / kSectorSize);
            const size_t skip = size_t(position % kSectorSize);
            const size_t wanted = into.size() - done;
            // Rounds up to whole sectors and caps the run at 32, or 64 KB; a longer request goes
            // round the loop again.
            const uint32_t sectors = std::min<uint32_t>(
                kSectorsPerRead, uint32_t((skip + wanted + kSectorSize - 1) / kSectorSize));
            fBuffer.resize(size_t(sectors) * kSectorSize);
            const int32_t error = UDevices::WithTransport(fDevice, [&](platform::scsi::Transport& transport) {
                return UMMC::Read10(transport, lba, sectors, fBuffer.data());
            });
            if (error != kNoErr)
                return error;
            const size_t take = std::min(wanted, fBuffer.size() - skip);
            // Only the first round can have a `skip` other than 0, because each full round ends on
            // a sector boundary.
            std::copy_n(fBuffer.begin() + ptrdiff_t(skip), take, into.begin() + ptrdiff_t(done));
            done += take;
        }
        return kNoErr;
    }

private:
    DeviceRef fDevice{};
    int64_t fLength = 0;
    // Kept between calls to save an allocation for each read, so two reads must not run at once.
    std::vector<uint8_t> fBuffer;
};

CSimpleFileSystemQS::CSimpleFileSystemQS(const DeviceRef& device)
    : CSimpleFileSystemDVDServer(kSimpleFileSystemDrive), fDevice(device)
{
    tDriveRecord record;
    // A drive that isn't found leaves fDeviceOpen false. The object stays usable: StartAccess then
    // reports no such drive and GetDiscIsInDrive says no.
    if (DriveAccess::Find(UDevices::RefNumber(device), record) != kNoErr)
        return;
    fDeviceOpen = true;
    fName = TCFString(record.fVendor + " " + record.fModel);
    fGUIDName = UDevices::GetGUIDString(device);
}

CSimpleFileSystemQS::~CSimpleFileSystemQS()
{
    StopAccess(true);
}

bool CSimpleFileSystemQS::GetDiscIsInDrive() const
{
    if (!fDeviceOpen)
        return false;
    platform::scsi::Result result;
    const int32_t error = UDevices::WithTransport(fDevice, [&result](platform::scsi::Transport& transport) {
        // The result is carried out through the capture and kNoErr returned, so that `error` tells
        // of reaching the drive and `result` of what the drive answered.
        result = UMMC::TestUnitReady(transport);
        return kNoErr;
    });
    if (error == kErrFileBusy)
        return true;  // someone else holds the drive, a recorder say: its medium is in
    if (error != kNoErr || result.error != kNoErr)
        return false;
    // When the command did not succeed, the sense data decides. The shift leaves the main code
    // without its qualifier, so every variant of a missing medium is treated alike.
    if (result.Ok())
        return true;
    // Becoming ready or busy counts as a medium in the drive; no medium does not.
    return result.sense.key == platform::mmc::kNotReady &&
           result.sense.asc != (platform::mmc::kAscMediumNotPresent >> 8);
}

std::string CSimpleFileSystemQS::GetMediumMountPoint() const
{
    platform::scsi::DriveInfo info;
    if (!fDeviceOpen || platform::scsi::FindDrive(UDevices::RefNumber(fDevice), info) != kNoErr)
        return {};
    // A drive's disc, simulated or real, is mounted as read through the drive, at its node.
    std::string mountPoint;
    int16_t refNum = 0;
    return UImageMounter::FindMountedImage(info.node, mountPoint, refNum) == kNoErr ? mountPoint
                                                                                    : std::string();
}

// Goes from the cheap refusals to acquiring the drive, waiting for it, and opening its volume.
// Calling it again while the volume is held does nothing.
int32_t CSimpleFileSystemQS::StartAccess()
{
    if (fVolumeHeld)
        return kNoErr;
    fHasAccess = false;
    if (!fDeviceOpen)
        return kErrNoSuchDrive;
    // A disc that the system has mounted is read through its volume; the drive is left alone.
    if (DriveAccess::IsMounted(UDevices::RefNumber(fDevice)) || !GetMediumMountPoint().empty())
        return kNoUsableMedium;
    int32_t result = UDevices::AcquireDevice(fDevice, true);
    if (result != kNoErr)
        return result;
    uint32_t lastBlock = 0;
    uint32_t blockSize = 0;
    result = UDevices::WithTransport(fDevice, [&](platform::scsi::Transport& transport) {
        // A drive that stays busy must not hold the main thread for ever.
        int32_t error = UMMC::WaitUntilReady(transport, nullptr, kReadyWaitMs);
        if (error == kNoErr)
            error = UMMC::ReadCapacity(transport, lastBlock, blockSize);
        return error;
    });
    if (result == kNoErr && blockSize != kSectorSize)
        result = kNoUsableMedium;
    if (result == kNoErr) {
        // READ CAPACITY gives the address of the last block, so one is added for the count, after
        // widening so that it can't wrap. A last block of 2295103 means 2295104 sectors, or
        // 4700372992 bytes.
        fBytes = std::make_unique<DriveBytes>(fDevice, (int64_t(lastBlock) + 1) * kSectorSize);
        int32_t error = kNoErr;
        fVolume = platform::OpenUdfVolume(*fBytes, error);
        if (!fVolume)
            result = kNoUsableMedium;
    }
    // Each failure after the acquisition ends here, so the drive is never left acquired without an
    // open volume. The volume goes before the bytes it reads through.
    if (result != kNoErr) {
        fVolume.reset();
        fBytes.reset();
        UDevices::ReleaseDevice(fDevice, true);
        return result;
    }
    fVolumeHeld = true;
    fHasAccess = true;
    return kNoErr;
}

// Without `release` only the file is closed and the access flag cleared; the drive stays acquired
// and its volume open. Calling it twice is harmless, since fVolumeHeld guards the release.
void CSimpleFileSystemQS::StopAccess(bool release)
{
    // The order runs from user to used: the file, the volume it belongs to, the sectors below
    // that, and last the drive.
    ActivateFile(nullptr);
    if (fVolumeHeld && release) {
        fVolume.reset();
        fBytes.reset();
        UDevices::ReleaseDevice(fDevice, true);
        fVolumeHeld = false;
    }
    fHasAccess = false;
}

void CSimpleFileSystemQS::ActivateFile(const char* name)
{
    const std::string wanted = name != nullptr ? name : "";
    if (wanted == fCurrentName && (fFile || wanted.empty()))
        return;
    fFile.reset();
    fCurrentName.clear();
    fFileSize = 0;
    std::vector<std::string> parts;
    if (!fVolumeHeld || !fVolume || wanted.empty() || !SplitName(wanted.c_str(), parts))
        return;
    std::string path;
    for (const std::string& part : parts) {
        std::vector<platform::VolumeItem> items;
        if (fVolume->List(path.empty() ? "/" : path, items) != kNoErr)
            return;
        const auto found = std::find_if(items.begin(), items.end(), [&part](const platform::VolumeItem& i) {
            return SameFolded(i.name, part);
        });
        if (found == items.end())
            return;
        path += "/" + found->name;
        // Each level overwrites the size, so the last component's remains. A search that fails
        // halfway may leave a folder's size here, which is why GetFileSize looks at fFile first.
        fFileSize = found->size;
    }
    if (fVolume->Open(path, fFile) != kNoErr) {
        fFile.reset();
        fFileSize = 0;
        return;
    }
    fCurrentName = wanted;
}

int64_t CSimpleFileSystemQS::GetFileSize(const char* name)
{
    ActivateFile(name);
    return fFile ? fFileSize : 0;
}

int32_t CSimpleFileSystemQS::Read(const char* name, int64_t offset, int32_t count, void* buffer)
{
    ActivateFile(name);
    if (!fFile)
        return kErrNoOpenFile;
    offset = std::clamp<int64_t>(offset, 0, fFileSize);
    count = int32_t(std::min<int64_t>(count, fFileSize - offset));
    if (count <= 0)
        return count;
    size_t done = 0;
    const int32_t error = fFile->Read(offset, {static_cast<uint8_t*>(buffer), size_t(count)}, done);
    // The callers take a negative result for a failure and a positive one for a byte count, so a
    // positive error code has its sign turned.
    if (error != kNoErr)
        return error > 0 ? -error : error;
    return int32_t(done);
}

void CSimpleFileSystemQS::Unmount(bool eject)
{
    // The drive is given back before the eject command, which goes through a transport of its own.
    // A failure of that command isn't reported.
    StopAccess(true);
    if (!eject || !fDeviceOpen)
        return;
    UDevices::WithTransport(fDevice, [](platform::scsi::Transport& transport) {
        return UMMC::StartStopUnit(transport, false, true, false);
    });
}
