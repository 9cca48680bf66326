#pragma once

#include "core/types/TCFString.h"
#include "framework/dialogs/CDLOGDialog.h"

#include <cstdint>

class CIntegerText;
class CStdPopupControl;

// The facts of a raw device that the block range dialog shows.
struct tRawDeviceInfo {
    TCFString name;
    TCFString identification;
    uint16_t blockSize = 512;
    uint32_t blockCount = 0;
};

// Megabytes (2^20 bytes) in that many blocks, rounded down, in 64 bits.
uint64_t BlocksToMB(uint64_t blocks, uint64_t blockSize);
// The blocks of a count in megabytes, in 64 bits: as the device layer counts them for its block size.
uint64_t MBToBlocks(uint64_t megabytes, uint64_t blockSize);

// Chooses the range of blocks of a device to read.
class CRawSCSIBlocksDLOG : public CDLOGDirector {
public:
    static constexpr int16_t kDLOG = 1031;
    static constexpr int32_t kItemCapacity = 8;
    static constexpr int32_t kItemBlockSize = 9;
    static constexpr int32_t kItemBlockCount = 10;
    static constexpr int32_t kItemCount = 11;
    static constexpr int32_t kItemStart = 12;
    static constexpr int32_t kItemUnit = 13;
    static constexpr int16_t kUnitBlocks = 1;
    static constexpr int16_t kUnitMegabytes = 2;

    void IRawSCSIBlocksDLOG(CDirectorOwner* owner);
    // True on OK with the count (0 on entry: the whole device) and start stored; the count never runs
    // past the device's end.
    virtual bool DoRawSCSIBlocksDLOG(const tRawDeviceInfo& device, uint32_t* count, uint32_t* start);

    // Switches the count field to the popup's unit.
    void UnitChanged();
    // The count field in blocks, whatever unit it shows.
    uint64_t CountInBlocks() const;

    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;

private:
    tRawDeviceInfo fDevice;
    CIntegerText* fCount = nullptr;
    CIntegerText* fStart = nullptr;
    CStdPopupControl* fUnit = nullptr;
    bool fShowsBlocks = true;
    uint64_t fInitialBlocks = 0;
    uint64_t fInitialMB = 0;
};
