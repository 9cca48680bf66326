#pragma once

#include <cstdint>
#include <vector>

// A growable array of fixed-size items stored in blocks of `blockSize` items. Indexes count from 1.
class CBBArray {
public:
    CBBArray(int32_t itemSize, int16_t blockSize);

    void Add(const void* item);
    int32_t GetNumItems() const { return fCount; }
    // Copy item `index` into `out`; false (and `out` untouched) outside the array.
    bool Retrieve(void* out, int32_t index) const;
    bool GetArrayItem(void* out, int32_t index) const { return Retrieve(out, index); }
    // Moves one item so that it ends at `to`; false when either index is outside the array.
    bool MoveItemToIndex(int32_t from, int32_t to);

private:
    uint8_t* At(int32_t index);
    const uint8_t* At(int32_t index) const;

    int32_t fItemSize = 0;
    int32_t fBlockSize = 1;
    int32_t fCount = 0;
    std::vector<std::vector<uint8_t>> fBlocks;
};
