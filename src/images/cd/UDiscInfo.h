#pragma once

#include "core/types/TCFString.h"

#include <array>
#include <cstdint>

class CRecorder;

// Medium types of the disc in a recorder, file systems found on a track, and the track record of the
// Disc Info window.
class UDiscInfo {
public:
    enum eMediumType : int32_t {
        kMediumUnknown = 0,
        kCDROM = 1,
        kCDOther = 2,
        kCDR = 3,
        kCDRW = 4,
        kDDCDROM = 5,
        kDDCDOther = 6,
        kDDCDR = 7,
        kDDCDRW = 8,
        kDVDRClosed = 9,
        kDVDROM = 10,
        kDVDRAM = 11,
        kDVDR = 12,
        kDVDRW = 13,
        kDVDPlusR = 14,
        kDVDPlusRW = 15,
        kDVDPlusRDL = 16,
        kDVDRDL = 17,
        kDVDPlusRWDL = 18,
        kHDDVDROM = 19,
        kHDDVDRAM = 20,
        kHDDVDR = 21,
        kBDROM = 22,
        kBDR = 23,
        kBDRDL = 24,
        kBDRE = 25,
        kBDREDL = 26,
    };

    // File systems found on a track, one bit each.
    static constexpr int16_t kFSHFS = 0x01;
    static constexpr int16_t kFSHFSPlus = 0x02;
    static constexpr int16_t kFSUFS = 0x04;
    static constexpr int16_t kFSMSDOS = 0x08;
    static constexpr int16_t kFSISO9660 = 0x10;
    static constexpr int16_t kFSUDF = 0x20;
    static constexpr int32_t kNumFileSystems = 6;

    // String lists of the texts.
    static constexpr int16_t kMediumTypeStrings = 8110;
    static constexpr int16_t kTrackDetailStrings = 8128;
    static constexpr int16_t kFileSystemStrings = 8129;
    static constexpr int16_t kUnknownMediumIndex = 27;

    struct tTrackInfo {
        uint8_t session = 0;
        uint8_t trackNumber = 0;
        uint8_t kind = 0;  // 0 data, 1 audio
        uint32_t start = 0;
        uint32_t length = 0;
        std::array<uint8_t, 28> trackInformation{};
        TCFString kindText;
        TCFString displayName;
        TCFString isrc;
        int16_t fileSystems = 0;
        // Volume names in the order of the file-system bits.
        std::array<TCFString, kNumFileSystems> volumeNames;
        uint16_t udfRevision = 0;
        TCFString cdTextTitle;
        TCFString cdTextPerformer;
    };

    static eMediumType DeriveMediumType(uint8_t mediumClass, bool appendable, bool erasable);
    static bool IsDVDMediumType(eMediumType type) { return type >= kDVDRClosed && type <= kBDREDL; }
    static bool IsBDMediumType(eMediumType type) { return type >= kBDROM && type <= kBDREDL; }
    static TCFString GetMediumTypeString(eMediumType type);
    static bool IsHybrid(int16_t flags);
    static TCFString GetNthFileSystemName(int16_t flags, int32_t n);
    static TCFString GetFirstFileSystemName(int16_t flags) { return GetNthFileSystemName(flags, 1); }
    static TCFString GetVolumeName(const tTrackInfo* track, bool preferMac);
    static TCFString GetNthVolumeName(const tTrackInfo* track, int32_t n);
    static TCFString GetTrackDetailString(int32_t item, const tTrackInfo& track);
    // Whether the recorder holds a DVD-RAM, and whether its first blocks hold no data yet.
    static bool IsDVDRAM(CRecorder* recorder, bool& blank);
};
