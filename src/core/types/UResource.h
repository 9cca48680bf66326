#pragma once

#include "core/types/CResFile.h"

#include <cstdint>
#include <optional>
#include <vector>

// Whole resources moved between a resource file and memory.
struct UResource {
    // Clears `size` bytes of `buffer`, then copies up to `size` bytes of the resource from that file alone.
    // Failures answer false, or throw when `throwErrors` is set (a file that cannot be opened: -192).
    static bool GetAResource(CResFile& file, void* buffer, int32_t size, uint32_t type, int16_t id,
                             bool throwErrors);
    // Creates or replaces the resource, with its name when one is given, and writes the file.
    static void SaveAsResource(CResFile& file, const void* data, int32_t size, uint32_t type, int16_t id,
                               const unsigned char* name);
    // Stores an alias of the volume's root folder as 'alis' `id` in the current resource file.
    static void SaveVolumeAlias(int16_t volume, int16_t id);
    // The volume that 'alis' `id` of the current resource file leads to; 0 when it leads nowhere.
    static int16_t ResolveVolumeAlias(int16_t id);
};

constexpr uint32_t kAliasResourceType = platform::MakeResType("alis");

// Holds one resource loaded in host byte order.
class StResource {
public:
    StResource() = default;
    StResource(uint32_t type, int16_t id, bool throwIfMissing = true, bool currentFileOnly = false);
    explicit StResource(std::vector<uint8_t> adopted);

    // Gives up what it holds, then loads; a missing resource throws -192 when `throwIfMissing` is set and
    // leaves the holder empty otherwise.
    void GetResource(uint32_t type, int16_t id, bool throwIfMissing = true, bool currentFileOnly = false);
    void Adopt(std::optional<std::vector<uint8_t>> data);
    // The held copy no longer belongs to any file; it stays held.
    void Detach() {}

    bool IsEmpty() const { return !fData; }
    std::vector<uint8_t>* Get() { return fData ? &*fData : nullptr; }
    const std::vector<uint8_t>* Get() const { return fData ? &*fData : nullptr; }

private:
    std::optional<std::vector<uint8_t>> fData;
};
