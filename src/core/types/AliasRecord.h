#pragma once

#include "core/types/TFSSpec.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A file's size and modification time: a file renamed or moved keeps both, while the file that a file
// system gave a deleted one's id to, or the file edited since, does not.
struct FileStamp {
    int64_t size = 0;
    int64_t modifiedNanoseconds = 0;  // since 1970, UTC

    // Nothing for an item that is not there or is a folder.
    static std::optional<FileStamp> Of(const std::string& path);
    bool operator==(const FileStamp&) const = default;
};

// An alias record: what it takes to find an item again after it moved or its volume was mounted
// elsewhere. Stored big-endian: a signature, a version, flags, then the item's path relative to a base,
// its absolute path, its volume's name and its inode; from version 2, a file's stamp when it was known.
struct AliasRecord {
    std::string relativePath;  // from the base folder; empty without a base
    std::string absolutePath;
    std::string volumeName;
    uint64_t inode = 0;
    bool isFolder = false;
    // Nothing for a folder, for a file that was not there when the record was made, and in a record of
    // version 1: a file found by its id is then taken on its name or kind alone.
    std::optional<FileStamp> stamp;

    // -43 when the target or the base is missing.
    static AliasRecord Make(const TFSSpec& target, const TFSSpec* relativeTo);
    // The encoded record of a file with no base, or nothing when the file is not there, which it may
    // have stopped being between a look and the record; any other failure is thrown.
    static std::optional<std::vector<uint8_t>> EncodedUnlessGone(const TFSSpec& target);
    std::vector<uint8_t> Encode() const;
    // kErrParam for bytes that are not an alias record.
    static int32_t Parse(std::span<const uint8_t> bytes, AliasRecord& record);

    // 0 and the item when it is found; -43 and a reference to the missing item when its folder still
    // exists; -43 and no change otherwise.
    int32_t Resolve(const TFSSpec* relativeTo, TFSSpec& target) const;
};

constexpr uint32_t kAliasRecordSignature = 0x51416C73;  // 'QAls'
constexpr uint16_t kAliasRecordVersion = 2;
// The first version, without the file's stamp, as older projects and settings hold it.
constexpr uint16_t kAliasRecordVersionWithoutStamp = 1;
