#pragma once

#include "recording/devices/CMMCDrive.h"

// A drive that reports its medium through profiles: the medium class, the free space and the speeds
// come from the profile list, the disc and track information and GET PERFORMANCE.
class CMMC3Drive : public CMMCDrive {
public:
    explicit CMMC3Drive(const DeviceRef& device);

    void CheckRecorderCapabilities() override;
    uint8_t GetMediaType() override;
    bool HasGetPerformanceForMediaType(uint8_t type) override;
    uint64_t GetMediaSpeedMap(uint8_t type) override;
    bool HasSimulationModeWithCurrentMedia() override;

    int32_t SelectBlockSize(int16_t size) override;
    // Reads `count` blocks of `blockSize` bytes from `firstBlock`.
    int32_t ReadBlocks(int32_t firstBlock, int32_t count, char* buffer, int16_t blockSize);

    // The current profile of the medium, 0 without one.
    uint16_t GetCurrentProfile();
    // The medium class of a profile (EMediaType).
    static uint8_t MediaTypeOfProfile(uint16_t profile, uint8_t bdLayers = 1);
    static bool IsOverwritableProfile(uint16_t profile);
    // CD-R and CD-RW, which go through the track-at-once sequence.
    static bool IsCDRecordableProfile(uint16_t profile);
    // BD-R in either recording mode and BD-RE.
    static bool IsBDWritableProfile(uint16_t profile);

protected:
    bool IsOverwritable() override { return IsOverwritableProfile(GetCurrentProfile()); }
};
