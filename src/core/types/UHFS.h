#pragma once

#include "core/types/TFSSpec.h"

#include <array>
#include <cstdint>
#include <vector>

// One mounted volume.
struct tVolume {
    std::array<uint8_t, 32> name{};  // length byte first
    int64_t freeBytes = 0;
    int64_t totalBytes = 0;
    int16_t vRefNum = 0;
    uint16_t attributes = 0;  // kVolumeLockedBits when it cannot be written
};

// Bits of tVolume::attributes: locked by the hardware, locked by software.
constexpr uint16_t kVolumeHardwareLocked = 0x0080;
constexpr uint16_t kVolumeSoftwareLocked = 0x8000;
constexpr uint16_t kVolumeLockedBits = kVolumeHardwareLocked | kVolumeSoftwareLocked;

// A snapshot that tells whether a volume changed since.
struct tVolumeInfo {
    uint32_t writeCount = 0;
    uint32_t fileCount = 0;
    uint32_t modificationDate = 0;
    uint32_t creationDate = 0;
};

// File-system kinds that GetFSID answers.
constexpr uint16_t kFSIDNative = 0;
constexpr uint16_t kFSIDISO9660 = 0x4242;
constexpr uint16_t kFSIDHighSierra = 0x4147;
constexpr uint16_t kFSIDAudioCD = 0x4A48;
constexpr uint16_t kFSIDForeign = 0x464F;  // any other file system the program does not write natively

// Volumes by reference number.
struct UHFS {
    // Reads at the fork's mark, past the system's cache; answers the result code.
    static int32_t ReadFromFile(int16_t fork, int32_t count, char* buffer, bool freeLevel);
    static uint32_t FinderTime();
    static int32_t FlushAllVolumes();
    static void GetVolumeInfo(int16_t volume, tVolumeInfo& info);
    static bool VolumeWasChanged(int16_t volume, const tVolumeInfo& info);
    static uint32_t GetFileType(const TFSSpec& item);
    static uint16_t GetFSID(int16_t volume);
    static bool IsForeignFileSystem(int16_t volume);
    static bool IsISOFileSystem(int16_t volume);
    static bool IsAudioCD(int16_t volume);
    static bool IsRemote(int16_t volume);
    static TCFString GetVolName(int16_t volume);
    static bool SystemSupportsHFSPlusAPI();
    static bool VolumeSupportsLargeFiles(int16_t volume);
    // A volume up to 1000 is a reference number, above it an index from 1001 on. Answers the result code.
    static int32_t GetVolumeInfo(int16_t volume, tVolume& info);
    static int64_t GetVolumeFreeBytes(int16_t volume);
    // Mounted read-only, or locked: nothing can be written to it, however much room it has.
    static bool IsVolumeReadOnly(int16_t volume);
    static int64_t GetVolumeSize(int16_t volume);
};

int32_t FlushAllVolumes();
// What the user is told of a save to a read-only volume, which it names.
TCFString ReadOnlyVolumeMessage(int16_t volume);
// What the user is told of a save to a volume that is full, or fills while it is written; it names the
// volume. Every job says a full disk in these words.
TCFString FullVolumeMessage(int16_t volume);
bool IsRemote(int16_t volume);
bool IsShared(int16_t volume);

struct UHFSExtras {
    // The mounted volumes of non-zero size; with `writableOnly` none that is locked. Answers the code
    // that ended the listing, which is kErrNoSuchVolume after the last volume.
    static int32_t GetVolumes(std::vector<tVolume>& volumes, bool writableOnly);
};

struct FileUtilities {
    // When `needed` bytes do not fit in the free space of `volume` plus what `replaced` occupies now:
    // shows a message naming the volume and both sizes and throws kErrQuietCancel, or, where no message
    // can be shown, throws kErrDiskFull with that message. A read-only volume is said to be one, with
    // kErrVolumeLocked, whatever its room.
    static void CheckVolumeFreeSpace(int64_t needed, const TFSSpec* replaced, int16_t volume,
                                     int16_t messageList, int16_t messageIndex);
};
