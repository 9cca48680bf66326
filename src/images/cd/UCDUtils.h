#pragma once

#include "core/types/TFSSpec.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CProgressIndicator;

// CDs the system has mounted, and raw CD devices. An audio CD mounted as a volume of track files lists its
// table of contents first (".TOC.plist", the full TOC under "Format 0x02 TOC Data") and then one file per
// track.
class UCDUtils {
public:
    static constexpr int16_t kAudioCDFileSystem = 0x4A48;  // 'JH'
    static constexpr int16_t kAudioCDFileSystemSwapped = 0x484A;
    static constexpr int32_t kRawSectorSize = 2352;
    static constexpr int32_t kTOCBufferSize = 4096;
    static constexpr int32_t kMaxFolderEntries = 100;
    static constexpr const char* kTOCFileName = ".TOC.plist";
    static constexpr const char* kTOCKey = "Format 0x02 TOC Data";

    struct CDDATrackSpec {
        uint32_t index = 0;
        uint32_t discID = 0;
        uint32_t track = 0;
        int16_t volume = 0;
        uint32_t nodeID = 0;
        std::array<char, 64> deviceName{};
    };

    // The volume's file-system id: 'JH' for an audio CD's volume of track files (whichever byte order
    // its signature has), else a code of its file-system type; 0 first.
    static int32_t GetFSIDForVolume(int16_t volume, int16_t* id);
    static bool IsCDDAVolume(int16_t volume);
    // The device the volume is mounted from ("/dev/..."); empty and an error when there is none.
    static int32_t GetBSDDeviceForVolume(int16_t volume, std::string& path);
    // The whole-disk device of a partition device: /dev/disk3s1 gives /dev/disk3 (or /dev/rdisk3 when
    // raw), /dev/sdb2 /dev/sdb, /dev/nvme0n1p1 /dev/nvme0n1, and /dev/sr0 stays itself. Any other path
    // gives an empty text.
    static std::string MakeWholePath(const std::string& path, bool raw);
    // Locked (read-only) and one raw sector can be read at sector 0 of its whole device.
    static bool IsCDROMVolume(int16_t volume);
    // The raw full TOC of an audio-CD volume into `toc` (cleared first); -50 when it is not one.
    static int32_t GetTOCForAudioVolume(int16_t volume, uint8_t* toc, uint32_t length);
    static uint32_t GetDiscIDForVolume(int16_t volume);
    // The full TOC a volume's ".TOC.plist" holds; false when the bytes are no such list.
    static bool TOCFromPlist(std::span<const uint8_t> bytes, std::vector<uint8_t>& toc);
    // The disc id of a raw full TOC (its first kTOCBufferSize bytes); 0 when it does not read.
    static uint32_t DiscIDOfTOC(std::span<const uint8_t> toc);
    // 1 to 99 for a track file of an audio-CD volume, else 0.
    static uint32_t GetTrackForFile(const TFSSpec& file);
    // The track's 12 ISRC characters and a zero; -50 when the file is not a track of a CD volume.
    static int32_t GetISRCForFile(const TFSSpec& file, char* isrc);
    // `count` whole 2352-byte sectors from `sector` on; 0 or the error.
    static int32_t ReadCDX(int descriptor, void* buffer, int32_t count, int32_t sector);
    static int32_t GetDeviceBlockSizeAndCount(int descriptor, uint32_t& blockSize, uint32_t& blockCount);
    static void ExtractDiscIDs(const std::vector<CDDATrackSpec>& specs, std::vector<uint32_t>& discIDs);
    // The audio-CD track files among `files`, with their disc ids and tracks; `sectors` their total length.
    static void CollectCDDATracks(const std::vector<TFSSpec>& files, std::vector<CDDATrackSpec>& specs,
                                  int64_t& sectors);
    // Looks up the CD titles of the discs the files lie on. The title service is the audio sources'; until
    // it exists nothing is looked up and the files stay as they are.
    static void ProcessCDDB(std::vector<TFSSpec>& files);
    // Extracts the audio-CD tracks among the files into AIFF files in the folder of converted items,
    // each taking its track file's place in the list. A track that cannot be read keeps its file; a
    // destination without room throws -34 and a stop 1, each leaving no partial file.
    static void ExtractCDDATracks(std::vector<TFSSpec>& files);
    // The tracks of `specs` into `folder`, reported to `progress` (sectors).
    static void ExtractCDDATracks(std::vector<TFSSpec>& files, const std::vector<CDDATrackSpec>& specs,
                                  const TFSSpec& folder, CProgressIndicator* progress);
    // The room a track of `bytes` needs at its destination beyond its own size.
    static constexpr int64_t kSpareBytes = 1 << 20;
};
