#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <span>
#include <vector>

// One level of an alias's path, the volume first.
struct AliasPathComponent {
    TCFString name;
    uint32_t nodeID = 0;  // 2 for the volume's root, else the catalog id
};

struct AliasParams {
    UTCDateTime volumeCreated;
    uint16_t volumeSignature = 0x482B;  // 'H+' or 'BD'
    uint16_t volumeFileSystemID = 0;
    UTCDateTime itemCreated;
    uint32_t fileType = 0;
    uint32_t creator = 0;
    uint16_t levelsFrom = 0xFFFF;
    uint16_t levelsTo = 0xFFFF;
    uint8_t kind = 0;  // 0 file, 1 folder
};

// A Mac OS alias record of version 2, made field by field (big-endian) for an item on a volume that is
// still being laid out, so that no system service can make it.
class CAlias {
public:
    static constexpr size_t kMaxRecordSize = 4096;

    // kErrParam for an empty path; kErrFileTooLarge when the entries would not fit the record.
    CAlias(const std::vector<AliasPathComponent>& path, const AliasParams& params);

    std::span<const uint8_t> Record() const { return fRecord; }
    // A copy of the record, for the builder to keep.
    std::vector<uint8_t> CopyAliasHandle() const { return fRecord; }

    // The classic path: the names joined by ":", the volume first.
    static std::string GetLegacyPath(const std::vector<AliasPathComponent>& path);

private:
    void FillV2Record(const std::vector<AliasPathComponent>& path, const AliasParams& params);
    std::vector<uint8_t> fRecord;
};

// Local time, for the header's dates; 0 and 0xFFFFFFFF pass unchanged.
uint32_t UTCToLocal(const UTCDateTime& date);
