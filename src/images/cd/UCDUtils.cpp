/*
 * Answers questions about mounted volumes and raw CD devices, and copies audio-CD track files out
 * into a folder. A volume number is resolved to its mount point and source device; the contents
 * file in the volume's root marks it as an audio CD and yields the disc id. CollectCDDATracks
 * gathers these answers for a list of files, and ExtractCDDATracks works through the gathered
 * specs and puts each finished copy into the list. Specs refer to files by position, so the list
 * must keep its order between the two steps. No state is kept between calls, so each query looks
 * at the volume again.
 */
#include "images/cd/UCDUtils.h"

#include "audio/sources/CTOC.h"
#include "audio/sources/UAudioExtractor.h"
#include "audio/sources/UCDDriverPool.h"
#include "core/CProgressIndicator.h"
#include "core/GivenUpFailure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/UFSSpec.h"
#include "platform/Files.h"
#include "platform/Plist.h"
#include "recording/WorkerThread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kDevicePrefix = "/dev/";
constexpr int32_t kSectorsPerSecond = 75;
// 150 sectors at 75 a second are the two seconds by which disc time runs ahead of the sector
// number: sector 0 lies at 00:02:00.
constexpr int32_t kLeadInSectors = 150;
// A user's cancel is turned into this code too, so a caller of the extraction sees one code for a
// stop.
constexpr int32_t kErrAlreadyReported = 1;

// `toc` keeps its old value unless the file reads and holds a table of contents.
bool ReadTOCFile(const std::string& mountPoint, std::vector<uint8_t>& toc)
{
    std::vector<uint8_t> bytes;
    return platform::ReadFile(mountPoint + "/" + UCDUtils::kTOCFileName, bytes) == kNoErr &&
           UCDUtils::TOCFromPlist(bytes, toc);
}

// Both outputs are written only once the lookup has succeeded.
bool MountPointOf(int16_t volume, std::string& mountPoint, platform::VolumeInfo* info = nullptr)
{
    platform::VolumeInfo found;
    if (platform::GetVolume(volume, found) != kNoErr)
        return false;
    mountPoint = found.mountPoint;
    if (info)
        *info = found;
    return true;
}

// The digits right after `prefix`, at most `most` of them; the rest of the path is the partition.
bool DiskNumber(const std::string& path, const char* prefix, size_t most, std::string& digits)
{
    if (path.rfind(prefix, 0) != 0)
        return false;
    size_t at = std::strlen(prefix);
    digits.clear();
    // Stops at the first character that is no digit, so "/dev/disk12s3" gives "12". The bound on
    // `at` is tested first, which keeps the loop inside the path.
    while (at < path.size() && std::isdigit(static_cast<unsigned char>(path[at])) && digits.size() < most)
        digits += path[at++];
    return !digits.empty();
}

// `into` must have room for a whole raw sector even though the request takes up only its first
// bytes, because the driver writes its answer over it.
int32_t ReadRawSector(int descriptor, uint8_t* into, int32_t sector)
{
    struct stat item = {};
    if (::fstat(descriptor, &item) != 0)
        return platform::ErrorFromErrno(errno);
    if (S_ISREG(item.st_mode)) {
        // An image of raw sectors stands in for the device.
        const off_t offset = off_t(sector) * UCDUtils::kRawSectorSize;
        // One pread may bring fewer bytes than asked for, so the loop goes on until the sector is
        // full. A file that ends inside the sector gives kErrEndOfFile, not a short sector.
        size_t done = 0;
        while (done < size_t(UCDUtils::kRawSectorSize)) {
            const ssize_t got = ::pread(descriptor, into + done, size_t(UCDUtils::kRawSectorSize) - done,
                                        offset + off_t(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return got == 0 ? kErrEndOfFile : platform::ErrorFromErrno(errno);
            done += size_t(got);
        }
        return kNoErr;
    }
    // The request names the sector by its time on the disc, counted from the lead-in; the answer
    // replaces the request in the buffer.
    const int32_t address = sector + kLeadInSectors;
    cdrom_msf msf = {};
    // Sector 16 has the address 166, which is minute 0, second 2, frame 16. The fields are plain
    // binary numbers of one byte each.
    msf.cdmsf_min0 = uint8_t(address / (60 * kSectorsPerSecond));
    msf.cdmsf_sec0 = uint8_t(address / kSectorsPerSecond % 60);
    msf.cdmsf_frame0 = uint8_t(address % kSectorsPerSecond);
    std::memcpy(into, &msf, sizeof msf);
    if (::ioctl(descriptor, CDROMREADRAW, into) != 0)
        return platform::ErrorFromErrno(errno);
    return kNoErr;
}

}  // namespace

int32_t UCDUtils::GetFSIDForVolume(int16_t volume, int16_t* id)
{
    *id = 0;
    std::string mountPoint;
    platform::VolumeInfo info;
    if (!MountPointOf(volume, mountPoint, &info))
        return kErrNoSuchVolume;
    std::vector<uint8_t> toc;
    // The contents file is looked at before the file-system type, so a disc mounted under some
    // other type name still counts as an audio CD.
    if (ReadTOCFile(mountPoint, toc)) {
        *id = kAudioCDFileSystem;
        return kNoErr;
    }
    const std::string& type = info.fileSystem;
    // The first character goes into the high byte: "ext4" gives 0x6578. A type name of fewer than
    // two characters leaves the id 0, and the result is still kNoErr.
    if (type.size() >= 2)
        *id = int16_t((uint8_t(type[0]) << 8) | uint8_t(type[1]));
    if (*id == kAudioCDFileSystemSwapped)
        *id = kAudioCDFileSystem;
    return kNoErr;
}

// A volume that cannot be looked up counts as no audio CD.
bool UCDUtils::IsCDDAVolume(int16_t volume)
{
    int16_t id = 0;
    return GetFSIDForVolume(volume, &id) == kNoErr &&
           (id == kAudioCDFileSystem || id == kAudioCDFileSystemSwapped);
}

int32_t UCDUtils::GetBSDDeviceForVolume(int16_t volume, std::string& path)
{
    path.clear();
    platform::VolumeInfo info;
    if (const int32_t error = platform::GetVolume(volume, info))
        return error;
    // Sources that are no device, such as a network share, are refused here. The length limit is
    // the five characters of the prefix and 63 of the name.
    if (info.source.rfind(kDevicePrefix, 0) != 0 || info.source.size() > 5 + 63)
        return kErrParam;
    path = info.source;
    return kNoErr;
}

// `raw` matters only for the numbered disk names; the Linux names further down come out the same
// either way.
std::string UCDUtils::MakeWholePath(const std::string& path, bool raw)
{
    std::string digits;
    if (DiskNumber(path, "/dev/rdisk", 6, digits) || DiskNumber(path, "/dev/disk", 7, digits))
        return std::string(raw ? "/dev/rdisk" : "/dev/disk") + digits;
    if (path.rfind(kDevicePrefix, 0) != 0 || path.size() <= 5)
        return std::string();
    const std::string name = path.substr(5);
    // A device in a subfolder, such as /dev/mapper/root, gives the empty text.
    if (name.find('/') != std::string::npos)
        return std::string();
    // Optical drives have no partitions.
    if (name.rfind("sr", 0) == 0)
        return path;
    // `end` comes to rest behind the last character that is no digit: at 3 in "sdb2", at 8 in
    // "nvme0n1p2".
    size_t end = name.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1])))
        --end;
    // nvme0n1p2 and mmcblk0p1 name their partitions after a "p"; sdb2 and vda1 straight after the disk.
    if (end > 1 && end < name.size() && name[end - 1] == 'p' &&
        std::isdigit(static_cast<unsigned char>(name[end - 2])))
        return kDevicePrefix + name.substr(0, end - 1);
    // Trailing digits are cut only behind known prefixes, because in other names, such as loop0,
    // the number belongs to the whole device.
    if (end > 0 && end < name.size() && name.rfind("sd", 0) == 0)
        return kDevicePrefix + name.substr(0, end);
    if (end > 0 && end < name.size() &&
        (name.rfind("vd", 0) == 0 || name.rfind("hd", 0) == 0 || name.rfind("xvd", 0) == 0))
        return kDevicePrefix + name.substr(0, end);
    // A whole device such as sdb or nvme0n1 has no partition part to cut and comes back unchanged.
    return path;
}

bool UCDUtils::IsCDROMVolume(int16_t volume)
{
    platform::VolumeInfo info;
    if (platform::GetVolume(volume, info) != kNoErr || !info.readOnly)
        return false;
    std::string device;
    if (GetBSDDeviceForVolume(volume, device) != kNoErr)
        return false;
    const std::string whole = MakeWholePath(device, true);
    if (whole.empty())
        return false;
    // O_NONBLOCK lets an optical drive be opened even when it has no disc ready; the read below
    // then decides.
    const int descriptor = ::open(whole.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    std::vector<uint8_t> sector(static_cast<size_t>(kRawSectorSize));
    // An ordinary disk does not answer the raw CD request, so a hard-disk partition mounted
    // read-only is not taken for a CD.
    const bool readable = ReadCDX(descriptor, sector.data(), 1, 0) == kNoErr;
    ::close(descriptor);
    return readable;
}

int32_t UCDUtils::GetTOCForAudioVolume(int16_t volume, uint8_t* toc, uint32_t length)
{
    std::memset(toc, 0, length);
    if (!IsCDDAVolume(volume))
        return kErrParam;
    std::string mountPoint;
    std::vector<uint8_t> bytes;
    // A volume can count as an audio CD by its file-system type alone. Without a readable contents
    // file the buffer then stays zero and the result is still kNoErr, so callers must be ready for
    // an all-zero table.
    if (!MountPointOf(volume, mountPoint) || !ReadTOCFile(mountPoint, bytes))
        return kNoErr;
    // A table longer than the caller's buffer is cut without an error.
    std::memcpy(toc, bytes.data(), std::min<size_t>(length, bytes.size()));
    return kNoErr;
}

// `toc` is replaced only on success.
bool UCDUtils::TOCFromPlist(std::span<const uint8_t> bytes, std::vector<uint8_t>& toc)
{
    platform::PlistValue root;
    if (platform::ReadPlist(bytes, root) != kNoErr)
        return false;
    const platform::PlistValue* data = root.Find(kTOCKey);
    if (!data || !data->Data())
        return false;
    toc = *data->Data();
    return true;
}

// 0 stands for failure, and CollectCDDATracks leaves out files whose disc gives it.
uint32_t UCDUtils::GetDiscIDForVolume(int16_t volume)
{
    std::vector<uint8_t> buffer(size_t(kTOCBufferSize), 0);
    if (GetTOCForAudioVolume(volume, buffer.data(), uint32_t(buffer.size())) != kNoErr)
        return 0;
    return DiscIDOfTOC(buffer);
}

uint32_t UCDUtils::DiscIDOfTOC(std::span<const uint8_t> toc)
{
    std::vector<uint8_t> buffer(size_t(kTOCBufferSize), 0);
    // Shorter tables are padded with zeros and longer ones cut, so the parser gets a buffer of the
    // same size here as by way of GetDiscIDForVolume, and both give the same id.
    std::copy_n(toc.begin(), std::min(toc.size(), buffer.size()), buffer.begin());
    try {
        CTOC parsed;
        parsed.InitializeFromDeviceTOC(buffer.data(), int32_t(buffer.size()), true, 0);
        return parsed.GetDiscID();
    } catch (...) {
        LogCaught();
        return 0;
    }
}

uint32_t UCDUtils::GetTrackForFile(const TFSSpec& file)
{
    try {
        if (!IsCDDAVolume(file.GetVolume()))
            return 0;
        std::vector<TFSSpec> contents;
        if (UFSSpec::GetFolderContents(TFSSpec(file.GetVolume(), file.GetParentID()), contents, true) !=
            kNoErr)
            return 0;
        // Entry 0 is the contents file, so a file's place in the listing is its track number: the
        // file at place 3 is track 3. The limit of 100 entries keeps the place at 99 or below.
        const size_t looked = std::min<size_t>(contents.size(), kMaxFolderEntries);
        for (size_t i = 1; i < looked; ++i)
            if (contents[i] == file)
                return i <= 99 ? uint32_t(i) : 0;
    } catch (...) {
        LogCaught();
    }
    return 0;
}

int32_t UCDUtils::GetISRCForFile(const TFSSpec& file, char* isrc)
{
    // Cleared before any test, so `isrc` must have room for 13 bytes on every path.
    std::memset(isrc, 0, 13);
    const uint32_t track = GetTrackForFile(file);
    if (track < 1 || track > 99 || !IsCDROMVolume(file.GetVolume()))
        return kErrParam;
    // Reading a track's ISRC takes the drive's sub-channel command, which the device layer offers
    // only to recorders.
    return kErrUnimplemented;
}

// Goes sector by sector and stops at the first error, with the sectors before it already in the
// buffer. A count of 0 succeeds without touching the buffer.
int32_t UCDUtils::ReadCDX(int descriptor, void* buffer, int32_t count, int32_t sector)
{
    if (count < 0 || sector < 0)
        return kErrParam;
    auto* into = static_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < count; ++i)
        if (const int32_t error = ReadRawSector(descriptor, into + size_t(i) * kRawSectorSize, sector + i))
            return error;
    return kNoErr;
}

int32_t UCDUtils::GetDeviceBlockSizeAndCount(int descriptor, uint32_t& blockSize, uint32_t& blockCount)
{
    blockSize = blockCount = 0;
    int size = 0;
    if (::ioctl(descriptor, BLKSSZGET, &size) != 0)
        return platform::ErrorFromErrno(errno);
    uint64_t bytes = 0;
    if (::ioctl(descriptor, BLKGETSIZE64, &bytes) != 0)
        return platform::ErrorFromErrno(errno);
    blockSize = uint32_t(size);
    // A device of 734003200 bytes in blocks of 2048 has 358400 blocks. A count beyond 32 bits is
    // held at UINT32_MAX, and a size of 0 gives 0 blocks instead of a division by zero.
    blockCount = size > 0 ? uint32_t(std::min<uint64_t>(bytes / uint64_t(size), UINT32_MAX)) : 0;
    return kNoErr;
}

// Keeps the order in which the discs first appear, each once.
void UCDUtils::ExtractDiscIDs(const std::vector<CDDATrackSpec>& specs, std::vector<uint32_t>& discIDs)
{
    discIDs.clear();
    for (const CDDATrackSpec& spec : specs)
        if (std::find(discIDs.begin(), discIDs.end(), spec.discID) == discIDs.end())
            discIDs.push_back(spec.discID);
}

void UCDUtils::CollectCDDATracks(const std::vector<TFSSpec>& files, std::vector<CDDATrackSpec>& specs,
                                 int64_t& sectors)
{
    specs.clear();
    sectors = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const TFSSpec& file = files[i];
        std::string device;
        if (!IsCDDAVolume(file.GetVolume()) || GetBSDDeviceForVolume(file.GetVolume(), device) != kNoErr)
            continue;
        const uint32_t discID = GetDiscIDForVolume(file.GetVolume());
        if (discID == 0)
            continue;
        CDDATrackSpec spec;
        // The position in `files` is how the extraction finds the entry to replace.
        spec.index = uint32_t(i);
        spec.discID = discID;
        spec.track = GetTrackForFile(file);
        spec.volume = file.GetVolume();
        spec.nodeID = file.GetNodeID();
        // At most 63 characters are copied, so the zero-filled array keeps its closing zero.
        std::strncpy(spec.deviceName.data(), device.c_str(), spec.deviceName.size() - 1);
        specs.push_back(spec);
        // A file without a track number keeps its spec but adds nothing here, as the extraction
        // skips it. A track of 10584000 bytes counts 4500 sectors, one minute.
        if (spec.track > 0)
            sectors += UFSSpec::GetLength(file) / kRawSectorSize;
    }
}

void UCDUtils::ProcessCDDB(std::vector<TFSSpec>& files)
{
    std::vector<CDDATrackSpec> specs;
    int64_t sectors = 0;
    CollectCDDATracks(files, specs, sectors);
    // With no title service the files keep their names, so their specs stay valid as they are.
}

void UCDUtils::ExtractCDDATracks(std::vector<TFSSpec>& files)
{
    std::vector<CDDATrackSpec> specs;
    int64_t sectors = 0;
    CollectCDDATracks(files, specs, sectors);
    if (sectors <= 0)
        return;
    TFSSpec folder;
    if (!gPrefs || !gPrefs->GetConvertedItemsFolder(folder, 0))
        LException::Throw(kErrParam,
                          TCFString("There is no folder for converted items to extract the tracks into."));
    CProgressIndicator plain;
    plain.SetTotalToDo(sectors);
    std::optional<GivenUpFailure> failure;
    // The work borrows the list, the specs and the folder by reference, so they must outlive it.
    // Entries are replaced one by one: after a stop, the tracks already finished point to their
    // new files.
    const int32_t result = RunWhileMainServes(
        [&](CProgressIndicator* progress) {
            ExtractCDDATracks(files, specs, folder, progress);
            return kNoErr;
        },
        &plain, &failure);
    // Raised again with the place that raised it on the extraction's thread.
    if (result != kNoErr)
        RaiseGivenUpFailure(result, failure);
}

void UCDUtils::ExtractCDDATracks(std::vector<TFSSpec>& files, const std::vector<CDDATrackSpec>& specs,
                                 const TFSSpec& folder, CProgressIndicator* progress)
{
    for (const CDDATrackSpec& spec : specs) {
        if (spec.track == 0 || spec.index >= files.size())
            continue;
        const TFSSpec& file = files[spec.index];
        const TFSSpec destination =
            UFSSpec::MakeUniqueName(TFSSpec(folder.GetVolume(), folder.GetNodeID(), file.GetName()));
        // Room is checked for each track just before it is extracted, as the tracks before it have
        // used some up. The throw lies outside the try block, so a full disk ends the whole run.
        // When the volume cannot be asked, the check is skipped.
        platform::VolumeInfo room;
        if (platform::GetVolumeOf(folder.GetPOSIXPath(), room) == kNoErr &&
            int64_t(room.freeBytes) < UFSSpec::GetLength(file) + kSpareBytes)
            LException::Throw(kErrDiskFull);
        try {
            // Track files are counted from 1, while the disc's audio may begin later: with a first
            // audio track of 2, track file 1 is track 2 of the disc.
            const int16_t index =
                int16_t(int32_t(spec.track) + UCDDriverPool::FirstAudioTrackNum(spec.discID) - 1);
            CAudioCDTrack track(spec.discID, index);
            UAudioExtractor::ExtractTrack(track, destination, progress, true);
            // Done only after the extraction has returned, so a failed track never leaves the list
            // pointing to an unfinished file.
            files[spec.index] = destination;
        } catch (const LException& failure) {
            const int32_t code = failure.GetErrorCode();
            if (code == kErrUserCanceled || code == kErrAlreadyReported)
                LException::Throw(kErrAlreadyReported);
            // The track file stays in the list; the next track is tried.
        }
    }
}
