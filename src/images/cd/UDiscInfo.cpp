#include "images/cd/UDiscInfo.h"

#include "core/LException.h"
#include "core/Log.h"
#include "recording/devices/CMMC3Drive.h"
#include "recording/devices/MMCRecords.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int16_t kMacFileSystems = UDiscInfo::kFSHFS | UDiscInfo::kFSHFSPlus;
constexpr int16_t kHybridIndex = 1;
constexpr int16_t kFormatLabelIndex = 18;
constexpr int32_t kDetailFormat = 4;
constexpr int32_t kDetailFirstVolume = 5;
constexpr int32_t kDetailSecondVolume = 6;
constexpr int32_t kDetailTitle = 10;
constexpr int32_t kDetailPerformer = 11;
constexpr int32_t kDetailISRC = 12;

constexpr int16_t kBlockSize = 2048;
constexpr int32_t kLeadingBlocks = 16;
constexpr int64_t kAnchorBlock = 256;

// Bit position (0 to 5) of the n-th set file-system bit, or -1.
int32_t NthBit(int16_t flags, int32_t n)
{
    for (int32_t bit = 0; bit < UDiscInfo::kNumFileSystems; ++bit)
        if ((flags & (1 << bit)) && --n == 0)
            return bit;
    return -1;
}

bool AllZero(const std::vector<uint8_t>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace

UDiscInfo::eMediumType UDiscInfo::DeriveMediumType(uint8_t mediumClass, bool appendable, bool erasable)
{
    switch (mediumClass) {
    case 0: return erasable ? kCDRW : appendable ? kCDR : kCDROM;
    case 1: return !appendable ? kDVDRClosed : erasable ? kDVDRW : kDVDR;
    case 2: return !appendable ? kDDCDROM : erasable ? kDDCDRW : kDDCDR;
    case 3: return kDVDPlusRW;
    case 4: return kDVDRAM;
    case 5: return kDVDROM;
    case 6: return kDVDPlusR;
    case 7: return kDVDPlusRDL;
    case 8: return kDVDRDL;
    case 9: return erasable ? kBDRE : appendable ? kBDR : kBDROM;
    case 10: return erasable ? kBDRE : kBDR;
    case 11: return erasable ? kBDREDL : kBDRDL;
    default: return kCDROM;
    }
}

TCFString UDiscInfo::GetMediumTypeString(eMediumType type)
{
    const int16_t index = type >= kCDROM && type <= kBDREDL ? int16_t(type) : kUnknownMediumIndex;
    return TCFString(kMediumTypeStrings, index);
}

bool UDiscInfo::IsHybrid(int16_t flags)
{
    return (flags & kFSISO9660) && (flags & (kFSHFS | kFSHFSPlus | kFSUDF));
}

TCFString UDiscInfo::GetNthFileSystemName(int16_t flags, int32_t n)
{
    const int32_t bit = NthBit(flags, n);
    return bit < 0 ? TCFString() : TCFString(kFileSystemStrings, int16_t(bit + 2));
}

TCFString UDiscInfo::GetVolumeName(const tTrackInfo* track, bool preferMac)
{
    if (!track)
        return TCFString();
    const int16_t flags = track->fileSystems;
    if (preferMac && (flags & kMacFileSystems))
        return track->volumeNames[(flags & kFSHFSPlus) ? 1 : 0];
    for (int32_t bit = 2; bit < kNumFileSystems; ++bit)
        if (flags & (1 << bit))
            return track->volumeNames[size_t(bit)];
    return TCFString();
}

TCFString UDiscInfo::GetNthVolumeName(const tTrackInfo* track, int32_t n)
{
    const int32_t bit = track ? NthBit(track->fileSystems, n) : -1;
    return bit < 0 ? TCFString() : track->volumeNames[size_t(bit)];
}

TCFString UDiscInfo::GetTrackDetailString(int32_t item, const tTrackInfo& track)
{
    const TCFString space(" ");
    switch (item) {
    case kDetailFormat:
        return TCFString(kTrackDetailStrings, kFormatLabelIndex) + space +
               (IsHybrid(track.fileSystems) ? TCFString(kFileSystemStrings, kHybridIndex)
                                            : GetFirstFileSystemName(track.fileSystems));
    case kDetailFirstVolume:
        return GetNthFileSystemName(track.fileSystems, 1) + space + GetVolumeName(&track, true);
    case kDetailSecondVolume:
        return GetNthFileSystemName(track.fileSystems, 2) + space + GetVolumeName(&track, false);
    case kDetailTitle: return track.cdTextTitle;
    case kDetailPerformer: return track.cdTextPerformer;
    case kDetailISRC: return track.isrc;
    default: return TCFString();
    }
}

bool UDiscInfo::IsDVDRAM(CRecorder* recorder, bool& blank)
{
    blank = false;
    auto* drive = dynamic_cast<CMMCDrive*>(recorder);
    if (!drive)
        return false;
    try {
        tDiscInformationBlockBE information;
        if (drive->ReadDiscInformation(information) != 0)
            return false;
        if (drive->GetMediaType() != kMediaDVDRAM)
            return false;
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
    try {
        if (!dynamic_cast<CMMC3Drive*>(drive))
            return true;
        if (drive->SelectBlockSize(kBlockSize) != 0)
            return true;
        std::vector<uint8_t> blocks(size_t(kLeadingBlocks) * kBlockSize);
        drive->ReadSectors(0, kLeadingBlocks, kBlockSize, blocks.data());
        if (!AllZero(blocks))
            return true;
        std::vector<uint8_t> anchor(static_cast<size_t>(kBlockSize));
        drive->ReadSectors(kAnchorBlock, 1, kBlockSize, anchor.data());
        blank = AllZero(anchor);
    } catch (...) {
        LogCaught();
        // A failed read leaves the medium counted as holding data.
    }
    return true;
}
