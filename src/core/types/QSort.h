#pragma once

#include <cstdint>

// In-place sorts of `count` items that the caller reaches by position (0 ... count - 1) through a
// comparison (negative, 0 or positive, as strcmp) and an exchange. Short stretches are sorted by
// exchanging neighbours, longer ones by partitioning around the middle position. Neither sort keeps
// state outside the call, so a callback may start another sort and threads may sort at the same time.
void qsortplusplus(uint32_t count, int (*compare)(uint32_t i, uint32_t j),
                   void (*swap)(uint32_t i, uint32_t j));
void qsort2(uint32_t count, int (*compare)(uint32_t i, uint32_t j, void* data),
            void (*swap)(uint32_t i, uint32_t j, void* data), void* data);
