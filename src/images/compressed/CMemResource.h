#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A classic resource fork held in memory: read from a compressed image's resource data, or built up with
// AddResource when an image is finished. Queries check the fork's header and map before they use them;
// every offset taken from the fork is bounded by its length.
class CMemResource {
public:
    static constexpr size_t kEmptyForkSize = 286;
    static constexpr size_t kHeaderSize = 256;

    // Wraps an existing fork (a copy of it); kErrParam (thrown) when it is 285 bytes or shorter.
    explicit CMemResource(std::span<const uint8_t> fork);
    // An empty fork with room for `capacity` bytes; kErrParam (thrown) below 286.
    explicit CMemResource(size_t capacity);

    const std::vector<uint8_t>& GetForkData() const { return fFork; }
    size_t Capacity() const { return fCapacity; }

    int32_t CountTypes(int16_t& count) const;
    // `index` from 1.
    int32_t GetIndType(uint32_t& type, int16_t index) const;
    int32_t CountResources(uint32_t type, int16_t& count) const;
    // The resource's bytes (a view into the fork, valid until the next AddResource).
    int32_t GetResource(uint32_t type, int16_t id, std::span<const uint8_t>& data) const;
    int32_t GetIndResource(uint32_t type, int16_t index, std::span<const uint8_t>& data) const;
    // Id, name (empty when none) and attributes of resource `index` of a type.
    int32_t GetIndResInfo(uint32_t type, int16_t index, int16_t& id, std::string& name,
                          uint8_t& attributes) const;
    // kNoErr, kErrParam for an empty resource or a damaged fork, kErrResourceAddFailed when it does not fit.
    int32_t AddResource(std::span<const uint8_t> bytes, uint32_t type, int16_t id, const std::string& name,
                        int16_t attributes);
    // The fork as an XML property list: a "resource-fork" dictionary of types, each an array of
    // {Attributes, Data, ID, Name}.
    int32_t GetForkAsXML(std::vector<uint8_t>& xml) const;

    static constexpr int32_t kErrResourceAddFailed = -194;

private:
    struct Map;
    int32_t CheckedMap(Map& map) const;
    // Whether `count` entries of `entrySize` bytes from `offset` lie inside the fork.
    bool ListFits(size_t offset, size_t entrySize, size_t count) const;
    int32_t FindReference(const Map& map, uint32_t type, int16_t index, int16_t id, size_t& reference) const;
    int32_t LocateIndexed(uint32_t type, int16_t index, Map& map, size_t& reference) const;
    int32_t ResourceAt(const Map& map, size_t reference, std::span<const uint8_t>& data) const;

    std::vector<uint8_t> fFork;
    size_t fCapacity = 0;
};
