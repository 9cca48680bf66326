#pragma once

#include "core/types/TFSSpec.h"
#include "images/cd/CVOBFile.h"
#include "media/convert/probe/CMediaReader.h"

#include <cstdint>
#include <memory>
#include <vector>

// A file read whole or cut to byte ranges, one after the other as one stream. The file is read as a
// segment set when its name is a segment's (VTS_01_1.VOB reads the whole title set from its first
// navigation pack). Reading stops at the end of the data: the count read is short there.
class CMediaReaderRegularFile : public CMediaReader {
public:
    static constexpr int32_t kBlockSize = 512;

    explicit CMediaReaderRegularFile(const TFSSpec& file);
    // The ranges are sorted by offset, cut where one reaches into the next, and empty ones dropped.
    CMediaReaderRegularFile(const TFSSpec& file, const std::vector<OffsetSizePair>& ranges);
    ~CMediaReaderRegularFile() override;

    static std::vector<OffsetSizePair> NormalizeRanges(std::vector<OffsetSizePair> ranges);
    const std::vector<OffsetSizePair>& GetRanges() const { return fRanges; }

    TCFString GetName() const override { return fSpec.GetName(); }
    int32_t GetBlockSize() const override { return kBlockSize; }
    void Open() override;
    void Close() override;
    int64_t GetLength() const override;
    void SetMark(int64_t mark) override;
    int64_t GetMark() const override;
    int32_t ReadSome(void* buffer, int32_t length) override;

    // A distance measured in the file from the logical position `start`, as a logical distance: the
    // gap between two ranges that it spans is taken off.
    int64_t GetLogicalRange(int64_t start, int64_t distance) const;

protected:
    TFSSpec fSpec;

private:
    std::vector<OffsetSizePair> fRanges;
    mutable CVOBFile fFile;
    int64_t fMark = 0;
    int64_t fLogicalLength = 0;
};

// A DVD VOB set read navigation unit by navigation unit when it is read from the start on: the units
// of a multi-angle block other than the first angle's are passed over, and an attached movie asset
// gets a scene mark at each change of VOB or cell after the first. A seek anywhere but the current
// mark or the start turns it into a plain reader for good.
class CMediaReaderVOBFile : public CMediaReaderRegularFile {
public:
    static constexpr int32_t kSectorSize = 2048;
    static constexpr int32_t kUnitCapacity = 0x200000;

    using CMediaReaderRegularFile::CMediaReaderRegularFile;
    ~CMediaReaderVOBFile() override;

    // A whole number of sectors whose first is a navigation pack, and no media information file beside
    // it (an exported title is read as the plain stream it is).
    static bool IsVOBFile(const TFSSpec& file);
    // The pack, PCI and DSI start codes of a navigation pack; strictly also a unit end address.
    static bool SectorIsNV_PCK(const void* sector, bool strict);
    static bool SectorIsMPEGSector(const void* sector);

    int32_t GetBlockSize() const override { return kSectorSize; }
    void Open() override;
    void Close() override;
    int64_t GetMark() const override;
    void SetMark(int64_t mark) override;
    int32_t ReadSome(void* buffer, int32_t length) override;

protected:
    // Finds and reads the next unit to deliver; false once none is left.
    virtual bool CheckVOBU();

private:
    // A unit buffer of at least `bytes` (no more than kUnitCapacity), keeping what it holds.
    void ReserveUnit(int32_t bytes);

    std::vector<uint8_t> fUnit;
    bool fUnitMode = true;
    int64_t fUnitStart = 0;
    int64_t fNextUnit = 0;
    int32_t fUnitSize = 0;
    int32_t fReadPosition = 0;
    bool fSkipInterleaved = false;
    int64_t fPlayTime = 0;
    int32_t fVOBID = 0;
    int32_t fCellID = 0;
};
