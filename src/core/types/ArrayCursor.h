#pragma once

#include <cstdint>

// Where a walk over a 1-based list stands: the index that the next step forward takes and the one that
// the next step back takes. Items inserted or removed while the walk is suspended move both, so a walk
// neither repeats an item, nor skips one that is still there, nor hands out one that has gone.
struct ArrayCursor {
    int32_t next = 1;
    int32_t previous = 0;

    // Standing on `position` (0 before the first item, count + 1 after the last).
    static ArrayCursor At(int32_t position) { return {position + 1, position - 1}; }

    // Only items before the next one count: an item inserted where the walk is about to go is visited.
    void Inserted(int32_t index, int32_t count)
    {
        if (index < next)
            next += count;
        if (index <= previous)
            previous += count;
    }

    // Removed: `count` items from `index`. A step lands on the item beyond the removed ones.
    void Removed(int32_t index, int32_t count)
    {
        next = Shifted(next, index, count, index);
        previous = Shifted(previous, index, count, index - 1);
    }

private:
    static int32_t Shifted(int32_t at, int32_t index, int32_t count, int32_t landing)
    {
        if (at >= index + count)
            return at - count;
        return at >= index ? landing : at;
    }
};
