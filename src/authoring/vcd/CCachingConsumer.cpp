/*
 * Appends each chunk to a buffer allocated at full size up front, so appending never moves it.
 */
#include "authoring/vcd/CCachingConsumer.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <cstring>

CCachingConsumer::CCachingConsumer() : fBuffer(size_t(kCapacity), 0) {}

void CCachingConsumer::ConsumeData(const void* data, int32_t length)
{
    // Comparing with the room left avoids overflow in a sum.
    if (length < 0 || length > fCapacity - fBytesUsed)
        LException::Throw(kErrNotEnoughMemory);
    if (length == 0)
        return;
    std::memcpy(fBuffer.data() + fBytesUsed, data, size_t(length));
    fBytesUsed += length;
}
