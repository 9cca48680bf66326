/*
 * Lays out, writes and reads the trees of IFO units, and carries the longer runs of bytes and
 * reserved bits for the field carriers. A container's GetLength measures its tables and gives each
 * non-empty one a sector; Write follows those pointers, and Read follows the ones found in the
 * file. While a container reads, a ReadBudget kept per thread, from which FittingCount draws,
 * limits how many items are created.
 */
#include "authoring/ifo/DVDUnit.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>

namespace DVDUnitNS {

void DVDUnit::Read(BitIO* io)
{
    SetPosition(io);
    LException::Throw(kErrAssertion);
}

DVDUnit* DVDUnit::GetRoot()
{
    DVDUnit* unit = this;
    while (unit->parent)
        unit = unit->parent;
    return unit;
}

const DVDUnit* DVDUnit::GetRoot() const
{
    const DVDUnit* unit = this;
    while (unit->parent)
        unit = unit->parent;
    return unit;
}

void FieldIO::ReservedRun(int bits)
{
    if (!fWriting) {
        fIO->SkipBits(bits);
        return;
    }
    // Whole bytes at a byte boundary are cleared at once where they all fit; the fields of up to 32 bits
    // below write what does fit of the rest.
    if (bits % 8 == 0 && fIO->GetBitPosition() == 0 && fIO->ClearBytes(bits / 8))
        return;
    while (bits > 0) {
        const int width = std::min(bits, 32);
        fIO->PutBits(width, 0);
        bits -= width;
    }
}

void FieldIO::Bytes(uint8_t* data, size_t count)
{
    // All at once where all lie inside the buffer, else byte by byte: past its end a read yields 0 and a
    // write is refused.
    const bool whole =
        fWriting ? fIO->PutBytes(data, int64_t(count)) : fIO->GetBytes(data, int64_t(count)) != 0;
    if (whole || count == 0)
        return;
    for (size_t i = 0; i < count; ++i)
        Field(data[i], 8);
}

void FieldReader::Bytes(uint8_t* data, size_t count)
{
    if (fOffset % 8 != 0) {
        for (size_t i = 0; i < count; ++i)
            Field(data[i], 8);
        return;
    }
    std::memcpy(data, fBytes + fOffset / 8, count);
    fOffset += uint32_t(8 * count);
}

void FieldWriter::ReservedRun(int bits)
{
    // Gathered bytes go out first because the memset writes straight at fOut. A run of 44 bits
    // then clears 5 bytes and leaves 4 bits for the loop.
    if (fPendingBits % 8 == 0) {
        Flush();
        std::memset(fOut, 0, size_t(bits / 8));
        fOut += bits / 8;
        fOffset += uint32_t(bits / 8 * 8);
        bits %= 8;
    }
    for (; bits > 0; bits -= 32)
        Field(uint32_t(0), std::min(bits, 32));
}

void FieldWriter::Bytes(const uint8_t* data, size_t count)
{
    if (fPendingBits % 8 != 0) {
        for (size_t i = 0; i < count; ++i)
            Field(data[i], 8);
        return;
    }
    Flush();
    std::memcpy(fOut, data, count);
    fOut += count;
    fOffset += uint32_t(8 * count);
}

// Expects 1 to 7 pending bits; with 3, keep is 0x1F and the bits land in the top three places.
// fOut and fPendingBits stay unchanged, so a later field completes this same byte.
void FieldWriter::FlushPartialByte()
{
    // The bits behind the last field keep what the buffer held.
    const unsigned keep = 0xFFu >> fPendingBits;
    *fOut = uint8_t((*fOut & keep) | ((fPending << (8 - fPendingBits)) & ~keep & 0xFFu));
}

uint32_t DVDContainer::GetLength()
{
    const uint32_t firstLength = FirstRecord().GetLength();
    const std::vector<PlacedTable> tables = Tables();
    // A table of length 0 keeps this 0, which Write and Read take to mean that it is absent.
    for (const PlacedTable& placed : tables)
        *placed.sector = 0;
    // With a first record of 2,048 bytes and one table of 3,000, the table gets sector 1, takes
    // two sectors, and the result is 6,144.
    uint32_t next = RoundToSectors(firstLength) / kIfoSectorSize;
    for (const PlacedTable& placed : tables) {
        const uint32_t length = RoundToSectors(placed.table->GetLength());
        if (!length)
            continue;
        *placed.sector = next;
        next += length / kIfoSectorSize;
    }
    return next * kIfoSectorSize;
}

void DVDContainer::Write(BitIO* io)
{
    SetPosition(io);
    FirstRecord().Write(io);
    for (const PlacedTable& placed : Tables()) {
        if (!*placed.sector)
            continue;
        // Sectors count from the container's own first byte, which need not be the start of the
        // buffer.
        io->SetBytePosition(position + int64_t(*placed.sector) * kIfoSectorSize);
        placed.table->Write(io);
    }
}

namespace {

thread_local ReadBudget* gBudget = nullptr;

}  // namespace

ReadBudget::ReadBudget(uint64_t fileBytes) : fOuter(gBudget), fLeft(kTimesTheFile * fileBytes + kSlack)
{
    // A root read inside another's keeps to the outer budget.
    if (!fOuter)
        gBudget = this;
}

ReadBudget::~ReadBudget()
{
    // A nested budget was never installed, so its end leaves the outer one in force.
    if (gBudget == this)
        gBudget = fOuter;
}

bool ReadBudget::Take(uint64_t bytes)
{
    if (!gBudget)
        return true;
    if (gBudget->fLeft < bytes)
        return false;
    gBudget->fLeft -= bytes;
    return true;
}

uint32_t ReadBudget::ItemsLeft(uint32_t itemSize)
{
    if (!gBudget)
        return UINT32_MAX;
    return uint32_t(std::min<uint64_t>(gBudget->fLeft / std::max<uint32_t>(itemSize, 1), UINT32_MAX));
}

void DVDContainer::Read(BitIO* io)
{
    // Made before the first record is read, so that everything below draws on it; 10,000 available
    // bytes give a budget of 84,096.
    const ReadBudget budget(uint64_t(std::max<int64_t>(io->GetBytesAvailable(), 0)));
    SetPosition(io);
    FirstRecord().Read(io);
    for (const PlacedTable& placed : Tables()) {
        if (!*placed.sector)
            continue;
        io->SetBytePosition(position + int64_t(*placed.sector) * kIfoSectorSize);
        placed.table->Read(io);
    }
}

// For 1,000 stated items of 8 bytes with 2,400 bytes left in the buffer, the count is 300, if
// capacity and budget allow as many.
uint32_t FittingCount(const BitIO* io, uint64_t stated, uint32_t itemSize, uint32_t capacity)
{
    const int64_t available = std::max<int64_t>(io->GetBytesAvailable(), 0);
    const uint64_t fitting = itemSize ? uint64_t(available) / itemSize : stated;
    const uint32_t count =
        uint32_t(std::min<uint64_t>({stated, fitting, capacity, ReadBudget::ItemsLeft(itemSize)}));
    // Cannot be refused: the count was already cut to what the budget holds.
    ReadBudget::Take(uint64_t(count) * itemSize);
    return count;
}

}  // namespace DVDUnitNS
