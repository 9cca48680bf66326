/*
 * Stores items as raw bytes in equal blocks that are added as the count grows. At turns an index
 * that counts from 1 into a block and an offset without a check, so Retrieve and MoveItemToIndex
 * test the range first.
 */
#include "builders/CBBArray.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>

CBBArray::CBBArray(int32_t itemSize, int16_t blockSize)
    : fItemSize(itemSize), fBlockSize(std::max<int32_t>(1, blockSize))
{
    if (itemSize <= 0)
        LException::Throw(kErrParam);
}

// With blocks of 4, index 6 gives i = 5: block 1, second item.
uint8_t* CBBArray::At(int32_t index)
{
    const int32_t i = index - 1;
    return fBlocks[static_cast<size_t>(i / fBlockSize)].data() +
           static_cast<size_t>((i % fBlockSize) * fItemSize);
}

const uint8_t* CBBArray::At(int32_t index) const
{
    return const_cast<CBBArray*>(this)->At(index);
}

void CBBArray::Add(const void* item)
{
    if (fCount % fBlockSize == 0)
        fBlocks.emplace_back(static_cast<size_t>(fBlockSize * fItemSize));
    // Counted first, so that At(fCount) is the new slot.
    ++fCount;
    std::memcpy(At(fCount), item, static_cast<size_t>(fItemSize));
}

bool CBBArray::Retrieve(void* out, int32_t index) const
{
    if (index < 1 || index > fCount)
        return false;
    std::memcpy(out, At(index), static_cast<size_t>(fItemSize));
    return true;
}

bool CBBArray::MoveItemToIndex(int32_t from, int32_t to)
{
    if (from < 1 || from > fCount || to < 1 || to > fCount)
        return false;
    // The item is saved because the first shift overwrites its place.
    std::vector<uint8_t> moving(At(from), At(from) + fItemSize);
    const int32_t step = from < to ? 1 : -1;
    for (int32_t i = from; i != to; i += step)
        std::memcpy(At(i), At(i + step), static_cast<size_t>(fItemSize));
    std::memcpy(At(to), moving.data(), static_cast<size_t>(fItemSize));
    return true;
}
