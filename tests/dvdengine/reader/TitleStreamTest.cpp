#include "dvdengine/reader/DvdCheck.h"
#include "dvdengine/reader/DvdDisc.h"
#include "dvdengine/reader/TitleStreams.h"
#include "dvdengine/remux/RemuxResults.h"

#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;
using namespace dvdengine;

namespace {

// A source of numbered sectors: each starts with its sector number.
class SectorSource : public CRefusingStream {
public:
    explicit SectorSource(int64_t sectors) : fSectors(sectors) {}

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        if (failReads)
            return E_FAIL;
        const int64_t available = std::max<int64_t>(fSectors * 2048 - fPosition, 0);
        const int64_t done = std::min<int64_t>(count, available);
        auto* bytes = static_cast<uint8_t*>(buffer);
        for (int64_t i = 0; i < done; ++i) {
            const int64_t at = fPosition + i;
            const uint32_t sector = static_cast<uint32_t>(at / 2048);
            bytes[i] = at % 2048 < 4 ? static_cast<uint8_t>(sector >> (8 * (at % 2048))) : 0;
        }
        fPosition += done;
        *read = static_cast<ULONG>(done);
        return done > 0 ? S_OK : S_FALSE;
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_FAIL; }
    HRESULT Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position) override
    {
        const int64_t base = origin == STREAM_SEEK_SET   ? 0
                             : origin == STREAM_SEEK_CUR ? fPosition
                                                         : fSectors * 2048;
        fPosition = base + offset;
        ++seeks;
        if (position != nullptr)
            *position = static_cast<_ULARGE_INTEGER>(fPosition);
        return S_OK;
    }
    HRESULT Stat(tagSTATSTG* record, DWORD) override
    {
        record->cbSize = static_cast<_ULARGE_INTEGER>(fSectors * 2048);
        return S_OK;
    }

    bool failReads = false;
    int seeks = 0;

private:
    int64_t fSectors = 0;
    int64_t fPosition = 0;
};

DvdCheckTitle TitleOf(std::vector<std::pair<int32_t, int32_t>> ranges, int32_t firstSector = -1)
{
    DvdCheckTitle title;
    SetTitleCells(title, static_cast<int32_t>(ranges.size()));
    for (size_t i = 0; i < ranges.size(); ++i) {
        title.cells[i].firstSector = ranges[i].first;
        title.cells[i].lastSector = ranges[i].second;
    }
    title.firstSector = firstSector >= 0 ? firstSector : ranges.front().first;
    title.lastSector = ranges.back().second;
    return title;
}

// The sector numbers each read delivers, a list per read until S_FALSE.
std::vector<std::vector<uint32_t>> Reads(IStream* stream, ULONG count)
{
    std::vector<std::vector<uint32_t>> reads;
    std::vector<uint8_t> buffer(count);
    for (int guard = 0; guard < 1000; ++guard) {
        ULONG read = 0;
        if (stream->Read(buffer.data(), count, &read) != S_OK)
            break;
        std::vector<uint32_t> sectors;
        for (ULONG at = 0; at + 2048 <= read; at += 2048) {
            uint32_t sector = 0;
            std::memcpy(&sector, buffer.data() + at, 4);
            sectors.push_back(sector);
        }
        reads.push_back(sectors);
    }
    return reads;
}

std::vector<uint32_t> Range(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> sectors;
    for (uint32_t s = first; s <= last; ++s)
        sectors.push_back(s);
    return sectors;
}

std::vector<uint32_t> Joined(const std::vector<std::vector<uint32_t>>& reads)
{
    std::vector<uint32_t> all;
    for (const auto& read : reads)
        all.insert(all.end(), read.begin(), read.end());
    return all;
}

}  // namespace

TEST(TitleStream, DeliversItsCellsInOrderAndStopsAtEachCellsEnd)
{
    auto* source = new SectorSource(1000);
    const DvdCheckTitle title = TitleOf({{100, 199}, {300, 349}});
    TComPtr<IStream> stream(new TitleStream(title, 0, 0, 0, false, false, source));
    tagSTATSTG record;
    ASSERT_EQ(stream->Stat(&record, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(record.cbSize, 150u * 2048);

    std::vector<uint32_t> expected = Range(100, 199);
    const std::vector<uint32_t> second = Range(300, 349);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(Joined(Reads(stream.Get(), 2048)), expected);

    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    const auto big = Reads(stream.Get(), 300 * 2048);
    ASSERT_EQ(big.size(), 2u);
    EXPECT_EQ(big[0], Range(100, 199));
    EXPECT_EQ(big[1], Range(300, 349));
    source->Release();
}

TEST(TitleStream, ContiguousCellsFlowWithoutSeeking)
{
    auto* source = new SectorSource(1000);
    const DvdCheckTitle title = TitleOf({{100, 199}, {200, 249}});
    TComPtr<IStream> stream(new TitleStream(title, 0, 0, 0, false, false, source));
    const int seeksBefore = source->seeks;
    const auto reads = Reads(stream.Get(), 120 * 2048);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0], Range(100, 199));
    EXPECT_EQ(reads[1], Range(200, 249));
    EXPECT_EQ(source->seeks, seeksBefore);
    source->Release();
}

// A title's file is the VOB that holds its start; a start past the last VOB (a damaged information
// file) names none.
TEST(TitleStream, ATitleFileIsOnlyNamedWhereAVobHoldsTheStart)
{
    TempFolder folder;
    WriteBytes(folder / "VTS_01_1.VOB", std::vector<uint8_t>(4 * 2048));
    WriteBytes(folder / "VTS_01_2.VOB", std::vector<uint8_t>(4 * 2048));
    struct Case {
        int32_t firstSector;
        HRESULT result;
        const char* file;
        int32_t offset;
    };
    for (const Case& test : {Case{2, S_OK, "VTS_01_1.VOB", 2 * 2048}, Case{5, S_OK, "VTS_01_2.VOB", 2048},
                             Case{8, E_FAIL, "", 0}, Case{16110080, E_FAIL, "", 0}}) {
        SCOPED_TRACE(test.firstSector);
        DvdCheckDisc disc;
        DvdCheckTitle title = TitleOf({{test.firstSector, test.firstSector + 1}});
        title.vtsNumber = 1;
        SetTitleName(title, (folder / "VTS_01_1.VOB").c_str());
        disc.titles.push_back(title);
        disc.titleCount = 1;
        CDvdCheck check;
        BSTR name = nullptr;
        int32_t offset = -1;
        ASSERT_EQ(check.GetTitleFile(&disc, 1, &name, &offset), test.result);
        if (test.result == S_OK) {
            EXPECT_EQ(CString(name), CString((folder / test.file).string()));
            EXPECT_EQ(offset, test.offset);
            SysFreeString(name);
        }
    }
}

// A damaged cell whose last sector lies before its first delivers nothing, and its size says so: the
// stream's size is never less than what it delivers.
TEST(TitleStream, ABackwardCellAddsNothingToTheSize)
{
    auto* source = new SectorSource(1000);
    const DvdCheckTitle title = TitleOf({{100, 199}, {200, 0}, {300, 309}});
    TComPtr<IStream> stream(new TitleStream(title, 0, 0, 0, false, false, source));
    tagSTATSTG record;
    stream->Stat(&record, STATFLAG_NONAME);
    const auto reads = Reads(stream.Get(), 64 * 2048);
    size_t sectors = 0;
    for (const auto& read : reads)
        sectors += read.size();
    EXPECT_EQ(sectors, 110u);
    EXPECT_EQ(record.cbSize, 110u * 2048);
    source->Release();
}

TEST(TitleStream, AnglesAndFlagsChooseTheRange)
{
    struct Case {
        const char* what;
        DvdCheckTitle title;
        bool plusVr;
        bool relative;
        uint32_t first;
        uint32_t last;
    };
    DvdCheckTitle angles = TitleOf({{100, 149}, {150, 199}, {250, 299}});
    angles.cells[1].position = 1 << 24;
    std::vector<Case> cases = {
        {"an angle block is read whole", angles, false, false, 100, 299},
        // The analysis raises a DVD+VR title's range, not its cells.
        {"DVD+VR sectors are shifted back", TitleOf({{100, 199}}, 16484), true, false, 100, 199},
        {"relative sectors start at 0", TitleOf({{5000, 5999}}), false, true, 0, 999},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        auto* source = new SectorSource(30000);
        TComPtr<IStream> stream(new TitleStream(test.title, 0, 0, 0, test.plusVr, test.relative, source));
        EXPECT_EQ(Joined(Reads(stream.Get(), 64 * 2048)), Range(test.first, test.last));
        source->Release();
    }
}

TEST(TitleStream, SkipsWithoutABufferAndReportsReadFailures)
{
    auto* source = new SectorSource(1000);
    const DvdCheckTitle title = TitleOf({{100, 199}});
    TComPtr<IStream> stream(new TitleStream(title, 0, 0, 0, false, false, source));
    ULONG read = 0;
    ASSERT_EQ(stream->Read(nullptr, 10 * 2048, &read), S_OK);
    EXPECT_EQ(read, 10u * 2048);
    EXPECT_EQ(Joined(Reads(stream.Get(), 2048)).front(), 110u);
    tagSTATSTG record;
    stream->Stat(&record, STATFLAG_NONAME);
    EXPECT_EQ(record.grfMode, 100u);

    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    source->failReads = true;
    std::vector<uint8_t> buffer(2048);
    EXPECT_EQ(stream->Read(buffer.data(), 2048, &read), kDvdIfoUnreadable);
    source->Release();
}

TEST(TitleStream, MenuStreamSkipsTheStartOfLargeFiles)
{
    for (auto [sectors, offset] : {std::pair<int64_t, int64_t>{30 * 512, 0xA00000}, {5 * 512, 0}}) {
        auto* source = new SectorSource(sectors);
        TComPtr<MenuStream> menu(new MenuStream(source));
        EXPECT_EQ(menu->StartOffset(), offset);
        tagSTATSTG record;
        menu->Stat(&record, STATFLAG_NONAME);
        EXPECT_EQ(record.cbSize, 0u);
        source->Release();
    }
}

// On a real disc the titles of a title set, read one after the other, are its title VOBs.
TEST(TitleStream, TitlesOfADiscAreItsVobs)
{
    TestDiscOptions options;
    options.titles = 2;
    options.chapters = 2;
    const fs::path& folder = TestDisc(options);
    CDvdCheck check;
    DvdCheckDisc disc;
    ASSERT_EQ(check.ReadDvdDisc(&disc, _bstr_t(folder.c_str())), S_OK);
    std::vector<uint8_t> all;
    for (int32_t title = 1; title <= disc.titleCount; ++title) {
        IStream* stream = nullptr;
        ASSERT_EQ(check.GetTitleStream(&disc, title, 0, 0, 0, &stream), S_OK);
        std::vector<uint8_t> buffer(64 * 2048);
        ULONG read = 0;
        bool first = true;
        while (stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &read) == S_OK) {
            if (first) {
                EXPECT_TRUE(IsNV_PCK(buffer.data()));
            }
            first = false;
            all.insert(all.end(), buffer.begin(), buffer.begin() + read);
        }
        stream->Release();

        BSTR name = nullptr;
        int32_t offset = -1;
        ASSERT_EQ(check.GetTitleFile(&disc, title, &name, &offset), S_OK);
        EXPECT_EQ(CString(name), CString((folder / "VIDEO_TS" / "VTS_01_1.VOB").string()));
        EXPECT_EQ(offset, disc.titles[static_cast<size_t>(title - 1)].firstSector * 2048);
        SysFreeString(name);

        uint8_t* info = nullptr;
        int32_t size = 0;
        ASSERT_EQ(check.GetTitleExtraInfo(&disc, title, &info, &size), S_OK);
        const DvdCheckTitle& record = disc.titles[static_cast<size_t>(title - 1)];
        EXPECT_EQ(size, 452 + record.chapterCount + 28 * record.cellCount);
        EXPECT_EQ(info[2], record.chapterCount);
        CoTaskMemFree(info);
    }
    EXPECT_EQ(all, ReadBytes(folder / "VIDEO_TS" / "VTS_01_1.VOB"));
    check.RemoveStruct(&disc);
}

// A title whose video packs are scrambled is refused, never handed on.
TEST(TitleStream, ScrambledSourceIsRefused)
{
    TestDiscOptions options;
    options.titles = 2;
    options.chapters = 2;
    TempFolder temp;
    fs::copy(TestDisc(options), temp / "disc", fs::copy_options::recursive);
    const fs::path vob = temp / "disc" / "VIDEO_TS" / "VTS_01_1.VOB";
    std::vector<uint8_t> bytes = ReadBytes(vob);
    size_t scrambled = 0;
    for (size_t at = 0; at + 2048 <= bytes.size(); at += 2048)
        if (bytes[at + 17] == 0xE0) {
            bytes[at + 20] |= 0x30;
            ++scrambled;
        }
    ASSERT_GT(scrambled, 0u);
    WriteBytes(vob, bytes);

    CDvdCheck check;
    DvdCheckDisc disc;
    ASSERT_EQ(check.ReadDvdDisc(&disc, _bstr_t((temp / "disc").c_str())), S_OK);
    IStream* stream = nullptr;
    ASSERT_EQ(check.GetTitleStream(&disc, 1, 0, 0, 0, &stream), S_OK);
    std::vector<uint8_t> buffer(16 * 2048);
    ULONG read = 0;
    HRESULT result = S_OK;
    while ((result = stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &read)) == S_OK) {
    }
    EXPECT_EQ(result, E_COPYPROTECTED);
    stream->Release();
}

// The per-title program-chain data of an information file changed after the analysis is refused.
TEST(TitleStream, ExtraInfoOfAChangedFileIsRefused)
{
    TestDiscOptions options;
    options.titles = 2;
    options.chapters = 2;
    for (size_t offset : {size_t{200}, size_t{204}, size_t{2048 + 8}}) {
        TempFolder temp;
        fs::copy(TestDisc(options), temp / "disc", fs::copy_options::recursive);
        CDvdCheck check;
        DvdCheckDisc disc;
        ASSERT_EQ(check.ReadDvdDisc(&disc, _bstr_t((temp / "disc").c_str())), S_OK);
        const fs::path ifo = temp / "disc" / "VIDEO_TS" / "VTS_01_0.IFO";
        std::vector<uint8_t> bytes = ReadBytes(ifo);
        std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(offset), 4, 0x7F);
        WriteBytes(ifo, bytes);
        uint8_t* info = nullptr;
        int32_t size = 0;
        SCOPED_TRACE(offset);
        EXPECT_EQ(check.GetTitleExtraInfo(&disc, 1, &info, &size), kDvdIfoUnreadable);
        EXPECT_EQ(info, nullptr);
    }
}
