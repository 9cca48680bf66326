#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

class CReader;

// What an image file holds, as the track list and the image Parts describe it.
struct tDiscImageDescription {
    uint32_t fileType = 0;
    // The size of the image's stored sectors: 2,048 for a plain or compressed image, the raw size of the
    // data track (2,336, 2,352, 2,448) for a cue/bin or Nero image.
    int32_t sectorSize = 0;
    // 2,048-byte sectors in front of the volume.
    int32_t pregap = 0;
    // The bytes of the volume; the caller sets it to 0 before detecting.
    int64_t imageSize = 0;
    // The ISO detector's kind (kDVDVideoImage, kCDiImage...), 0 when it gave none.
    uint32_t kind = 0;
    bool multiTrack = false;
    int32_t numTracks = 0;

    std::array<uint8_t, 64> hfsName{};  // length-prefixed
    TCFString hfsPlusName;
    TCFString isoName;
    TCFString udfName;
    TCFString ufsName;
    TCFString msdosName;
    bool hasHFS = false;
    bool hasHFSPlus = false;
    bool hasUFS = false;
    bool hasMSDOS = false;
    bool hasISO9660 = false;
    bool hasUDF = false;
    bool hasPartitionMap = false;

    void ClearFileSystems();
};

// Recognising disc images, whatever container holds them.
class UDiscImage {
public:
    // True when the file opens as an image of a kind we read and a volume or partition map is in it; the
    // description tells which. A file that cannot be read throws LException.
    static bool DetectDiscImageType(const TFSSpec& file, tDiscImageDescription& description);
    // The same for an image known by a name that is no file's path: a drive's disc read as an image.
    static bool DetectDiscImageType(const std::string& path, tDiscImageDescription& description);
    // Looks for a partition map and for HFS, HFS+, UFS, MS-DOS, ISO 9660 and UDF volumes past the
    // description's pregap; sets the flags and names and answers whether any was found. An area of 18
    // sectors or fewer holds none. `buffer` holds UFileSystemDetector::kBufferSize bytes.
    static bool FindFileSystem(CReader* reader, tDiscImageDescription& description, uint8_t* buffer);
    // By the file's name: the suffixes of the image kinds we read.
    static bool IsDiskImageSpec(const TFSSpec& file);
    // The suffixes of the disc image files that are read, in lower case and without the dot.
    static std::span<const std::string_view> DiskImageSuffixes();
    // Those of them that a chooser offers: no other system's name for a plain image.
    static std::span<const std::string_view> OfferedDiskImageSuffixes();
    // An ISO 9660 volume beside an HFS, HFS+ or UFS one.
    static bool IsHybridDescription(const tDiscImageDescription& description);
};
