#pragma once

#include <cstdint>

// The still-picture encodings of Video CD and Super Video CD menus and slides (and of DVD stills), one
// table row each. A mixed setting stands for two pictures in one segment item: a normal-resolution
// picture that every player shows and a high-resolution one for players that can.
struct UVideoStills {
    enum EStillSettings : int32_t {
        kVCDHighResNTSC = 0,
        kVCDHighResPAL = 1,
        kVCDNormalResNTSC = 2,
        kVCDNormalResPAL = 3,
        kVCDMixedResNTSC = 4,
        kVCDMixedResPAL = 5,
        kSVCDHighResNTSC = 6,
        kSVCDHighResPAL = 7,
        kSVCDNormalResNTSC = 8,
        kSVCDNormalResPAL = 9,
        kDVDStillNTSC = 10,
        kDVDStillPAL = 11,
    };
    static constexpr int32_t kStillSettingsCount = 12;

    // Stream ids of the two kinds of still.
    static constexpr uint32_t kNormalResStreamId = 0xE1;
    static constexpr uint32_t kHighResStreamId = 0xE2;

    struct tSettings {
        EStillSettings setting = kVCDHighResNTSC;
        int32_t videoFormat = 0;    // MediaSettingsVideoFormat: 2 MPEG-1, 3 MPEG-2
        int32_t videoStandard = 0;  // MediaSettingsVideoStandard: 1 NTSC, 2 PAL
        int16_t width = 0;
        int16_t height = 0;
        uint32_t vbvBufferSize = 0;  // bytes
        uint32_t streamId = 0;       // 0 for the mixed settings, whose two pictures have their own rows
        uint32_t bitRate = 0;        // bits per second
        uint32_t progressive = 0;
    };

    // The row of `s`; a value outside the table is refused with -50.
    static const tSettings& Settings(EStillSettings s);

    // The settings of a menu still and of the black filler picture for a disc kind and standard.
    static EStillSettings MenuSetting(bool superVideoCD, bool pal);
    static EStillSettings FillerSetting(bool superVideoCD, bool pal);
    static bool IsMixed(EStillSettings s) { return s == kVCDMixedResNTSC || s == kVCDMixedResPAL; }
    static bool IsSuperVideoCDOrDVD(EStillSettings s) { return s >= kSVCDHighResNTSC; }
};
