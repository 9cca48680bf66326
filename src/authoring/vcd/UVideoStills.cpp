/*
 * Maps each still setting to its fixed encoding parameters and picks the setting for a menu or
 * filler picture from the disc kind and standard. The two choosers return only the enum value,
 * which Settings turns into a table row. The table is constant, so the reference Settings returns
 * stays good for the whole run.
 */
#include "authoring/vcd/UVideoStills.h"

#include "core/LException.h"
#include "media/convert/settings/TMediaSettings.h"
#include "platform/Errors.h"

#include <array>

namespace {

constexpr int32_t kMPEG1 = kMediaSettingsVideoFormatMPEG1;
constexpr int32_t kMPEG2 = kMediaSettingsVideoFormatMPEG2;
constexpr int32_t kNTSC = kMediaSettingsVideoStandardNTSC;
constexpr int32_t kPAL = kMediaSettingsVideoStandardPAL;

using S = UVideoStills;

// Video CD stills are MPEG-1 at the Video CD's rate; Super Video CD stills MPEG-2 interlaced.
constexpr std::array<UVideoStills::tSettings, UVideoStills::kStillSettingsCount> kStillTable{{
    {S::kVCDHighResNTSC, kMPEG1, kNTSC, 704, 480, 229376, 0xE2, 1856000, 1},
    {S::kVCDHighResPAL, kMPEG1, kPAL, 704, 576, 229376, 0xE2, 1856000, 1},
    {S::kVCDNormalResNTSC, kMPEG1, kNTSC, 352, 240, 47104, 0xE1, 1856000, 1},
    {S::kVCDNormalResPAL, kMPEG1, kPAL, 352, 288, 47104, 0xE1, 1856000, 1},
    {S::kVCDMixedResNTSC, kMPEG1, kNTSC, 704, 480, 229376, 0, 1856000, 1},
    {S::kVCDMixedResPAL, kMPEG1, kPAL, 704, 576, 229376, 0, 1856000, 1},
    {S::kSVCDHighResNTSC, kMPEG2, kNTSC, 704, 480, 235520, 0xE1, 2600000, 0},
    {S::kSVCDHighResPAL, kMPEG2, kPAL, 704, 576, 235520, 0xE1, 2600000, 0},
    {S::kSVCDNormalResNTSC, kMPEG2, kNTSC, 480, 480, 47104, 0xE1, 2600000, 0},
    {S::kSVCDNormalResPAL, kMPEG2, kPAL, 480, 576, 47104, 0xE1, 2600000, 0},
    {S::kDVDStillNTSC, kMPEG2, kNTSC, 720, 480, 237568, 0xE2, 9800000, 1},
    {S::kDVDStillPAL, kMPEG2, kPAL, 720, 576, 237568, 0xE2, 9800000, 1},
}};

}  // namespace

const UVideoStills::tSettings& UVideoStills::Settings(EStillSettings s)
{
    // The enum is backed by int32_t and can carry a cast number outside its names, so both ends
    // are checked before indexing.
    if (s < 0 || s >= kStillSettingsCount)
        LException::Throw(kErrParam);
    // The value is used directly as the index, so the rows must stand in enum order:
    // kSVCDNormalResNTSC is 8 and finds the ninth row.
    return kStillTable[size_t(s)];
}

UVideoStills::EStillSettings UVideoStills::MenuSetting(bool superVideoCD, bool pal)
{
    if (superVideoCD)
        return pal ? kSVCDHighResPAL : kSVCDHighResNTSC;
    return pal ? kVCDMixedResPAL : kVCDMixedResNTSC;
}

UVideoStills::EStillSettings UVideoStills::FillerSetting(bool superVideoCD, bool pal)
{
    if (superVideoCD)
        return pal ? kSVCDNormalResPAL : kSVCDNormalResNTSC;
    return pal ? kVCDNormalResPAL : kVCDNormalResNTSC;
}
