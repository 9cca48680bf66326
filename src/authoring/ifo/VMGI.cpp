/*
 * Reads and writes the information of a disc's video manager: a fixed first record holding the
 * sectors of its tables, then title pointers, parental masks, title set attributes and text data.
 * Fixed-size records describe their layout once, in a Fields template that serves both directions,
 * while the variable tables have a Read and a Write of their own. GetLength is more than a query:
 * in several units it also stores the offsets, counts or end addresses that Write puts out, so it
 * has to run after the last change to the content. After a read, a list may be shorter than the
 * count stated in the file.
 */
#include "authoring/ifo/VMGI.h"

#include "authoring/ifo/TableIO.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

namespace DVDUnitNS {

namespace {

// Fills the rest of the field with zeros and cuts a text that is too long. A text as long as the
// field gets no closing zero: the 12 characters of the manager's identifier fill VMG_ID exactly,
// so it must not be handled as a C string.
template <size_t N>
void SetText(uint8_t (&field)[N], const char* text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(N, std::strlen(text)));
}

}  // namespace

// The widths must add up to kLength: 8 + 8 + 16 bits are 4 bytes. The reserved bits hold their
// place, so that the mask lands in the second byte.
template <class IO>
void VMG_CAT::Fields(IO& io)
{
    io.Reserved(8);
    io.Field(VMG_REGION_MASK, 8);
    io.Reserved(16);
}
// Fields is defined in this file alone, so the instantiation that the header announces as extern
// has to stand here, behind the definition.
template class DVDRecordOf<VMG_CAT>;

template <class IO>
void VLMS_ID::Fields(IO& io)
{
    io.Field(VOLUME_COUNT, 16);
    io.Field(VOLUME_NUMBER, 16);
    io.Reserved(6);
    io.Field(SIDE_ID, 2);
    io.Reserved(24);
}
template class DVDRecordOf<VLMS_ID>;

VMGI_MAT::VMGI_MAT(DVDUnit* parent)
    : DVDUnit(parent), category(this), volumeSet(this), menuVideo(this), menuAudio(this),
      menuSubpicture(this), firstPlay(this)
{
    SetText(VMG_ID, "DVDVIDEO-VMG");
    SetText(PROVIDER_ID, "DYRNA INC.");
}

// Lays out the 1,024 bytes in file order for Read and Write alike, so a width changed here changes
// both.
template <class IO>
void VMGI_MAT::TableFields(IO& io)
{
    io.Bytes(VMG_ID, sizeof VMG_ID);
    io.Field(VMG_LAST_SECTOR, 32);
    io.Reserved(12 * 8);
    io.Field(VMGI_LAST_SECTOR, 32);
    io.Field(VMG_VERSION, 16);
    io.Child(category);
    io.Child(volumeSet);
    io.Field(VMG_FIELD_2E, 16);
    io.Reserved(14 * 8);
    io.Field(VTS_COUNT, 16);
    io.Bytes(PROVIDER_ID, sizeof PROVIDER_ID);
    io.Bytes(VMG_POS_CODE, sizeof VMG_POS_CODE);
    io.Reserved(24 * 8);
    io.Field(VMGI_MAT_END_ADDRESS, 32);
    io.Field(FP_PGC_ADDRESS, 32);
    io.Reserved(56 * 8);
    // These eight lie at bytes 192 to 223. Tables pairs them with the tables they locate, except
    // VMGM_VOBS_SECTOR, for which VMGI holds no table.
    for (uint32_t* sector : {&VMGM_VOBS_SECTOR, &TT_SRPT_SECTOR, &VMGM_PGCI_UT_SECTOR, &PTL_MAIT_SECTOR,
                             &VTS_ATRT_SECTOR, &TXTDT_MG_SECTOR, &VMGM_C_ADT_SECTOR, &VMGM_VOBU_ADMAP_SECTOR})
        io.Field(*sector, 32);
    io.Reserved(32 * 8);
    io.Child(menuVideo);
    io.Field(VMGM_AUDIO_COUNT, 16);
    io.Child(menuAudio);
    io.Reserved(72 * 8);
    io.Field(VMGM_SPST_COUNT, 16);
    io.Child(menuSubpicture);
    io.Reserved(676 * 8);
}

// Also sets the two addresses that TableFields writes, so it has to run before Write. With a
// first-play chain of 236 bytes the end address is 1,023 + 236 = 1,259 and the length 1,260; the
// padding to the sector is not counted.
uint32_t VMGI_MAT::GetLength()
{
    const uint32_t firstPlayLength = firstPlay.GetLength();
    FP_PGC_ADDRESS = kTableLength;
    VMGI_MAT_END_ADDRESS = kTableLength - 1 + firstPlayLength;
    return kTableLength + firstPlayLength;
}

void VMGI_MAT::Write(BitIO* io)
{
    SetPosition(io);
    CarryFields(io, true, kTableLength, [this](auto& fields) { TableFields(fields); });
    // Still 0 when neither GetLength nor a read has set it; the table then goes out without its
    // chain.
    if (FP_PGC_ADDRESS) {
        io->SetBytePosition(position + kTableLength);
        firstPlay.Write(io);
    }
    PadToSector(io);
}

void VMGI_MAT::Read(BitIO* io)
{
    SetPosition(io);
    CarryFields(io, false, kTableLength, [this](auto& fields) { TableFields(fields); });
    if (FP_PGC_ADDRESS) {
        io->SetBytePosition(position + kTableLength);
        firstPlay.Read(io);
    }
    io->AlignToBytes(kIfoSectorSize, false);
}

template <class IO>
void TT_SRP::Fields(IO& io)
{
    io.Field(TT_PLAYBACK_TYPE, 8);
    io.Field(TT_ANGLE_COUNT, 8);
    io.Field(TT_PTT_COUNT, 16);
    io.Field(TT_PARENTAL_MASK, 16);
    io.Field(TT_VTS_NUMBER, 8);
    io.Field(TT_VTS_TITLE_NUMBER, 8);
    io.Field(TT_VTS_START_SECTOR, 32);
}
template class DVDRecordOf<TT_SRP>;

// Three titles give 8 + 3 * 12 = 44 bytes, hence an end address of 43. The padding that Write adds
// lies behind that address and is not counted.
uint32_t TT_SRPT::GetLength()
{
    return items.empty() ? 0 : 8 + TT_SRP::kLength * uint32_t(items.size());
}

void TT_SRPT::Write(BitIO* io)
{
    SetPosition(io);
    TT_COUNT = uint16_t(items.size());
    TT_SRPT_END_ADDRESS = EndAddress(GetLength());
    // An empty table takes no bytes, not even a header. The count and end address are already 0 at
    // this point, so no stale values remain.
    if (items.empty())
        return;
    WriteTableHeader(io, TT_COUNT, TT_SRPT_END_ADDRESS);
    WriteEach(items, io);
    PadToSector(io);
}

void TT_SRPT::Read(BitIO* io)
{
    SetPosition(io);
    ReadTableHeader(io, TT_COUNT, TT_SRPT_END_ADDRESS);
    // A count larger than the buffer can hold is cut, but TT_COUNT keeps the number stated in the
    // file until the next Write: go by items.size().
    ReadSequence(items, this, io, FittingCount(io, TT_COUNT, TT_SRP::kLength));
}

template <class IO>
void PTL_MAI_SRP::Fields(IO& io)
{
    io.Field(PTL_COUNTRY_CODE, 16);
    io.Reserved(16);
    io.Field(PTL_MAI_OFFSET, 16);
    io.Reserved(16);
}
template class DVDRecordOf<PTL_MAI_SRP>;

void PTL_MAI::Write(BitIO* io)
{
    SetPosition(io);
    // The masks go out flat, so the vector must already hold kLevels runs of equal length.
    for (uint16_t mask : masks)
        io->PutUInt16(mask);
}

void PTL_MAI::ReadItems(BitIO* io, uint32_t count)
{
    SetPosition(io);
    const uint32_t stated = count + 1;
    const uint32_t kept = KeptMasks(count);
    masks.clear();
    for (uint32_t level = 0; level < kLevels; ++level) {
        for (uint32_t i = 0; i < kept; ++i)
            masks.push_back(io->GetUInt16());
        // Steps over the masks not kept, so that the next level starts at its own first mask. For
        // 120 title sets a level states 121 masks: 100 are kept and 21 masks, 42 bytes, are
        // skipped.
        io->SkipBytes(2 * int64_t(stated - kept));
    }
}

// Takes over both objects. The two lists run in parallel, pointer i belonging to country i, and
// GetLength relies on that when it stores the offsets.
void PTL_MAIT::Append(std::unique_ptr<PTL_MAI_SRP> srp, std::unique_ptr<PTL_MAI> masks)
{
    srps.push_back(std::move(srp));
    countries.push_back(std::move(masks));
    PTL_COUNTRY_COUNT = uint16_t(countries.size());
}

// Stores each body's offset in its pointer on the way. Two countries with 3 title sets have 8 * 4
// * 2 = 64 bytes of masks each; behind 8 + 2 * 8 = 24 bytes the offsets are 24 and 88, and the
// length is 152.
uint32_t PTL_MAIT::GetLength()
{
    if (countries.empty())
        return 0;
    const uint32_t pointers = 8 + PTL_MAI_SRP::kLength * uint32_t(countries.size());
    return AssignOffsets(countries, pointers,
                         [this](size_t i, uint32_t offset) { srps[i]->PTL_MAI_OFFSET = uint16_t(offset); });
}

void PTL_MAIT::Write(BitIO* io)
{
    SetPosition(io);
    // Must come before the pointers are written, since it fills in their offsets.
    const uint32_t length = GetLength();
    PTL_COUNTRY_COUNT = uint16_t(countries.size());
    PTL_MAIT_END_ADDRESS = EndAddress(length);
    if (!length)
        return;
    io->PutUInt16(PTL_COUNTRY_COUNT);
    io->PutUInt16(PTL_VTS_COUNT);
    io->PutUInt32(PTL_MAIT_END_ADDRESS);
    WriteEach(srps, io);
    WriteEach(countries, io);
}

void PTL_MAIT::Read(BitIO* io)
{
    SetPosition(io);
    PTL_COUNTRY_COUNT = io->GetUInt16();
    PTL_VTS_COUNT = io->GetUInt16();
    PTL_MAIT_END_ADDRESS = io->GetUInt32();
    ReadSequence(srps, this, io, FittingCount(io, PTL_COUNTRY_COUNT, PTL_MAI_SRP::kLength));
    // The bodies lie one after the other behind the pointers, whatever the offsets say. Those kept are
    // as many as the 16-bit offsets written with them reach.
    countries.clear();
    // The first is a body's length in the file, dropped masks included, and decides how many
    // bodies the buffer holds. The second is its length when written again, and decides how far
    // the offsets reach.
    const uint32_t bodyLength = PTL_MAI::kLevels * 2 * (uint32_t(PTL_VTS_COUNT) + 1);
    const uint32_t keptLength = PTL_MAI::kLevels * 2 * PTL_MAI::KeptMasks(PTL_VTS_COUNT);
    // The last of n bodies begins at 8 + 8 * n + (n - 1) * keptLength, which must not pass 65,535;
    // this is solved for n. With 99 title sets keptLength is 1,600 and n is 67,127 / 1,608 = 41:
    // the last offset is 64,336, while a 42nd country would need 65,944.
    const uint32_t reached = (UINT16_MAX - 8 + keptLength) / (PTL_MAI_SRP::kLength + keptLength);
    const uint32_t count = FittingCount(io, std::min<size_t>(srps.size(), reached), bodyLength);
    countries.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        countries.emplace_back(this).ReadItems(io, PTL_VTS_COUNT);
    // Pointers without a body are dropped, because Write puts out both lists in full.
    srps.resize(countries.size());
    // The masks of title sets past those kept are left out of every body: the count written with them
    // must say so, or the bodies read back would run into each other.
    PTL_VTS_COUNT = uint16_t(PTL_MAI::KeptMasks(PTL_VTS_COUNT) - 1);
}

VTS_ATR::VTS_ATR(DVDUnit* parent) : DVDRecordOf(parent, kLength), category(this) {}

template <class IO>
void VTS_ATR::Fields(IO& io)
{
    // A record that was read may carry another end address; what is written states 775.
    if (io.Writing())
        VTS_ATR_END_ADDRESS = kLength - 1;
    io.Field(VTS_ATR_END_ADDRESS, 32);
    io.Child(category);
    io.Bytes(VTS_ATTRIBUTES, sizeof VTS_ATTRIBUTES);
}
template class DVDRecordOf<VTS_ATR>;

// Refreshes VTS_ATRT_COUNT too, and Write depends on that for its header. Two title sets give 8 +
// 2 * 780 = 1,568, where 780 is a 4-byte offset and its body.
uint32_t VTS_ATRT::GetLength()
{
    VTS_ATRT_COUNT = uint16_t(items.size());
    return 8 + (4 + VTS_ATR::kLength) * uint32_t(items.size());
}

void VTS_ATRT::Write(BitIO* io)
{
    SetPosition(io);
    VTS_ATRT_END_ADDRESS = EndAddress(GetLength());
    WriteTableHeader(io, VTS_ATRT_COUNT, VTS_ATRT_END_ADDRESS);
    // The offsets start behind themselves, at 16 and 792 for two title sets. This call pads to the
    // sector as well, so no PadToSector follows.
    WriteBareOffsetBodies(items, io);
}

void VTS_ATRT::Read(BitIO* io)
{
    SetPosition(io);
    const int64_t start = position;
    ReadTableHeader(io, VTS_ATRT_COUNT, VTS_ATRT_END_ADDRESS);
    ReadBareOffsetBodies(items, this, io, start, VTS_ATRT_COUNT, kCapacity);
}

template <class IO>
void TXTDT_LU_SRP::Fields(IO& io)
{
    io.Field(TXTDT_LANGUAGE_CODE, 16);
    io.Reserved(8);
    io.Field(TXTDT_CHARACTER_SET, 8);
    io.Field(TXTDT_LU_OFFSET, 32);
}
template class DVDRecordOf<TXTDT_LU_SRP>;

template <class IO>
void IT_TXT_SRP::Fields(IO& io)
{
    io.Field(IT_TXT_CODE, 8);
    io.Reserved(8);
    io.Field(IT_TXT_OFFSET, 16);
}
template class DVDRecordOf<IT_TXT_SRP>;

uint32_t TXTDT::GetLength()
{
    return 4 + IT_TXT_SRP::kLength * uint32_t(srps.size()) + uint32_t(text.size());
}

void TXTDT::Write(BitIO* io)
{
    SetPosition(io);
    IT_TXT_COUNT = uint16_t(srps.size());
    io->PutUInt16(IT_TXT_COUNT);
    io->PutUInt16(0);
    // The offsets go out as stored, so they must already allow for the present number of pointers;
    // AddText, AddTextRef and ReadTexts see to that.
    WriteEach(srps, io);
    io->PutBytes(text.data(), int64_t(text.size()));
}

void TXTDT::Read(BitIO* io)
{
    SetPosition(io);
    IT_TXT_COUNT = io->GetUInt16();
    io->SkipBytes(2);
    // Keeps the pointers alone from outgrowing the unit: (65,332 - 4) / 4 = 16,332 of them at
    // most, which leave no room for texts. It also keeps the subtraction in ReadTexts from going
    // below zero.
    constexpr uint32_t kMaxPointers = (kMaxLength - 4) / IT_TXT_SRP::kLength;
    ReadSequence(srps, this, io, FittingCount(io, IT_TXT_COUNT, IT_TXT_SRP::kLength, kMaxPointers));
    IT_TXT_COUNT = uint16_t(srps.size());
    ReadTexts(io);
}

// The texts are gathered in the order of their first pointers, and every pointer is set to where its text
// lies among them, so that the table written leads each pointer to its text; pointers that shared a text
// share it still. Reading stops at the first text without its end before the buffer's end or the
// capacity, and the pointers to texts not read lead nowhere.
void TXTDT::ReadTexts(BitIO* io)
{
    text.clear();
    const uint32_t textsStart = 4 + IT_TXT_SRP::kLength * uint32_t(srps.size());
    const size_t capacity = std::min<size_t>(kTextCapacity, kMaxLength - textsStart);
    // From the offset read to the offset written, for the texts read: a damaged table may hold thousands
    // of pointers that lead to no text.
    std::unordered_map<uint16_t, uint16_t> placed;
    // Stays false once a text could not be read. Later pointers may still lead to texts already
    // placed, but no new text is added.
    bool reading = true;
    for (const auto& srp : srps) {
        uint16_t& offset = srp->IT_TXT_OFFSET;
        if (!offset)
            continue;
        // With three pointers at 40, 30 and 40, and 6 bytes for the text at 40 with its end, the
        // texts start at 16 and the pointers become 16, 22 and again 16.
        if (const auto found = placed.find(offset); found != placed.end()) {
            offset = found->second;
            continue;
        }
        // Taken before ReadText appends, while text.size() is still the place of the new text.
        const uint16_t at = uint16_t(textsStart + text.size());
        reading = reading && ReadText(io, position + offset, capacity - text.size());
        if (reading)
            placed.emplace(offset, at);
        offset = reading ? at : 0;
    }
}

bool TXTDT::ReadText(BitIO* io, int64_t at, size_t room)
{
    io->SetBytePosition(at);
    // A negative count would turn into a huge size_t, so it is raised to 0 before the cast.
    room = std::min<size_t>(room, size_t(std::max<int64_t>(io->GetBytesAvailable(), 0)));
    const uint8_t* bytes = room ? io->ReadableBytes(int64_t(room)) : nullptr;
    const void* end = bytes ? std::memchr(bytes, kTextEnd, room) : nullptr;
    if (!end)
        return false;
    // Counts the end byte as well, since GetTextCount and GetIndText split the buffer at these
    // bytes.
    const size_t length = size_t(static_cast<const uint8_t*>(end) - bytes) + 1;
    text.insert(text.end(), bytes, bytes + length);
    io->SkipBytes(int64_t(length));
    return true;
}

// Counts end bytes, so a 0x09 within the bytes given to AddText would count as the end of a text.
uint32_t TXTDT::GetTextCount() const
{
    return uint32_t(std::count(text.begin(), text.end(), kTextEnd));
}

bool TXTDT::GetIndText(uint32_t index, uint8_t* out, uint32_t* length, uint8_t* code) const
{
    out[0] = 0;
    *length = 0;
    *code = 0;
    auto begin = text.begin();
    for (uint32_t i = 0; i < index; ++i) {
        const auto next = std::find(begin, text.end(), kTextEnd);
        if (next == text.end())
            return false;
        begin = next + 1;
    }
    const auto end = std::find(begin, text.end(), kTextEnd);
    if (end == text.end())
        return false;
    *length = uint32_t(end - begin);
    std::copy(begin, end, out);
    // The zero takes the place of the end byte, so a text needs no more room here than in the
    // buffer.
    out[*length] = 0;
    *code = index < srps.size() ? srps[index]->IT_TXT_CODE : 0;
    return true;
}

// One more pointer pushes the texts 4 bytes further from the start, so this runs once for each
// pointer added, before the new one exists. An offset of 0 means no text and must stay 0.
void TXTDT::ShiftOffsets()
{
    for (const auto& srp : srps)
        if (srp->IT_TXT_OFFSET)
            srp->IT_TXT_OFFSET = uint16_t(srp->IT_TXT_OFFSET + IT_TXT_SRP::kLength);
}

void TXTDT::AddText(const uint8_t* bytes, uint32_t length, uint8_t code)
{
    // Leaves a byte for the end mark: 31,999 + 1 = 32,000. The check comes before any change, so a
    // refused text leaves the table as it was.
    if (text.size() + length > kTextCapacity - 1)
        LException::Throw(kErrParam);
    ShiftOffsets();
    IT_TXT_SRP& srp = srps.emplace_back(this);
    srp.IT_TXT_CODE = code;
    if (code >= kFirstTextCode) {
        // srps.size() already counts the new pointer. A first text "ab" gets 4 + 4 + 0 = 8; when
        // "c" follows, ShiftOffsets moves the first to 12 and the new one gets 4 + 8 + 3 = 15.
        srp.IT_TXT_OFFSET = uint16_t(4 + IT_TXT_SRP::kLength * srps.size() + text.size());
        text.insert(text.end(), bytes, bytes + length);
        text.push_back(kTextEnd);
    }
    ++IT_TXT_COUNT;
}

void TXTDT::AddTextRef(uint32_t index, uint8_t code)
{
    if (index >= srps.size())
        LException::Throw(kErrParam);
    ShiftOffsets();
    // Read after the shift, so that both pointers lead to the same place in the longer table. If
    // the pointer has no text, this is 0 and the new one has none either.
    const uint16_t offset = srps[index]->IT_TXT_OFFSET;
    IT_TXT_SRP& srp = srps.emplace_back(this);
    srp.IT_TXT_CODE = code;
    srp.IT_TXT_OFFSET = offset;
    ++IT_TXT_COUNT;
}

TXTDT_LU::TXTDT_LU(DVDUnit* parent) : DVDUnit(parent), texts(this) {}

uint32_t TXTDT_LU::GetLength()
{
    return kHeaderLength + texts.GetLength();
}

void TXTDT_LU::Write(BitIO* io)
{
    SetPosition(io);
    TXTDT_LU_END_ADDRESS = uint16_t(EndAddress(GetLength()));
    io->PutUInt16(0);
    io->PutUInt16(TXTDT_LU_END_ADDRESS);
    // 100 entries of 2 bytes behind the first 4 bytes make up the 204 of kHeaderLength, on which
    // AddTitle's offsets rest.
    for (uint16_t offset : IT_TXT_OFFSETS)
        io->PutUInt16(offset);
    texts.Write(io);
}

void TXTDT_LU::Read(BitIO* io)
{
    SetPosition(io);
    io->SkipBytes(2);
    TXTDT_LU_END_ADDRESS = io->GetUInt16();
    for (uint16_t& offset : IT_TXT_OFFSETS)
        offset = io->GetUInt16();
    texts.Read(io);
}

// Relies on the entries being filled from the front without gaps; when none is 0 the answer is
// kEntries.
uint32_t TXTDT_LU::GetTitleCount() const
{
    return uint32_t(std::find(std::begin(IT_TXT_OFFSETS), std::end(IT_TXT_OFFSETS), 0) -
                    std::begin(IT_TXT_OFFSETS));
}

void TXTDT_LU::AddTitle()
{
    const uint32_t entry = GetTitleCount();
    if (entry >= kEntries)
        LException::Throw(kErrParam);
    // Leads to the pointer that AddText is about to append, so it is worked out first: 208 for the
    // first entry, 224 once 4 pointers exist. Pointers are added only at the end, so earlier
    // entries stay right.
    IT_TXT_OFFSETS[entry] = uint16_t(kHeaderLength + 4 + IT_TXT_SRP::kLength * texts.srps.size());
    // Both codes lie below kFirstTextCode, so AddText adds a bare pointer and does not touch the
    // null bytes.
    texts.AddText(nullptr, 0, entry == 0 ? 1 : 2);
}

uint32_t TXTDT_MG::GetLength()
{
    if (units.empty())
        return 0;
    // The 20 bytes are the identifier (12), two zero bytes, the 16-bit count and the 32-bit end
    // address.
    const uint32_t pointers = 20 + TXTDT_LU_SRP::kLength * uint32_t(units.size());
    return AssignOffsets(units, pointers,
                         [this](size_t i, uint32_t offset) { srps[i]->TXTDT_LU_OFFSET = offset; });
}

// Takes ownership of both objects: they must come from new, and the caller must not delete them.
// Adding them together keeps each pointer at the index of its unit.
void TXTDT_MG::AddLU(TXTDT_LU_SRP* srp, TXTDT_LU* lu)
{
    srps.push_back(std::unique_ptr<TXTDT_LU_SRP>(srp));
    units.push_back(std::unique_ptr<TXTDT_LU>(lu));
    ++TXTDT_LU_COUNT;
}

void TXTDT_MG::Write(BitIO* io)
{
    SetPosition(io);
    const uint32_t length = GetLength();
    TXTDT_LU_COUNT = uint16_t(units.size());
    TXTDT_MG_END_ADDRESS = EndAddress(length);
    if (!length)
        return;
    io->PutBytes(TXTDT_ID, sizeof TXTDT_ID);
    io->PutUInt16(0);
    io->PutUInt16(TXTDT_LU_COUNT);
    io->PutUInt32(TXTDT_MG_END_ADDRESS);
    WriteEach(srps, io);
    WriteEach(units, io);
    PadToSector(io);
}

void TXTDT_MG::Read(BitIO* io)
{
    SetPosition(io);
    const int64_t start = position;
    io->GetBytes(TXTDT_ID, sizeof TXTDT_ID);
    io->SkipBytes(2);
    TXTDT_LU_COUNT = io->GetUInt16();
    TXTDT_MG_END_ADDRESS = io->GetUInt32();
    ReadSequence(srps, this, io, FittingCount(io, TXTDT_LU_COUNT, TXTDT_LU_SRP::kLength));
    // Unlike the parental bodies, the units are read where their pointers lead, counted from the
    // table's start.
    ReadBodies(units, this, io, start, srps.size(), [this](size_t i) { return srps[i]->TXTDT_LU_OFFSET; });
    // The read's budget may end before the last unit; the pointers left over would otherwise be
    // written without a unit.
    srps.resize(units.size());
}

VMGI::VMGI(DVDUnit* parent)
    : DVDContainer(parent), mat(this), titles(this), menus(this), parental(this), titleSetAttributes(this),
      textData(this), menuCells(this), menuVobus(this)
{
}

// The addresses lead into this object, so the list holds only while the object exists. A further
// table needs a sector field in mat as well as an entry here.
std::vector<PlacedTable> VMGI::Tables()
{
    return {{&titles, &mat.TT_SRPT_SECTOR},           {&menus, &mat.VMGM_PGCI_UT_SECTOR},
            {&parental, &mat.PTL_MAIT_SECTOR},        {&titleSetAttributes, &mat.VTS_ATRT_SECTOR},
            {&textData, &mat.TXTDT_MG_SECTOR},        {&menuCells, &mat.VMGM_C_ADT_SECTOR},
            {&menuVobus, &mat.VMGM_VOBU_ADMAP_SECTOR}};
}

}  // namespace DVDUnitNS
