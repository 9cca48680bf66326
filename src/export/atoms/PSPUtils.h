#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// What the track atoms of a movie say about its video and sound, as the portable player's profile atom
// needs it; bit rates in kbit/s.
struct PSPVideoInfo {
    uint32_t format = 0;
    uint32_t profile = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameRate = 0;  // 16.16
    int32_t profileBitRate = 0;
    int32_t bitRate = 0;
};

struct PSPAudioInfo {
    uint32_t format = 0;
    uint32_t profile = 0;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t profileBitRate = 0;
    int32_t bitRate = 0;
};

// The portable player's memory-stick folder, its file names (M4V00001.MP4 ...) and its file layout.
class PSPUtils {
public:
    static constexpr int64_t kHeaderSize = 176;  // 'ftyp' (28) and the profile atom (148)
    static constexpr int32_t kProfileAtomSize = 148;
    static constexpr int32_t kTrackMetaDataSize = 52;
    static constexpr int32_t kMaxTitleLength = 127;

    // The video folder MP_ROOT/100MNV01 of the first mounted FAT volume that has one; false when none.
    static bool FindPSPVolume(TFSSpec& videoFolder);
    // Same, looking among the given mount points (a test's own folders).
    static bool FindPSPVolumeAmong(const std::vector<std::string>& mountPoints, TFSSpec& videoFolder);
    // "M4V" (or "MAQ" for sound only), five digits and ".MP4", naming no file in the folder.
    static TCFString GetUniqueFileNameInFolder(const TFSSpec& folder, bool audio);
    static TCFString GetUniqueFileName(bool audio);
    static bool IsValidUniqueFileName(const TCFString& name, bool audio);
    static TCFString AdjustFileName(const TCFString& name, bool audio);

    // "YYYY/MM/DD hh:mm:ss" of an absolute time (seconds since 2001) in local time, as 19 UTF-16 units
    // and a zero.
    static void GetTimeString(double time, std::array<uint16_t, 20>& out);
    static int32_t GetTimeZoneOffset(double time);

    static int32_t SetPSPFileMetaData(std::span<uint8_t> out, const PSPVideoInfo& video,
                                      const PSPAudioInfo& audio);
    static int32_t SetPSPTrackMetaData(std::span<uint8_t> out);
    static int32_t SetPSPMovieMetaData(std::span<uint8_t> out, const TCFString& title);

    static bool GetVideoInfo(std::span<const uint8_t> trak, PSPVideoInfo& info);
    static bool GetAudioInfo(std::span<const uint8_t> trak, PSPAudioInfo& info);
    static int64_t GetTotalSampleBytes(std::span<const uint8_t> stsz);

    // Rewrites a finished MPEG-4 file into the player's layout; 0, or -43 (the file is left as it was).
    static int32_t ConvertFileToPSP(const TFSSpec& file, const TCFString& title);
};
