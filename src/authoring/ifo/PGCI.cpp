#include "authoring/ifo/PGCI.h"

#include "authoring/ifo/TableIO.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>

namespace DVDUnitNS {

template <class IO>
void PGC_CNT::Fields(IO& io)
{
    io.Reserved(17);
    io.Field(PG_COUNT, 7);
    io.Field(CELL_COUNT, 8);
}
template class DVDRecordOf<PGC_CNT>;

template <class IO>
void PGC_AST_CTL::Fields(IO& io)
{
    io.Field(AUDIO_AVAILABLE, 1);
    io.Reserved(4);
    io.Field(AUDIO_NUMBER, 3);
    io.Reserved(8);
}
template class DVDRecordOf<PGC_AST_CTL>;

template <class IO>
void PGC_SPST_CTL::Fields(IO& io)
{
    io.Field(SPST_AVAILABLE, 1);
    io.Reserved(2);
    io.Field(SPST_NUMBER_4_3, 5);
    io.Reserved(3);
    io.Field(SPST_NUMBER_WIDE, 5);
    io.Reserved(3);
    io.Field(SPST_NUMBER_LETTERBOX, 5);
    io.Reserved(3);
    io.Field(SPST_NUMBER_PAN_SCAN, 5);
}
template class DVDRecordOf<PGC_SPST_CTL>;

template <class IO>
void PGC_NV_CTL::Fields(IO& io)
{
    io.Reserved(1);
    io.Field(NEXT_PGCN, 15);
    io.Reserved(1);
    io.Field(PREV_PGCN, 15);
    io.Field(GOUP_PGCN, 16);
    io.Field(PG_PLAYBACK_MODE, 8);
    io.Field(PGC_STILL_TIME, 8);
}
template class DVDRecordOf<PGC_NV_CTL>;

template <class IO>
void PGC_SP_PLT::Fields(IO& io)
{
    io.Fields(PGC_COLORS, 32);
}
template class DVDRecordOf<PGC_SP_PLT>;

PGC_GI::PGC_GI(DVDUnit* parent)
    : DVDRecordOf(parent, kLength), cnt(this), astControls(this), spstControls(this), navigation(this),
      palette(this)
{
}

template <class IO>
void PGC_GI::Fields(IO& io)
{
    io.Child(cnt);
    io.Field(PGC_PB_TIME, 32);
    io.Field(PGC_UOP_CTL, 32);
    io.Child(astControls);
    io.Child(spstControls);
    io.Child(navigation);
    io.Child(palette);
    io.Field(PGC_CMDT_OFFSET, 16);
    io.Field(PGC_PGMAP_OFFSET, 16);
    io.Field(C_PBIT_OFFSET, 16);
    io.Field(C_POSIT_OFFSET, 16);
}
template class DVDRecordOf<PGC_GI>;

template <class IO>
void CMD::Fields(IO& io)
{
    io.Bytes(CMD_BYTES, sizeof CMD_BYTES);
}
template class DVDRecordOf<CMD>;

PGC_CMDT::PGC_CMDT(DVDUnit* parent) : DVDUnit(parent) {}

CMD& PGC_CMDT::Command(uint32_t index)
{
    if (index >= kCapacity)
        LException::Throw(kErrAssertion);
    while (fCommands.size() <= index)
        fCommands.emplace_back(this);
    return *fCommands[index];
}

uint32_t PGC_CMDT::GetLength()
{
    const uint32_t count = std::min(GetCommandCount(), kCapacity);
    return count ? 8 + 8 * count : 0;
}

void PGC_CMDT::Write(BitIO* io)
{
    SetPosition(io);
    const uint32_t length = GetLength();
    CMDT_END_ADDRESS = uint16_t(length ? length - 1 : 0);
    io->PutUInt16(PRE_CMD_COUNT);
    io->PutUInt16(POST_CMD_COUNT);
    io->PutUInt16(CELL_CMD_COUNT);
    io->PutUInt16(CMDT_END_ADDRESS);
    for (uint32_t i = 0, count = std::min(GetCommandCount(), kCapacity); i < count; ++i)
        Command(i).Write(io);
}

void PGC_CMDT::Read(BitIO* io)
{
    SetPosition(io);
    PRE_CMD_COUNT = io->GetUInt16();
    POST_CMD_COUNT = io->GetUInt16();
    CELL_CMD_COUNT = io->GetUInt16();
    CMDT_END_ADDRESS = io->GetUInt16();
    const uint32_t room = CMDT_END_ADDRESS >= 7 ? (CMDT_END_ADDRESS - 7u) / CMD::kLength : 0;
    // Chains that share one table each make its commands anew, so they come out of the read's budget.
    const uint32_t count =
        std::min({room, GetCommandCount(), kCapacity, ReadBudget::ItemsLeft(CMD::kLength)});
    ReadBudget::Take(uint64_t(count) * CMD::kLength);
    // The counts are cut back to what was read, the pre-commands kept first.
    PRE_CMD_COUNT = uint16_t(std::min<uint32_t>(PRE_CMD_COUNT, count));
    POST_CMD_COUNT = uint16_t(std::min<uint32_t>(POST_CMD_COUNT, count - PRE_CMD_COUNT));
    CELL_CMD_COUNT = uint16_t(std::min<uint32_t>(CELL_CMD_COUNT, count - PRE_CMD_COUNT - POST_CMD_COUNT));
    for (uint32_t i = 0; i < count; ++i)
        Command(i).Read(io);
}

uint32_t PGC_PGMAP::GetLength()
{
    return (uint32_t(entries.size()) + 1) & ~1u;
}

void PGC_PGMAP::Write(BitIO* io)
{
    SetPosition(io);
    for (uint8_t entry : entries)
        io->PutByte(entry);
    if (entries.size() % 2)
        io->PutByte(0);
}

void PGC_PGMAP::ReadItems(BitIO* io, uint32_t count)
{
    SetPosition(io);
    entries.clear();
    const uint32_t kept = std::min(count, kCapacity);
    for (uint32_t i = 0; i < kept; ++i)
        entries.push_back(io->GetByte());
    io->SkipBytes(count - kept);
}

template <class IO>
void C_CAT::Fields(IO& io)
{
    io.Field(C_BLOCK_MODE, 2);
    io.Field(C_BLOCK_TYPE, 2);
    io.Field(C_SEAMLESS_PLAY, 1);
    io.Field(C_INTERLEAVED, 1);
    io.Field(C_STC_DISCONTINUITY, 1);
    io.Field(C_SEAMLESS_ANGLE, 1);
    io.Reserved(1);
    io.Field(C_VOBU_STILL, 1);
    io.Field(C_RESTRICTED, 1);
    io.Field(C_TYPE, 5);
    io.Field(C_STILL_TIME, 8);
    io.Field(C_CMD_NUMBER, 8);
}
template class DVDRecordOf<C_CAT>;

C_PBI::C_PBI(DVDUnit* parent) : DVDRecordOf(parent, kLength), category(this) {}

template <class IO>
void C_PBI::Fields(IO& io)
{
    io.Child(category);
    io.Field(C_PB_TIME, 32);
    io.Field(C_FIRST_VOBU_START_SECTOR, 32);
    io.Field(C_FIRST_ILVU_END_SECTOR, 32);
    io.Field(C_LAST_VOBU_START_SECTOR, 32);
    io.Field(C_LAST_VOBU_END_SECTOR, 32);
}
template class DVDRecordOf<C_PBI>;

template <class IO>
void C_POSI::Fields(IO& io)
{
    io.Field(C_VOB_ID, 16);
    io.Reserved(8);
    io.Field(C_CELL_ID, 8);
}
template class DVDRecordOf<C_POSI>;

PGCI::PGCI(DVDUnit* parent)
    : DVDUnit(parent), gi(this), commands(this), programMap(this), cellPlayback(this), cellPositions(this)
{
}

uint32_t PGCI::GetLength()
{
    // The counts follow the tables, so that a chain read back finds what was written.
    gi.cnt.PG_COUNT = uint8_t(programMap.entries.size());
    gi.cnt.CELL_COUNT = uint8_t(cellPlayback.items.size());
    uint32_t total = gi.GetLength();
    uint32_t* offsets[] = {&gi.PGC_CMDT_OFFSET, &gi.PGC_PGMAP_OFFSET, &gi.C_PBIT_OFFSET, &gi.C_POSIT_OFFSET};
    DVDUnit* tables[] = {&commands, &programMap, &cellPlayback, &cellPositions};
    for (size_t i = 0; i < std::size(tables); ++i) {
        const uint32_t length = tables[i]->GetLength();
        *offsets[i] = length ? total : 0;
        total += length;
    }
    return total;
}

namespace {

// Visits the present sub-tables in their fixed order (command table, program map, cell playback, cell
// positions), with the reader or writer at each one's place.
template <class Visit>
void AtEachSubTable(const PGC_GI& gi, int64_t start, BitIO* io, Visit visit)
{
    const uint32_t offsets[] = {gi.PGC_CMDT_OFFSET, gi.PGC_PGMAP_OFFSET, gi.C_PBIT_OFFSET, gi.C_POSIT_OFFSET};
    for (size_t i = 0; i < std::size(offsets); ++i) {
        if (!offsets[i])
            continue;
        io->SetBytePosition(start + offsets[i]);
        visit(i);
    }
}

}  // namespace

void PGCI::Write(BitIO* io)
{
    GetLength();
    gi.Write(io);
    position = gi.position;
    DVDUnit* tables[] = {&commands, &programMap, &cellPlayback, &cellPositions};
    AtEachSubTable(gi, position, io, [&](size_t i) { tables[i]->Write(io); });
}

void PGCI::Read(BitIO* io)
{
    SetPosition(io);
    gi.Read(io);
    const int64_t behind = io->GetBytePosition();
    AtEachSubTable(gi, position, io, [&](size_t i) {
        switch (i) {
        case 0: commands.Read(io); break;
        case 1: programMap.ReadItems(io, gi.cnt.PG_COUNT); break;
        case 2: cellPlayback.ReadItems(io, gi.cnt.CELL_COUNT); break;
        default: cellPositions.ReadItems(io, gi.cnt.CELL_COUNT);
        }
    });
    // A damaged chain can leave the two cell tables of different lengths, or one of them out; each cell
    // needs both, and one count stands for both when the chain is written.
    const size_t cells = std::min(cellPlayback.items.size(), cellPositions.items.size());
    cellPlayback.items.resize(cells);
    cellPositions.items.resize(cells);
    io->SetBytePosition(behind);
}

}  // namespace DVDUnitNS
