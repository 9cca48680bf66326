#include "dvdengine/DVDStorage.h"
#include "dvdengine/compiler/DVD.h"

#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using namespace dvdengine;

namespace {

// lsdvd's view of a disc: per title its set, length, chapter lengths, audio streams with channels and
// subtitle languages.
std::string Listing(const fs::path& disc)
{
    const char* summary = R"(
import sys, xml.etree.ElementTree as tree
text = sys.stdin.read()
disc = tree.fromstring(text[text.index("<?xml"):])
for track in disc.findall("track"):
    print("title %s set %s length %s chapters=%s audio=%s subtitles=%s %sx%s %s" % (
        track.findtext("ix"), track.findtext("vts"), track.findtext("length"),
        ",".join(c.findtext("length") for c in track.findall("chapter")),
        ",".join(a.findtext("langcode") + "/" + a.findtext("channels") for a in track.findall("audio")),
        ",".join(s.findtext("langcode") for s in track.findall("subp")),
        track.findtext("width"), track.findtext("height"), track.findtext("format")))
)";
    return ShellOutput("lsdvd -x -Ox " + Quoted(disc.string()) + " 2>/dev/null | python3 -c " +
                       Quoted(summary));
}

TComPtr<IStorage> Storage(const fs::path& folder)
{
    const std::string path = folder.string() + "/";
    return TComPtr<IStorage>(new DVDStorage(std::wstring(path.begin(), path.end()).c_str(), true));
}

std::unique_ptr<CDVD> Imported(const fs::path& disc)
{
    auto dvd = std::make_unique<CDVD>();
    dvd->Import(Storage(disc).Get(), false);
    return dvd;
}

std::vector<uint8_t> Built(CVTSI& vts)
{
    std::vector<uint8_t> bytes(size_t(vts.GetBlkSize()) * 2048);
    vts.Build(bytes);
    return bytes;
}

std::vector<uint8_t> Built(CDVD& dvd)
{
    std::vector<uint8_t> bytes(size_t(dvd.vmgm.GetBlkSize()) * 2048);
    dvd.vmgm.Build(bytes, &dvd);
    return bytes;
}

std::string IfoName(uint32_t set)
{
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02u_0.IFO", set);
    return name;
}

// Writes every information file of `dvd` (and its backup) into `target`/VIDEO_TS beside the VOBs of
// `source`.
fs::path WriteDisc(CDVD& dvd, const fs::path& source, const fs::path& target)
{
    const fs::path folder = target / "VIDEO_TS";
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(source / "VIDEO_TS"))
        if (entry.path().extension() == ".VOB")
            fs::copy_file(entry.path(), folder / entry.path().filename());
    for (uint32_t n = 1; n <= dvd.titleSetsInUse; ++n) {
        const auto bytes = Built(*dvd.GetVTSI(n));
        WriteBytes(folder / IfoName(n), bytes);
        WriteBytes(folder / fs::path(IfoName(n)).replace_extension(".BUP"), bytes);
    }
    const auto bytes = Built(dvd);
    WriteBytes(folder / "VIDEO_TS.IFO", bytes);
    WriteBytes(folder / "VIDEO_TS.BUP", bytes);
    return target;
}

TestDiscOptions Full()
{
    TestDiscOptions options;
    options.titles = 2;
    options.chapters = 3;
    options.languages = 2;
    options.subtitles = true;
    options.menu = true;
    return options;
}

TestDiscOptions Sets()
{
    TestDiscOptions options;
    options.format = TestDiscOptions::Format::Ntsc;
    options.titleSets = 2;
    return options;
}

TestDiscOptions Angles()
{
    TestDiscOptions options;
    options.kind = TestDiscOptions::Kind::TwoAngles;
    return options;
}

// The bytes of the table at the sector named by the 32-bit pointer at `pointer`, `extra` more than its
// stored end address (the 32-bit value at `endAt`) says.
std::vector<uint8_t> Table(const std::vector<uint8_t>& ifo, size_t pointer, size_t endAt, size_t extra = 1)
{
    auto be32 = [&ifo](size_t at) {
        return uint32_t(ifo.at(at)) << 24 | uint32_t(ifo.at(at + 1)) << 16 | uint32_t(ifo.at(at + 2)) << 8 |
               ifo.at(at + 3);
    };
    const size_t start = size_t(be32(pointer)) * 2048;
    if (start == 0)
        return {};
    const size_t end = start + be32(start + endAt) + extra;
    return {ifo.begin() + long(start), ifo.begin() + long(end)};
}

}  // namespace

TEST(IfoTables, RebuiltDiscListsTheSame)
{
    for (const TestDiscOptions& options : {Full(), Sets(), Angles()}) {
        SCOPED_TRACE(options.Arguments());
        const fs::path& source = TestDisc(options);
        TempFolder folder;
        auto dvd = Imported(source);
        const fs::path target = WriteDisc(*dvd, source, folder / "copy");
        const std::string listing = Listing(source);
        ASSERT_THAT(listing, testing::HasSubstr("title 1 "));
        EXPECT_EQ(Listing(target), listing);

        // What was built imports again and builds the same bytes.
        auto again = Imported(target);
        for (uint32_t n = 1; n <= dvd->titleSetsInUse; ++n)
            EXPECT_EQ(Built(*again->GetVTSI(n)), ReadBytes(target / "VIDEO_TS" / IfoName(n))) << n;
        EXPECT_EQ(Built(*again), ReadBytes(target / "VIDEO_TS/VIDEO_TS.IFO"));
    }
}

TEST(IfoTables, AddressTablesKeepTheSourceBytes)
{
    const fs::path& source = TestDisc(Full());
    TempFolder folder;
    auto dvd = Imported(source);
    const fs::path target = WriteDisc(*dvd, source, folder / "copy");
    for (const std::string name : {"VTS_01_0.IFO", "VIDEO_TS.IFO"}) {
        SCOPED_TRACE(name);
        const auto before = ReadBytes(source / "VIDEO_TS" / name);
        const auto after = ReadBytes(target / "VIDEO_TS" / name);
        const bool vts = name != "VIDEO_TS.IFO";
        // Cell address table and VOBU address map of the menus, then of the titles.
        for (size_t pointer :
             vts ? std::vector<size_t>{0xD8, 0xDC, 0xE0, 0xE4} : std::vector<size_t>{0xD8, 0xDC}) {
            SCOPED_TRACE(pointer);
            EXPECT_EQ(Table(after, pointer, pointer == 0xDC || pointer == 0xE4 ? 0 : 4),
                      Table(before, pointer, pointer == 0xDC || pointer == 0xE4 ? 0 : 4));
        }
        if (vts) {
            EXPECT_EQ(Table(after, 0xC8, 4), Table(before, 0xC8, 4));  // part-of-title table
            EXPECT_EQ(Table(after, 0xCC, 4), Table(before, 0xCC, 4));  // title program chains
        } else {
            EXPECT_EQ(Table(after, 0xC4, 4), Table(before, 0xC4, 4));  // title search pointers
        }
    }
}

TEST(IfoTables, ExtractedTitleKeepsTheChosenStreams)
{
    const fs::path& source = TestDisc(Full());
    auto dvd = Imported(source);
    CDVDATR attributes;
    ASSERT_EQ(dvd->ExtractTitle(0, attributes, false, 0), nullptr);
    ASSERT_EQ(dvd->ExtractTitle(dvd->GetTitleCount() + 1, attributes, false, 0), nullptr);
    auto title = dvd->ExtractTitle(2, attributes, false, 0);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(attributes.audioCount, 2);
    EXPECT_EQ(attributes.subpictureCount, 2);

    // Keep the second audio entry and the first subtitle stream; the test disc's audio entries both name
    // stream 0, so only the stream vectors tell them apart.
    title->SetAudio(0x1);
    title->SetSubtitle(0x1);
    for (const auto& srp : title->pgcs) {
        EXPECT_NE(srp->pgc.audioControl[0] & 0x8000, 0);
        EXPECT_NE(srp->pgc.audioControl[1] & 0x8000, 0);
        EXPECT_NE(srp->pgc.subpictureControl[0] & 0x80000000u, 0u);
        EXPECT_EQ(srp->pgc.subpictureControl[1] & 0x80000000u, 0u);
    }
    title->SetStreamVectors(0x2, 0x1);
    attributes.SetStreamVectors(0x2, 0x1);
    EXPECT_EQ(attributes.audioCount, 1);
    EXPECT_EQ(attributes.subpictureCount, 1);

    // A title set that holds only the extracted title, as the compiler makes one.
    CVTSI& set = *dvd->GetVTSI(1);
    for (auto& srp : title->pgcs)
        srp->titleNumber = 1;
    set.titles.pgcs = std::move(title->pgcs);
    set.mat.titleAttributes = attributes;
    dvd->vmgm.titleSearch.titles.resize(1);
    dvd->vmgm.titleSearch.titles[0].Update(&set);
    TempFolder folder;
    const std::string listing = Listing(WriteDisc(*dvd, source, folder / "copy"));
    EXPECT_THAT(listing, testing::StartsWith("title 1 set 1 "));
    EXPECT_THAT(listing, testing::HasSubstr(" audio=de/2 subtitles=en "));
    EXPECT_THAT(listing, testing::Not(testing::HasSubstr("title 2")));
}

namespace {

uint32_t ImportError(const std::vector<uint8_t>& bytes, bool vmg)
{
    try {
        if (vmg) {
            CVMGM vmgm;
            vmgm.Import(bytes);
        } else {
            CVTSI vts(1);
            vts.Import(bytes);
        }
    } catch (const CDVDBuildError& error) {
        return error.code;
    }
    return 0;
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = uint8_t(value >> (24 - 8 * i));
}

}  // namespace

TEST(IfoTables, DamagedFilesAreRefused)
{
    const fs::path folder = TestDisc(Full()) / "VIDEO_TS";
    const auto vmg = ReadBytes(folder / "VIDEO_TS.IFO");
    const auto vts = ReadBytes(folder / "VTS_01_0.IFO");
    ASSERT_EQ(ImportError(vmg, true), 0u);
    ASSERT_EQ(ImportError(vts, false), 0u);

    // Every truncation of either file is refused with an error of its own.
    for (const auto* file : {&vmg, &vts}) {
        for (size_t size = 0; size < file->size(); size += 509) {
            std::vector<uint8_t> cut(file->begin(), file->begin() + long(size));
            EXPECT_NE(ImportError(cut, file == &vmg), 0u) << size;
        }
    }

    struct Case {
        const char* what;
        bool vmg;
        std::function<void(std::vector<uint8_t>&)> change;
        uint32_t code;
    };
    const Case cases[] = {
        {"identifier", true, [](auto& b) { b[11] = 'X'; }, 8200},
        {"identifier", false, [](auto& b) { b[11] = 'X'; }, 8200},
        {"title table end one too far", true,
         [](auto& b) {
             const size_t at = size_t(b[0xC4] << 24 | b[0xC5] << 16 | b[0xC6] << 8 | b[0xC7]) * 2048;
             Put32(b, at + 4, (uint32_t(b[at + 4]) << 24 | b[at + 5] << 16 | b[at + 6] << 8 | b[at + 7]) + 1);
         },
         8199},
        {"title table pointer past the file", true, [](auto& b) { Put32(b, 0xC4, 0x00FFFFFF); },
         kIfoOutsideFile},
        {"audio count above 8", false, [](auto& b) { b[0x203] = 9; }, kIfoCountOutOfRange},
        {"VOBU map pointer past the file", false, [](auto& b) { Put32(b, 0xE4, 0x7FFFFFFF); },
         kIfoOutsideFile},
        {"title chains missing", false, [](auto& b) { Put32(b, 0xCC, 0); }, kIfoMissingTable},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        auto bytes = test.vmg ? vmg : vts;
        test.change(bytes);
        EXPECT_EQ(ImportError(bytes, test.vmg), test.code);
    }
}

TEST(IfoTables, PlaybackTimes)
{
    struct Case {
        uint8_t bytes[4];
        uint32_t code;
        uint32_t ticks;
    } cases[] = {
        {{0x01, 0x00, 0x00, 0x52}, 0, 324000000u + 12 * 3600},
        {{0x00, 0x00, 0x00, 0x65}, 8202, 0},  // 25 frames at 25 per second
        {{0x00, 0x00, 0x00, 0xE9}, 0, 29 * 3000},
        {{0x00, 0x00, 0x00, 0x00}, 0, 0},
        {{0x00, 0x00, 0x01, 0x00}, 8201, 0},
    };
    for (const Case& test : cases) {
        CPB_TM time;
        uint32_t code = 0;
        try {
            time.Import(IfoIn(test.bytes), 0);
        } catch (const CDVDBuildError& error) {
            code = error.code;
        }
        EXPECT_EQ(code, test.code);
        if (code == 0) {
            EXPECT_EQ(time.Ticks(), test.ticks);
            uint8_t out[4] = {};
            IfoOut writer(out);
            time.Build(writer, 0);
            if (test.bytes[3] >> 6) {
                EXPECT_EQ(std::vector<uint8_t>(out, out + 4),
                          std::vector<uint8_t>(test.bytes, test.bytes + 4));
            }
        }
    }
    CPB_TM time;
    time.fps25 = true;
    time.SetTicks(324043200);
    EXPECT_EQ(time.hours, 1);
    EXPECT_EQ(time.minutes, 0);
    EXPECT_EQ(time.frames, 12);
}

TEST(IfoTables, ProgramChainLayout)
{
    CVOBUExt nodes[4];
    for (uint32_t i = 0; i < 4; ++i) {
        nodes[i].sector = 10 * i;
        nodes[i].lastSectorOffset = 9;
        nodes[i].vobId = 1;
        nodes[i].cellId = uint8_t(i + 1);
    }
    CPGCI pgc;
    pgc.programs = 3;
    const uint8_t programs[] = {1, 1, 2, 3};
    for (uint32_t i = 0; i < 4; ++i) {
        CC_PBI cell;
        cell.firstVOBU = cell.lastVOBU = &nodes[i];
        cell.program = programs[i];
        pgc.cells.push_back(cell);
    }
    std::vector<uint8_t> bytes(pgc.GetSize());
    IfoOut out(bytes);
    EXPECT_EQ(pgc.Build(out, 0), bytes.size());
    EXPECT_EQ(bytes[0xE4] << 8 | bytes[0xE5], 0);    // no commands
    EXPECT_EQ(bytes[0xE6] << 8 | bytes[0xE7], 236);  // program map
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 236, bytes.begin() + 239),
              (std::vector<uint8_t>{1, 3, 4}));
    EXPECT_EQ(bytes[0xE8] << 8 | bytes[0xE9], 240);  // cell playback after one padding byte

    pgc.pre.commands.resize(2);
    bytes.assign(pgc.GetSize(), 0);
    IfoOut withCommands(bytes);
    pgc.Build(withCommands, 0);
    EXPECT_EQ(bytes[0xE4] << 8 | bytes[0xE5], 236);
    EXPECT_EQ(bytes[0xE6] << 8 | bytes[0xE7], 236 + 8 + 16);
}

TEST(IfoTables, StreamSelectionDisablesTheEntryNamingTheStream)
{
    CPGCI_LU unit;
    unit.pgcs.push_back(std::make_unique<CPGCI_SRP>());
    CPGCI& pgc = unit.pgcs[0]->pgc;
    pgc.audioControl = {0x8000, 0x8300, 0x8100, 0x8200};
    pgc.subpictureControl = {0x80000000u, 0x80020000u, 0x81010101u};  // streams 0, 2 (wide only), 1
    unit.SetAudio(0x0A);                                              // streams 1 and 3
    unit.SetSubtitle(0x03);                                           // streams 0 and 1
    EXPECT_EQ(pgc.audioControl[0], 0x0000);
    EXPECT_EQ(pgc.audioControl[1], 0x8300);
    EXPECT_EQ(pgc.audioControl[2], 0x8100);
    EXPECT_EQ(pgc.audioControl[3], 0x0200);
    EXPECT_EQ(pgc.subpictureControl[0], 0x80000000u);
    EXPECT_EQ(pgc.subpictureControl[1], 0x00020000u);
    EXPECT_EQ(pgc.subpictureControl[2], 0x81010101u);

    // Four audio streams, of which the second and fourth stay, packed to the front.
    CDVDATR attributes;
    attributes.audioCount = 4;
    for (uint16_t i = 0; i < 4; ++i)
        attributes.audio[i].language = uint16_t('a' << 8 | ('0' + i));
    attributes.SetStreamVectors(0x0A, 0);
    EXPECT_EQ(attributes.audioCount, 2);
    EXPECT_EQ(attributes.audio[0].language, 'a' << 8 | '1');
    EXPECT_EQ(attributes.audio[1].language, 'a' << 8 | '3');
    EXPECT_EQ(attributes.audio[2].language, 0);
    unit.SetStreamVectors(0x0A, 0x01);
    EXPECT_EQ(pgc.audioControl[0], 0x8300);
    EXPECT_EQ(pgc.audioControl[1], 0x0200);
    EXPECT_EQ(pgc.audioControl[2], 0);
    EXPECT_EQ(pgc.subpictureControl[1], 0u);
}
