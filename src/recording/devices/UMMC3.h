#pragma once

#include "recording/devices/UMMC.h"

#include <cstdint>
#include <vector>

// The commands of drives of the third generation of the command set and later: configuration,
// structures, and the standard write sequences of DVD, BD and CD data media.
namespace UMMC3 {

// GET CONFIGURATION into `buffer` of `length` bytes (header and descriptors).
int32_t GetConfiguration(platform::scsi::Transport& transport, void* buffer, uint16_t length,
                         uint16_t startingFeature, uint8_t requestType);
int32_t GetConfiguration(const DeviceRef& device, void* buffer, uint16_t length, uint16_t startingFeature,
                         uint8_t requestType);
// The start of one feature's descriptor (from its feature header on); kErrDriverControl when the drive
// does not have the feature.
int32_t GetFeatureDescriptor(platform::scsi::Transport& transport, void* buffer, uint16_t length,
                             uint16_t feature);
int32_t GetFeatureDescriptor(const DeviceRef& device, void* buffer, uint16_t length, uint16_t feature);
int32_t GetProfileList(platform::scsi::Transport& transport, tProfileListBE& profiles);
int32_t GetProfileList(const DeviceRef& device, tProfileListBE& profiles);
// The current profile (platform::mmc::kProfile...), 0 without a medium.
int32_t GetCurrentProfile(platform::scsi::Transport& transport, uint16_t& profile);
bool FeatureIsCurrent(platform::scsi::Transport& transport, uint16_t feature);
bool FeatureIsCurrent(const DeviceRef& device, uint16_t feature);
// Whether the drive answers GET CONFIGURATION with a profile list.
bool IsMMC3(platform::scsi::Transport& transport);
bool IsMMC3(const DeviceRef& device);

int32_t ReadDVDStructure(platform::scsi::Transport& transport, uint8_t format, void* buffer, int32_t length,
                         uint32_t address, uint8_t layer, uint8_t mediaType = 0);
int32_t ReadDVDStructure(const DeviceRef& device, uint8_t format, void* buffer, int32_t length,
                         uint32_t address, uint8_t layer);
int32_t ReadDVDStructurePhysicalData(platform::scsi::Transport& transport, tDVDStructurePhysicalDataBE& data);
int32_t ReadDVDStructurePhysicalData(const DeviceRef& device, tDVDStructurePhysicalDataBE& data);
int32_t ReadBDStructurePhysicalData(platform::scsi::Transport& transport, tBDStructurePhysicalDataBE& data);
int32_t ReadBDStructurePhysicalData(const DeviceRef& device, tBDStructurePhysicalDataBE& data);

// The speed factor of a data rate: ÷ 4,496 for structure type 1 (BD), ÷ 1,385 for 0 (DVD), ÷ 176
// otherwise (CD), rounded half up.
int16_t DataRateKBPerSecondToWriteSpeed(uint32_t kbPerSecond, uint8_t mediaStructureType);

// The write speeds (kB/s) the drive offers for the medium in it, fastest first, from GET PERFORMANCE
// type 03h; empty when the drive does not answer it.
int32_t GetWriteSpeeds(platform::scsi::Transport& transport, std::vector<uint32_t>& speeds);

// The parts of the write parameters page a write sets.
struct tWriteParameters {
    uint8_t fWriteType = 0;  // platform::mmc::kWriteType...
    bool fTestWrite = false;
    bool fBufferUnderrunProtection = true;
    uint8_t fMultiSession = 0;   // platform::mmc::kMultiSession...
    uint8_t fTrackMode = 4;      // 4: data, recorded uninterrupted
    uint8_t fDataBlockType = 8;  // 8: Mode 1, 2,048 bytes
    uint8_t fSessionFormat = 0;  // 0: CD-DA or CD-ROM
};
// MODE SENSE of the write parameters page, the fields set, MODE SELECT back.
int32_t SetWriteParameters(platform::scsi::Transport& transport, const tWriteParameters& parameters);
// SET CD SPEED with the write speed in kB/s (0 or platform::mmc::kCdSpeedFastest: the fastest) and the
// read speed left to the drive.
int32_t SetCDSpeed(platform::scsi::Transport& transport, uint32_t writeKBps);
// SET STREAMING of one performance descriptor for the sectors 0 to `endLBA`: `writeKBps` (0: the
// fastest) in kB per second.
int32_t SetStreaming(platform::scsi::Transport& transport, uint32_t writeKBps, uint64_t endLBA);
// SET STREAMING, and SET CD SPEED on a drive that does not have it. A drive that refuses both keeps its
// own speed, which is not an error.
int32_t SetSpeed(platform::scsi::Transport& transport, uint32_t writeKBps, uint64_t endLBA);
// RESERVE TRACK of `sectors`.
int32_t ReserveTrack(platform::scsi::Transport& transport, uint32_t sectors);
// SEND DVD STRUCTURE format 20h: layer 0 of a dual-layer disc holds `layer0Sectors`.
int32_t SetLayerBreak(platform::scsi::Transport& transport, uint32_t layer0Sectors);
// READ DVD STRUCTURE format 20h: the sectors of layer 0 and whether they can still be changed.
int32_t GetLayerBoundary(platform::scsi::Transport& transport, uint32_t& layer0Sectors, bool& fixed);
// WRITE (10) of `count` sectors of `sectorSize` (2,048, or 2,352 once the write parameters say raw).
int32_t Write10(platform::scsi::Transport& transport, uint32_t lba, const uint8_t* data, uint32_t count,
                uint32_t sectorSize);
// SYNCHRONIZE CACHE, then waits while the drive is busy.
int32_t SynchronizeCache(platform::scsi::Transport& transport, CProgressIndicator* progress = nullptr);
// CLOSE TRACK/SESSION with a function of platform::mmc::kClose..., then waits while the drive is busy.
int32_t CloseTrackSession(platform::scsi::Transport& transport, uint8_t function, uint16_t track,
                          CProgressIndicator* progress = nullptr);
// BLANK (platform::mmc::kBlankFull or kBlankMinimal), then waits for it.
int32_t Blank(platform::scsi::Transport& transport, uint8_t type, CProgressIndicator* progress = nullptr);
// FORMAT UNIT with one format descriptor, returning at once, then waits for it, asking `stopped`
// between the polls. `blocks` 0xFFFFFFFF asks for the most. A stop ends the format as the medium allows:
// a DVD+RW's background format is stopped at once, any other is waited for; then kErrUserCanceled.
int32_t FormatUnit(platform::scsi::Transport& transport, uint8_t formatType, uint32_t blocks,
                   uint32_t parameter, CProgressIndicator* progress = nullptr,
                   const UMMC::StopProbe& stopped = {});
// READ FORMAT CAPACITIES: the current or maximum capacity, its descriptor type (1 unformatted, 2
// formatted, 3 none) and the format descriptors offered as type and blocks.
struct tFormatCapacities {
    uint32_t fCurrentBlocks = 0;
    uint8_t fCurrentType = 0;
    struct Descriptor {
        uint32_t fBlocks = 0;
        uint8_t fFormatType = 0;
        uint32_t fParameter = 0;
    };
    std::vector<Descriptor> fFormats;
};
int32_t ReadFormatCapacities(platform::scsi::Transport& transport, tFormatCapacities& capacities);

}  // namespace UMMC3
