#pragma once

#include "audio/items/KRVFSavedInfo.h"
#include "platform/ByteStream.h"

#include <array>
#include <bit>
#include <cstdint>
#include <span>

// The order of the resources that sound items keep for themselves: the machine's own.
constexpr platform::ByteOrder kHostByteOrder = std::endian::native == std::endian::big
                                                   ? platform::ByteOrder::kBigEndian
                                                   : platform::ByteOrder::kLittleEndian;

// A sound item's settings as a project keeps them: trims, the crossfade with the next item, gains and
// fades. Stored as 244 bytes, every number big-endian in project files and in the machine's own order
// in the 'Task' resource.
struct Qel6SoundItemParams {
    static constexpr size_t kStoredSize = 244;
    static constexpr size_t kFadeRecordSize = 84;

    KDuration trimStart;
    KDuration trimEnd;
    KDuration overlap;   // the crossfade with the next item
    KDuration boundary;  // where the track boundary lies inside it
    KGainArray gains;
    KRVFSavedInfo fades;

    bool operator==(const Qel6SoundItemParams&) const = default;

    // The big-endian record of project files.
    std::array<uint8_t, kStoredSize> Store() const;
    // Reads a big-endian record: fewer than 244 bytes fail with kErrEndOfFile, a number that is not
    // finite (or a duration beyond any sound) with -50. Nothing is kept of a record that fails.
    static Qel6SoundItemParams Load(std::span<const uint8_t> bytes);

    // The same in the machine's own order, for the 'Task' resource.
    void StoreHostOrder(std::span<uint8_t, kStoredSize> out) const;
    static Qel6SoundItemParams LoadHostOrder(std::span<const uint8_t> bytes);
};
