#include "core/types/QSort.h"

namespace {

// Stretches of at most this many positions are sorted by exchanging neighbours.
constexpr uint32_t kShortStretch = 11;

template <class Compare, class Swap>
void BubbleSort(uint32_t first, uint32_t last, Compare& compare, Swap& swap)
{
    for (uint32_t end = last; end > first; --end) {
        bool exchanged = false;
        for (uint32_t i = first; i < end; ++i)
            if (compare(i, i + 1) > 0) {
                swap(i, i + 1);
                exchanged = true;
            }
        if (!exchanged)
            return;
    }
}

// Sorts the positions first ... last (inclusive): recursion on the smaller part and a loop on the larger
// keep the stack to the logarithm of the count.
template <class Compare, class Swap>
void QuickSort(uint32_t first, uint32_t last, Compare& compare, Swap& swap)
{
    while (last > first) {
        if (last - first < kShortStretch) {
            BubbleSort(first, last, compare, swap);
            return;
        }
        // The pivot moves to the front, so that its position is known while the others are exchanged.
        // Items equal to it stop both scans, which splits a run of equal items in the middle.
        swap(first, first + (last - first) / 2);
        uint32_t i = first + 1, j = last;
        for (;;) {
            while (i <= j && compare(i, first) < 0)
                ++i;
            while (i <= j && compare(j, first) > 0)
                --j;
            if (i >= j)
                break;
            swap(i++, j--);
        }
        const uint32_t boundary = j;
        if (boundary != first)
            swap(first, boundary);
        if (boundary - first < last - boundary) {
            if (boundary > first)
                QuickSort(first, boundary - 1, compare, swap);
            first = boundary + 1;
        } else {
            QuickSort(boundary + 1, last, compare, swap);
            if (boundary == first)
                return;
            last = boundary - 1;
        }
    }
}

template <class Compare, class Swap>
void Sort(uint32_t count, Compare compare, Swap swap)
{
    if (count > 1)
        QuickSort(0, count - 1, compare, swap);
}

}  // namespace

void qsortplusplus(uint32_t count, int (*compare)(uint32_t i, uint32_t j),
                   void (*swap)(uint32_t i, uint32_t j))
{
    Sort(count, compare, swap);
}

void qsort2(uint32_t count, int (*compare)(uint32_t i, uint32_t j, void* data),
            void (*swap)(uint32_t i, uint32_t j, void* data), void* data)
{
    Sort(
        count, [&](uint32_t i, uint32_t j) { return compare(i, j, data); },
        [&](uint32_t i, uint32_t j) { swap(i, j, data); });
}
