// The bytes that the tree writes for information files of other authoring systems, whole and damaged,
// stay the same from one version of the tree to the next. The files in rewritten/ were made by dvdauthor
// (through tests/support/dvd/make-test-disc: one title set without a menu, a manager menu with two titles,
// chapters, two languages and subtitles, two NTSC title sets, a two-angle title under a 16:9 menu), and
// the tree writes each back byte for byte. Each case's digest sums what the tree wrote for the file's
// damaged copies, taken from an earlier version of the tree whose node-by-node reader these guard.
#include "authoring/ifo/VMGI.h"
#include "authoring/ifo/VTSI.h"

#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace DVDUnitNS;

namespace {

// The build names sources relative to its own folder, which holds the program folder.
fs::path Fixtures()
{
    return ProgramFolder().parent_path() / fs::path(__FILE__).parent_path() / "rewritten";
}

template <class Root>
std::vector<uint8_t> Rewrite(Root& root, std::span<const uint8_t> input)
{
    BitIO reader = BitIO::ForReading(input);
    root.Read(&reader);
    std::vector<uint8_t> written(root.GetLength());
    BitIO writer(written);
    root.Write(&writer);
    return written;
}

std::vector<uint8_t> Rewrite(bool titleSet, std::span<const uint8_t> input)
{
    if (titleSet) {
        VTSI vtsi(nullptr, 1);
        return Rewrite(vtsi, input);
    }
    VMGI vmgi(nullptr);
    return Rewrite(vmgi, input);
}

// 64-bit FNV-1a, over each written file's length and bytes.
class Digest {
public:
    void Add(std::span<const uint8_t> bytes)
    {
        const uint64_t length = bytes.size();
        for (int shift = 0; shift < 64; shift += 8)
            AddByte(uint8_t(length >> shift));
        for (uint8_t byte : bytes)
            AddByte(byte);
    }
    uint64_t Value() const { return fValue; }

private:
    void AddByte(uint8_t byte) { fValue = (fValue ^ byte) * 0x100000001B3ull; }
    uint64_t fValue = 0xCBF29CE484222325ull;
};

// Damaged copies of `input`, the same ones every time: bytes overwritten at random places (most land in
// counts, offsets and pointers, since the tables fill the start of each sector), then the file cut short
// at each sixteenth of its length.
std::vector<std::vector<uint8_t>> DamagedCopies(const std::vector<uint8_t>& input)
{
    std::vector<std::vector<uint8_t>> copies;
    std::mt19937 random(20240601);
    for (int copy = 0; copy < 96; ++copy) {
        std::vector<uint8_t> damaged = input;
        const int writes = 1 + int(random() % 6);
        for (int i = 0; i < writes; ++i) {
            // Half of the writes go to the first 256 bytes of a sector, where the headers lie.
            const size_t sector = random() % (input.size() / kIfoSectorSize);
            const size_t at =
                random() % 2 ? sector * kIfoSectorSize + random() % 256 : random() % input.size();
            damaged[at] = uint8_t(random() % 3 == 0 ? 0xFF : random());
        }
        copies.push_back(std::move(damaged));
    }
    for (size_t part = 1; part < 16; ++part)
        copies.emplace_back(input.begin(), input.begin() + ptrdiff_t(input.size() * part / 16));
    return copies;
}

struct RewriteCase {
    const char* file = "";
    bool titleSet = false;
    uint64_t damagedDigest = 0;
};

const RewriteCase kCases[] = {
    {"plain-VIDEO_TS.IFO", false, 0xDF86C4C77666EA94ull},
    {"plain-VTS_01_0.IFO", true, 0xC20D7D536E2FDFB1ull},
    {"menu-VIDEO_TS.IFO", false, 0x67975C3CC065B1EEull},
    {"menu-VTS_01_0.IFO", true, 0xA8E78E29FCAEC6AAull},
    {"sets-VIDEO_TS.IFO", false, 0xE0FA756AD6DDA76Full},
    {"sets-VTS_02_0.IFO", true, 0x16D245987312AB49ull},
    {"angles-VIDEO_TS.IFO", false, 0x6D231EC91796C2C9ull},
    {"angles-VTS_01_0.IFO", true, 0x20306783F4F6474Cull},
};

}  // namespace

TEST(IfoRewrite, WritesTheSameBytesForFilesOfAnotherAuthoringSystem)
{
    for (const RewriteCase& rewrite : kCases) {
        SCOPED_TRACE(rewrite.file);
        const std::vector<uint8_t> input = ReadBytes(Fixtures() / rewrite.file);
        const std::vector<uint8_t> written = Rewrite(rewrite.titleSet, input);
        EXPECT_EQ(written, input);
    }
}

TEST(IfoRewrite, WritesTheSameBytesForDamagedFiles)
{
    for (const RewriteCase& rewrite : kCases) {
        const std::vector<uint8_t> input = ReadBytes(Fixtures() / rewrite.file);
        Digest digest;
        for (const std::vector<uint8_t>& damaged : DamagedCopies(input))
            digest.Add(Rewrite(rewrite.titleSet, damaged));
        char shown[32];
        std::snprintf(shown, sizeof shown, "0x%016" PRIX64, digest.Value());
        EXPECT_EQ(digest.Value(), rewrite.damagedDigest) << rewrite.file << " now sums to " << shown;
    }
}

namespace {

struct RecordCase {
    const char* name = "";
    std::function<std::unique_ptr<DVDUnit>()> make;
};

template <class Record, class... Arguments>
RecordCase Case(const char* name, Arguments... arguments)
{
    return {name, [=] { return std::unique_ptr<DVDUnit>(std::make_unique<Record>(nullptr, arguments...)); }};
}

std::vector<RecordCase> RecordCases()
{
    return {Case<PGC_CNT>("PGC_CNT"),
            Case<PGC_AST_CTLT>("PGC_AST_CTLT"),
            Case<PGC_SPST_CTLT>("PGC_SPST_CTLT"),
            Case<PGC_NV_CTL>("PGC_NV_CTL"),
            Case<PGC_SP_PLT>("PGC_SP_PLT"),
            Case<PGC_GI>("PGC_GI"),
            Case<CMD>("CMD"),
            Case<C_PBI>("C_PBI"),
            Case<C_POSI>("C_POSI"),
            Case<V_ATR>("V_ATR"),
            Case<AST_ATRT>("AST_ATRT"),
            Case<SPST_ATRT>("SPST_ATRT"),
            Case<VTS_CAT>("VTS_CAT"),
            Case<PGCI_SRP>("PGCI_SRP title form", PGCI_SRP::kTitleForm),
            Case<PGCI_SRP>("PGCI_SRP menu form", PGCI_SRP::kMenuForm),
            Case<LU_SRP>("LU_SRP"),
            Case<CPI>("CPI"),
            Case<VMG_CAT>("VMG_CAT"),
            Case<VLMS_ID>("VLMS_ID"),
            Case<TT_SRP>("TT_SRP"),
            Case<PTL_MAI_SRP>("PTL_MAI_SRP"),
            Case<VTS_ATR>("VTS_ATR"),
            Case<TXTDT_LU_SRP>("TXTDT_LU_SRP"),
            Case<IT_TXT_SRP>("IT_TXT_SRP"),
            Case<MU_AST_ATRT>("MU_AST_ATRT"),
            Case<VTSI_MAT>("VTSI_MAT"),
            Case<TMAP_ENT>("TMAP_ENT")};
}

// GetLength first, as before every write: it brings a record's end address up to date.
std::vector<uint8_t> Written(DVDUnit& record, size_t size, int64_t byte, int bit, uint8_t fill)
{
    const int64_t length = record.GetLength();
    std::vector<uint8_t> bytes(size, fill);
    BitIO io(bytes);
    io.SetBytePosition(byte);
    io.SetBitPosition(bit);
    record.Write(&io);
    EXPECT_EQ(io.GetBytePosition() * 8 + io.GetBitPosition(), byte * 8 + bit + length * 8);
    return bytes;
}

}  // namespace

// A record's fields fill exactly its length, and the bits it reads and writes are the same whether it
// lies well inside the buffer (carried without checks) or against its end or off a byte boundary
// (carried through the checking reader and writer).
TEST(IfoRewrite, RecordsCarryTheSameBitsWithAndWithoutChecks)
{
    for (const RecordCase& record : RecordCases()) {
        SCOPED_TRACE(record.name);
        const std::unique_ptr<DVDUnit> inside = record.make();
        const size_t length = inside->GetLength();
        const std::vector<uint8_t> random = RandomBytes(length + 64, unsigned(length));
        BitIO reader = BitIO::ForReading(random);
        inside->Read(&reader);
        EXPECT_EQ(reader.GetBytePosition(), int64_t(length));
        const std::vector<uint8_t> aligned = Written(*inside, length + 16, 0, 0, 0x00);

        // The same bytes read from a buffer that ends with them, and written off a byte boundary.
        const std::unique_ptr<DVDUnit> atEnd = record.make();
        BitIO exact = BitIO::ForReading(std::span(random).first(length));
        atEnd->Read(&exact);
        EXPECT_EQ(exact.GetBytePosition(), int64_t(length));
        const std::vector<uint8_t> shifted = Written(*atEnd, length + 16, 1, 3, 0xFF);
        BitIO shiftedReader = BitIO::ForReading(shifted);
        shiftedReader.SetBytePosition(1);
        shiftedReader.SetBitPosition(3);
        for (size_t i = 0; i < length; ++i)
            ASSERT_EQ(shiftedReader.GetBits(8), aligned[i]) << "byte " << i;
        EXPECT_EQ(shifted[1] >> 5, 7) << "the bits before the record stay";
        EXPECT_EQ(shiftedReader.GetBits(5), 0x1Fu) << "the bits behind the record stay";
        EXPECT_EQ(Written(*atEnd, length, 0, 0, 0xFF),
                  std::vector<uint8_t>(aligned.begin(), aligned.begin() + ptrdiff_t(length)));
    }
}
