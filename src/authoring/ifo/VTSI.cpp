/*
 * Reads and writes the information of one title set: its fixed first record, the parts of its
 * titles and its time maps. The first record holds the sectors of the other tables, and Tables
 * pairs each table with its field there. The table of parts stores no count for a title, so
 * reading derives it from the distance between offsets, and writing first has GetLength work the
 * offsets out. Counts taken from the file are cut to what the buffer holds before entries are
 * made.
 */
#include "authoring/ifo/VTSI.h"

#include "authoring/ifo/TableIO.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace DVDUnitNS {

// Goes over the channels twice: first one byte each (2 + 2 + 4 bits), then two bytes each, 8 + 16
// = 24 bytes in all. Joining the loops would change the layout.
template <class IO>
void MU_AST_ATR::Fields(IO& io)
{
    for (size_t channel = 0; channel < 8; ++channel) {
        io.Field(MU_CH_A[channel], 2);
        io.Field(MU_CH_B[channel], 2);
        io.Field(MU_CH_C[channel], 4);
    }
    for (size_t channel = 0; channel < 8; ++channel) {
        io.Field(MU_CH_D[channel], 8);
        io.Field(MU_CH_E[channel], 8);
    }
}
template class DVDRecordOf<MU_AST_ATR>;

VTSI_MAT::VTSI_MAT(DVDUnit* parent)
    : DVDRecordOf(parent, kLength), category(this), menuVideo(this), menuAudio(this), menuSubpicture(this),
      titleVideo(this), titleAudio(this), titleSubpictures(this), multichannelAudio(this)
{
    std::memcpy(VTS_ID, "DVDVIDEO-VTS", sizeof VTS_ID);
}

// Refreshes the end address too, so that a value read from a file does not outlive the next
// measuring.
uint32_t VTSI_MAT::GetLength()
{
    VTSI_MAT_END_ADDRESS = kLength - 1;
    return kLength;
}

// menuVideo begins at byte 256, and VTS_ATR holds bytes 256 to 1,023 of this record, so moving a
// field here also changes what that copy means.
template <class IO>
void VTSI_MAT::Fields(IO& io)
{
    io.Bytes(VTS_ID, sizeof VTS_ID);
    io.Field(VTS_LAST_SECTOR, 32);
    io.Reserved(12 * 8);
    io.Field(VTSI_LAST_SECTOR, 32);
    io.Field(VTS_VERSION, 16);
    io.Child(category);
    io.Reserved(90 * 8);
    io.Field(VTSI_MAT_END_ADDRESS, 32);
    io.Reserved(60 * 8);
    // The order is that of the file. The two VOBS sectors have no counterpart in Tables; the other
    // eight do.
    for (uint32_t* sector : {&VTSM_VOBS_SECTOR, &VTSTT_VOBS_SECTOR, &PTT_SRPT_SECTOR, &VTS_PGCIT_SECTOR,
                             &VTSM_PGCI_UT_SECTOR, &VTS_TMAPT_SECTOR, &VTSM_C_ADT_SECTOR,
                             &VTSM_VOBU_ADMAP_SECTOR, &VTS_C_ADT_SECTOR, &VTS_VOBU_ADMAP_SECTOR})
        io.Field(*sector, 32);
    io.Reserved(24 * 8);
    io.Child(menuVideo);
    io.Field(VTSM_AUDIO_COUNT, 16);
    io.Child(menuAudio);
    io.Reserved(72 * 8);
    io.Field(VTSM_SPST_COUNT, 16);
    io.Child(menuSubpicture);
    io.Reserved(164 * 8);
    io.Child(titleVideo);
    io.Field(VTS_AUDIO_COUNT, 16);
    io.Child(titleAudio);
    io.Reserved(16 * 8);
    io.Field(VTS_SPST_COUNT, 16);
    io.Child(titleSubpictures);
    io.Reserved(2 * 8);
    io.Child(multichannelAudio);
    io.Reserved(1064 * 8);
}
template class DVDRecordOf<VTSI_MAT>;

void TTU::Write(BitIO* io)
{
    SetPosition(io);
    for (const PTT_ENTRY& entry : entries) {
        io->PutUInt16(entry.PTT_PGCN);
        io->PutByte(0);
        io->PutByte(entry.PTT_PGN);
    }
}

void TTU::ReadItems(BitIO* io, uint32_t count)
{
    SetPosition(io);
    // The count is derived from offsets in the file and may be far too large, so it is cut before
    // memory is taken for it.
    entries.resize(FittingCount(io, count, 4, kCapacity));
    for (PTT_ENTRY& entry : entries) {
        entry.PTT_PGCN = io->GetUInt16();
        io->SkipBytes(1);
        entry.PTT_PGN = io->GetByte();
    }
}

PTT_SRPT::PTT_SRPT(DVDUnit* parent) : DVDUnit(parent), titles(this) {}

// Fills offsets for Write as a side effect. Two titles with bodies of 12 and 4 bytes start at 8 +
// 2 * 4 = 16, so the offsets are 16 and 28 and the length is 32.
uint32_t PTT_SRPT::GetLength()
{
    const uint32_t count = std::min<uint32_t>(PTT_TITLE_COUNT, kCapacity);
    if (!count)
        return 0;
    uint32_t running = 8 + 4 * count;
    for (uint32_t i = 0; i < count; ++i) {
        offsets[i] = running;
        running += titles[i]->GetLength();
    }
    return running;
}

void PTT_SRPT::Write(BitIO* io)
{
    SetPosition(io);
    const uint32_t length = GetLength();
    PTT_SRPT_END_ADDRESS = EndAddress(length);
    if (!length)
        return;
    const uint32_t count = std::min<uint32_t>(PTT_TITLE_COUNT, kCapacity);
    WriteTableHeader(io, PTT_TITLE_COUNT, PTT_SRPT_END_ADDRESS);
    for (uint32_t i = 0; i < count; ++i)
        io->PutUInt32(offsets[i]);
    for (uint32_t i = 0; i < count; ++i) {
        io->SetBytePosition(position + offsets[i]);
        titles[i]->Write(io);
    }
    PadToSector(io);
}

void PTT_SRPT::Read(BitIO* io)
{
    SetPosition(io);
    ReadTableHeader(io, PTT_TITLE_COUNT, PTT_SRPT_END_ADDRESS);
    const uint32_t count = FittingCount(io, PTT_TITLE_COUNT, 4, kCapacity);
    // Keeps the cut count, since GetLength and Write go by it and not by the titles that have
    // parts.
    PTT_TITLE_COUNT = uint16_t(count);
    std::fill(std::begin(offsets), std::end(offsets), 0);
    for (uint32_t i = 0; i < count; ++i)
        offsets[i] = io->GetUInt32();
    // The title objects are used again for each read, so those beyond the new count must lose
    // their old parts too.
    for (uint32_t i = 0; i < kCapacity; ++i)
        titles[i]->entries.clear();
    for (uint32_t i = 0; i < count; ++i) {
        // A title ends where the next one starts, the last one behind the end address. Offsets 16
        // and 28 with end address 31 give (28 - 16) / 4 = 3 parts and (32 - 28) / 4 = 1. The
        // 64-bit sum keeps an end address of 0xFFFFFFFF from wrapping to 0.
        const int64_t end = i + 1 < count ? int64_t(offsets[i + 1]) : int64_t(PTT_SRPT_END_ADDRESS) + 1;
        // Offsets that do not rise would give a negative length; such a title gets no parts.
        const int64_t parts = std::max<int64_t>(end - int64_t(offsets[i]), 0) / 4;
        io->SetBytePosition(position + offsets[i]);
        titles[i]->ReadItems(io, uint32_t(std::min<int64_t>(parts, UINT32_MAX)));
    }
}

template <class IO>
void TMAP_ENT::Fields(IO& io)
{
    io.Field(TMAP_DISCONTINUITY, 1);
    io.Field(TMAP_SECTOR, 31);
}
template class DVDRecordOf<TMAP_ENT>;

void VTS_TMAP::Write(BitIO* io)
{
    SetPosition(io);
    TMAP_ENTRY_COUNT = uint16_t(items.size());
    io->PutByte(TMAP_TIME_UNIT);
    io->PutByte(0);
    io->PutUInt16(TMAP_ENTRY_COUNT);
    WriteEach(items, io);
}

void VTS_TMAP::Read(BitIO* io)
{
    SetPosition(io);
    TMAP_TIME_UNIT = io->GetByte();
    io->SkipBytes(1);
    TMAP_ENTRY_COUNT = io->GetUInt16();
    ReadSequence(items, this, io, FittingCount(io, TMAP_ENTRY_COUNT, TMAP_ENT::kLength));
    // Brings the count down to the entries read when the buffer ended early.
    TMAP_ENTRY_COUNT = uint16_t(items.size());
}

uint32_t VTS_TMAPT::GetLength()
{
    // 8 bytes of header and a 4-byte offset for each map precede the maps, which is also where
    // WriteBareOffsetBodies starts its offsets.
    return items.empty() ? 0 : 8 + 4 * uint32_t(items.size()) + TotalLength(items);
}

void VTS_TMAPT::Write(BitIO* io)
{
    SetPosition(io);
    const uint32_t length = GetLength();
    TMAP_COUNT = uint16_t(items.size());
    VTS_TMAPT_END_ADDRESS = EndAddress(length);
    if (!length)
        return;
    WriteTableHeader(io, TMAP_COUNT, VTS_TMAPT_END_ADDRESS);
    WriteBareOffsetBodies(items, io);
}

void VTS_TMAPT::Read(BitIO* io)
{
    SetPosition(io);
    const int64_t start = position;
    ReadTableHeader(io, TMAP_COUNT, VTS_TMAPT_END_ADDRESS);
    // No capacity is passed, so the buffer limits the offsets and the read's budget the maps.
    // TMAP_COUNT keeps the number stated in the file, which items may fall short of.
    ReadBareOffsetBodies(items, this, io, start, TMAP_COUNT);
}

VTSI::VTSI(DVDUnit* parent, uint8_t number)
    : DVDContainer(parent), VTS_NUMBER(number), mat(this), partsOfTitle(this), titleChains(this), menus(this),
      timeMaps(this), menuCells(this), menuVobus(this), titleCells(this), titleVobus(this)
{
}

// The entries lead into this object and its mat, so they must not be used after it is gone.
std::vector<PlacedTable> VTSI::Tables()
{
    return {{&partsOfTitle, &mat.PTT_SRPT_SECTOR}, {&titleChains, &mat.VTS_PGCIT_SECTOR},
            {&menus, &mat.VTSM_PGCI_UT_SECTOR},    {&timeMaps, &mat.VTS_TMAPT_SECTOR},
            {&menuCells, &mat.VTSM_C_ADT_SECTOR},  {&menuVobus, &mat.VTSM_VOBU_ADMAP_SECTOR},
            {&titleCells, &mat.VTS_C_ADT_SECTOR},  {&titleVobus, &mat.VTS_VOBU_ADMAP_SECTOR}};
}

}  // namespace DVDUnitNS
