/*
 * Serves a transport-stream recording as fixed-size chunks out of a cache of slots, so that
 * several readers can share what one of them has read. InitWithFile must accept a file before
 * GetChunk answers anything. GetChunk pins the slot it hands out by raising its use count, and
 * ReleaseChunk lowers that count again. Only a slot with no uses left may be filled with another
 * chunk.
 */
#include "export/recordings/CMPDataSource.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "platform/Errors.h"

#include <algorithm>
#include <new>

namespace {

constexpr uint8_t kSyncByte = 0x47;
}  // namespace

CMPDataSource::CMPDataSource()
{
    try {
        fCache.resize(size_t(kChunkSize) * kSlots);
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    }
}

CMPDataSource::~CMPDataSource()
{
    try {
        if (fFile)
            fFile->Close();
    } catch (...) {
        LogCaught();
    }
}

int32_t CMPDataSource::InitWithFile(const TFSSpec& file)
{
    try {
        auto opened = std::make_unique<CBigFile>(file, true);
        opened->OpenFork(kFileReadPermission, false);
        // A trailing partial packet is cut off: 1,000 bytes count as 5 packets, 940 bytes.
        const int64_t length = opened->GetLength() / kPacketSize * kPacketSize;
        uint8_t first[kPacketSize + 1] = {};
        if (length >= kMinimumLength)
            opened->Read(first, kPacketSize + 1, 0);
        // The sync byte must stand at offset 0 and again at 188, since a single match could be
        // chance.
        if (length < kMinimumLength || first[0] != kSyncByte || first[kPacketSize] != kSyncByte) {
            opened->Close();
            return kErrParam;
        }
        fFile = std::move(opened);
        fLength = length;
        fSlots.fill(Slot{});
        return kNoErr;
    } catch (const LException&) {
        return kErrParam;
    }
}

const uint8_t* CMPDataSource::GetChunk(int64_t n)
{
    if (!fFile || n < 0 || n * kChunkSize >= fLength)
        return nullptr;
    ++fClock;
    for (size_t i = 0; i < fSlots.size(); ++i) {
        if (fSlots[i].chunk == n) {
            ++fSlots[i].uses;
            fSlots[i].lastUse = fClock;
            return fCache.data() + i * size_t(kChunkSize);
        }
    }
    int32_t chosen = -1;
    for (int32_t i = 0; i < kSlots; ++i) {
        const Slot& slot = fSlots[size_t(i)];
        if (slot.uses != 0)
            continue;
        if (slot.chunk == -1) {
            chosen = i;
            break;
        }
        if (chosen < 0 || slot.lastUse < fSlots[size_t(chosen)].lastUse)
            chosen = i;
    }
    // All 16 slots are in use. Null comes back with fLastError untouched, so callers have to
    // release their chunks.
    if (chosen < 0)
        return nullptr;
    Slot& slot = fSlots[size_t(chosen)];
    // The slot is emptied before the read overwrites its bytes; after a failed read it must not
    // still pass for the old chunk.
    slot.chunk = -1;
    uint8_t* into = fCache.data() + size_t(chosen) * size_t(kChunkSize);
    const int64_t count = std::min(kChunkSize, fLength - n * kChunkSize);
    try {
        fFile->Read(into, int32_t(count), n * kChunkSize);
    } catch (const LException& failure) {
        fLastError = failure.GetErrorCode();
        return nullptr;
    }
    slot.chunk = n;
    slot.uses = 1;
    slot.lastUse = fClock;
    return into;
}

void CMPDataSource::ReleaseChunk(const uint8_t* chunk)
{
    if (chunk == nullptr || chunk < fCache.data())
        return;
    const size_t offset = size_t(chunk - fCache.data());
    if (offset % size_t(kChunkSize) != 0 || offset / size_t(kChunkSize) >= fSlots.size())
        return;
    Slot& slot = fSlots[offset / size_t(kChunkSize)];
    if (slot.uses > 0)
        --slot.uses;
}
