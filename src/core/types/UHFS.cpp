/*
 * Answers questions about mounted volumes, from the platform layer's volume records and from
 * statvfs. Lookups by reference number go through the helper Volume, while the tVolume form of
 * GetVolumeInfo also takes list indexes and feeds the free-space, read-only and size queries and
 * the listing in GetVolumes. CheckVolumeFreeSpace combines these queries before a save and turns a
 * lack of room into an exception. No state is kept between calls, so a caller that wants to notice
 * a change holds a tVolumeInfo snapshot and hands it to VolumeWasChanged.
 */
#include "core/types/UHFS.h"

#include "core/Failure.h"
#include "core/types/CBigFile.h"
#include "core/types/FilesInternal.h"
#include "core/types/Formatting.h"
#include "core/types/UFSSpec.h"
#include "core/types/Utilities.h"

#include <chrono>
#include <set>
#include <sys/statvfs.h>
#include <thread>

using namespace files_internal;

namespace {

// GetFSID matches these names exactly; a name missing here, such as "vfat", makes the volume
// foreign.
const std::set<std::string> kNativeFileSystems = {"ext2", "ext3",    "ext4",     "xfs",   "btrfs", "tmpfs",
                                                  "f2fs", "zfs",     "bcachefs", "jfs",   "hfs",   "hfsplus",
                                                  "apfs", "overlay", "reiserfs", "nilfs2"};
const std::set<std::string> kRemoteFileSystems = {"nfs",   "nfs4",       "cifs",      "smb3",
                                                  "smbfs", "9p",         "afs",       "ceph",
                                                  "davfs", "fuse.sshfs", "glusterfs", "fuse.rclone"};

// Reference number 0 stands for no volume and answers false without a lookup, so callers need no
// check of their own.
bool Volume(int16_t volume, platform::VolumeInfo& info)
{
    return volume != 0 && platform::GetVolume(volume, info) == 0;
}

}  // namespace

int32_t UHFS::ReadFromFile(int16_t fork, int32_t count, char* buffer, bool)
{
    if (count < 0)
        return kErrParam;
    if (count == 0)
        return kNoErr;
    return cHFSPlusFileIOPrimitives.ReadAtPosition(fork, count, buffer, false);
}

uint32_t UHFS::FinderTime()
{
    // The call blocks its thread for at least a second. The result counts sixtieths of a second on
    // the steady clock, so 2000 ms become 120, and setting the wall clock does not move it.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count() * 60 / 1000);
}

int32_t UHFS::FlushAllVolumes()
{
    std::vector<platform::VolumeInfo> volumes;
    int32_t result = platform::ListVolumes(volumes);
    for (const auto& volume : volumes) {
        // The test comes before the flush, so a failed listing flushes nothing and the first
        // volume that fails ends the loop with its code.
        if (result != kNoErr)
            break;
        result = CBigFile::FlushVolume(volume.refNum);
    }
    return result;
}

int32_t FlushAllVolumes()
{
    return UHFS::FlushAllVolumes();
}

// Takes the snapshot for VolumeWasChanged and throws on failure, unlike the overload for tVolume,
// which answers a code. The type of the second argument picks between them.
void UHFS::GetVolumeInfo(int16_t volume, tVolumeInfo& info)
{
    platform::VolumeInfo found;
    if (!Volume(volume, found))
        LException::Throw(kErrNoSuchVolume);
    struct statvfs numbers {};
    if (::statvfs(found.mountPoint.c_str(), &numbers) != 0)
        LException::Throw(platform::ErrorFromErrno(errno));
    platform::ItemInfo root;
    Check(platform::GetItemInfo(found.mountPoint, root));
    // The system keeps no write count; the blocks in use change with every write that sticks.
    info.writeCount = uint32_t(numbers.f_blocks - numbers.f_bfree);
    info.fileCount = uint32_t(numbers.f_files - numbers.f_ffree);
    // Nanoseconds since 1970 become whole seconds since 1904. A creation time of 0 stays 0 below
    // instead of turning into a date in 1970.
    info.modificationDate = uint32_t(root.modifiedNanoseconds / 1000000000 + kSecondsFrom1904To1970);
    info.creationDate =
        root.createdNanoseconds ? uint32_t(root.createdNanoseconds / 1000000000 + kSecondsFrom1904To1970) : 0;
}

bool UHFS::VolumeWasChanged(int16_t volume, const tVolumeInfo& info)
{
    // A volume that is gone by now throws from GetVolumeInfo rather than counting as changed. The
    // creation date takes no part in the comparison.
    tVolumeInfo now;
    GetVolumeInfo(volume, now);
    return now.writeCount != info.writeCount || now.fileCount != info.fileCount ||
           now.modificationDate != info.modificationDate;
}

uint32_t UHFS::GetFileType(const TFSSpec& item)
{
    if (!item.Exists())
        LException::Throw(kErrFileNotFound);
    // Folders answer the fixed kFolderType, so their Finder information is never read.
    if (item.IsFolder())
        return kFolderType;
    FInfo info;
    Check(UFSSpec::GetFinderInfo(item, info));
    return info.fdType;
}

uint16_t UHFS::GetFSID(int16_t volume)
{
    platform::VolumeInfo info;
    // An unknown volume gives the same 0 as kFSIDNative, so IsForeignFileSystem answers false for
    // it.
    if (!Volume(volume, info))
        return 0;
    if (info.fileSystem == "iso9660")
        return kFSIDISO9660;
    if (info.fileSystem == "cddafs" || info.fileSystem == "fuse.cddfs")
        return kFSIDAudioCD;
    return kNativeFileSystems.count(info.fileSystem) ? kFSIDNative : kFSIDForeign;
}

bool UHFS::IsForeignFileSystem(int16_t volume)
{
    return GetFSID(volume) != 0;
}

bool UHFS::IsISOFileSystem(int16_t volume)
{
    const uint16_t id = GetFSID(volume);
    return id == kFSIDISO9660 || id == kFSIDHighSierra;
}

bool UHFS::IsAudioCD(int16_t volume)
{
    return GetFSID(volume) == kFSIDAudioCD;
}

bool UHFS::IsRemote(int16_t volume)
{
    platform::VolumeInfo info;
    // The source counts too: rfind from position 0 matches only at the start, so "//server/share"
    // is remote whatever its file system is called.
    return Volume(volume, info) &&
           (kRemoteFileSystems.count(info.fileSystem) != 0 || info.source.rfind("//", 0) == 0);
}

bool IsRemote(int16_t volume)
{
    return UHFS::IsRemote(volume);
}

bool IsShared(int16_t)
{
    // Whether another machine reaches a volume through this one is the file servers' knowledge; the
    // system offers no way to ask, so no volume counts as shared.
    return false;
}

TCFString UHFS::GetVolName(int16_t volume)
{
    platform::VolumeInfo info;
    return Volume(volume, info) ? TCFString(info.name, kCFStringEncodingUTF8) : TCFString();
}

bool UHFS::SystemSupportsHFSPlusAPI()
{
    return CBigFile::SystemSupportsHFSPlusAPI();
}

bool UHFS::VolumeSupportsLargeFiles(int16_t volume)
{
    return CBigFile::VolumeSupportsBigFiles(volume);
}

int32_t UHFS::GetVolumeInfo(int16_t volume, tVolume& info)
{
    platform::VolumeInfo found;
    // Indexes start at 1001 for the first listed volume: with three volumes, 1003 reads element 2,
    // and 1004 gives 4 > 3 and thus kErrNoSuchVolume.
    if (volume > 1000) {
        std::vector<platform::VolumeInfo> volumes;
        const int32_t result = platform::ListVolumes(volumes);
        if (result != kNoErr)
            return result;
        if (size_t(volume - 1000) > volumes.size())
            return kErrNoSuchVolume;
        found = volumes[size_t(volume - 1001)];
    } else if (!Volume(volume, found)) {
        return kErrNoSuchVolume;
    }
    // Clearing comes after the lookups, so a failure leaves the caller's struct untouched, and
    // before the |= below, so no lock bit of an earlier volume survives.
    info = tVolume();
    // The limit of 27 keeps the name with its length byte inside the 32 bytes of tVolume::name.
    TCFString(found.name, kCFStringEncodingUTF8).PString(info.name.data(), 27);
    info.freeBytes = int64_t(found.freeBytes);
    info.totalBytes = int64_t(found.totalBytes);
    info.vRefNum = found.refNum;
    if (found.readOnly)
        info.attributes |= (found.fileSystem == "iso9660" || found.fileSystem == "udf")
                               ? kVolumeHardwareLocked
                               : kVolumeSoftwareLocked;
    return kNoErr;
}

// A failed lookup reads as no room at all, so CheckVolumeFreeSpace reports a lack of space instead
// of a missing volume.
int64_t UHFS::GetVolumeFreeBytes(int16_t volume)
{
    tVolume info;
    return GetVolumeInfo(volume, info) == kNoErr ? info.freeBytes : 0;
}

bool UHFS::IsVolumeReadOnly(int16_t volume)
{
    tVolume info;
    return GetVolumeInfo(volume, info) == kNoErr && (info.attributes & kVolumeLockedBits) != 0;
}

TCFString ReadOnlyVolumeMessage(int16_t volume)
{
    // The empty first parameter fills the place of ^0, so that the volume name lands on ^1.
    return SubstituteParams(TCFString("The volume “^1” is read-only, so nothing can be saved there. "
                                      "Choose a place on another volume."),
                            {TCFString(), UHFS::GetVolName(volume)});
}

TCFString FullVolumeMessage(int16_t volume)
{
    return SubstituteParams(TCFString("The disk “^1” is full. Make room on it, or choose a place on another "
                                      "disk, and try again."),
                            {TCFString(), UHFS::GetVolName(volume)});
}

int64_t UHFS::GetVolumeSize(int16_t volume)
{
    tVolume info;
    Check(GetVolumeInfo(volume, info));
    return info.totalBytes;
}

int32_t UHFSExtras::GetVolumes(std::vector<tVolume>& volumes, bool writableOnly)
{
    volumes.clear();
    // Only a failing GetVolumeInfo ends this loop, normally at the index after the last volume.
    // Callers therefore get kErrNoSuchVolume after a whole listing, not kNoErr.
    for (int16_t index = 1001;; ++index) {
        tVolume info;
        const int32_t result = UHFS::GetVolumeInfo(index, info);
        if (result != kNoErr)
            return result;
        if (info.totalBytes > 0 && !(writableOnly && (info.attributes & kVolumeLockedBits)))
            volumes.push_back(info);
    }
}

void FileUtilities::CheckVolumeFreeSpace(int64_t needed, const TFSSpec* replaced, int16_t volume,
                                         int16_t messageList, int16_t messageIndex)
{
    // This test comes first because a locked volume may have plenty of free bytes and would
    // otherwise pass the check below.
    if (UHFS::IsVolumeReadOnly(volume)) {
        const TCFString message = ReadOnlyVolumeMessage(volume);
        if (PostFailureMessage(message))
            LException::Throw(kErrQuietCancel);
        LException::Throw(kErrVolumeLocked, message);
    }
    // The space of the replaced item counts as available: with 500 bytes free and 300 in the old
    // file, a need of 700 passes. An exact fit passes as well.
    const int64_t available =
        (replaced ? UFSSpec::GetPhysicalSizeOnDisk(*replaced) : 0) + UHFS::GetVolumeFreeBytes(volume);
    if (available >= needed)
        return;
    // The user reads the message where it can be shown, and the caller learns that it was; without a
    // window to show it in, the message goes with the failure for whoever reports it.
    // One pass: a volume name that holds "^2" stays the name.
    const TCFString message =
        SubstituteParams(TCFString::Res(messageList, messageIndex),
                         {TCFString(), UHFS::GetVolName(volume), BytesToSmartMBString(Int64(needed), true),
                          BytesToSmartMBString(Int64(available), true)});
    if (PostFailureMessage(message))
        LException::Throw(kErrQuietCancel);
    LException::Throw(kErrDiskFull, message);
}
