#pragma once

#include "audio/sources/CTOC.h"
#include "platform/scsi/TDriver.h"

// A table of contents bound to one drive, read and re-read from it.
class CDriverTOC : public CTOC {
public:
    explicit CDriverTOC(const TDriver& driver) : fDriver(driver) {}

    void Flush() override;
    // Reads the table from the drive; a drive that answers nothing usable leaves it empty.
    void GetTOC();
    // Re-reads the table when the medium's size changed; true when the disc size now differs.
    bool UpdateTOC();
    // A DVD table of the size recorded in the program's hard-disk marker when the medium carries one.
    void CreateDVDTOCUsingMarker(int32_t blocks);

    const TDriver& GetDriver() const { return fDriver; }
    int32_t GetCachedDiscSize() const { return fCachedDiscSize; }

private:
    TDriver fDriver;
    int32_t fCachedDiscSize = 0;
};

// Reads the program's hard-disk marker of a medium of `blocks` (its last block): true with the
// recorded size when it is there. The hard-disk recorder owns the marker's format and installs the
// reader; without one no medium carries a marker.
using HardDiskMarkerReader = bool (*)(const TDriver& driver, int32_t blocks, int32_t& recordedSize);
void SetHardDiskMarkerReader(HardDiskMarkerReader reader);
