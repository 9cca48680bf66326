#include "authoring/ifo/IfoTables.h"

#include "authoring/ifo/TableIO.h"

namespace DVDUnitNS {

template <class IO>
void V_ATR::Fields(IO& io)
{
    io.Field(V_CODING_MODE, 2);
    io.Field(V_TV_SYSTEM, 2);
    io.Field(V_DISPLAY_RATIO, 2);
    io.Field(V_DISPLAY_MODE, 2);
    io.Field(V_CC_FIELD1, 1);
    io.Field(V_CC_FIELD2, 1);
    io.Field(V_RESOLUTION, 3);
    io.Field(V_LETTERBOXED, 1);
    io.Reserved(2);
}
template class DVDRecordOf<V_ATR>;

template <class IO>
void AST_ATR::Fields(IO& io)
{
    io.Field(A_CODING_MODE, 3);
    io.Field(A_MULTICHANNEL_EXT, 1);
    io.Field(A_LANGUAGE_TYPE, 2);
    io.Field(A_APPLICATION_MODE, 2);
    io.Field(A_QUANTIZATION, 2);
    io.Field(A_SAMPLE_FREQUENCY, 2);
    io.Reserved(1);
    io.Field(A_CHANNELS, 3);
    io.Field(A_LANGUAGE_CODE, 16);
    io.Reserved(8);
    io.Field(A_CODE_EXTENSION, 8);
    io.Reserved(8);
    io.Field(A_APPLICATION_INFO, 8);
}
template class DVDRecordOf<AST_ATR>;

template <class IO>
void SPST_ATR::Fields(IO& io)
{
    io.Field(SP_CODING_MODE, 3);
    io.Reserved(3);
    io.Field(SP_LANGUAGE_TYPE, 2);
    io.Reserved(8);
    io.Field(SP_LANGUAGE_CODE, 16);
    io.Reserved(8);
    io.Field(SP_CODE_EXTENSION, 8);
}
template class DVDRecordOf<SPST_ATR>;

template <class IO>
void VTS_CAT::Fields(IO& io)
{
    io.Reserved(28);
    io.Field(VTS_APPLICATION_TYPE, 4);
}
template class DVDRecordOf<VTS_CAT>;

template <class IO>
void PGCI_SRP::Fields(IO& io)
{
    io.Field(PGC_ENTRY, 1);
    if (form == kMenuForm) {
        io.Reserved(3);
        io.Field(PGC_MENU_TYPE, 4);
    } else {
        io.Field(PGC_TITLE_NUMBER, 7);
    }
    io.Field(PGC_BLOCK_MODE, 2);
    io.Field(PGC_BLOCK_TYPE, 2);
    io.Reserved(4);
    io.Field(PGC_PARENTAL_MASK, 16);
    io.Field(PGC_OFFSET, 32);
}
template class DVDRecordOf<PGCI_SRP>;

void PGCIT::Append(std::unique_ptr<PGCI_SRP> srp, std::unique_ptr<PGCI> pgci)
{
    srps.push_back(std::move(srp));
    chains.push_back(std::move(pgci));
    PGCIT_PGC_COUNT = uint16_t(chains.size());
}

uint32_t PGCIT::GetLength()
{
    if (chains.empty())
        return fOwnTable ? 0 : kTableHeaderLength;
    const uint32_t pointers = kTableHeaderLength + PGCI_SRP::kLength * uint32_t(chains.size());
    return AssignOffsets(chains, pointers,
                         [this](size_t i, uint32_t offset) { srps[i]->PGC_OFFSET = offset; });
}

void PGCIT::Write(BitIO* io)
{
    SetPosition(io);
    const uint32_t length = GetLength();
    PGCIT_PGC_COUNT = uint16_t(chains.size());
    PGCIT_END_ADDRESS = EndAddress(length);
    if (!length)
        return;
    WriteTableHeader(io, PGCIT_PGC_COUNT, PGCIT_END_ADDRESS);
    WriteEach(srps, io);
    WriteEach(chains, io);
    if (fOwnTable)
        PadToSector(io);
}

void PGCIT::Read(BitIO* io)
{
    SetPosition(io);
    const int64_t start = position;
    ReadTableHeader(io, PGCIT_PGC_COUNT, PGCIT_END_ADDRESS);
    ReadSequence(srps, this, io, FittingCount(io, PGCIT_PGC_COUNT, PGCI_SRP::kLength), fForm);
    ReadBodies(chains, this, io, start, srps.size(), [this](size_t i) { return srps[i]->PGC_OFFSET; });
    srps.resize(chains.size());
}

template <class IO>
void LU_SRP::Fields(IO& io)
{
    io.Field(LU_LANGUAGE_CODE, 16);
    io.Reserved(8);
    io.Field(LU_MENU_EXISTENCE, 8);
    io.Field(LU_OFFSET, 32);
}
template class DVDRecordOf<LU_SRP>;

void PGCI_UT::Append(std::unique_ptr<LU_SRP> srp, std::unique_ptr<LU> unit)
{
    srps.push_back(std::move(srp));
    units.push_back(std::move(unit));
    LU_COUNT = uint16_t(units.size());
}

uint32_t PGCI_UT::GetLength()
{
    if (units.empty())
        return 0;
    const uint32_t pointers = 8 + LU_SRP::kLength * uint32_t(units.size());
    return AssignOffsets(units, pointers, [this](size_t i, uint32_t offset) { srps[i]->LU_OFFSET = offset; });
}

void PGCI_UT::Write(BitIO* io)
{
    SetPosition(io);
    const uint32_t length = GetLength();
    LU_COUNT = uint16_t(units.size());
    PGCI_UT_END_ADDRESS = EndAddress(length);
    if (!length)
        return;
    WriteTableHeader(io, LU_COUNT, PGCI_UT_END_ADDRESS);
    WriteEach(srps, io);
    WriteEach(units, io);
    PadToSector(io);
}

void PGCI_UT::Read(BitIO* io)
{
    SetPosition(io);
    const int64_t start = position;
    ReadTableHeader(io, LU_COUNT, PGCI_UT_END_ADDRESS);
    ReadSequence(srps, this, io, FittingCount(io, LU_COUNT, LU_SRP::kLength));
    ReadBodies(units, this, io, start, srps.size(), [this](size_t i) { return srps[i]->LU_OFFSET; });
    srps.resize(units.size());
}

template <class IO>
void CPI::Fields(IO& io)
{
    io.Field(CPI_VOB_ID, 16);
    io.Field(CPI_CELL_ID, 8);
    io.Reserved(8);
    io.Field(CPI_START_SECTOR, 32);
    io.Field(CPI_END_SECTOR, 32);
}
template class DVDRecordOf<CPI>;

uint32_t C_ADT::GetLength()
{
    return items.empty() ? 0 : 8 + CPI::kLength * uint32_t(items.size());
}

void C_ADT::Write(BitIO* io)
{
    SetPosition(io);
    C_ADT_END_ADDRESS = EndAddress(GetLength());
    if (items.empty())
        return;
    WriteTableHeader(io, C_ADT_VOB_COUNT, C_ADT_END_ADDRESS);
    WriteEach(items, io);
    PadToSector(io);
}

void C_ADT::Read(BitIO* io)
{
    SetPosition(io);
    ReadTableHeader(io, C_ADT_VOB_COUNT, C_ADT_END_ADDRESS);
    const uint32_t stated = C_ADT_END_ADDRESS >= 7 ? (C_ADT_END_ADDRESS - 7) / CPI::kLength : 0;
    ReadSequence(items, this, io, FittingCount(io, stated, CPI::kLength));
}

uint32_t VOBU_ADMAP::GetLength()
{
    return sectors.empty() ? 0 : 4 + 4 * uint32_t(sectors.size());
}

void VOBU_ADMAP::Write(BitIO* io)
{
    SetPosition(io);
    VOBU_ADMAP_END_ADDRESS = EndAddress(GetLength());
    if (sectors.empty())
        return;
    io->PutUInt32(VOBU_ADMAP_END_ADDRESS);
    for (uint32_t sector : sectors)
        io->PutUInt32(sector);
    PadToSector(io);
}

void VOBU_ADMAP::Read(BitIO* io)
{
    SetPosition(io);
    VOBU_ADMAP_END_ADDRESS = io->GetUInt32();
    const uint32_t stated = VOBU_ADMAP_END_ADDRESS >= 3 ? (VOBU_ADMAP_END_ADDRESS - 3) / 4 : 0;
    sectors.resize(FittingCount(io, stated, 4));
    for (uint32_t& sector : sectors)
        sector = io->GetUInt32();
}

}  // namespace DVDUnitNS
