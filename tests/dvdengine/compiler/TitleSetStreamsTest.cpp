/*
 * Runs small synthetic DVD streams through the classes that renumber, scan, meter and copy a title
 * set. Stream writes the packs and Records builds the matching VOBU list; both have to come from
 * the same Vobu values, because the streams under test pair navigation packs with list nodes.
 * Finalise pulls the result into a Sink, and NavPacks reads back the sector and ids that were
 * written. The list is output as well as input: sectors, ids and times in it change during a copy,
 * so a second run needs fresh Records.
 */
#include "dvdengine/compiler/TitleSetStreams.h"
#include "dvdengine/streams/StreamCopy.h"

#include "../remux/RemuxFixtures.h"
#include "BuildProgress.h"
#include "dvdengine/streams/CFileStream.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/NavPackets.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace dvdengine;
using dvdengine::remux_test::MemoryStream;

namespace {

// The first byte is widened before the shift, since a value of 0x80 or more moved up 24 bits would
// not fit a signed int.
uint32_t BE32(const uint8_t* at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

void PutBE32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The pack count has to be at least 1: a VOBU of none would get a record but no navigation pack in
// the stream.
struct Vobu {
    uint16_t vob;
    uint8_t cell;
    uint32_t packs;  // with the navigation pack
};

// A stream of VOBUs: a navigation pack (sector, times, VOBU_EA, ids) then video packs whose
// byte 30 holds the VOBU's index.
std::vector<uint8_t> Stream(const std::vector<Vobu>& vobus, uint32_t firstSector = 100, bool pal = true)
{
    // Sectors start at 100 by default rather than 0, so a test can tell renumbered sectors from
    // the ones the stream came with.
    std::vector<uint8_t> bytes;
    uint32_t sector = firstSector;
    uint32_t time = 0;
    for (size_t i = 0; i < vobus.size(); ++i) {
        for (uint32_t p = 0; p < vobus[i].packs; ++p) {
            std::vector<uint8_t> pack(kPackBytes, 0);
            pack[2] = 1;
            pack[3] = 0xBA;
            pack[16] = 1;
            pack[30] = static_cast<uint8_t>(i);
            // The first pack of each VOBU is its navigation pack. The 0xBB at byte 17 is what
            // NavPacks later looks for, and video packs carry 0xE0 there.
            if (p == 0) {
                pack[17] = 0xBB;
                test_dvd::PutNavPackets(pack);
                // The sector is stored twice, once in each of the pack's two navigation packets,
                // and a rewrite has to keep both equal.
                PutBE32(&pack[45], sector);
                PutBE32(&pack[1035], sector);
                PutBE32(&pack[57], time);
                PutBE32(&pack[61], time + 45000);
                // The top two bits of this byte give the frame rate, 0x40 for 25 and 0xC0 for 30
                // frames per second; the low six bits are left for the BCD frame count.
                pack[72] = pal ? 0x40 : 0xC0;
                // This is the offset of the VOBU's last sector, not its length: 3 packs give 2.
                PutBE32(&pack[1039], vobus[i].packs - 1);
                pack[1055] = static_cast<uint8_t>(vobus[i].vob >> 8);
                pack[1056] = static_cast<uint8_t>(vobus[i].vob);
                pack[1058] = vobus[i].cell;
            } else {
                pack[17] = 0xE0;
            }
            bytes.insert(bytes.end(), pack.begin(), pack.end());
        }
        sector += vobus[i].packs;
        // Times run at 90,000 ticks a second, so each VOBU lasts half a second however many packs
        // it has.
        time += 45000;
    }
    return bytes;
}

// Records for every VOBU of the stream, as a title's list holds them before the copy.
struct Records {
    // The nodes come from this allocator, so the list may be used only while the Records object
    // lives.
    BulkAlloc nodes;
    CVOBUExt* head = nullptr;
    CVOBUExt* tail = nullptr;

    // Sector and time advance exactly as in Stream, so with the same arguments each node describes
    // the VOBU at the same position.
    Records(const std::vector<Vobu>& vobus, uint32_t firstSector = 100)
    {
        uint32_t sector = firstSector, time = 0;
        for (const Vobu& v : vobus) {
            CVOBUExt* node = nodes.Take();
            node->sector = sector;
            node->lastSectorOffset = static_cast<int32_t>(v.packs) - 1;
            node->vobId = v.vob;
            node->cellId = v.cell;
            node->startTime = time;
            node->endTime = time + 45000;
            LinkVOBU(head, tail, node);
            sector += v.packs;
            time += 45000;
        }
    }
};

struct NavSeen {
    uint32_t sector;
    uint16_t vob;
    uint8_t cell;
};

std::vector<NavSeen> NavPacks(const std::vector<uint8_t>& bytes)
{
    std::vector<NavSeen> seen;
    // A trailing piece shorter than a pack is ignored rather than read past the end.
    for (size_t at = 0; at + kPackBytes <= bytes.size(); at += kPackBytes)
        if (bytes[at + 17] == 0xBB) {
            EXPECT_EQ(BE32(&bytes[at + 45]), BE32(&bytes[at + 1035]));
            seen.push_back({BE32(&bytes[at + 45]),
                            static_cast<uint16_t>(bytes[at + 1055] << 8 | bytes[at + 1056]),
                            bytes[at + 1058]});
        }
    return seen;
}

// Reads a stream to its end through CopyTo into memory.
class Sink : public CPlainStream {
public:
    std::vector<uint8_t> bytes;
    size_t capacity = SIZE_MAX;
    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    // Once the capacity is used up it takes fewer bytes than offered and still returns S_OK, so
    // the caller can notice a full destination only from the written count.
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override
    {
        const size_t take = std::min<size_t>(count, capacity - bytes.size());
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(buffer),
                     static_cast<const uint8_t*>(buffer) + take);
        *written = static_cast<ULONG>(take);
        return S_OK;
    }
    HRESULT Seek(_LARGE_INTEGER, DWORD, _ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(_ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT Stat(tagSTATSTG*, DWORD) override { return E_NOTIMPL; }
};

// Output is filled in on failure too, with whatever reached the sink before the error. The nodes
// of the list are renumbered along the way.
HRESULT Finalise(const std::vector<uint8_t>& input, CVOBUExt* list, std::vector<uint8_t>& output,
                 size_t capacity = SIZE_MAX)
{
    TComPtr<IStream> source(new MemoryStream(input));
    TComPtr<IStream> final(new CFinalProcessStream(source.Get(), list, nullptr, true));
    TComPtr<Sink> sink(new Sink);
    sink->capacity = capacity;
    const HRESULT result = final->CopyTo(sink.Get(), ~0ull, nullptr, nullptr);
    output = sink->bytes;
    return result;
}

}  // namespace

TEST(TitleSetStreams, FinalProcessingRenumbersVobsCellsAndSectors)
{
    const std::vector<Vobu> vobus = {{5, 1, 3}, {5, 1, 2}, {5, 2, 2}, {7, 1, 4}, {7, 4, 1}};
    const auto input = Stream(vobus);
    Records records(vobus);
    std::vector<uint8_t> output;
    ASSERT_EQ(Finalise(input, records.head, output), S_OK);
    ASSERT_EQ(output.size(), input.size());
    const auto seen = NavPacks(output);
    ASSERT_EQ(seen.size(), 5u);
    // Sectors are running sums of the pack counts 3, 2, 2, 4 and 1, restarted at 0. VOBs 5 and 7
    // become 1 and 2, and cells count from 1 again in each VOB, so cells 1 and 4 of VOB 7 become 1
    // and 2.
    const uint32_t sectors[] = {0, 3, 5, 7, 11};
    const uint16_t vobIds[] = {1, 1, 1, 2, 2};
    const uint8_t cellIds[] = {1, 1, 2, 1, 2};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(seen[i].sector, sectors[i]) << i;
        EXPECT_EQ(seen[i].vob, vobIds[i]) << i;
        EXPECT_EQ(seen[i].cell, cellIds[i]) << i;
    }
    // The records have to follow the rewritten packs, since they give the positions in the output
    // from then on.
    EXPECT_EQ(records.head->sector, 0u);
    EXPECT_EQ(records.tail->sector, 11u);
    EXPECT_EQ(records.tail->vobId, 2);
    // The second VOBU of cell 1 starts half a second into it: 12 frames at 25 per second, BCD.
    EXPECT_EQ(BE32(&output[3 * kPackBytes + 69]), 0x00000052u);
    // Both packets hold the elapsed time. The last byte is the rate bits 0x40 with 12 frames in
    // BCD, 0x12, which gives 0x52.
    EXPECT_EQ(BE32(&output[3 * kPackBytes + 1059]), 0x00000052u);
}

TEST(TitleSetStreams, RenumberingLimitsFailTheRead)
{
    std::vector<Vobu> eleven;
    for (uint16_t vob = 1; vob <= 11; ++vob)
        eleven.push_back({vob, 1, 1});
    // Going back to VOB 1 after VOB 11 fails, as ten other VOBs have come since. Going back to VOB
    // 2, further down, is accepted with nine in between.
    std::vector<Vobu> back = eleven;
    back.push_back({1, 1, 1});
    // Within one VOB even a single step back, from cell 2 to cell 1, is refused.
    const std::vector<Vobu> cellsBack = {{1, 2, 1}, {1, 1, 1}};
    for (const auto& vobus : {back, cellsBack}) {
        Records records(vobus);
        std::vector<uint8_t> output;
        EXPECT_EQ(Finalise(Stream(vobus), records.head, output), E_FAIL);
    }
    std::vector<Vobu> tenBack = eleven;
    tenBack.push_back({2, 1, 1});
    Records records(tenBack);
    std::vector<uint8_t> output;
    EXPECT_EQ(Finalise(Stream(tenBack), records.head, output), S_OK);
}

TEST(TitleSetStreams, AudioSyncBeforeTheTitleSetIsCleared)
{
    auto input = Stream({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    for (size_t v = 0; v < 3; ++v) {
        // The top bit marks a backward distance and the rest counts sectors, in two bytes here and
        // in four for the entries at 1449 and 1453.
        input[v * kPackBytes + 1433] = 0x80;
        input[v * kPackBytes + 1434] = 0x02;  // two sectors back
        PutBE32(&input[v * kPackBytes + 1449], 0x80000002u);
        PutBE32(&input[v * kPackBytes + 1453], 0x00000050u);  // forward: kept
    }
    Records records({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    std::vector<uint8_t> output;
    ASSERT_EQ(Finalise(input, records.head, output), S_OK);
    // The first VOBU is at sector 0, so two sectors back lies before the title set. The two-byte
    // entry is cleared to 0xFFFF, the four-byte one to 0.
    EXPECT_EQ(output[1433] << 8 | output[1434], 0xFFFF);
    EXPECT_EQ(BE32(&output[1449]), 0u);
    EXPECT_EQ(BE32(&output[1453]), 0x50u);
    // The third VOBU is at sector 2, so two back is sector 0, which still exists, and the distance
    // stays.
    EXPECT_EQ(output[2 * kPackBytes + 1433] << 8 | output[2 * kPackBytes + 1434], 0x8002);
    EXPECT_EQ(BE32(&output[2 * kPackBytes + 1449]), 0x80000002u);
}

TEST(TitleSetStreams, ReadErrorsAndShortWritesAreNotSuccess)
{
    const std::vector<Vobu> vobus = {{1, 1, 4}, {1, 2, 4}};
    const auto input = Stream(vobus);
    {
        Records records(vobus);
        TComPtr<MemoryStream> source(new MemoryStream(input));
        source->FailAt(3 * kPackBytes);
        TComPtr<IStream> final(new CFinalProcessStream(source.Get(), records.head, nullptr, true));
        TComPtr<Sink> sink(new Sink);
        const HRESULT result = final->CopyTo(sink.Get(), ~0ull, nullptr, nullptr);
        EXPECT_TRUE(FAILED(result));
        // The three packs read before the error still reach the sink; the failure shows in the
        // result, not in missing output.
        EXPECT_EQ(sink->bytes.size(), 3u * kPackBytes);
    }
    Records records(vobus);
    std::vector<uint8_t> output;
    // The sink fills up 100 bytes into the sixth pack and reports a short write with S_OK, which
    // has to end as E_FAIL.
    EXPECT_EQ(Finalise(input, records.head, output, 5 * kPackBytes + 100), E_FAIL);
}

namespace {

class StoppingProgress : public QuietBuildProgress {
public:
    std::vector<int32_t> told;
    int32_t stopAt = INT32_MAX;
    // The value is noted before the answer is given, so the one that causes the stop is the last
    // in the list.
    bool SetCurrent(int32_t value) override
    {
        told.push_back(value);
        return value < stopAt;
    }
};

}  // namespace

TEST(TitleSetStreams, ProgressReportsPerUnitAndStops)
{
    const auto input = Stream({{1, 1, 10}});
    StoppingProgress progress;
    progress.stopAt = 3;
    TComPtr<IStream> source(new MemoryStream(input));
    TComPtr<IStream> counted(new CProgressStream(source.Get(), &progress, input.size(), 2));
    std::vector<uint8_t> buffer(kPackBytes);
    ULONG got = 0;
    HRESULT result = S_OK;
    int reads = 0;
    while ((result = counted->Read(buffer.data(), kPackBytes, &got)) == S_OK && got > 0)
        ++reads;
    EXPECT_EQ(result, E_ABORT);
    EXPECT_EQ(got, 0u);
    // The values fit one step for every two packs: the sixth pack completes the third step, 3
    // reaches stopAt, and that read returns E_ABORT with a count of 0. Five reads went through
    // before it.
    EXPECT_EQ(reads, 5);
    EXPECT_THAT(progress.told, ::testing::ElementsAre(0, 1, 2, 3));
    // The stop is lasting: a further read fails the same way, and the list above already holds its
    // last value.
    EXPECT_EQ(counted->Read(buffer.data(), kPackBytes, &got), E_ABORT);
}

TEST(TitleSetStreams, ScanFillsTheRecordsFromTheNavigationPacks)
{
    const std::vector<Vobu> vobus = {{3, 1, 2}, {3, 2, 5}};
    Records records(vobus);
    // Cleared first, so that the 100 and 102 expected below can have come only from the packs.
    records.head->sector = records.tail->sector = 0;
    auto input = Stream(vobus);
    // Only the first VOBU gets these bits, and they turn up as the two flags on the head record.
    input[1063] = 0x60;  // interleaved, unit start
    TComPtr<IStream> source(new MemoryStream(input));
    TComPtr<IStream> scan(new CNavPckScanStream(source.Get(), records.head, true));
    std::vector<uint8_t> buffer(input.size());
    ULONG got = 0;
    EXPECT_EQ(scan->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got), S_OK);
    EXPECT_EQ(records.head->sector, 100u);
    EXPECT_EQ(records.tail->sector, 102u);
    EXPECT_EQ(records.tail->lastSectorOffset, 4);
    EXPECT_EQ(records.head->flags, uint32_t(CVOBUExt::kInterleaved | CVOBUExt::kUnitStart));
}

TEST(TitleSetStreams, CopyWritesTheKeptVobusIntoVobFiles)
{
    TempFolder temp;
    // The middle VOBU belongs to another title: its packs are left out and take no sectors.
    const std::vector<Vobu> vobus = {{2, 1, 3}, {2, 2, 2}, {4, 1, 3}};
    const auto input = Stream(vobus);
    Records records(vobus);
    CVOBUExt* middle = records.head->Next();
    // The list is linked both ways, so both neighbours have to be joined for the middle record to
    // drop out.
    records.head->next = middle->next;
    middle->Next()->prev = records.head;

    const VobFileNames names{temp.Path().wstring(), 7};
    TComPtr<IStream> source(new MemoryStream(input));
    ASSERT_EQ(CopyDVDStreamToFile(source.Get(), &names, records.head), S_OK);
    const auto written = ReadBytes(temp / "VTS_07_1.VOB");
    ASSERT_EQ(written.size(), 6u * kPackBytes);
    EXPECT_FALSE(fs::exists(temp / "VTS_07_2.VOB"));
    const auto seen = NavPacks(written);
    ASSERT_EQ(seen.size(), 2u);
    // The second kept VOBU follows directly after the three packs of the first, at sector 3
    // instead of the 5 it would have with the middle one present. Its VOB 4 becomes 2.
    EXPECT_EQ(seen[1].sector, 3u);
    EXPECT_EQ(seen[1].vob, 2);
    EXPECT_EQ(seen[1].cell, 1);
    EXPECT_EQ(records.tail->sector, 3u);
    // Byte 30 holds the index Stream gave the VOBU, so 2 proves that the third one's packs were
    // copied and not the middle one's.
    EXPECT_EQ(written[3 * kPackBytes + 30], 2);
    // An outside reader sees the same: the pack start codes and the second navigation pack's sector.
    EXPECT_EQ(ShellOutput("python3 -c \"import sys; d=open(sys.argv[1],'rb').read(); "
                          "print(len(d)//2048, int.from_bytes(d[3*2048+45:3*2048+49],'big'))\" " +
                          Quoted((temp / "VTS_07_1.VOB").string())),
              "6 3\n");

    // A destination that cannot be written is a failure.
    const VobFileNames nowhere{(temp / "missing" / "folder").wstring(), 7};
    // The first copy renumbered the other records and one was unlinked, so this run starts from a
    // new list.
    Records again(vobus);
    TComPtr<IStream> second(new MemoryStream(input));
    EXPECT_EQ(CopyDVDStreamToFile(second.Get(), &nowhere, again.head), E_FAIL);
}

TEST(TitleSetStreams, ScanWithoutFilesKeepsTheSectors)
{
    const std::vector<Vobu> vobus = {{2, 1, 3}, {2, 2, 2}};
    Records records(vobus);
    // A wrong start time is planted so that the 45000 expected below has to be read from the
    // second navigation pack.
    records.tail->startTime = 0;
    TempFolder temp;
    const auto bytes = Stream(vobus);
    WriteText(temp / "in.vob", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    HRESULT opened = E_FAIL;
    TComPtr<IStream> source(new CFileStream((temp / "in.vob").wstring().c_str(), 0, &opened));
    ASSERT_EQ(opened, S_OK);
    // Without file names the stream is read just to fill the records: the sectors stay at 100 and
    // 103 and are not restarted at 0.
    ASSERT_EQ(CopyDVDStreamToFile(source.Get(), nullptr, records.head), S_OK);
    EXPECT_EQ(records.head->sector, 100u);
    EXPECT_EQ(records.tail->sector, 103u);
    EXPECT_EQ(records.tail->startTime, 45000u);
}

TEST(TitleSetStreams, DualLayerCellListIsRelativeToTheFirstCell)
{
    CCachedTitle* title = new CCachedTitle;
    title->pgcs = std::make_unique<CPGCI_LU>();
    title->pgcs->pgcs.push_back(std::make_unique<CPGCI_SRP>());
    for (uint32_t sector : {1000u, 1000u, 5000u, 9000u}) {
        CVOBUExt* vobu = title->AppendVOBU();
        vobu->sector = sector;
        CC_PBI cell;
        cell.firstVOBU = cell.lastVOBU = vobu;
        title->pgcs->pgcs[0]->pgc.cells.push_back(cell);
    }
    // The caller owns the array. It starts with the number of entries and ends with a 0; cells at
    // the first cell's own sector are left out, so 1000, 1000, 5000 and 9000 give 2, 4000, 8000,
    // 0.
    std::unique_ptr<uint32_t[]> list(DLCellList(*title));
    EXPECT_EQ(list[0], 2u);
    EXPECT_EQ(list[1], 4000u);
    EXPECT_EQ(list[2], 8000u);
    EXPECT_EQ(list[3], 0u);
    // Titles are given up through Release, not deleted.
    title->Release();
}
