/*
 * Allocates one block for kSlots decoded packets up front; Reset then fits it to a packet shape
 * without allocating again.
 */
#include "audio/items/CDecodedPacketCache.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <new>

CDecodedPacketCache::CDecodedPacketCache(size_t packetBytes) : fCapacity(packetBytes)
{
    fTags.fill(-1);
    try {
        fBlock.assign(kSlots * packetBytes, 0);
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    }
}

void CDecodedPacketCache::Reset(int32_t packetFrames, int32_t frameBytes)
{
    // Multiplying as size_t avoids 32-bit overflow, and a refused shape leaves the previous one in
    // force.
    if (packetFrames < 1 || frameBytes < 1 || size_t(packetFrames) * size_t(frameBytes) > fCapacity)
        LException::Throw(kErrParam);
    fTags.fill(-1);
    fPacketFrames = packetFrames;
    fFrameBytes = frameBytes;
    fPacketBytes = size_t(packetFrames) * size_t(frameBytes);
}
