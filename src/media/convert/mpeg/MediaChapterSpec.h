#pragma once

#include "core/types/Int64.h"

#include <array>
#include <cstdint>

// One chapter: its start and its length, in 90 kHz ticks.
struct MediaChapterItem {
    Int64 start = 0;
    Int64 length = 0;
};

// The chapters handed to the multiplexer and the movie picture producer. The first word is carried
// along without being interpreted; copies copy all the items.
struct MediaChapterSpec {
    static constexpr uint32_t kMaxItems = 100;

    uint32_t word = 0;
    uint32_t count = 0;
    std::array<MediaChapterItem, kMaxItems> items{};

    // The count as far as the items go: a count read from elsewhere never reaches past them.
    uint32_t CountedItems() const { return count < kMaxItems ? count : kMaxItems; }
};
