/*
 * Checks the tree of information file structures by laying it out, writing it to bytes and reading
 * it back. Serialise and Parse carry a root one way or the other, and the tests then compare
 * fields, table offsets and raw bytes. Some tests start from trees or byte arrays made here,
 * several with counts, offsets or lengths that don't fit the data; others start from files of
 * dvdauthor or the program's own engine, and two hand the written files to lsdvd. GetLength also
 * lays the tree out, so the tests call it before they look at the sector fields.
 */
#include "authoring/ifo/VMGI.h"
#include "authoring/ifo/VTSI.h"

#include "core/LException.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace DVDUnitNS;

namespace {

// GetLength comes first for two reasons: it sizes the buffer, and it brings offsets and end
// addresses up to date before Write puts them down.
template <class Root>
std::vector<uint8_t> Serialise(Root& root)
{
    std::vector<uint8_t> bytes(root.GetLength());
    BitIO io(bytes);
    root.Write(&io);
    return bytes;
}

// The root may already hold values: the search pointer test parses into a pointer whose fields it
// had set, and expects the new ones.
template <class Root>
void Parse(Root& root, std::span<const uint8_t> bytes)
{
    BitIO io = BitIO::ForReading(bytes);
    root.Read(&io);
}

// Numbers in these files have their high byte first: bytes 01 02 give 0x0102. The caller keeps at
// + 1 inside the buffer.
uint16_t Big16(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint16_t(bytes[at] << 8 | bytes[at + 1]);
}

uint32_t Big32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}

// Keeps the playback and position tables in step, one record in each for a cell, then takes the
// count from the playback table. Cell numbers start at 1, all in VOB 1. The count is one byte, so
// a chain can take at most 255 cells here. The reference leads to an object held by a unique_ptr,
// so it stays valid when a later call makes the vector grow.
C_PBI& AddCell(PGCI& pgci, uint32_t first, uint32_t last)
{
    auto cell = std::make_unique<C_PBI>(&pgci.cellPlayback);
    cell->C_FIRST_VOBU_START_SECTOR = first;
    cell->C_LAST_VOBU_END_SECTOR = last;
    cell->category.C_SEAMLESS_PLAY = 1;
    pgci.cellPlayback.items.push_back(std::move(cell));
    auto position = std::make_unique<C_POSI>(&pgci.cellPositions);
    position->C_VOB_ID = 1;
    position->C_CELL_ID = uint8_t(pgci.cellPositions.items.size() + 1);
    pgci.cellPositions.items.push_back(std::move(position));
    pgci.gi.cnt.CELL_COUNT = uint8_t(pgci.cellPlayback.items.size());
    return *pgci.cellPlayback.items.back();
}

// A title set's file whose title chain table has 65,535 pointers that all lead to one chain, as a crafted
// file may; the chain holds `commands` pre-commands, the i-th ending in byte i.
std::vector<uint8_t> AllPointersLeadToOneChain(uint32_t commands)
{
    VTSI crafted(nullptr, 1);
    auto chain = std::make_unique<PGCI>(&crafted.titleChains);
    chain->commands.PRE_CMD_COUNT = uint16_t(commands);
    for (uint32_t i = 0; i < commands; ++i)
        chain->commands.Command(i).CMD_BYTES[7] = uint8_t(i);
    // Measured while the chain is still at hand, since Append takes it over.
    const uint32_t length = chain->GetLength();
    crafted.titleChains.Append(std::make_unique<PGCI_SRP>(&crafted.titleChains, PGCI_SRP::kTitleForm),
                               std::move(chain));
    std::vector<uint8_t> file = Serialise(crafted);
    const size_t table = 2048 * crafted.mat.VTS_PGCIT_SECTOR;
    // The table has an 8-byte header, and a pointer keeps its chain's offset in the last four of
    // its 8 bytes.
    const uint32_t firstOffset = Big32(file, table + 8 + 4);
    // Takes just the chain's own length, so the padding up to the sector's end stays out.
    const std::vector<uint8_t> body(file.begin() + long(table + firstOffset),
                                    file.begin() + long(table + firstOffset + length));
    constexpr uint32_t kPointers = 65535;
    // 8 + 8 × 65,535 = 524,288 = 0x80000, the first byte behind the last pointer.
    constexpr uint32_t kOffset = 8 + 8 * kPointers;
    // The pointer list grows over the place where the chain lay, which is why the chain was copied
    // out first.
    file.resize(table + kOffset);
    file[table] = file[table + 1] = 0xFF;
    for (size_t i = 0; i < kPointers; ++i) {
        const size_t pointer = table + 8 + 8 * i;
        file[pointer + 4] = uint8_t(kOffset >> 24), file[pointer + 5] = uint8_t(kOffset >> 16);
        file[pointer + 6] = uint8_t(kOffset >> 8), file[pointer + 7] = uint8_t(kOffset);
    }
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The ceiling that the tests hold the reader to: a multiple of the file's size plus a fixed
// allowance, so what may be made grows with the file and not with the counts it claims.
uint64_t BudgetOf(const std::vector<uint8_t>& file)
{
    return ReadBudget::kTimesTheFile * file.size() + ReadBudget::kSlack;
}

}  // namespace

TEST(IfoTree, EmptyRootsLayOutToTheirFixedLengths)
{
    VMGI vmgi(nullptr);
    // One sector for the management table and one for the attribute table, which is written even
    // when it lists no title set.
    EXPECT_EQ(vmgi.GetLength(), 4096u);
    EXPECT_EQ(vmgi.mat.FP_PGC_ADDRESS, 1024u);
    // The first-play chain starts at byte 1,024 and takes 236 bytes when empty, so its last byte
    // is 1,024 + 236 - 1 = 1,259.
    EXPECT_EQ(vmgi.mat.VMGI_MAT_END_ADDRESS, 1259u);
    EXPECT_EQ(vmgi.mat.VTS_ATRT_SECTOR, 1u);
    // Sector 0 stands for a table that isn't there; the sum checks six of them at once.
    EXPECT_EQ(vmgi.mat.TT_SRPT_SECTOR + vmgi.mat.VMGM_PGCI_UT_SECTOR + vmgi.mat.PTL_MAIT_SECTOR +
                  vmgi.mat.TXTDT_MG_SECTOR + vmgi.mat.VMGM_C_ADT_SECTOR + vmgi.mat.VMGM_VOBU_ADMAP_SECTOR,
              0u);
    const std::vector<uint8_t> bytes = Serialise(vmgi);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), "DVDVIDEO-VMG");
    EXPECT_EQ(Big32(bytes, 208), 1u);
    EXPECT_EQ(Big32(bytes, 2048 + 4), 7u);  // the attribute table's end address: its 8-byte header

    VTSI vtsi(nullptr, 3);
    EXPECT_EQ(vtsi.GetLength(), 2048u);
    EXPECT_EQ(vtsi.mat.VTSI_MAT_END_ADDRESS, 2047u);
    EXPECT_EQ(vtsi.mat.PTT_SRPT_SECTOR | vtsi.mat.VTS_PGCIT_SECTOR | vtsi.mat.VTS_C_ADT_SECTOR, 0u);
    // Laying out a second time must not add to the first result.
    EXPECT_EQ(vtsi.GetLength(), 2048u);

    // A map of exactly one sector takes one sector, and the next table starts right behind it.
    vtsi.menuVobus.sectors.assign(511, 7);
    vtsi.titleCells.items.push_back(std::make_unique<CPI>(&vtsi.titleCells));
    // The map's 4-byte header and 511 × 4 bytes of addresses make exactly 2,048. With the
    // management table before it and the cell table, padded to a sector, behind it, that is three
    // sectors.
    EXPECT_EQ(vtsi.GetLength(), 3u * 2048);
    EXPECT_EQ(vtsi.mat.VTSM_VOBU_ADMAP_SECTOR, 1u);
    EXPECT_EQ(vtsi.mat.VTS_C_ADT_SECTOR, 2u);

    // The attribute record's end address is its length, whatever was read.
    std::vector<uint8_t> attributes(VTS_ATR::kLength, 0xFF);
    VTS_ATR atr(nullptr);
    Parse(atr, attributes);
    BitIO writer(attributes);
    atr.Write(&writer);
    // The record's last byte counted from 0, and not the 0xFFFFFFFF that the input claimed.
    EXPECT_EQ(Big32(attributes, 0), 775u);
}

TEST(IfoTree, ProgramChainPlacesItsSubTables)
{
    PGCI pgci(nullptr);
    // A chain without sub-tables is its fixed part alone, and offset 0 marks a sub-table as
    // absent.
    EXPECT_EQ(pgci.GetLength(), 236u);
    EXPECT_EQ(pgci.gi.PGC_CMDT_OFFSET | pgci.gi.PGC_PGMAP_OFFSET | pgci.gi.C_PBIT_OFFSET, 0u);

    pgci.commands.PRE_CMD_COUNT = 2;
    // An 8-byte header and two commands of 8 bytes, placed right behind the fixed part.
    EXPECT_EQ(pgci.GetLength(), 236u + 8 + 16);
    EXPECT_EQ(pgci.gi.PGC_CMDT_OFFSET, 236u);

    pgci.programMap.entries = {1, 2, 3};
    pgci.gi.cnt.PG_COUNT = 3;
    AddCell(pgci, 0, 10);
    AddCell(pgci, 11, 20);
    // The sub-tables follow one another: commands from 236, the program map from 260, two playback
    // records of 24 bytes from 264, two position records of 4 bytes from 312, 320 bytes in all.
    // The three program bytes take four, since the map is padded to an even length.
    EXPECT_EQ(pgci.GetLength(), 236u + 24 + 4 + 48 + 8);
    EXPECT_EQ(pgci.gi.PGC_PGMAP_OFFSET, 260u);
    EXPECT_EQ(pgci.gi.C_PBIT_OFFSET, 264u);
    EXPECT_EQ(pgci.gi.C_POSIT_OFFSET, 312u);
    pgci.programMap.entries = {1, 2};
    pgci.gi.cnt.PG_COUNT = 2;
    // Two entries are already even, so no padding byte is added.
    EXPECT_EQ(pgci.programMap.GetLength(), 2u);

    // Laid out anew for the shorter map: the playback table now starts at 236 + 24 + 2 = 262,
    // which the position check below relies on.
    std::vector<uint8_t> bytes(pgci.GetLength());
    BitIO io(bytes);
    pgci.Write(&io);
    PGCI copy(nullptr);
    Parse(copy, bytes);
    ASSERT_EQ(copy.cellPlayback.items.size(), 2u);
    EXPECT_EQ(copy.cellPlayback.items[1]->C_FIRST_VOBU_START_SECTOR, 11u);
    EXPECT_EQ(copy.cellPlayback.items[1]->position, 262 + 24);
    EXPECT_EQ(copy.cellPlayback.items[1]->category.C_SEAMLESS_PLAY, 1u);
    EXPECT_EQ(copy.cellPositions.items[1]->C_CELL_ID, 2u);
    EXPECT_EQ(copy.programMap.entries, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(copy.commands.PRE_CMD_COUNT, 2u);
}

TEST(IfoTree, CommandTableReadKeepsPreCommandsFirst)
{
    // Counts (5, 3, 1) in a table whose end address leaves room for 6 commands.
    std::vector<uint8_t> bytes(8 + 6 * 8, 0xAB);
    // Three 16-bit counts, then the end address 55, the last byte of 8 + 6 × 8.
    bytes[0] = 0, bytes[1] = 5, bytes[2] = 0, bytes[3] = 3, bytes[4] = 0, bytes[5] = 1;
    bytes[6] = 0, bytes[7] = uint8_t(8 + 6 * 8 - 1);
    PGC_CMDT table(nullptr);
    Parse(table, bytes);
    // The six places are given out in order: five to the pre-commands, the last one to the first
    // of three post-commands, and none is left for the cell command.
    EXPECT_EQ(table.PRE_CMD_COUNT, 5u);
    EXPECT_EQ(table.POST_CMD_COUNT, 1u);
    EXPECT_EQ(table.CELL_CMD_COUNT, 0u);
    EXPECT_EQ(table.GetLength(), 8u + 48);
}

TEST(IfoTree, MenuAndTitleFormsOfSearchPointers)
{
    PGCI_SRP menu(nullptr, PGCI_SRP::kMenuForm);
    menu.PGC_ENTRY = 1;
    menu.PGC_MENU_TYPE = 3;
    std::vector<uint8_t> bytes(8);
    BitIO io(bytes);
    menu.Write(&io);
    // The entry flag is the top bit, over the menu type: 0x80 | 3 = 0x83.
    EXPECT_EQ(bytes[0], 0x83);
    PGCI_SRP title(nullptr, PGCI_SRP::kTitleForm);
    Parse(title, bytes);
    // The same byte read in the other form: what was the menu type is now the title number.
    EXPECT_EQ(title.PGC_TITLE_NUMBER, 3u);
    bytes[0] = 0x85;
    Parse(menu, bytes);
    EXPECT_EQ(menu.PGC_MENU_TYPE, 5u);
}

TEST(IfoTree, TextTableOffsetsFollowItsPointers)
{
    TXTDT_LU lu(nullptr);
    lu.AddTitle();
    EXPECT_EQ(lu.IT_TXT_OFFSETS[0], 208u);
    TXTDT& texts = lu.texts;
    const char* name = "DVD Video";
    texts.AddText(reinterpret_cast<const uint8_t*>(name), uint32_t(std::strlen(name)), 0x30);
    // Text offsets count from the start of the text table: 4 bytes of header and two 4-byte
    // pointers, the title's own and the one for this text, give 12.
    EXPECT_EQ(texts.srps[1]->IT_TXT_OFFSET, 12u);
    lu.AddTitle();
    // Title 2 begins two pointers behind title 1, at 208 + 2 × 4. Its own pointer also pushes the
    // stored text back by four bytes, from 12 to 16, so adding a title changes offsets that were
    // set before.
    EXPECT_EQ(lu.IT_TXT_OFFSETS[1], 216u);
    EXPECT_EQ(texts.srps[1]->IT_TXT_OFFSET, 16u);
    // 4 + 3 × 4 bytes of header and pointers, then nine characters and their end mark.
    EXPECT_EQ(texts.GetLength(), 26u);
    EXPECT_EQ(lu.GetTitleCount(), 2u);
    // Adds pointer 3 to the text of pointer 1 without storing the text again. The text moves once
    // more, to 4 + 4 × 4 = 20.
    texts.AddTextRef(1, 0x31);
    EXPECT_EQ(texts.srps[3]->IT_TXT_OFFSET, 20u);
    // Pointers 0 to 3 exist, so 4 is the first index that is refused.
    EXPECT_EQ(ErrorOf([&] { texts.AddTextRef(4, 0x31); }), -50);

    std::vector<uint8_t> bytes(lu.GetLength());
    BitIO io(bytes);
    lu.Write(&io);
    TXTDT_LU copy(nullptr);
    Parse(copy, bytes);
    EXPECT_EQ(copy.texts.text, texts.text);
    // Two pointers lead to the text, yet it counts once.
    EXPECT_EQ(copy.texts.GetTextCount(), 1u);
    std::vector<uint8_t> text(TXTDT::kTextCapacity);
    uint32_t length = 0;
    uint8_t code = 0;
    EXPECT_TRUE(copy.texts.GetIndText(0, text.data(), &length, &code));
    // The buffer starts as zeros, so the text can be read as a C string.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text.data())), "DVD Video");
    EXPECT_EQ(code, 1u);  // the code of search pointer 0, as the callers expect
    EXPECT_FALSE(copy.texts.GetIndText(1, text.data(), &length, &code));
    // A failed lookup resets the length instead of leaving that of the call before.
    EXPECT_EQ(length, 0u);

    std::vector<uint8_t> big(TXTDT::kTextCapacity);
    // A text as large as the whole capacity can't go beside the ten bytes already stored.
    EXPECT_EQ(ErrorOf([&] { texts.AddText(big.data(), uint32_t(big.size()), 0x30); }), -50);
    // Two titles are there already; 98 more fill the 100 places, and the next call must fail.
    for (int i = 2; i < 100; ++i)
        lu.AddTitle();
    EXPECT_EQ(ErrorOf([&] { lu.AddTitle(); }), -50);
}

TEST(IfoTree, TextOfAForeignFileStopsAtTheCapacity)
{
    // One pointer to a text that never ends.
    std::vector<uint8_t> bytes(40000, 'x');
    bytes[0] = 0, bytes[1] = 1, bytes[2] = 0, bytes[3] = 0;
    // Code 0x30 and offset 8, the first byte behind the 4-byte header and the single pointer.
    bytes[4] = 0x30, bytes[5] = 0, bytes[6] = 0, bytes[7] = 8;
    TXTDT texts(nullptr);
    Parse(texts, bytes);
    // A text without an end mark within the capacity is dropped whole, not kept in part.
    EXPECT_TRUE(texts.text.empty());
    ASSERT_EQ(texts.srps.size(), 1u);
    EXPECT_EQ(texts.srps[0]->IT_TXT_OFFSET, 0u);  // its text was not kept, so it leads nowhere
}

TEST(IfoTree, TextPointersOfAForeignFileLeadToTheirTextsWhenWritten)
{
    // Four pointers: to the second text, to the first, to the second again, and past the end.
    const uint8_t pointers[][2] = {{0x30, 25}, {0x31, 20}, {0x32, 25}, {0x33, 90}};
    std::vector<uint8_t> bytes{0, uint8_t(std::size(pointers)), 0, 0};
    for (const auto& [code, offset] : pointers)
        bytes.insert(bytes.end(), {code, 0, 0, offset});
    // Header and pointers take 4 + 4 × 4 = 20 bytes, so "one" lies at 20, a stray x at 24 and
    // "two" at 25. No pointer leads to the x, and the size check at the end expects it gone. The
    // table ends at 29, well before the fourth pointer's 90.
    const std::string stored = "one\txtwo\t";
    bytes.insert(bytes.end(), stored.begin(), stored.end());
    TXTDT texts(nullptr);
    Parse(texts, bytes);
    // Follows an offset through the written bytes rather than the tree's text, so offset and text
    // are checked together.
    const auto textAt = [](const std::vector<uint8_t>& table, uint16_t offset) {
        const auto begin = table.begin() + offset;
        return std::string(begin, std::find(begin, table.end(), TXTDT::kTextEnd));
    };
    std::vector<uint8_t> written(texts.GetLength());
    BitIO io(written);
    texts.Write(&io);
    const char* expected[] = {"two", "one", "two"};
    ASSERT_EQ(texts.srps.size(), 4u);
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(textAt(written, texts.srps[i]->IT_TXT_OFFSET), expected[i]) << "pointer " << i;
    // Pointers that shared a text in the input share one stored copy in the output too.
    EXPECT_EQ(texts.srps[0]->IT_TXT_OFFSET, texts.srps[2]->IT_TXT_OFFSET);
    EXPECT_EQ(texts.srps[3]->IT_TXT_OFFSET, 0u);
    // The texts are kept once each, in the order in which pointers first reach them: 20 bytes of
    // header and pointers, then 8 of text.
    EXPECT_EQ(written.size(), 4 + 4 * 4 + std::strlen("two\tone\t"));
}

TEST(IfoTree, ParentalBodiesAreKeptAsFarAsTheirOffsetsReach)
{
    // Fifty countries of 99 title sets: a body is 1,600 bytes, and 16-bit offsets reach 41 of them.
    VMGI crafted(nullptr);
    crafted.parental.PTL_VTS_COUNT = 99;
    for (uint16_t country = 0; country < 50; ++country) {
        auto masks = std::make_unique<PTL_MAI>(&crafted.parental);
        // The masks are filled with the country's index, so a body can be told by its first two
        // bytes.
        masks->masks.assign(PTL_MAI::kLevels * PTL_MAI::kCapacity, country);
        crafted.parental.Append(std::make_unique<PTL_MAI_SRP>(&crafted.parental), std::move(masks));
    }
    VMGI read(nullptr);
    Parse(read, Serialise(crafted));
    // The 41st body starts 40 × 1,600 = 64,000 bytes behind the first and is still in reach. The
    // 42nd would start beyond 41 × 1,600 = 65,600, more than the 65,535 that 16 bits hold.
    ASSERT_EQ(read.parental.countries.size(), 41u);
    EXPECT_EQ(read.parental.srps.size(), 41u);
    const std::vector<uint8_t> written = Serialise(read);
    const size_t table = kIfoSectorSize * read.mat.PTL_MAIT_SECTOR;
    EXPECT_EQ(Big16(written, table), 41u);
    // Dropping nine pointers moves the bodies forward, so the offsets are new. Following them
    // shows that a pointer still leads to its own country's masks.
    for (uint32_t country = 0; country < 41; ++country) {
        const uint16_t offset = Big16(written, table + 8 + PTL_MAI_SRP::kLength * country + 4);
        EXPECT_EQ(Big16(written, table + offset), country) << "country " << country;
    }
}

TEST(IfoTree, PartsOfTitleComeFromTheOffsets)
{
    VTSI vtsi(nullptr, 1);
    vtsi.partsOfTitle.PTT_TITLE_COUNT = 1;
    for (uint8_t chapter = 1; chapter <= 5; ++chapter)
        vtsi.partsOfTitle.titles[0]->entries.push_back({1, chapter});
    // An 8-byte header, one 4-byte offset and five chapters of 4 bytes: 8 + 4 + 20 = 32, with the
    // first chapter at 12.
    EXPECT_EQ(vtsi.partsOfTitle.GetLength(), 32u);
    EXPECT_EQ(vtsi.partsOfTitle.offsets[0], 12u);
    auto map = std::make_unique<VTS_TMAP>(&vtsi.timeMaps);
    vtsi.timeMaps.items.push_back(std::move(map));
    // The header, one offset, and the 4 bytes that a map without entries takes.
    EXPECT_EQ(vtsi.timeMaps.GetLength(), 8u + 4 + 4);

    const std::vector<uint8_t> bytes = Serialise(vtsi);
    EXPECT_EQ(vtsi.partsOfTitle.PTT_SRPT_END_ADDRESS, 31u);
    // Tables start on sector boundaries. The tree has no program chains, so the time maps come
    // right behind the chapters.
    EXPECT_EQ(vtsi.mat.PTT_SRPT_SECTOR, 1u);
    EXPECT_EQ(vtsi.mat.VTS_TMAPT_SECTOR, 2u);
    VTSI copy(nullptr, 1);
    Parse(copy, bytes);
    ASSERT_EQ(copy.partsOfTitle.PTT_TITLE_COUNT, 1u);
    ASSERT_EQ(copy.partsOfTitle.titles[0]->GetCount(), 5u);
    EXPECT_EQ(copy.partsOfTitle.titles[0]->entries[4].PTT_PGN, 5u);
    EXPECT_EQ(copy.timeMaps.items.size(), 1u);
    EXPECT_EQ(Serialise(copy), bytes);
}

TEST(IfoTree, ForeignCountsAreCutToTheStorageAndTheBuffer)
{
    // A time map that claims more entries than the buffer holds, and a program count above 99.
    std::vector<uint8_t> map{1, 0, 0xFF, 0xFF, 0x80, 0, 0, 7, 0, 0, 0, 9};
    VTS_TMAP tmap(nullptr);
    Parse(tmap, map);
    // The claimed 65,535 entries are cut to the two that lie behind the 4-byte header. The first
    // entry's top bit is the discontinuity flag, over sector 7.
    ASSERT_EQ(tmap.items.size(), 2u);
    EXPECT_EQ(tmap.items[0]->TMAP_DISCONTINUITY, 1u);
    EXPECT_EQ(tmap.items[1]->TMAP_SECTOR, 9u);

    std::vector<uint8_t> programs(200, 1);
    PGC_PGMAP pgmap(nullptr);
    BitIO io = BitIO::ForReading(programs);
    pgmap.ReadItems(&io, 127);
    EXPECT_EQ(pgmap.entries.size(), 99u);
    // Only 99 programs are kept, but the reader still moves over all 127 bytes, so what follows
    // the map would be read from its right place.
    EXPECT_EQ(io.GetBytePosition(), 127);

    // A cell address table whose end address claims four billion bytes.
    std::vector<uint8_t> cells{0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 5};
    C_ADT adt(nullptr);
    Parse(adt, cells);
    // Behind the 8-byte header lie 12 bytes, one whole record, whatever the end address says.
    ASSERT_EQ(adt.items.size(), 1u);
    EXPECT_EQ(adt.items[0]->CPI_END_SECTOR, 5u);

    // A title chain table whose 65,535 pointers all lead to one chain makes no more chains than the
    // file's budget holds.
    const std::vector<uint8_t> file = AllPointersLeadToOneChain(0);
    VTSI read(nullptr, 1);
    Parse(read, file);
    // With at least kBodyBytes charged for a chain, this is the largest number that the budget can
    // pay for. The lower bound of 1,000 shows that the limit leaves ample room for ordinary files.
    const size_t budgeted = BudgetOf(file) / ReadBudget::kBodyBytes;
    EXPECT_GT(read.titleChains.chains.size(), 1000u);
    EXPECT_LE(read.titleChains.chains.size(), budgeted);
    // Where a chain isn't made, its pointer isn't kept either, so the two lists stay in step.
    EXPECT_EQ(read.titleChains.srps.size(), read.titleChains.chains.size());

    // A manager shorter than its pointers claim reads zeros for the rest.
    VMGI vmgi(nullptr);
    vmgi.titles.items.push_back(std::make_unique<TT_SRP>(&vmgi.titles));
    std::vector<uint8_t> bytes = Serialise(vmgi);
    // Leaves the management table alone: it still names the title table's sector, but that now
    // lies past the end, and a count read as zero gives no titles.
    bytes.resize(2048);
    VMGI cut(nullptr);
    Parse(cut, bytes);
    EXPECT_TRUE(cut.titles.items.empty());
}

TEST(IfoTree, ChainsThatShareACommandTableTakeItsCommandsFromTheBudget)
{
    // Every chain of the crafted table reads the one chain's 128 commands: the commands made count
    // against the budget beside the chains, so the first chains have them all and the read stays bounded.
    const std::vector<uint8_t> file = AllPointersLeadToOneChain(PGC_CMDT::kCapacity);
    VTSI read(nullptr, 1);
    Parse(read, file);
    const auto& chains = read.titleChains.chains;
    ASSERT_GT(chains.size(), 100u);
    EXPECT_EQ(chains[0]->commands.PRE_CMD_COUNT, PGC_CMDT::kCapacity);
    // Command i was written with i in its last byte, so the last of the 128 shows that none was
    // lost or moved.
    EXPECT_EQ(chains[0]->commands.Command(127).CMD_BYTES[7], 127);
    uint64_t made = 0;
    // Adds up what was made as the budget charges it: a fixed sum for a chain and 8 bytes for a
    // command, so a full command table adds 128 × 8 = 1,024.
    for (const auto& each : chains)
        made += ReadBudget::kBodyBytes + uint64_t(each->commands.GetCommandCount()) * CMD::kLength;
    EXPECT_LE(made, BudgetOf(file));
}

namespace {

struct DiscFiles {
    fs::path folder;
    int titleSets = 0;
};

// Discs whose counts differ enough to tell fields apart: the rich one has 2 titles but 3 chapters,
// and the last one has two title sets, so the manager's totals differ from those of one set.
// Options not set here keep their defaults.
std::vector<TestDiscOptions> SampleDiscs()
{
    TestDiscOptions plain;
    TestDiscOptions rich;
    rich.titles = 2;
    rich.chapters = 3;
    rich.languages = 2;
    rich.subtitles = true;
    rich.menu = true;
    TestDiscOptions sets;
    sets.titleSets = 2;
    sets.format = TestDiscOptions::Format::Ntsc;
    return {plain, rich, sets};
}

}  // namespace

// dvdauthor's information files read into the tree and written again give the same bytes, apart from
// what the format leaves to each authoring system and this tree writes from its own fields: reserved
// bytes, and the padding behind the last table.
TEST(IfoTree, PointersThatShareAChainAsAuthoringSystemsDoReadWhole)
{
    // Eight title pointers lead to one chain of 200 cells, as eight language units may share one menu:
    // each reads with all its cells, though the bytes of the chain are read eight times.
    VTSI shared(nullptr, 1);
    auto chain = std::make_unique<PGCI>(&shared.titleChains);
    // Cells of ten sectors in a row: 0 to 9, 10 to 19, and so on up to 1,990 to 1,999.
    for (uint32_t cell = 0; cell < 200; ++cell)
        AddCell(*chain, 10 * cell, 10 * cell + 9);
    shared.titleChains.Append(std::make_unique<PGCI_SRP>(&shared.titleChains, PGCI_SRP::kTitleForm),
                              std::move(chain));
    std::vector<uint8_t> file = Serialise(shared);
    const size_t table = 2048 * shared.mat.VTS_PGCIT_SECTOR;
    const uint32_t firstOffset = Big32(file, table + 8 + 4);
    const std::vector<uint8_t> body(file.begin() + long(table + firstOffset), file.end());
    const uint32_t pointers = 8;
    // 8 + 8 × 8 = 72, so the chain starts right behind the eighth pointer.
    const uint32_t offset = 8 + 8 * pointers;
    // Cuts off the old table whole; a new header, the pointers and the saved chain are then put in
    // its place.
    file.resize(table);
    file.insert(file.end(), {0, uint8_t(pointers), 0, 0, 0, 0, 0, 0});
    for (uint32_t i = 0; i < pointers; ++i)
        file.insert(file.end(), {0x81, 0, 0, 0, 0, 0, uint8_t(offset >> 8), uint8_t(offset)});
    file.insert(file.end(), body.begin(), body.end());

    VTSI read(nullptr, 1);
    Parse(read, file);
    // The chain takes 236 + 200 × 24 + 200 × 4 = 5,836 bytes, so eight readings come to 46,688,
    // several times the file's size. The read budget has to leave room for this while it still
    // stops the 65,535 pointers of the tests above.
    ASSERT_EQ(read.titleChains.chains.size(), pointers);
    for (const auto& each : read.titleChains.chains) {
        ASSERT_EQ(each->cellPlayback.items.size(), 200u);
        EXPECT_EQ(each->cellPlayback.items.back()->C_LAST_VOBU_END_SECTOR, 1999u);
    }
}

TEST(IfoTree, ReadsAndRewritesFilesOfAnotherAuthoringSystem)
{
    for (const TestDiscOptions& options : SampleDiscs()) {
        const fs::path videoTS = TestDisc(options) / "VIDEO_TS";
        const std::vector<uint8_t> manager = ReadBytes(videoTS / "VIDEO_TS.IFO");
        VMGI vmgi(nullptr);
        Parse(vmgi, manager);
        EXPECT_EQ(vmgi.mat.VTS_COUNT, options.titleSets);
        // The manager lists the titles of all sets together, while a title set's own file, checked
        // further down, counts only its own.
        EXPECT_EQ(vmgi.titles.items.size(), size_t(options.titles * options.titleSets));
        EXPECT_EQ(vmgi.titleSetAttributes.items.size(), size_t(options.titleSets));
        EXPECT_EQ(vmgi.titles.items[0]->TT_PTT_COUNT, options.chapters);
        EXPECT_EQ(vmgi.menus.units.empty(), !options.menu);
        std::vector<uint8_t> rewritten = Serialise(vmgi);
        EXPECT_EQ(rewritten.size(), manager.size());
        // Writing must leave the tree as it was, so a second pass gives the same bytes.
        EXPECT_EQ(Serialise(vmgi), rewritten);
        VMGI again(nullptr);
        Parse(again, rewritten);
        EXPECT_EQ(Serialise(again), rewritten);
        rewritten.resize(manager.size());
        EXPECT_EQ(rewritten, manager);

        for (int set = 1; set <= options.titleSets; ++set) {
            char name[32];
            std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", set);
            const std::vector<uint8_t> titleSet = ReadBytes(videoTS / name);
            VTSI vtsi(nullptr, uint8_t(set));
            Parse(vtsi, titleSet);
            EXPECT_EQ(vtsi.partsOfTitle.PTT_TITLE_COUNT, options.titles);
            EXPECT_EQ(vtsi.partsOfTitle.titles[0]->GetCount(), uint32_t(options.chapters));
            ASSERT_EQ(vtsi.titleChains.chains.size(), size_t(options.titles));
            EXPECT_GE(vtsi.titleChains.chains[0]->cellPlayback.items.size(), 1u);
            EXPECT_EQ(vtsi.mat.VTS_AUDIO_COUNT, options.languages);
            EXPECT_FALSE(vtsi.titleCells.items.empty());
            EXPECT_FALSE(vtsi.titleVobus.sectors.empty());
            std::vector<uint8_t> rewritten = Serialise(vtsi);
            // Compares over the original's length only: a longer result is cut and a shorter one
            // filled up with zeros.
            rewritten.resize(titleSet.size());
            EXPECT_EQ(rewritten, titleSet) << name;
        }
    }
}

// A tree read from dvdauthor's files, changed and written back, is what lsdvd then reads.
TEST(IfoTree, LsdvdReadsFilesWrittenFromAChangedTree)
{
    TestDiscOptions options;
    options.titles = 2;
    options.languages = 2;
    const fs::path source = TestDisc(options);
    TempFolder temp;
    // The changes go to a copy, so the folder that TestDisc returned stays as it was.
    fs::copy(source, temp.Path(), fs::copy_options::recursive);
    const fs::path videoTS = temp / "VIDEO_TS";

    VTSI vtsi(nullptr, 1);
    Parse(vtsi, ReadBytes(videoTS / "VTS_01_0.IFO"));
    // The two letters share a 16-bit field, the first in the high byte: 0x6672. Only the second
    // stream changes; the "en" expected below is the other one's, carried through unchanged.
    vtsi.mat.titleAudio[1].A_LANGUAGE_CODE = uint16_t('f' << 8 | 'r');
    PGCI& chain = *vtsi.titleChains.chains[0];
    // A byte holds two decimal digits: 00 hours, 01 minutes, 35 seconds. In the last byte, 0x40
    // marks the frame rate and leaves the frame count at zero.
    chain.gi.PGC_PB_TIME = 0x00013540 | 0x40;  // 0:01:35, 25 frames a second
    const std::vector<uint8_t> bytes = Serialise(vtsi);
    WriteBytes(videoTS / "VTS_01_0.IFO", bytes);
    // The backup gets the same bytes, so the two files don't contradict each other.
    WriteBytes(videoTS / "VTS_01_0.BUP", bytes);

    const std::string report = ShellOutput("lsdvd -a " + Quoted(temp.Path().string()) + " 2>&1");
    EXPECT_THAT(report, testing::HasSubstr("Length: 00:01:35"));
    EXPECT_THAT(report, testing::HasSubstr("Language: fr"));
    EXPECT_THAT(report, testing::HasSubstr("Language: en"));
}

// The information files of a main-title copy that the program's own DVD engine compiled (a 10-second
// main title in two chapters) read and write back byte for byte.
TEST(IfoTree, ReadsAndRewritesFilesOfTheProgramsOwnEngine)
{
    // The build names sources relative to its own folder, which holds the program folder.
    const fs::path folder = ProgramFolder().parent_path() / fs::path(__FILE__).parent_path() / "engine-copy";
    const std::vector<uint8_t> manager = ReadBytes(folder / "VIDEO_TS.IFO");
    VMGI vmgi(nullptr);
    Parse(vmgi, manager);
    EXPECT_EQ(vmgi.mat.VTS_COUNT, 1u);
    ASSERT_EQ(vmgi.titles.items.size(), 1u);
    EXPECT_EQ(vmgi.titles.items[0]->TT_PTT_COUNT, 2u);
    // All but the management table's end address, which the engine writes 16 bytes beyond the first-play
    // chain's last byte; the tree writes 1,023 + the chain's length, as dvdauthor does.
    std::vector<uint8_t> rewritten = Serialise(vmgi);
    // The field names the last byte, not the length: the chain starts at 1,024, so it ends at
    // 1,024 + length - 1.
    EXPECT_EQ(Big32(rewritten, 128), 1023 + vmgi.mat.firstPlay.GetLength());
    EXPECT_EQ(Big32(manager, 128), Big32(rewritten, 128) + 16);
    // Takes over the four bytes that are known to differ, so that the comparison can cover the
    // whole rest of the file.
    std::copy(manager.begin() + 128, manager.begin() + 132, rewritten.begin() + 128);
    EXPECT_EQ(rewritten, manager);

    const std::vector<uint8_t> titleSet = ReadBytes(folder / "VTS_01_0.IFO");
    VTSI vtsi(nullptr, 1);
    Parse(vtsi, titleSet);
    ASSERT_EQ(vtsi.titleChains.chains.size(), 1u);
    const PGCI& chain = *vtsi.titleChains.chains[0];
    EXPECT_EQ(chain.cellPlayback.items.size(), 2u);
    // The shift drops the byte with the frames and leaves hours, minutes and seconds as decimal
    // digits.
    EXPECT_EQ(chain.gi.PGC_PB_TIME >> 8, 0x000010u);  // 0:00:10
    EXPECT_EQ(vtsi.partsOfTitle.titles[0]->GetCount(), 2u);
    EXPECT_EQ(vtsi.titleCells.items.size(), 2u);
    EXPECT_EQ(Serialise(vtsi), titleSet);
}

// Both information files built from scratch, as the authoring side builds them, over dvdauthor's title
// VOBs: only the cells' addresses, the attributes and the address maps are taken over. lsdvd reads the
// result.
TEST(IfoTree, TreesBuiltFromScratchAreReadByLsdvd)
{
    TestDiscOptions options;
    options.chapters = 3;
    TempFolder temp;
    fs::copy(TestDisc(options), temp.Path(), fs::copy_options::recursive);
    const fs::path videoTS = temp / "VIDEO_TS";
    VTSI source(nullptr, 1);
    Parse(source, ReadBytes(videoTS / "VTS_01_0.IFO"));
    const PGCI& sourceChain = *source.titleChains.chains[0];

    VTSI vtsi(nullptr, 1);
    vtsi.mat.titleVideo.V_TV_SYSTEM = source.mat.titleVideo.V_TV_SYSTEM;
    vtsi.mat.titleVideo.V_CODING_MODE = 1;
    vtsi.mat.VTS_AUDIO_COUNT = 1;
    vtsi.mat.titleAudio[0].A_CODING_MODE = source.mat.titleAudio[0].A_CODING_MODE;
    vtsi.mat.titleAudio[0].A_LANGUAGE_TYPE = 1;
    vtsi.mat.titleAudio[0].A_LANGUAGE_CODE = uint16_t('e' << 8 | 'n');
    vtsi.mat.titleAudio[0].A_CHANNELS = 1;
    PGCIT& chains = vtsi.titleChains;
    // Pointer and chain are filled in first and handed over together by Append below, which takes
    // ownership of both.
    auto srp = std::make_unique<PGCI_SRP>(&chains, PGCI_SRP::kTitleForm);
    srp->PGC_ENTRY = 1;
    srp->PGC_TITLE_NUMBER = 1;
    auto chain = std::make_unique<PGCI>(&chains);
    chain->gi.PGC_PB_TIME = sourceChain.gi.PGC_PB_TIME;
    chain->gi.astControls[0].AUDIO_AVAILABLE = 1;
    // On this disc a cell is also a program and a chapter, so pass i adds one record of each with
    // the number i + 1. The numbers have to agree: chapter 2 leads to chain 1, program 2, that
    // program starts at cell 2, and the address record names cell 2 as well.
    for (size_t i = 0; i < sourceChain.cellPlayback.items.size(); ++i) {
        const C_PBI& from = *sourceChain.cellPlayback.items[i];
        C_PBI& cell = AddCell(*chain, from.C_FIRST_VOBU_START_SECTOR, from.C_LAST_VOBU_END_SECTOR);
        // AddCell sets this flag to 1, so it is cleared for these cells.
        cell.category.C_SEAMLESS_PLAY = 0;
        cell.C_PB_TIME = from.C_PB_TIME;
        cell.C_LAST_VOBU_START_SECTOR = from.C_LAST_VOBU_START_SECTOR;
        chain->programMap.entries.push_back(uint8_t(i + 1));
        vtsi.partsOfTitle.titles[0]->entries.push_back({1, uint8_t(i + 1)});
        auto piece = std::make_unique<CPI>(&vtsi.titleCells);
        piece->CPI_VOB_ID = 1;
        piece->CPI_CELL_ID = uint8_t(i + 1);
        piece->CPI_START_SECTOR = from.C_FIRST_VOBU_START_SECTOR;
        piece->CPI_END_SECTOR = from.C_LAST_VOBU_END_SECTOR;
        vtsi.titleCells.items.push_back(std::move(piece));
    }
    vtsi.titleCells.C_ADT_VOB_COUNT = 1;
    chains.Append(std::move(srp), std::move(chain));
    vtsi.partsOfTitle.PTT_TITLE_COUNT = 1;
    vtsi.titleVobus.sectors = source.titleVobus.sectors;
    // The file states its own size, so the finished tables are measured first. The sector fields
    // set below have fixed places in the management table and don't change that size.
    const uint32_t ifoSectors = vtsi.GetLength() / 2048;
    const uint32_t vobSectors = uint32_t(fs::file_size(videoTS / "VTS_01_1.VOB") / 2048);
    vtsi.mat.VTSI_LAST_SECTOR = ifoSectors - 1;
    vtsi.mat.VTSTT_VOBS_SECTOR = ifoSectors;
    // The set is the information file, the VOBs and the backup in a row. With 10 sectors of
    // information and 500 of VOBs, the VOBs start at 10 and the last sector is 2 × 10 + 500 - 1 =
    // 519.
    vtsi.mat.VTS_LAST_SECTOR = 2 * ifoSectors + vobSectors - 1;
    const std::vector<uint8_t> titleSet = Serialise(vtsi);

    VMGI vmgi(nullptr);
    vmgi.mat.VTS_COUNT = 1;
    auto title = std::make_unique<TT_SRP>(&vmgi.titles);
    title->TT_ANGLE_COUNT = 1;
    title->TT_PTT_COUNT = uint16_t(options.chapters);
    title->TT_VTS_NUMBER = 1;
    title->TT_VTS_TITLE_NUMBER = 1;
    vmgi.titles.items.push_back(std::move(title));
    auto attributes = std::make_unique<VTS_ATR>(&vmgi.titleSetAttributes);
    // The manager repeats the title set's attributes, bytes 256 to 1,023 of its file, so the title
    // set must be written before this point.
    std::copy(titleSet.begin() + 256, titleSet.begin() + 1024, attributes->VTS_ATTRIBUTES);
    vmgi.titleSetAttributes.items.push_back(std::move(attributes));
    const uint32_t managerSectors = vmgi.GetLength() / 2048;
    vmgi.mat.VMGI_LAST_SECTOR = managerSectors - 1;
    vmgi.mat.VMG_LAST_SECTOR = 2 * managerSectors - 1;
    // The manager is its information file and backup only. With 3 sectors each, its last sector is
    // 5 and the title set starts at 6.
    vmgi.titles.items[0]->TT_VTS_START_SECTOR = 2 * managerSectors;
    const std::vector<uint8_t> manager = Serialise(vmgi);

    // The new manager has no menus, and its sector numbers leave no place for a menu VOB.
    fs::remove(videoTS / "VIDEO_TS.VOB");
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"})
        WriteBytes(videoTS / name, manager);
    for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP"})
        WriteBytes(videoTS / name, titleSet);
    const std::string report = ShellOutput("lsdvd " + Quoted(temp.Path().string()) + " 2>&1");
    // The two seconds come from the source chain's playing time, copied above.
    EXPECT_THAT(report, testing::HasSubstr("Title: 01, Length: 00:00:02"));
    EXPECT_THAT(report, testing::HasSubstr("Chapters: 03, Cells: 03, Audio streams: 01"));
}
