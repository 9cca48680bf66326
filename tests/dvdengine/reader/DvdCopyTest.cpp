#include "dvdengine/reader/DvdCopy.h"
#include "dvdengine/reader/DvdCheck.h"
#include "dvdengine/reader/DvdDisc.h"
#include "dvdengine/remux/CVobbler.h"
#include "dvdengine/remux/VobuList.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/probe/DVDTitleSetAudio.h"

#include "platform/ByteStream.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace dvdengine;

namespace {

// lsdvd's titles, chapters and lengths.
std::string Layout(const fs::path& disc)
{
    const char* summary = R"(
import sys, xml.etree.ElementTree as tree
text = sys.stdin.read()
disc = tree.fromstring(text[text.index("<?xml"):])
for track in disc.findall("track"):
    print(track.findtext("ix"), track.findtext("vts"), track.findtext("length"),
          [c.findtext("length") for c in track.findall("chapter")])
)";
    return ShellOutput("lsdvd -x -Ox " + Quoted(disc.string()) + " 2>/dev/null | python3 -c " +
                       Quoted(summary));
}

// Re-multiplexes the title set's title VOBs keeping only the streams of the masks, into `target`.
_TAG_VOBULIST* Remux(IStorage* storage, int32_t vtsNumber, uint32_t audioMask, const fs::path& target)
{
    IStream* source = nullptr;
    EXPECT_EQ(storage->CreateStream(L"", STGM_READ, kStreamOfTitleSet, vtsNumber, &source), S_OK);
    const uint32_t sectors = static_cast<uint32_t>(StreamSize(source) / 2048);
    _TAG_VOBULIST* list = nullptr;
    IStream* copy = CopyDVDStream(source, 0, sectors, sectors, 0xFFFFFFFF, audioMask, 0xFFFFFFFF, 0, &list);
    source->Release();
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> buffer(64 * 2048);
    for (;;) {
        ULONG read = 0;
        const HRESULT result = copy->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &read);
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + read);
        if (result != S_OK || read == 0)
            break;
    }
    copy->Release();
    WriteBytes(target, bytes);
    return list;
}

}  // namespace

// A whole disc copied with its second language removed: the information files follow the re-muxed
// VOBs, lsdvd sees the same titles, chapters and lengths, every cell starts at a navigation pack, and
// the removed language is no longer offered.
TEST(DvdCopy, PatchesTheInformationFilesOfAWholeDiscCopy)
{
    TestDiscOptions options;
    options.titles = 2;
    options.chapters = 2;
    options.languages = 2;
    options.subtitles = true;
    options.menu = true;
    const fs::path& source = TestDisc(options);
    TempFolder temp;
    const fs::path target = temp / "copy";
    fs::create_directories(target / "VIDEO_TS");

    CDvdCheck check;
    DvdCheckDisc disc;
    ASSERT_EQ(check.ReadDvdDisc(&disc, _bstr_t(source.c_str())), S_OK);
    CDvdIfo* handle = nullptr;
    ASSERT_EQ(check.DvdCopyOpen(&disc, disc.storage.Get(), &handle), S_OK);
    int32_t sets = 0;
    check.DvdCopyGetVtsN(handle, &sets);
    ASSERT_EQ(sets, 1);
    _TAG_VOBULIST* list = Remux(disc.storage.Get(), 1, 0x01, target / "VIDEO_TS" / "VTS_01_1.VOB");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(check.DvdCopyChangeVts(handle, 1, list, 0), S_OK);
    EXPECT_EQ(check.DvdCopySetStreams(handle, 1, 0x01, 0xFFFFFFFF), S_OK);
    FreeVOBUList(list);
    for (const auto& entry : fs::directory_iterator(source / "VIDEO_TS"))
        if (entry.path().extension() == ".VOB" &&
            entry.path().filename().string().find("_1.VOB") == std::string::npos)
            fs::copy_file(entry.path(), target / "VIDEO_TS" / entry.path().filename());
    EXPECT_EQ(check.DvdCopyWrite(handle, _bstr_t((target / "VIDEO_TS").string().append("/").c_str())), S_OK);
    check.DvdCopyClose(&handle);
    EXPECT_EQ(handle, nullptr);
    check.RemoveStruct(&disc);

    EXPECT_EQ(Layout(target), Layout(source));
    EXPECT_EQ(ReadBytes(target / "VIDEO_TS" / "VIDEO_TS.IFO"),
              ReadBytes(target / "VIDEO_TS" / "VIDEO_TS.BUP"));
    DvdCheckDisc copied;
    ASSERT_EQ(check.ReadDvdDisc(&copied, _bstr_t(target.c_str())), S_OK);
    const std::vector<uint8_t> vob = ReadBytes(target / "VIDEO_TS" / "VTS_01_1.VOB");
    for (const DvdCheckTitle& title : copied.titles) {
        ASSERT_EQ(title.audio.size(), 1u);
        EXPECT_EQ(title.audio[0].language, ('e' << 8) | 'n');
        for (const DvdCheckCell& cell : title.cells) {
            ASSERT_LT(static_cast<size_t>(cell.firstSector) * 2048 + 2048, vob.size() + 1);
            EXPECT_TRUE(IsNV_PCK(vob.data() + static_cast<size_t>(cell.firstSector) * 2048));
            EXPECT_LT(static_cast<size_t>(cell.lastSector) * 2048, vob.size());
        }
    }
    EXPECT_EQ(static_cast<size_t>(copied.titles.back().lastSector + 1) * 2048, vob.size());

    // libdvdread sees the second language no longer available in any title's program chain.
    dvd_reader_t* dvd = DVDOpen(target.c_str());
    ASSERT_NE(dvd, nullptr);
    ifo_handle_t* ifo = ifoOpen(dvd, 1);
    ASSERT_NE(ifo, nullptr);
    for (int i = 0; i < ifo->vts_pgcit->nr_of_pgci_srp; ++i) {
        const pgc_t* pgc = ifo->vts_pgcit->pgci_srp[i].pgc;
        EXPECT_NE(pgc->audio_control[0] & 0x8000, 0);
        EXPECT_EQ(pgc->audio_control[1] & 0x8000, 0);
    }
    ifoClose(ifo);
    DVDClose(dvd);
}

namespace {

// Writes big-endian fields at fixed offsets of a buffer.
class Fields {
public:
    explicit Fields(std::vector<uint8_t>& bytes) : fBytes(bytes) {}
    void PatchU8(size_t offset, uint8_t value) { fBytes.at(offset) = value; }
    void PatchU16(size_t offset, uint16_t value)
    {
        platform::BigEndianWriter(std::span<uint8_t>(fBytes).subspan(offset, 2)).U16(value);
    }
    void PatchU32(size_t offset, uint32_t value)
    {
        platform::BigEndianWriter(std::span<uint8_t>(fBytes).subspan(offset, 4)).U32(value);
    }

private:
    std::vector<uint8_t>& fBytes;
};

struct ListOf {
    explicit ListOf(std::vector<std::pair<uint32_t, uint32_t>> map)
    {
        _TAG_VOBULIST* last = nullptr;
        for (auto [from, to] : map) {
            auto* entry = new _TAG_VOBULIST;
            entry->sourceSector = from;
            entry->outputSector = to;
            (last != nullptr ? last->next : head) = entry;
            last = entry;
        }
    }
    ~ListOf() { FreeVOBUList(head); }
    _TAG_VOBULIST* head = nullptr;
};

// A title set information file of 4 sectors: a chain table with one chain of one cell in sector 1, a
// cell address table in sector 2 and a time map table in sector 3.
std::vector<uint8_t> SmallVtsi(uint32_t cellFirst, uint32_t cellLastEnd, uint32_t timeEntry,
                               uint16_t timeEntries = 1)
{
    std::vector<uint8_t> bytes(4 * 2048, 0);
    Fields w(bytes);
    w.PatchU32(12, 5000);
    w.PatchU32(204, 1);
    w.PatchU32(224, 2);
    w.PatchU32(212, 3);
    // Chain table: one chain at offset 16.
    w.PatchU16(2048, 1);
    w.PatchU32(2048 + 4, 2047);
    w.PatchU32(2048 + 8 + 4, 16);
    const size_t chain = 2048 + 16;
    w.PatchU8(chain + 3, 1);
    w.PatchU32(chain + 8, 0xFFFFFFFF);
    w.PatchU16(chain + 232, 236);
    w.PatchU16(chain + 234, 260);
    w.PatchU32(chain + 236 + 8, cellFirst);
    w.PatchU32(chain + 236 + 16, cellFirst);
    w.PatchU32(chain + 236 + 20, cellLastEnd);
    // Cell address table: one entry, sectors 0 to 99.
    w.PatchU16(4096, 1);
    w.PatchU32(4096 + 4, 8 + 12 - 1);
    w.PatchU32(4096 + 8 + 4, 0);
    w.PatchU32(4096 + 8 + 8, 99);
    // Time map table: one map with entries.
    w.PatchU16(6144, 1);
    w.PatchU32(6144 + 8, 12);
    w.PatchU16(6144 + 12 + 2, timeEntries);
    w.PatchU32(6144 + 12 + 4, timeEntry);
    return bytes;
}

uint32_t At(const std::vector<uint8_t>& bytes, size_t offset)
{
    platform::BigEndianReader reader(bytes);
    reader.Seek(offset);
    return reader.U32();
}

}  // namespace

TEST(DvdCopy, TranslatesAddressesThroughTheList)
{
    ListOf list({{0, 0}, {100, 80}, {250, 190}, {400, 300}});
    std::vector<uint8_t> bytes = SmallVtsi(100, 249, 0x80000000 | 100);
    int32_t delta = 0;
    ASSERT_EQ(PatchVTSI(bytes, 4, list.head, 300, 0, &delta), S_OK);
    const size_t cell = 2048 + 16 + 236;
    EXPECT_EQ(At(bytes, cell + 8), 80u);
    EXPECT_EQ(At(bytes, cell + 20), 189u);
    EXPECT_EQ(At(bytes, 4096 + 8 + 4), 0u);
    EXPECT_EQ(At(bytes, 4096 + 8 + 8), 79u);
    EXPECT_EQ(At(bytes, 6144 + 12 + 4), 0x80000000u | 80);
    EXPECT_EQ(At(bytes, 2048 + 16 + 8), 0x01FFF027u);
    EXPECT_EQ(At(bytes, 12), 300u + 2 * 4 - 1);
    EXPECT_EQ(delta, int32_t(307 - 5000));

    // A time map too long for the format leaves one map declared.
    bytes = SmallVtsi(100, 249, 100, 3000);
    ASSERT_EQ(PatchVTSI(bytes, 4, list.head, 300, 0, nullptr), S_OK);
    EXPECT_EQ(bytes[6144] << 8 | bytes[6145], 1);
}

TEST(DvdCopy, AnUnmappedCellAddressFails)
{
    ListOf list({{0, 0}, {100, 80}, {250, 190}, {400, 300}});
    for (auto [first, lastEnd] : {std::pair<uint32_t, uint32_t>{120, 249}, {100, 260}}) {
        std::vector<uint8_t> bytes = SmallVtsi(first, lastEnd, 100);
        EXPECT_EQ(PatchVTSI(bytes, 4, list.head, 300, 0, nullptr), E_FAIL);
    }
    // A table pointer past the file is refused, not followed.
    std::vector<uint8_t> bytes = SmallVtsi(100, 249, 100);
    bytes[204 + 3] = 9;
    EXPECT_EQ(PatchVTSI(bytes, 4, list.head, 300, 0, nullptr), E_FAIL);
}

// The menu domain: a menu chain table of one language unit of one chain with one cell.
TEST(DvdCopy, PatchesTheMenuDomain)
{
    ListOf list({{0, 0}, {100, 80}, {250, 190}, {400, 300}});
    for (auto [first, expected] : {std::pair<uint32_t, HRESULT>{100, S_OK}, {120, E_FAIL}}) {
        std::vector<uint8_t> bytes(2 * 2048, 0);
        Fields w(bytes);
        w.PatchU32(12, 5000);
        w.PatchU32(208, 1);
        const size_t units = 2048;
        w.PatchU16(units, 1);
        w.PatchU32(units + 8 + 4, 16);
        const size_t unit = units + 16;
        w.PatchU16(unit, 1);
        w.PatchU32(unit + 8 + 4, 16);
        const size_t chain = unit + 16;
        w.PatchU8(chain + 3, 1);
        w.PatchU16(chain + 232, 236);
        w.PatchU32(chain + 236 + 8, first);
        w.PatchU32(chain + 236 + 16, first);
        w.PatchU32(chain + 236 + 20, 249);
        int32_t delta = 0;
        ASSERT_EQ(PatchVTSM(bytes, 2, list.head, 1000, 300, &delta), expected);
        if (expected != S_OK)
            continue;
        EXPECT_EQ(At(bytes, chain + 236 + 8), 80u);
        EXPECT_EQ(At(bytes, chain + 236 + 20), 189u);
        EXPECT_EQ(At(bytes, 192), 2u);
        EXPECT_EQ(At(bytes, 196), 302u);
        EXPECT_EQ(delta, int32_t(1000 + 300 + 4 - 1 - 5000));
    }
}

TEST(DvdCopy, TitleStartsFollowTheTitleSetLengths)
{
    std::vector<uint8_t> bytes(2 * 2048, 0);
    Fields w(bytes);
    w.PatchU32(192, 2);
    w.PatchU32(196, 1);
    w.PatchU16(2048, 2);
    w.PatchU8(2048 + 8 + 6, 1);
    w.PatchU8(2048 + 20 + 6, 2);
    int32_t lengths[101] = {300, 5000};
    EXPECT_EQ(PatchVMGI(bytes, 100, lengths, 2), 1);
    EXPECT_EQ(At(bytes, 2048 + 8 + 8), 300u);
    EXPECT_EQ(At(bytes, 2048 + 20 + 8), 5300u);
    EXPECT_EQ(At(bytes, 12), 299u);
    EXPECT_EQ(At(bytes, 192), 100u);
}

TEST(DvdCopy, AFailedWriteStopsAtOnce)
{
    TestDiscOptions options;
    options.titleSets = 2;
    options.menu = true;
    options.titles = 2;
    options.languages = 2;
    options.subtitles = true;
    options.chapters = 2;
    CDvdCheck check;
    DvdCheckDisc disc;
    ASSERT_EQ(check.ReadDvdDisc(&disc, _bstr_t(TestDisc(options).c_str())), S_OK);
    CDvdIfo* handle = nullptr;
    ASSERT_EQ(check.DvdCopyOpen(&disc, disc.storage.Get(), &handle), S_OK);
    TempFolder temp;
    fs::create_directory(temp / "VTS_02_0.BUP");
    EXPECT_EQ(check.DvdCopyWrite(handle, _bstr_t((temp.Path().string() + "/").c_str())), E_FAIL);
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_0.BUP", "VTS_02_0.IFO"})
        EXPECT_TRUE(fs::is_regular_file(temp / name)) << name;
    // Nothing half-written is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 6);
    check.DvdCopyClose(&handle);
}

// Every reader of a title set's sound finds it on the streams the VOB carries, as ffprobe reads them
// from the disc that dvdauthor made: the copy's pack ids and the converter's probe alike.
TEST(DvdCopy, EveryReaderOfTheSoundFindsTheStreamsTheVOBCarries)
{
    TestDiscOptions options;
    options.audio = "ac3,mp2,lpcm";
    const fs::path folder = TestDisc(options) / "VIDEO_TS";
    std::vector<int> probed;
    std::istringstream lines(
        ShellOutput("ffprobe -v error -select_streams a -show_entries stream=id -of csv=p=0 " +
                    Quoted((folder / "VTS_01_1.VOB").string())));
    // ffprobe names an MPEG audio stream by its pack's stream id, and the rest by their sub-stream.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            probed.push_back(std::stoi(line, nullptr, 16) & 0xFF);
    std::sort(probed.begin(), probed.end());
    ASSERT_EQ(probed, (std::vector<int>{0x80, 0xA0, 0xC0}));

    // Both read the IFO as dvdauthor made it, and with the MPEG stream's coding made a reserved one,
    // which names no stream: the others are found all the same. The probe refused the whole title set.
    const std::vector<uint8_t> made = ReadBytes(folder / "VTS_01_0.IFO");
    std::vector<uint8_t> reserved = made;
    constexpr size_t kSecondAudioAttributes = 0x204 + 8;
    constexpr uint8_t kReservedCoding = 5;
    reserved[kSecondAudioAttributes] =
        uint8_t((reserved[kSecondAudioAttributes] & 0x1F) | kReservedCoding << 5);
    for (const auto& [ifo, expected] :
         {std::pair{made, probed}, std::pair{reserved, std::vector<int>{0x80, 0xA0}}}) {
        SCOPED_TRACE(ifo == made ? "as made" : "with a reserved coding");
        std::array<uint8_t, 8> ids{};
        ASSERT_EQ(AudioPackIds(ifo, ids), S_OK);
        std::vector<int> copied;
        for (uint8_t id : ids)
            if (id != 0)
                copied.push_back(id);
        std::sort(copied.begin(), copied.end());
        EXPECT_EQ(copied, expected);

        std::array<FileAudioInfo, 8> streams{};
        const int32_t count = ReadDVDTitleSetAudio(ifo, streams);
        ASSERT_EQ(count, int32_t(expected.size()));
        std::vector<int> listed;
        for (int32_t i = 0; i < count; ++i)
            listed.push_back(int(streams[size_t(i)].mStreamID));
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(streams[0].mFormat, kMediaAC3);
        EXPECT_EQ(streams[size_t(count - 1)].mFormat, kAudioLPCM);
    }
}
