/*
 * Checks how DVD information files are read into CDVD, changed and written back. Most disc tests
 * import a generated disc, edit its program chains or VOBU list, rebuild the files beside copied
 * VOBs and compare bytes, an lsdvd listing or playback with the source. The remaining tests fill
 * single tables by hand and work out the expected offsets from their sizes. Building depends on an
 * earlier size pass, and a title's cells, its VOBU list and the stream attributes have to be
 * changed together. Refused input shows up as a CDVDBuildError, whose code the tests compare.
 */
#include "dvdengine/DVDStorage.h"
#include "dvdengine/compiler/DVD.h"

#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/Player.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cctype>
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
    // Text ahead of the XML declaration is skipped. The tests match on the "title N set N length"
    // beginning and on the audio and subtitle fields, so a change of wording here has to be
    // carried over to them.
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
    // The folder is passed with a trailing slash, and its bytes are widened one by one, which is
    // exact for ASCII paths.
    const std::string path = folder.string() + "/";
    return TComPtr<IStorage>(new DVDStorage(std::wstring(path.begin(), path.end()).c_str(), true));
}

std::unique_ptr<CDVD> Imported(const fs::path& disc)
{
    auto dvd = std::make_unique<CDVD>();
    // The second argument is the tolerance that ImportWithoutVideoManager explores; false makes a
    // missing video manager an error.
    dvd->Import(Storage(disc).Get(), false);
    return dvd;
}

std::vector<uint8_t> Built(CVTSI& vts)
{
    // Sizes are counted in sectors of 2048 bytes; the cast keeps the product from being worked out
    // in 32 bits.
    std::vector<uint8_t> bytes(size_t(vts.GetBlkSize()) * 2048);
    vts.Build(bytes);
    return bytes;
}

std::vector<uint8_t> Built(CDVD& dvd)
{
    // GetBlkSize also lays out the table pointers, as VideoManagerLayout shows, so it has to run
    // before Build and again after any change to the tables.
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
    // The VOBs are copied unchanged, so the sector addresses in the rebuilt tables must still fit
    // them. Copying fails if a file already exists, hence each test uses a fresh target.
    for (const auto& entry : fs::directory_iterator(source / "VIDEO_TS"))
        if (entry.path().extension() == ".VOB")
            fs::copy_file(entry.path(), folder / entry.path().filename());
    // Every set from 1 to titleSetsInUse is dereferenced. A caller that removes sets must lower
    // that count first, as CompileOneTitle does.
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
    // The at() calls turn a pointer beyond the file into an exception instead of a stray read.
    auto be32 = [&ifo](size_t at) {
        return uint32_t(ifo.at(at)) << 24 | uint32_t(ifo.at(at + 1)) << 16 | uint32_t(ifo.at(at + 2)) << 8 |
               ifo.at(at + 3);
    };
    const size_t start = size_t(be32(pointer)) * 2048;
    // Sector 0 holds the file's own header, so a zero pointer means that the table is absent.
    if (start == 0)
        return {};
    // The stored end address is the offset of the table's last byte, counted from its start. An
    // end of 15 therefore means 16 bytes, which is why `extra` is 1 by default.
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
        // Without this check two empty listings would compare equal and the test would pass on
        // nothing.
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
        // The two kinds of file use the same header offsets for different tables: 0xC8 is the
        // part-of-title table in a title set but the menu program chains in the video manager.
        const bool vts = name != "VIDEO_TS.IFO";
        // Cell address table and VOBU address map of the menus, then of the titles.
        for (size_t pointer :
             vts ? std::vector<size_t>{0xD8, 0xDC, 0xE0, 0xE4} : std::vector<size_t>{0xD8, 0xDC}) {
            SCOPED_TRACE(pointer);
            // The VOBU address maps at 0xDC and 0xE4 begin with their end address, while the cell
            // address tables keep theirs at byte 4.
            EXPECT_EQ(Table(after, pointer, pointer == 0xDC || pointer == 0xE4 ? 0 : 4),
                      Table(before, pointer, pointer == 0xDC || pointer == 0xE4 ? 0 : 4));
        }
        if (vts) {
            EXPECT_EQ(Table(after, 0xC8, 4), Table(before, 0xC8, 4));  // part-of-title table
            EXPECT_EQ(Table(after, 0xCC, 4), Table(before, 0xCC, 4));  // title program chains
            EXPECT_EQ(Table(after, 0xD4, 4), Table(before, 0xD4, 4));  // time maps
        } else {
            EXPECT_EQ(Table(after, 0xC4, 4), Table(before, 0xC4, 4));  // title search pointers
            EXPECT_EQ(Table(after, 0xC8, 4), Table(before, 0xC8, 4));  // menu program chains
        }
    }
}

TEST(IfoTables, ExtractedTitleKeepsTheChosenStreams)
{
    const fs::path& source = TestDisc(Full());
    auto dvd = Imported(source);
    CDVDATR attributes;
    // Titles are numbered from 1, so both 0 and one past the count give null.
    ASSERT_EQ(dvd->ExtractTitle(0, attributes, false, 0), nullptr);
    ASSERT_EQ(dvd->ExtractTitle(dvd->GetTitleCount() + 1, attributes, false, 0), nullptr);
    auto title = dvd->ExtractTitle(2, attributes, false, 0);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(attributes.audioCount, 2);
    EXPECT_EQ(attributes.subpictureCount, 2);

    // Keep the second audio entry and the first subtitle stream. The test disc's audio entries both name
    // stream 0; the second one stands for stream 1, as the disc check numbers them.
    title->SetAudio(0x2);
    title->SetSubtitle(0x1);
    for (const auto& srp : title->pgcs) {
        // The top bit of a control word marks the entry as present. Selection clears only that bit
        // and leaves the entries in their places.
        EXPECT_EQ(srp->pgc.audioControl[0] & 0x8000, 0);
        EXPECT_NE(srp->pgc.audioControl[1] & 0x8000, 0);
        EXPECT_NE(srp->pgc.subpictureControl[0] & 0x80000000u, 0u);
        EXPECT_EQ(srp->pgc.subpictureControl[1] & 0x80000000u, 0u);
    }
    // This step packs the entries to the front. The program chains and the attributes get the same
    // masks, or their stream numbering would no longer agree.
    title->SetStreamVectors(0x2, 0x1);
    attributes.SetStreamVectors(0x2, 0x1);
    EXPECT_EQ(attributes.audioCount, 1);
    EXPECT_EQ(attributes.subpictureCount, 1);

    // A title set that holds only the extracted title, as the compiler makes one.
    CVTSI& set = *dvd->GetVTSI(1);
    // The title was number 2 on the disc and becomes the only one in its set, so its chains are
    // renumbered before the search entry is updated from the set.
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
    // Zero stands for a successful import. Only CDVDBuildError is caught, so any other exception
    // fails the calling test.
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
    // The highest byte goes first: 0x00FFFFFF is written as 00 FF FF FF.
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = uint8_t(value >> (24 - 8 * i));
}

}  // namespace

TEST(IfoTables, TitleSetsAloneImportWhateverTheirNumbersAndCase)
{
    TestDiscOptions options;
    options.titleSets = 2;
    const fs::path& source = TestDisc(options);
    TempFolder folder;
    fs::create_directories(folder / "VIDEO_TS");
    // The second title set alone, named in small letters: the first is missing.
    for (const std::string name : {"VTS_02_0.IFO", "VTS_02_0.BUP"}) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return char(std::tolower(c)); });
        fs::copy_file(source / "VIDEO_TS" / name, folder / "VIDEO_TS" / lower);
    }
    CDVD dvd;
    // The import has to be tolerant because the folder has no video manager.
    dvd.Import(Storage(folder.Path()).Get(), true);
    // The set keeps the number from its file name: it stays set 2, slot 1 is empty, and its one
    // title is the only one counted.
    EXPECT_EQ(dvd.GetVTSI(1), nullptr);
    EXPECT_NE(dvd.GetVTSI(2), nullptr);
    EXPECT_EQ(dvd.GetTitleCount(), 1u);
}

TEST(IfoTables, DamagedFilesAreRefused)
{
    const fs::path folder = TestDisc(Full()) / "VIDEO_TS";
    const auto vmg = ReadBytes(folder / "VIDEO_TS.IFO");
    const auto vts = ReadBytes(folder / "VTS_01_0.IFO");
    // The untouched files must import first, otherwise the refusals below would prove nothing
    // about the damage.
    ASSERT_EQ(ImportError(vmg, true), 0u);
    ASSERT_EQ(ImportError(vts, false), 0u);

    // Every truncation of either file is refused with an error of its own.
    for (const auto* file : {&vmg, &vts}) {
        // Steps of 509 bytes put the cuts at 0, 509, 1018, 1527, 2036, 2545 and so on, so they
        // drift through the 2048-byte sectors and do not keep to their borders.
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
             // Raising the end address by one leaves the table inside the file but makes its
             // length disagree with its entries.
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
        // Each case damages a fresh copy, so the changes do not add up.
        auto bytes = test.vmg ? vmg : vts;
        test.change(bytes);
        EXPECT_EQ(ImportError(bytes, test.vmg), test.code);
    }
}

TEST(IfoTables, PlaybackTimes)
{
    // The bytes are hours, minutes, seconds and frames in decimal digits, with the frame rate in
    // the top two bits of the last. 0x52 is rate 1 with 12 frames, at 3600 ticks each; 0xE9 is
    // rate 3 with 29 frames, at 3000 ticks each. A time without a rate is accepted only when it is
    // zero altogether.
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
            // The zero time has no rate bits, so only its tick count is compared and not its
            // rebuilt bytes.
            if (test.bytes[3] >> 6) {
                EXPECT_EQ(std::vector<uint8_t>(out, out + 4),
                          std::vector<uint8_t>(test.bytes, test.bytes + 4));
            }
        }
    }
    CPB_TM time;
    time.fps25 = true;
    // One hour is 324,000,000 ticks. The 43,200 left over are 12 frames of 3600 ticks, which is
    // why the rate is set before the ticks.
    time.SetTicks(324043200);
    EXPECT_EQ(time.hours, 1);
    EXPECT_EQ(time.minutes, 0);
    EXPECT_EQ(time.frames, 12);
}

TEST(IfoTables, ProgramChainLayout)
{
    CVOBUExt nodes[4];
    // The four VOBUs lie end to end, at sectors 0-9, 10-19, 20-29 and 30-39, and each makes up one
    // cell.
    for (uint32_t i = 0; i < 4; ++i) {
        nodes[i].sector = 10 * i;
        nodes[i].lastSectorOffset = 9;
        nodes[i].vobId = 1;
        nodes[i].cellId = uint8_t(i + 1);
    }
    CPGCI pgc;
    pgc.programs = 3;
    // Cells 1 and 2 share program 1. The program map stores the first cell of each program, hence
    // the 1, 3, 4 expected below.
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
    // The commands change the size, so GetSize is asked again. A new writer is needed too, because
    // assign may move the bytes that the first one refers to.
    bytes.assign(pgc.GetSize(), 0);
    IfoOut withCommands(bytes);
    pgc.Build(withCommands, 0);
    EXPECT_EQ(bytes[0xE4] << 8 | bytes[0xE5], 236);
    // The command table comes before the program map and takes an 8-byte header plus 8 bytes for
    // each of the two commands: 236 + 8 + 16 = 260.
    EXPECT_EQ(bytes[0xE6] << 8 | bytes[0xE7], 236 + 8 + 16);
}

TEST(IfoTables, StreamSelectionDisablesTheEntryNamingTheStream)
{
    CPGCI_LU unit;
    unit.pgcs.push_back(std::make_unique<CPGCI_SRP>());
    CPGCI& pgc = unit.pgcs[0]->pgc;
    // The stream number sits in the low bits of the upper byte, so these entries name streams 0,
    // 3, 1 and 2. Mask 0x0A thus keeps the second and third entries, not the second and fourth.
    pgc.audioControl = {0x8000, 0x8300, 0x8100, 0x8200};
    pgc.subpictureControl = {0x80000000u, 0x80020000u, 0x81010101u};  // streams 0, 2 (wide only), 1
    unit.SetAudio(0x0A);                                              // streams 1 and 3
    unit.SetSubtitle(0x03);                                           // streams 0 and 1
    EXPECT_EQ(pgc.audioControl[0], 0x0000);
    EXPECT_EQ(pgc.audioControl[1], 0x8300);
    EXPECT_EQ(pgc.audioControl[2], 0x8100);
    // A dropped entry loses its top bit but keeps its stream number: 0x8200 becomes 0x0200.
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
    // Places freed by the packing are set to zero.
    EXPECT_EQ(attributes.audio[2].language, 0);
    // Here the mask counts places in the table, not stream numbers: 0x0A takes the second and
    // fourth entries, 0x8300 and 0x0200, and moves them to the front.
    unit.SetStreamVectors(0x0A, 0x01);
    EXPECT_EQ(pgc.audioControl[0], 0x8300);
    EXPECT_EQ(pgc.audioControl[1], 0x0200);
    EXPECT_EQ(pgc.audioControl[2], 0);
    EXPECT_EQ(pgc.subpictureControl[1], 0u);

    // Every entry numbered 0, as dvdauthor writes them: each entry stands for the stream of its place,
    // and a second selection by the same numbers changes nothing more.
    CPGCI_LU same;
    same.pgcs.push_back(std::make_unique<CPGCI_SRP>());
    same.pgcs[0]->pgc.audioControl = {0x8000, 0x8000, 0x8000};
    // The numbers are taken once, before the first selection has disabled any entry, so that both
    // passes work from the same mapping. Entries not in use get -1.
    const std::array<int32_t, 8> numbers = same.AudioStreamNumbers();
    EXPECT_EQ(std::vector<int32_t>(numbers.begin(), numbers.begin() + 4),
              (std::vector<int32_t>{0, 1, 2, -1}));
    for (int pass = 0; pass < 2; ++pass)
        same.SetAudio(0x02, numbers);
    EXPECT_EQ(same.pgcs[0]->pgc.audioControl[0], 0x0000);
    EXPECT_EQ(same.pgcs[0]->pgc.audioControl[1], 0x8000);
    EXPECT_EQ(same.pgcs[0]->pgc.audioControl[2], 0x0000);
}

namespace {

// Replaces title set 1's titles by `title` (its one title) with the VOBUs `list`, and lays out and
// builds the disc the way the compiler does.
fs::path CompileOneTitle(CDVD& dvd, CPGCI_LU& title, CVOBUExt* list, const CDVDATR& attributes,
                         const fs::path& source, const fs::path& target)
{
    CVTSI& set = *dvd.GetVTSI(1);
    for (auto& srp : title.pgcs)
        srp->titleNumber = 1;
    set.titles.pgcs = std::move(title.pgcs);
    // The VOBU list and attributes have to be in place before the tables are made from them.
    dvd.SetAssets(1, false, list, &attributes);
    uint32_t sectors = 0;
    // The first pass has no output buffer and works out the sector count; the second gets that
    // count and fills the bytes.
    dvd.CreateIFO(1, nullptr, sectors, true);
    std::vector<uint8_t> bytes;
    dvd.CreateIFO(1, &bytes, sectors, true);
    // The rest of the disc is cut down to this one title. Both set counts drop to 1, otherwise
    // WriteDisc would ask for the sets that were just removed.
    dvd.vmgm.titleSearch.titles.resize(1);
    for (uint32_t n = 2; n <= dvd.titleSetsInUse; ++n)
        dvd.vts[n].reset();
    dvd.titleSetsInUse = dvd.vmgm.titleSets = 1;
    // Number 0 is the video manager. It comes last because it describes the title list and sets as
    // they are after the cut.
    dvd.CreateIFO(0, nullptr, sectors, false);
    return WriteDisc(dvd, source, target);
}

std::string AngleCounts(const fs::path& disc)
{
    // grep prints one line per title, so the expected text ends in a newline.
    return ShellOutput("lsdvd -x " + Quoted(disc.string()) +
                       " 2>/dev/null | grep -o 'Number of Angles: [0-9]*'");
}

}  // namespace

TEST(IfoTables, KeepingOneAngleLeavesPlainCells)
{
    const fs::path& source = TestDisc(Angles());
    auto dvd = Imported(source);
    ASSERT_EQ(dvd->vmgm.titleSearch.titles[0].angles, 2);
    CDVDATR attributes;
    auto title = dvd->ExtractTitle(1, attributes, false, 0);
    ASSERT_NE(title, nullptr);
    BulkAlloc alloc;
    // The list's nodes come from `alloc`, which therefore has to live as long as the list is used.
    CVOBUExt* list = dvd->GetTitleVobuList(title.get(), 1, alloc);
    const size_t before = CountVOBUs(list);
    // Mask 0x4 names a third angle, but the title has two. The refused call must leave the title
    // and list usable for the next one.
    EXPECT_THROW(title->SetAngles(0x4, &list), CDVDBuildError);
    title->SetAngles(0x2, &list);
    for (const auto& srp : title->pgcs)
        for (const CC_PBI& cell : srp->pgc.cells)
            EXPECT_EQ(cell.blockMode, 0);
    // The VOBUs of the dropped angle leave the list as well. The head is passed by address because
    // the first node may be among them.
    EXPECT_LT(CountVOBUs(list), before);
    EXPECT_GT(CountVOBUs(list), 0u);

    TempFolder folder;
    const fs::path target = CompileOneTitle(*dvd, *title, list, attributes, source, folder / "copy");
    EXPECT_EQ(dvd->vmgm.titleSearch.titles[0].angles, 1);
    EXPECT_EQ(AngleCounts(target), "Number of Angles: 1\n");
    EXPECT_EQ(AngleCounts(source), "Number of Angles: 2\n");
}

TEST(IfoTables, CuttingATitle)
{
    const fs::path& source = TestDisc(Full());
    auto dvd = Imported(source);
    CDVDATR attributes;
    auto whole = dvd->ExtractTitle(1, attributes, false, 0);
    ASSERT_NE(whole, nullptr);
    BulkAlloc alloc;
    CVOBUExt* list = dvd->GetTitleVobuList(whole.get(), 1, alloc);
    const uint32_t length = whole->UpdatePlayTime();
    EXPECT_EQ(length, 2 * kTicksPerSecond);

    auto error = [&](uint32_t start, uint32_t end) {
        // Each attempt works on a copy, so a refused cut cannot affect the later steps.
        CPGCI_LU copy(whole.get());
        try {
            copy.CutTitle(nullptr, start, end);
        } catch (const CDVDBuildError& error) {
            return error.code;
        }
        return 0u;
    };
    // For this two-second title, an end before the start and an end past the length share code
    // 8220, while a start past the length gives 8219.
    EXPECT_EQ(error(kTicksPerSecond, kTicksPerSecond / 2), 8220u);
    EXPECT_EQ(error(3 * kTicksPerSecond, 0), 8219u);
    EXPECT_EQ(error(0, 3 * kTicksPerSecond), 8220u);

    const size_t nodes = CountVOBUs(list);
    CPGCI_LU all(whole.get());
    CVOBUExt* allList = list;
    // A start and end of zero keep the whole title, so play time and VOBU count must not change.
    all.CutTitle(&allList, 0, 0);
    EXPECT_EQ(all.UpdatePlayTime(), length);
    EXPECT_EQ(CountVOBUs(allList), nodes);

    // 0x7FFFFFFF is accepted as an end although three seconds was refused above: it stands for "up
    // to the end".
    whole->CutTitle(&list, kTicksPerSecond, 0x7FFFFFFF);
    const uint32_t cut = whole->UpdatePlayTime();
    EXPECT_LT(cut, length);
    EXPECT_GT(cut, 0u);
    EXPECT_LT(CountVOBUs(list), nodes);
    // What remains is renumbered, so the first kept cell starts chapter 1 and program 1.
    EXPECT_EQ(whole->pgcs.front()->pgc.cells.front().chapter, 1);
    EXPECT_EQ(whole->pgcs.front()->pgc.cells.front().program, 1);

    TempFolder folder;
    const std::string listing =
        Listing(CompileOneTitle(*dvd, *whole, list, attributes, source, folder / "copy"));
    EXPECT_THAT(listing, testing::StartsWith("title 1 set 1 length 1."));
}

TEST(IfoTables, PlacedSectorsArePatchedIn)
{
    const fs::path& source = TestDisc(Sets());
    auto dvd = Imported(source);
    dvd->UpdateLBN(0, 0, 0, 0, 0, 0, 20);
    // Title set 1 has its information file at sector 100, no menu VOBs, its title VOBs at 110 and
    // its backup at 160.
    dvd->UpdateLBN(1, 100, 0, 0, 110, 50, 160);
    dvd->UpdateLBN(2, 200, 210, 5, 215, 40, 255);
    auto vts = ReadBytes(source / "VIDEO_TS/VTS_01_0.IFO");
    dvd->PatchLBN(1, vts, 6);
    auto be32 = [](const std::vector<uint8_t>& b, size_t at) {
        return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
    };
    // The set's last sector is stored relative to its start: a backup of 6 sectors at 160 ends at
    // 165, which is 65 after 100.
    EXPECT_EQ(be32(vts, 0x0C), 160u + 6 - 100 - 1);
    EXPECT_EQ(be32(vts, 0xC0), 0u);  // no menu VOBs
    // The title VOBs are relative too: 110 - 100 = 10.
    EXPECT_EQ(be32(vts, 0xC4), 10u);
    auto vmg = ReadBytes(source / "VIDEO_TS/VIDEO_TS.IFO");
    dvd->PatchLBN(0, vmg, 3);
    const size_t table = size_t(be32(vmg, 0xC4)) * 2048;
    // The title table has an 8-byte header and 12-byte entries, with the set's start at byte 8 of
    // an entry. These starts are disc addresses and not relative ones.
    EXPECT_EQ(be32(vmg, table + 8 + 8), 100u);
    EXPECT_EQ(be32(vmg, table + 8 + 12 + 8), 200u);
    EXPECT_EQ(be32(vmg, 0x0C), 20u + 3 - 1);
}

TEST(IfoTables, AddressTableRules)
{
    // An address map of end address 3 has no VOBU.
    {
        const uint8_t map[] = {0, 0, 0, 0, 0, 0, 0, 3};
        CVOBU_ADMAP table;
        BulkAlloc alloc;
        CVOBUExt *head = nullptr, *tail = nullptr;
        table.Import(IfoIn(map), 4, head, tail, &alloc);
        EXPECT_EQ(table.count, 0u);
        EXPECT_EQ(head, nullptr);
    }
    // Three VOBUs at 0, 10 and 25 with a cell ending at 40; the map sits at byte 4 of the image.
    std::vector<uint8_t> image(64);
    IfoOut out(image);
    // End address 15 means 16 bytes: the end address itself and three 4-byte entries.
    out.U32(4, 15);
    out.U32(8, 0);
    out.U32(12, 10);
    out.U32(16, 25);
    out.U16(32, 1);
    // End address 19 covers the 8-byte header and one 12-byte piece.
    out.U32(36, 19);
    out.U16(40, 1);
    out.U8(42, 1);
    out.U32(44, 0);
    out.U32(48, 40);
    CVOBU_ADMAP map;
    CC_ADT cells;
    BulkAlloc alloc;
    CVOBUExt *head = nullptr, *tail = nullptr;
    map.Import(IfoIn(image), 4, head, tail, &alloc);
    // The map must be imported first, because the cells are matched to the VOBUs it has put in the
    // list.
    cells.Import(IfoIn(image), 32, head, tail);
    ASSERT_EQ(CountVOBUs(head), 3u);
    // A VOBU ends just before the next one starts: 10 - 0 - 1 = 9 and 25 - 10 - 1 = 14. The last
    // has no successor, so the cell's end supplies 40 - 25 = 15.
    EXPECT_EQ(head->lastSectorOffset, 9);
    EXPECT_EQ(head->Next()->lastSectorOffset, 14);
    EXPECT_EQ(tail->lastSectorOffset, 15);
    EXPECT_EQ(map.count, 3u);

    // Pieces of VOB ids 2, 1, 2 are written grouped by VOB id, in list order within one.
    head->vobId = 2;
    head->Next()->vobId = 1;
    tail->vobId = 2;
    cells.Update(head);
    // VOB 2 is interrupted by VOB 1, so three pieces are counted for two VOB ids.
    EXPECT_EQ(cells.pieces, 3u);
    EXPECT_EQ(cells.vobIds, 2);
    std::vector<uint8_t> built(4 + 8 + 36);  // a table at position 0 is absent
    IfoOut writer(built);
    cells.Build(writer, 4, head);
    // The view starts at the table, so the offsets below are relative to it: the pieces are at 8,
    // 20 and 32.
    const IfoIn in(std::span<const uint8_t>(built).subspan(4));
    EXPECT_EQ(in.U32(4), 12u * 3 + 7);
    // VOB 1 comes first with sectors 10 to 24, followed by the two pieces of VOB 2 with 0 and 25
    // as their starts.
    EXPECT_EQ(in.U16(8), 1);
    EXPECT_EQ(in.U32(12), 10u);
    EXPECT_EQ(in.U32(16), 24u);
    EXPECT_EQ(in.U16(20), 2);
    EXPECT_EQ(in.U32(24), 0u);
    EXPECT_EQ(in.U16(32), 2);
    EXPECT_EQ(in.U32(36), 25u);
    EXPECT_EQ(in.U32(40), 40u);
}

TEST(IfoTables, TimeMapSizes)
{
    auto blocks = [](std::initializer_list<uint32_t> seconds, uint8_t stillTime) {
        CPGCI_LU titles;
        for (uint32_t s : seconds) {
            auto srp = std::make_unique<CPGCI_SRP>();
            // Only the first chain is an entry, so a second one continues the same title.
            srp->entry = titles.pgcs.empty();
            srp->pgc.time.SetTicks(s * kTicksPerSecond);
            srp->pgc.stillTime = stillTime;
            titles.pgcs.push_back(std::move(srp));
        }
        return CTMAPT::GetBlkSize(titles);
    };
    // The map has one 4-byte entry per time unit: 6000 seconds in units of 3 give 2000 entries,
    // 8016 bytes with the 16 in front, which fill 4 sectors.
    EXPECT_EQ(blocks({6000}, 0), Sectors(8 + 8 + 4 * 2000));  // unit 3 s
    EXPECT_EQ(blocks({1800}, 0), Sectors(8 + 8 + 4 * 1800));  // unit 1 s
    // A result of zero sectors means that no time map is written.
    EXPECT_EQ(blocks({1800, 1800}, 0), 0u);                   // two PGCs
    EXPECT_EQ(blocks({1800}, 5), 0u);                         // a still time
}

TEST(IfoTables, VideoManagerLayout)
{
    CDVD dvd;
    CVTSI& set = *dvd.CreateVTS();
    (void)set;
    dvd.vmgm.titleSets = 1;
    dvd.vmgm.titleSearch.titles.resize(1);
    // GetBlkSize also fills in the layout fields that the next lines read. Without first-play
    // commands the management table fits in one sector and the title search pointers follow at
    // sector 1.
    EXPECT_EQ(dvd.vmgm.GetBlkSize(), 3u);  // management table, title search pointers, title-set attributes
    EXPECT_EQ(dvd.vmgm.vmgi.firstPlayStart, 0u);
    EXPECT_EQ(dvd.vmgm.vmgi.matEnd, 0x3FFu);
    EXPECT_EQ(dvd.vmgm.vmgi.pointers[1], 1u);

    auto firstPlay = std::make_unique<CPGCI_SRP>();
    firstPlay->pgc.pre.commands.resize(120);  // 236 + 8 + 960 bytes
    dvd.vmgm.vmgi.firstPlay.firstPlay = 1;
    dvd.vmgm.vmgi.firstPlay.pgcs.push_back(std::move(firstPlay));
    // The 1204 bytes of first play start at 0x400 and end at 2228, past the first 2048-byte
    // sector, so the next table moves from sector 1 to 2.
    const uint32_t sectors = dvd.vmgm.GetBlkSize();
    EXPECT_EQ(dvd.vmgm.vmgi.firstPlayStart, 0x400u);
    EXPECT_EQ(dvd.vmgm.vmgi.pointers[1], 2u);
    std::vector<uint8_t> bytes(size_t(sectors) * 2048);
    dvd.vmgm.Build(bytes, &dvd);
    // The field is 32 bytes long: 20 characters of text, then zeros.
    EXPECT_EQ(std::string(bytes.begin() + 0x40, bytes.begin() + 0x60),
              std::string("BELKA TARVENDIL (QZ)") + std::string(12, '\0'));

    // What was built reads back with its first-play commands.
    CVMGM again;
    again.Import(bytes);
    ASSERT_EQ(again.vmgi.firstPlay.pgcs.size(), 1u);
    EXPECT_EQ(again.vmgi.firstPlay.pgcs[0]->pgc.pre.commands.size(), 120u);
}

TEST(IfoTables, ImportWithoutVideoManager)
{
    const fs::path& source = TestDisc(Sets());
    TempFolder folder;
    fs::create_directories(folder / "VIDEO_TS");
    for (const char* name : {"VTS_01_0.IFO", "VTS_02_0.IFO"})
        fs::copy_file(source / "VIDEO_TS" / name, folder / "VIDEO_TS" / name);
    auto code = [&](bool tolerate) {
        CDVD dvd;
        try {
            dvd.Import(Storage(folder.Path()).Get(), tolerate);
        } catch (const CDVDBuildError& error) {
            return error.code;
        }
        // These checks run only when the import succeeds. They show that the title list is made up
        // from the title sets themselves, with title 2 leading to set 2.
        EXPECT_EQ(dvd.GetTitleCount(), 2u);
        EXPECT_EQ(dvd.GetVTS(2, nullptr), 2u);
        EXPECT_EQ(dvd.vmgm.titleSearch.titles[0].chapters, 2);
        return 0u;
    };
    EXPECT_EQ(code(false), 8195u);
    EXPECT_EQ(code(true), 0u);

    // A title set that the video manager names must be there.
    fs::copy_file(source / "VIDEO_TS/VIDEO_TS.IFO", folder / "VIDEO_TS/VIDEO_TS.IFO");
    fs::remove(folder / "VIDEO_TS/VTS_02_0.IFO");
    // Tolerance covers a missing video manager, not a missing set that an existing one lists.
    EXPECT_EQ(code(true), 8195u);
}

namespace {

// A stream whose Stat and Read answer as told.
class ScriptedStream : public TComObject<IStream, IID_IStream> {
public:
    HRESULT statResult = S_OK;
    uint64_t size = 0;
    HRESULT readResult = S_OK;
    ULONG delivered = 0;

    // The buffer is left untouched; only the reported count and the result are scripted.
    HRESULT Read(void*, ULONG, ULONG* read) override
    {
        *read = delivered;
        return readResult;
    }
    // The methods without a script fail, so an import that came to depend on one of them would
    // show up as an error.
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_FAIL; }
    HRESULT Seek(_LARGE_INTEGER, DWORD, _ULARGE_INTEGER*) override { return E_FAIL; }
    HRESULT SetSize(_ULARGE_INTEGER) override { return E_FAIL; }
    HRESULT CopyTo(IStream*, _ULARGE_INTEGER, _ULARGE_INTEGER*, _ULARGE_INTEGER*) override { return E_FAIL; }
    HRESULT Commit(DWORD) override { return E_FAIL; }
    HRESULT Revert() override { return E_FAIL; }
    HRESULT LockRegion(_ULARGE_INTEGER, _ULARGE_INTEGER, DWORD) override { return E_FAIL; }
    HRESULT UnlockRegion(_ULARGE_INTEGER, _ULARGE_INTEGER, DWORD) override { return E_FAIL; }
    HRESULT Stat(tagSTATSTG* record, DWORD) override
    {
        record->cbSize = size;
        return statResult;
    }
    HRESULT Clone(IStream**) override { return E_FAIL; }
};

}  // namespace

TEST(IfoTables, FailedStreamsAreErrors)
{
    // `detail` tells the failing step apart where codes coincide: a failed Read and a short one
    // are both 8196, but with 3 and 4. The 4 GiB case has zero in its low 32 bits, so it is caught
    // only if the size is judged in 64 bits.
    struct Case {
        const char* what;
        HRESULT stat;
        uint64_t size;
        HRESULT read;
        ULONG delivered;
        uint32_t code;
        uint32_t detail;
    } cases[] = {
        {"failed Stat", E_FAIL, 0, S_OK, 0, 8198, 1},
        {"4 GiB", S_OK, uint64_t(1) << 32, S_OK, 0, 8197, 2},
        {"one byte over 64 MiB", S_OK, (uint64_t(64) << 20) + 1, S_OK, 0, 8197, 2},
        {"failed Read", S_OK, 2048, E_FAIL, 0, 8196, 3},
        {"short Read", S_OK, 2048, S_OK, 1024, 8196, 4},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TComPtr<ScriptedStream> stream(new ScriptedStream);
        stream->statResult = test.stat;
        stream->size = test.size;
        stream->readResult = test.read;
        stream->delivered = test.delivered;
        CDVDBuildError caught;
        try {
            // The set number 7 must come back as the first detail, so that an error names the file
            // it belongs to.
            CVTSI vts(7);
            vts.Import(stream.Get());
        } catch (const CDVDBuildError& error) {
            caught = error;
        }
        EXPECT_EQ(caught.code, test.code);
        EXPECT_EQ(caught.details[0], 7u);
        EXPECT_EQ(caught.details[3], test.detail);
    }
}

TEST(IfoTables, TablesThatReferToTheSameCellsOverAndOverAreRefused)
{
    // 3,000 VOBUs of one cell, and 10,000 cells that each span all of them: what a small file can
    // describe when its program chains all point at the same bytes.
    BulkAlloc alloc;
    CVOBUExt *head = nullptr, *tail = nullptr;
    for (uint32_t i = 0; i < 3000; ++i) {
        CVOBUExt* node = alloc.Take();
        node->sector = i;
        node->vobId = node->cellId = 1;
        AppendVOBU(head, tail, node);
    }
    CPGCI_LU titles;
    for (int p = 0; p < 40; ++p) {
        auto srp = std::make_unique<CPGCI_SRP>();
        CC_PBI cell;
        cell.firstVOBU = head;
        cell.lastVOBU = tail;
        cell.vobId = cell.cellId = 1;
        // 40 chains of 250 cells, each spanning 3000 VOBUs, make 30 million visits for a full
        // pass.
        srp->pgc.cells.assign(250, cell);
        titles.pgcs.push_back(std::move(srp));
    }
    uint32_t code = 0;
    try {
        // The limit holds while this object is in scope, so it needs a name; a temporary would end
        // before the call below.
        const ImportWork work(12288);
        titles.VOBUListSync();
    } catch (const CDVDBuildError& error) {
        code = error.code;
    }
    EXPECT_EQ(code, kIfoTooComplex);
    titles.VOBUListSync();  // outside an import the work is not bounded
}

TEST(IfoTables, ChannelsAreStoredAsCountMinusOne)
{
    for (unsigned channels : {1u, 2u, 6u, 8u}) {
        CAST_SPST_ATR audio;
        audio.SetChannels(channels);
        uint8_t bytes[8] = {};
        IfoOut out(bytes);
        audio.Build(out, 0, true, false, 0);
        // The low three bits hold the count, so 8 channels fit only as 7.
        EXPECT_EQ(bytes[1] & 7, int(channels - 1));
        CAST_SPST_ATR back;
        back.Import(IfoIn(bytes), 0, true, false, 0);
        EXPECT_EQ(back.Channels(), channels);
    }
}

TEST(IfoTables, RebuiltDiscPlaysFromTheMenuIntoATitle)
{
    const fs::path& source = TestDisc(Full());
    TempFolder folder;
    auto dvd = Imported(source);
    const fs::path target = WriteDisc(*dvd, source, folder / "copy");
    // The source disc must reach title 2 first, otherwise a failure of the copy would say nothing
    // about the rebuild.
    ASSERT_EQ(TitleThroughMenu(source, 2), 2);
    EXPECT_EQ(TitleThroughMenu(target, 2), 2);
    // Asking for the other title as well rules out a menu that leads to the same title whatever is
    // chosen.
    EXPECT_EQ(TitleThroughMenu(target, 1), 1);
}
