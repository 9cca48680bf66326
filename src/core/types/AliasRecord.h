#pragma once

#include "core/types/TFSSpec.h"

#include <cstdint>
#include <span>
#include <vector>

// An alias record: what it takes to find an item again after it moved or its volume was mounted
// elsewhere. Stored big-endian: a signature, a version, then the item's path relative to a base, its
// absolute path, its volume's name and its inode.
struct AliasRecord {
    std::string relativePath;  // from the base folder; empty without a base
    std::string absolutePath;
    std::string volumeName;
    uint64_t inode = 0;
    bool isFolder = false;

    // -43 when the target or the base is missing.
    static AliasRecord Make(const TFSSpec& target, const TFSSpec* relativeTo);
    std::vector<uint8_t> Encode() const;
    // kErrParam for bytes that are not an alias record.
    static int32_t Parse(std::span<const uint8_t> bytes, AliasRecord& record);

    // 0 and the item when it is found; -43 and a reference to the missing item when its folder still
    // exists; -43 and no change otherwise.
    int32_t Resolve(const TFSSpec* relativeTo, TFSSpec& target) const;
};

constexpr uint32_t kAliasRecordSignature = 0x51416C73;  // 'QAls'
constexpr uint16_t kAliasRecordVersion = 1;
