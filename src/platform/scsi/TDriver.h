#pragma once

#include "platform/scsi/DeviceRef.h"
#include "platform/scsi/Discovery.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The medium's size and kind as the block-storage side reports it.
struct TDriverMediaInfo {
    uint64_t blockCount = 0;
    uint32_t blockSize = 0;
    uint32_t mediaType = 0;  // one of the kMedia codes of TDriver
};

// A shared handle of one optical drive's block-storage side: its medium, its mounted volumes and its
// tables of contents. Copying shares the drive; handles of one drive compare equal. The empty handle
// (TDriver::Null) fails every operation with kErrNoSuchDrive, or answers false, 0 or an empty text.
// Each call opens the drive shared for the time it needs it, so no handle keeps a drive from others
// longer than a command; Quiescence also drops a kept open device.
class TDriver {
public:
    enum : uint32_t {
        kMediaUnknown = 128,
        kMediaCdRom = 129,
        kMediaDvdRom = 130,  // also DVD-RW and DVD+RW
        kMediaDvdRam = 131,
        kMediaDvdRecordable = 132,  // DVD-R, DVD+R, or a DVD medium of no known type
        kMediaCdR = 134,
        kMediaCdRw = 135,
        kMediaBdRom = 256,
        kMediaBdR = 257,
        kMediaBdRe = 258,
    };

    static const TDriver Null;

    TDriver() = default;

    bool operator==(const TDriver& other) const { return fDrive == other.fDrive; }
    bool operator!=(const TDriver& other) const { return !(*this == other); }

    // The drive of a device; the empty handle when there is none.
    static TDriver GetDeviceDriver(const DeviceRef& device);
    static TDriver GetDeviceDriver(platform::scsi::DriveRef drive);
    // The drive that holds a mounted volume (by its reference number); empty when none.
    static TDriver GetVolumeDriver(int16_t volume);
    // Handles of the attached CD, DVD and BD drives, at most `max`; answers the number found.
    static int32_t FindCDDrivers(TDriver* handles, int32_t max);

    // True when the handle drives a device; gives its reference.
    bool IsDeviceDriver(DeviceRef* device) const;
    bool IsCDDriver() const;
    bool HasMedia() const;

    int32_t CountDriverVolumes() const;
    // The reference numbers of the mounted volumes of the drive's medium, at most `max`; their count.
    int32_t GetDriverVolumes(int16_t* vRefNums, int32_t max) const;
    std::vector<int16_t> GetDriverVolumes() const;
    // Unmounts every volume of the medium through the system's disk service; true when none is left.
    bool UnmountAll() const;
    // The same with the reason of a failure: kErrUnimplemented when the system offers no disk service,
    // kErrFileBusy when it refused (a volume in use), kErrNoSuchDrive for the empty handle.
    int32_t UnmountVolumes() const;
    // The same, then ejects the medium.
    bool UnmountAndEjectAll() const;
    // Whether the drive's device is that disk ("sr0" or "/dev/sr0").
    bool OwnsDisk(const char* diskName) const;

    uint8_t GetDeviceBusType() const;
    // "Vendor Product, Revision", each part only when known.
    std::string GetDeviceDescription() const;
    // The media the drive reads and writes, such as "CD-R/RW, DVD±R/RW, DVD+R DL, DVD-RAM, BD-R/RE".
    std::string GetDeviceType() const;

    // 0, kErrNoSuchVolume when no medium is present, or the device's error.
    int32_t GetMediaInfo(TDriverMediaInfo& response) const;
    // The per-track queries, which this drive does not answer (kErrParam).
    int32_t GetTOC1(uint8_t* buffer, size_t length) const;
    int32_t GetTOC4(uint8_t* buffer, size_t length) const;
    // The disc size (end of the last track) from the full table of contents; kErrDriverControl when there
    // is no table or it has no track.
    int32_t GetTOC2(uint32_t& blocks) const;
    // Copies up to `length` bytes of the full table of contents (4-byte header, 11-byte descriptors,
    // binary addresses); tries up to four times with a 5 ms pause between tries; kErrNoSuchVolume when
    // the medium has none.
    int32_t GetTOC6(uint8_t* buffer, size_t length) const;
    // The pause between those tries, in milliseconds (5); tests shorten it.
    static void SetTOCRetryPause(uint32_t milliseconds);
    // Up to `length` bytes of the medium's CD-Text (2-byte length, 2 reserved, 18-byte packs).
    int32_t GetCDText(uint8_t* buffer, size_t length) const;
    bool IsDVDRAM() const;
    int32_t LockMedia(bool lock) const;
    int32_t Quiescence(bool rest) const;
    // `count` audio blocks of 2,352 bytes from block `start`, samples delivered big-endian.
    int32_t ReadAudio(uint32_t start, uint32_t count, uint8_t* buffer) const;
    // `count` whole data sectors of 2,352 bytes (sync, header, subheader, user data and codes) from block
    // `start`, as a Video CD's Mode 2 tracks are read.
    int32_t ReadRawSectors(uint32_t start, uint32_t count, uint8_t* buffer) const;
    bool ReturnsHexTOC() const { return true; }
    // The disc's media catalogue number (13 digits) and a track's ISRC (12 characters) as C strings in
    // buffers of at least 14 and 13 bytes; an empty string when the disc carries none. 0 on success.
    int32_t ReadMCN(char* number) const;
    int32_t ReadISRC(uint8_t track, char* isrc) const;

    // The drive as discovery saw it (empty for the empty handle).
    platform::scsi::DriveInfo Info() const;

    struct Drive;

private:
    explicit TDriver(std::shared_ptr<Drive> drive) : fDrive(std::move(drive)) {}
    // The full table of contents as long as its header says (GetTOC6's answer, whole).
    int32_t ReadFullTOC(std::vector<uint8_t>& toc) const;
    // READ CD of 2,352-byte blocks, in commands under 64 KB.
    int32_t ReadCdBlocks(uint32_t start, uint32_t count, uint8_t* buffer, uint8_t expectedType,
                         uint8_t parts) const;
    std::shared_ptr<Drive> fDrive;
};
