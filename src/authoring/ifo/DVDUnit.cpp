#include "authoring/ifo/DVDUnit.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>

namespace DVDUnitNS {

DVDUnit::~DVDUnit() = default;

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

void FieldIO::Reserved(int bits)
{
    while (bits > 0) {
        const int width = std::min(bits, 32);
        if (fWriting)
            fIO->PutBits(width, 0);
        else
            fIO->GetBits(width);
        bits -= width;
    }
}

void FieldIO::Bytes(uint8_t* data, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        Field(data[i], 8);
}

void FieldIO::Child(DVDUnit& unit)
{
    if (fWriting)
        unit.Write(fIO);
    else
        unit.Read(fIO);
}

void DVDRecord::Read(BitIO* io)
{
    SetPosition(io);
    FieldIO fields(io, false);
    Fields(fields);
}

void DVDRecord::Write(BitIO* io)
{
    SetPosition(io);
    FieldIO fields(io, true);
    Fields(fields);
}

uint32_t DVDContainer::GetLength()
{
    const uint32_t firstLength = FirstRecord().GetLength();
    const std::vector<PlacedTable> tables = Tables();
    for (const PlacedTable& placed : tables)
        *placed.sector = 0;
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
        io->SetBytePosition(position + int64_t(*placed.sector) * kIfoSectorSize);
        placed.table->Write(io);
    }
}

namespace {

thread_local BodyBudget* gBudget = nullptr;

}  // namespace

BodyBudget::BodyBudget() : fOuter(gBudget)
{
    gBudget = this;
}

BodyBudget::~BodyBudget()
{
    gBudget = fOuter;
}

bool BodyBudget::Take()
{
    if (!gBudget)
        return true;
    if (!gBudget->fLeft)
        return false;
    --gBudget->fLeft;
    return true;
}

void DVDContainer::Read(BitIO* io)
{
    const BodyBudget budget;
    SetPosition(io);
    FirstRecord().Read(io);
    for (const PlacedTable& placed : Tables()) {
        if (!*placed.sector)
            continue;
        io->SetBytePosition(position + int64_t(*placed.sector) * kIfoSectorSize);
        placed.table->Read(io);
    }
}

uint32_t FittingCount(const BitIO* io, uint64_t stated, uint32_t itemSize, uint32_t capacity)
{
    const int64_t available = std::max<int64_t>(io->GetBytesAvailable(), 0);
    const uint64_t fitting = itemSize ? uint64_t(available) / itemSize : stated;
    return uint32_t(std::min<uint64_t>({stated, fitting, capacity}));
}

}  // namespace DVDUnitNS
