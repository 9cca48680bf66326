/*
 * Turns the profile number the drive reports for its medium into the answers the base class asks
 * for: medium class, write speeds, test writing and whether the medium is overwritable.
 * GetCurrentProfile asks the drive anew at each call, so the answers follow a change of disc. The
 * profile list, by contrast, is read in CheckRecorderCapabilities and widens what the base found
 * there. Where a query for the list or the speeds fails, the base's answer stands.
 */
#include "recording/devices/CMMC3Drive.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/scsi/Mmc.h"
#include "platform/scsi/Transport.h"
#include "recording/devices/UMMC3.h"

namespace mmc = platform::mmc;
using platform::scsi::Transport;

namespace {

// The structure type of GET PERFORMANCE's speeds: 1 BD, 0 DVD, 2 CD.
uint8_t StructureTypeOf(uint8_t mediaType)
{
    // BD is asked first because IsDVDMedia accepts BD classes too, as SendWriteSpeed relies on;
    // the other order would give them type 0.
    if (CRecorder::IsBDMedia(mediaType))
        return 1;
    return CRecorder::IsDVDMedia(mediaType) ? 0 : 2;
}

}  // namespace

CMMC3Drive::CMMC3Drive(const DeviceRef& device) : CMMCDrive(device) {}

uint8_t CMMC3Drive::MediaTypeOfProfile(uint16_t profile, uint8_t bdLayers)
{
    switch (profile) {
    case mmc::kProfileCdRom:
    case mmc::kProfileCdR:
    case mmc::kProfileCdRw: return kMediaCD;
    case mmc::kProfileDvdRom: return kMediaDVDROM;
    case mmc::kProfileDvdMinusR:
    case mmc::kProfileDvdMinusRwOverwrite:
    // DVD-RW shares this class in both its modes, so code that must tell overwriting from
    // sequential writing has to look at the profile.
    case mmc::kProfileDvdMinusRwSequential: return kMediaDVDMinusR;
    case mmc::kProfileDvdMinusRDualLayer:
    case mmc::kProfileDvdMinusRDualLayerJump: return kMediaDVDMinusRDL;
    case mmc::kProfileDvdRam: return kMediaDVDRAM;
    case mmc::kProfileDvdPlusRw: return kMediaDVDPlusRW;
    case mmc::kProfileDvdPlusR: return kMediaDVDPlusR;
    case mmc::kProfileDvdPlusRDualLayer: return kMediaDVDPlusRDL;
    case mmc::kProfileBdRom: return kMediaBDROM;
    case mmc::kProfileBdRSequential:
    case mmc::kProfileBdRRandom:
    case mmc::kProfileBdRe: return bdLayers > 1 ? kMediaBDWritableDL : kMediaBDWritable;
    default: return kMediaUnknown;
    }
}

uint16_t CMMC3Drive::GetCurrentProfile()
{
    uint16_t profile = 0;
    // The error is dropped: a caller sees only the number, and 0 becomes kMediaUnknown and fails
    // each of the profile tests below.
    WithDrive([&](Transport& t) { return UMMC3::GetCurrentProfile(t, profile); });
    return profile;
}

void CMMC3Drive::CheckRecorderCapabilities()
{
    // Must come first, since the base resets fCapabilities and would wipe the flags set below.
    CMMCDrive::CheckRecorderCapabilities();
    tProfileListBE profiles;
    if (UMMC3::GetProfileList(fDevice, profiles) != kNoErr)
        return;
    auto has = [&](uint16_t profile) { return profiles.HasProfile(profile); };
    fCapabilities.fCanWriteDVD = has(mmc::kProfileDvdMinusR) || has(mmc::kProfileDvdPlusR) ||
                                 has(mmc::kProfileDvdPlusRw) || has(mmc::kProfileDvdRam) ||
                                 has(mmc::kProfileDvdMinusRwSequential);
    fCapabilities.fCanWriteBD = has(mmc::kProfileBdRSequential) || has(mmc::kProfileBdRe);
    fCapabilities.fCanWriteDoubleLayer =
        has(mmc::kProfileDvdPlusRDualLayer) || has(mmc::kProfileDvdMinusRDualLayer);
    // Joined with OR, unlike the DVD and BD flags, to keep what the base took from the
    // capabilities page.
    fCapabilities.fCanBlank = fCapabilities.fCanBlank || has(mmc::kProfileCdRw) ||
                              has(mmc::kProfileDvdMinusRwSequential) || has(mmc::kProfileDvdPlusRw) ||
                              has(mmc::kProfileBdRe) || has(mmc::kProfileDvdRam);
    fCapabilities.fCanTAO = fCapabilities.fCanTAO || has(mmc::kProfileCdR);
}

uint8_t CMMC3Drive::GetMediaType()
{
    const uint16_t profile = GetCurrentProfile();
    uint8_t layers = 1;
    if (IsBDWritableProfile(profile)) {
        tBDStructurePhysicalDataBE bd;
        // If this read fails the layer count stays 1, so a dual-layer disc is then classed as
        // kMediaBDWritable.
        if (UMMC3::ReadBDStructurePhysicalData(fDevice, bd) == kNoErr)
            layers = bd.Layers();
    }
    return MediaTypeOfProfile(profile, layers);
}

bool CMMC3Drive::HasGetPerformanceForMediaType(uint8_t type)
{
    // GET PERFORMANCE answers for the medium in the drive.
    return type != kMediaUnknown && GetMediaType() == type;
}

uint64_t CMMC3Drive::GetMediaSpeedMap(uint8_t type)
{
    if (!HasGetPerformanceForMediaType(type))
        return GetSpeedMap();
    std::vector<uint32_t> speeds;
    if (WithDrive([&](Transport& t) { return UMMC3::GetWriteSpeeds(t, speeds); }) != kNoErr || speeds.empty())
        return GetSpeedMap();
    uint64_t map = 0;
    for (uint32_t speed : speeds) {
        const int16_t factor = UMMC3::DataRateKBPerSecondToWriteSpeed(speed, StructureTypeOf(type));
        // Bit n stands for speed n + 1: 4x sets bit 3 (value 8) and 64x sets bit 63, the last the
        // map can hold.
        if (factor >= 1 && factor <= 64)
            map |= uint64_t(1) << (factor - 1);
    }
    return map;
}

bool CMMC3Drive::HasSimulationModeWithCurrentMedia()
{
    const uint16_t profile = GetCurrentProfile();
    return HasSimulationMode() && IsCDRecordableProfile(profile);
}

int32_t CMMC3Drive::SelectBlockSize(int16_t size)
{
    return CMMCDrive::SelectBlockSize(size);
}

int32_t CMMC3Drive::ReadBlocks(int32_t firstBlock, int32_t count, char* buffer, int16_t blockSize)
{
    if (firstBlock < 0 || count < 0 || !buffer)
        return kErrParam;
    try {
        // ReadSectors reports failure by throwing, which is turned back into a code here. The
        // buffer must hold count * blockSize bytes, and may be partly filled when a later run
        // fails.
        ReadSectors(firstBlock, count, blockSize, buffer);
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
    return kNoErr;
}

bool CMMC3Drive::IsOverwritableProfile(uint16_t profile)
{
    // A profile listed here makes the base write from sector 0 and take the size of track 1 as
    // free space, so sequential DVD-RW and BD-R stay out.
    return profile == mmc::kProfileDvdPlusRw || profile == mmc::kProfileDvdRam ||
           profile == mmc::kProfileDvdMinusRwOverwrite || profile == mmc::kProfileBdRe ||
           profile == mmc::kProfileBdRRandom;
}

bool CMMC3Drive::IsCDRecordableProfile(uint16_t profile)
{
    return profile == mmc::kProfileCdR || profile == mmc::kProfileCdRw;
}

bool CMMC3Drive::IsBDWritableProfile(uint16_t profile)
{
    return profile == mmc::kProfileBdRSequential || profile == mmc::kProfileBdRRandom ||
           profile == mmc::kProfileBdRe;
}
