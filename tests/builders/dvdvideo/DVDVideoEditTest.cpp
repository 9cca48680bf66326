/*
 * Checks how DVD-Video structures are found, listed and patched in a folder, an image file, a
 * builder's volume and a file that stands for a device. The helpers copy an authored disc, set the
 * seamless flag on some cells and turn the folder into an image; raw CD layouts are derived from
 * that image. Expected positions come from isoinfo's listing and expected contents from the disc
 * folder's own files, so the edit classes are compared with outside results. Each fixture test has
 * its own disc and image and may change both.
 */
#include "builders/dvdvideo/CISOEdit.h"
#include "builders/dvdvideo/CIfoEdit.h"

#include "../ImageSupport.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <regex>
#include <string>

namespace fs = std::filesystem;
using namespace DVDUnitNS;

namespace {

// A copy of a test disc with two titles, whose second cell of each title chain is marked seamless, so
// that a patch has a flag to clear.
fs::path MakeDisc(const fs::path& where)
{
    TestDiscOptions options;
    options.titles = 2;
    options.chapters = 3;
    options.languages = 2;
    // The tests rewrite the IFO and BUP files, so they work on a copy and leave the folder that
    // TestDisc answers as it was.
    fs::copy(TestDisc(options), where, fs::copy_options::recursive);
    const fs::path ifo = where / "VIDEO_TS" / "VTS_01_0.IFO";
    VTSI vtsi(nullptr, 1);
    const std::vector<uint8_t> bytes = ReadBytes(ifo);
    BitIO reader = BitIO::ForReading(bytes);
    vtsi.Read(&reader);
    // The loop starts at 1, so the first cell of each chain keeps its flag and all later ones are
    // set: of three cells, the second and third are marked. The search test needs cell 0 clear and
    // cell 1 set, and a flush test also reads cell 2 as set.
    for (auto& chain : vtsi.titleChains.chains)
        for (size_t i = 1; i < chain->cellPlayback.items.size(); ++i)
            chain->cellPlayback.items[i]->category.C_SEAMLESS_PLAY = 1;
    // The buffer must have its full length before the writer is put over it. The same bytes go
    // into the IFO and the BUP, because patching and flushing refuse a pair that differs at the
    // cell.
    std::vector<uint8_t> written(vtsi.GetLength());
    BitIO writer(written);
    vtsi.Write(&writer);
    WriteBytes(ifo, written);
    WriteBytes(where / "VIDEO_TS" / "VTS_01_0.BUP", written);
    return where;
}

// Takes the folder that holds VIDEO_TS, not VIDEO_TS itself. The -dvd-video option adds the UDF
// side; an image made without it is refused by IsDVDVideoImage in a later test.
fs::path MakeImage(const fs::path& disc, const fs::path& image)
{
    ShellOutput("genisoimage -quiet -dvd-video -V TEST -o " + Quoted(image.string()) + " " +
                Quoted(disc.string()));
    return image;
}

// The image with every 2,048-byte sector stored as a raw CD sector of 2,352 bytes: sync, header and
// either Mode 1 data or Mode 2 Form 1 subheader and data, behind `pregap` empty sectors.
fs::path MakeRawImage(const fs::path& image, const fs::path& raw, int mode, int pregap = 0)
{
    // Both branches fill 2,352 bytes: 12 + 4 + 2,048 + 288 for Mode 1 and 12 + 4 + 8 + 2,048 + 280
    // for Mode 2. The header's address is in minutes, seconds and frames at 75 frames a second,
    // and starts at 150 frames: sector 0 gets 0:2:0 and sector 4,350 gets 1:0:0. The empty pregap
    // sectors are zeros throughout, without sync, and do not advance the address.
    const char* script = R"(
import sys
source, target, mode, pregap = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
sync = bytes([0] + [0xFF] * 10 + [0])
with open(source, 'rb') as i, open(target, 'wb') as o:
    o.write(bytes(2352 * pregap))
    n = 0
    while True:
        data = i.read(2048)
        if not data:
            break
        m, s, f = (n + 150) // 4500, (n + 150) // 75 % 60, (n + 150) % 75
        header = sync + bytes([m, s, f, mode])
        if mode == 1:
            o.write(header + data + bytes(288))
        else:
            o.write(header + bytes(8) + data + bytes(280))
        n += 1
)";
    ShellOutput("python3 -c " + Quoted(script) + " " + Quoted(image.string()) + " " + Quoted(raw.string()) +
                " " + std::to_string(mode) + " " + std::to_string(pregap));
    return raw;
}

// isoinfo's extent of a file of the image's VIDEO_TS folder.
int64_t ExtentOf(const fs::path& image, const std::string& name)
{
    // In a listing line with "[    300 02]  VTS_01_0.IFO;1" the first number in the brackets is
    // the start sector, so the answer is 300. A name that is not listed gives -1.
    const std::string listing = ShellOutput("isoinfo -l -i " + Quoted(image.string()));
    const std::regex line("\\[ *([0-9]+) [0-9]+\\] +" + name + ";1");
    std::smatch match;
    return std::regex_search(listing, match, line) ? std::stoll(match[1]) : -1;
}

// The length is known only once the file is open, so the buffer is sized after Open. A single Read
// fetches everything, which limits this to files whose length fits an int32_t.
std::vector<uint8_t> ReadFileOfImage(const fs::path& image, const char* path)
{
    CISOEdit edit;
    edit.Specify(TFSSpec::FromPOSIXPath(image.string()));
    edit.Open(path, CISOEdit::kPermissionRead);
    std::vector<uint8_t> bytes(size_t(edit.GetFileLength()));
    edit.Read(bytes.data(), int32_t(bytes.size()), 0);
    return bytes;
}

// Members are initialised in the order of their declaration, and each one here needs those before
// it: the image is made from the disc after its flags were set, and the spec from the image's
// path. Reordering them would use a member before it exists.
class DVDVideoEdit : public testing::Test {
protected:
    TempFolder temp;
    fs::path disc = MakeDisc(temp / "disc");
    fs::path image = MakeImage(disc, temp / "disc.iso");
    TFSSpec imageSpec = TFSSpec::FromPOSIXPath(image.string());
};

}  // namespace

TEST_F(DVDVideoEdit, FindsAndReadsFilesOfImagesOfEverySectorLayout)
{
    const std::vector<uint8_t> ifo = ReadBytes(disc / "VIDEO_TS" / "VTS_01_0.IFO");
    const std::vector<uint8_t> vob = ReadBytes(disc / "VIDEO_TS" / "VTS_01_1.VOB");
    struct Layout {
        fs::path file;
        SectorSpec spec;
        int64_t pregap = 0;
    };
    // The middle number is where the user data starts within a stored sector: 12 sync bytes and 4
    // header bytes make 16, and the 8 subheader bytes of Mode 2 make it 24.
    const Layout layouts[] = {
        {image, {2048, 0, 2048}},
        {MakeRawImage(image, temp / "mode1.bin", 1), {2352, 16, 2048}},
        {MakeRawImage(image, temp / "mode2.bin", 2), {2352, 24, 2048}},
        {MakeRawImage(image, temp / "pregap.bin", 1, 150), {2352, 16, 2048}, 150},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.file.filename().string());
        int64_t offset = 0;
        int64_t length = 0;
        SectorSpec spec;
        const TFSSpec file = TFSSpec::FromPOSIXPath(layout.file.string());
        ASSERT_EQ(CISOEdit::LocateISOFileInImage(file, "VIDEO_TS:VTS_01_0.IFO", offset, length, spec), 0);
        EXPECT_EQ(spec, layout.spec);
        EXPECT_EQ(length, int64_t(ifo.size()));
        // The offset is a byte position in the stored file, so dividing by the stored sector size
        // gives a sector number and drops any remainder inside the sector. A file at extent 300
        // behind 150 empty sectors is found in sector 450.
        EXPECT_EQ(offset / spec.sectorSize, ExtentOf(image, "VTS_01_0.IFO") + layout.pregap);
        EXPECT_EQ(ReadFileOfImage(layout.file, "VIDEO_TS:VTS_01_0.IFO"), ifo);
        EXPECT_EQ(ReadFileOfImage(layout.file, "/video_ts/vts_01_1.vob;1"), vob);

        // The last bytes, across a sector boundary, and one byte too many.
        CISOEdit edit;
        edit.Specify(file);
        edit.Open("VIDEO_TS/VTS_01_1.VOB", CISOEdit::kPermissionRead);
        std::vector<uint8_t> tail(3000);
        // 3,000 bytes are more than one sector's 2,048, so the read has to step over whatever lies
        // between the user data of two raw sectors. Starting at the length less 3,000 ends exactly
        // on the last byte; one byte later asks for a byte past the end and is refused.
        edit.Read(tail.data(), 3000, int64_t(vob.size()) - 3000);
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), vob.end() - 3000));
        EXPECT_EQ(ErrorOf([&] { edit.Read(tail.data(), 3000, int64_t(vob.size()) - 2999); }), kErrParam);
        if (spec.sectorSize != 2048) {
            EXPECT_EQ(ErrorOf([&] { edit.Write(tail.data(), 1, 0); }), kErrParam);
        }
        // The whole volume, in user bytes.
        edit.Open("", CISOEdit::kPermissionRead);
        EXPECT_EQ(edit.GetFileLength(), int64_t(fs::file_size(image)));
        std::vector<uint8_t> descriptor(2048);
        // Sector 16 holds the volume descriptor, with "CD001" in its bytes 1 to 5. The same offset
        // of 32,768 finds it in all four layouts, so offsets in the opened volume leave out the
        // pregap and the bytes around the user data.
        edit.Read(descriptor.data(), 2048, 16 * 2048);
        EXPECT_EQ(std::string(descriptor.begin() + 1, descriptor.begin() + 6), "CD001");
        uint32_t sectorSize = 0;
        uint32_t sectors = 0;
        EXPECT_TRUE(CISOEdit::IsValidISOImage(file, sectorSize, sectors));
        EXPECT_EQ(sectorSize, uint32_t(spec.sectorSize));
        // The pregap is not counted: the file with 150 empty sectors answers the same number as
        // the others.
        EXPECT_EQ(sectors, fs::file_size(image) / 2048);
        int32_t ifoSector = 0;
        // Only the layout with plain 2,048-byte sectors passes as a DVD-Video image, although the
        // raw ones hold the same volume.
        EXPECT_EQ(CIfoEdit::IsDVDVideoImage(file, ifoSector), spec.sectorSize == 2048);
    }
}

TEST_F(DVDVideoEdit, PathsAndNamesFollowTheISORules)
{
    int64_t offset = 0;
    int64_t length = 0;
    SectorSpec spec;
    auto locate = [&](const char* path) {
        return CISOEdit::LocateISOFileInImage(imageSpec, path, offset, length, spec);
    };
    ASSERT_EQ(locate("VIDEO_TS:VIDEO_TS.IFO"), 0);
    const int64_t found = offset;
    // Colons and slashes both separate, one may lead or trail, case is ignored and the version
    // ";1" may be given, so all of these lead to the same offset.
    for (const char* same : {"VIDEO_TS/VIDEO_TS.IFO", "/VIDEO_TS/VIDEO_TS.IFO", "video_ts:video_ts.ifo",
                             ":VIDEO_TS:VIDEO_TS.IFO;1", "VIDEO_TS/VIDEO_TS.IFO/"}) {
        EXPECT_EQ(locate(same), 0) << same;
        EXPECT_EQ(offset, found) << same;
    }
    // A doubled separator is a malformed path and not a missing file, hence the other error code.
    // The offset still held the last found value before this call, so the 0 shows that a failure
    // clears it.
    EXPECT_EQ(locate("VIDEO_TS::VIDEO_TS.IFO"), kErrParam);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(locate("VIDEO_TS:VIDEO_TS.IF"), kErrFileNotFound);
    EXPECT_EQ(locate("AUDIO_TS:VIDEO_TS.IFO"), kErrFileNotFound);
    // Too short for the largest sector layout: no volume, rather than a failed read.
    WriteText(temp / "text.txt", std::string(40000, 'x'));
    EXPECT_EQ(CISOEdit::LocateISOFileInImage(TFSSpec::FromPOSIXPath((temp / "text.txt").string()), "A",
                                             offset, length, spec),
              kErrNotISOImage);

    // A part sector at the end counts when it holds more than 512 bytes.
    const int64_t whole = int64_t(fs::file_size(image) / 2048);
    // For an image of 1,000 sectors, 999 whole ones and 512 bytes count as 999, while 999 and 513
    // bytes count as 1,000.
    for (int64_t extra : {512, 513}) {
        const fs::path cut = temp / ("cut" + std::to_string(extra) + ".iso");
        fs::copy_file(image, cut);
        ShellOutput("truncate -s " + std::to_string((whole - 1) * 2048 + extra) + " " + Quoted(cut.string()));
        uint32_t sectorSize = 0;
        uint32_t sectors = 0;
        ASSERT_TRUE(CISOEdit::IsValidISOImage(TFSSpec::FromPOSIXPath(cut.string()), sectorSize, sectors));
        EXPECT_EQ(sectors, uint32_t(extra == 513 ? whole : whole - 1));
    }

    // Each slot gets the index at which a path component starts, and 0xFFFFFFFF closes the list.
    // "a/b/c" fills all four slots that way, so a fourth component would leave none for the end
    // mark and is refused.
    uint32_t starts[4];
    EXPECT_EQ(GetDirArray("a/b/c", starts, 4), 0);
    EXPECT_THAT(starts, testing::ElementsAre(0u, 2u, 4u, 0xFFFFFFFFu));
    EXPECT_EQ(GetDirArray("a/b/c/d", starts, 4), kErrParam);
}

TEST_F(DVDVideoEdit, ListsCellsAndTitlesOfFolderAndImageAlike)
{
    CIfoEdit folder;
    // The path names a VOB in lower case and not the IFO; Specify has to find the folder's title
    // set from it all the same.
    folder.Specify(TFSSpec::FromPOSIXPath((disc / "VIDEO_TS" / "video_ts.vob").string()));
    CIfoEdit fromImage;
    fromImage.Specify(imageSpec);
    ASSERT_EQ(folder.GetNumTitleSets(), 1);
    ASSERT_EQ(folder.GetCells().size(), fromImage.GetCells().size());
    ASSERT_GE(folder.GetCells().size(), 4u);
    for (size_t i = 0; i < folder.GetCells().size(); ++i) {
        EXPECT_EQ(folder.GetCells()[i].firstSector, fromImage.GetCells()[i].firstSector);
        // The cells of the first title set carry domain 3; in the test with two title sets the
        // last cell carries 5.
        EXPECT_EQ(folder.GetCells()[i].domain, 3);
    }
    // The title set's BUP lies behind its cells, so the volume's end is past the last cell's end.
    EXPECT_GT(fromImage.GetNumSectors(), fromImage.GetCells().back().lastSector);
    // lsdvd's lengths of the two titles, against the sum of their cells.
    VTSTitleInfo info;
    // The index counts from 0 and the title from 1: index 1 is title 2, and index 2 is past the
    // end of a disc with two titles.
    ASSERT_TRUE(folder.GetIndVTSTitleInfo(1, info));
    EXPECT_EQ(info.titleSet, 1);
    EXPECT_EQ(info.title, 2);
    ASSERT_EQ(info.cells.size(), 1u);  // one run of cells that follow each other
    // Durations are in units of 1/90,000 second, so 180,000 is two seconds and the tolerance of
    // 0.1 is 9,000 units.
    EXPECT_NEAR(double(info.cells[0].duration) / 90000, 2.0, 0.1);
    EXPECT_EQ(info.audioStreams.size(), 2u);  // dvdauthor gives both stream number 0
    EXPECT_FALSE(folder.GetIndVTSTitleInfo(2, info));

    // A folder copied with its names in lower case.
    const fs::path lower = temp / "lower" / "video_ts";
    fs::create_directories(lower);
    for (const auto& entry : fs::directory_iterator(disc / "VIDEO_TS")) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        fs::copy_file(entry.path(), lower / name);
    }
    CIfoEdit lowerCase;
    lowerCase.Specify(TFSSpec::FromPOSIXPath((lower / "video_ts.ifo").string()));
    EXPECT_EQ(lowerCase.GetCells().size(), folder.GetCells().size());
    // The title info was last handed to the failed lookup of index 2, which must have emptied it;
    // the lower-case folder has not touched it.
    EXPECT_EQ(info.titleSet, 0);
    EXPECT_TRUE(info.cells.empty());
}

TEST_F(DVDVideoEdit, ACellTableReachedTwiceIsListedOnce)
{
    CIfoEdit before;
    before.Specify(TFSSpec::FromPOSIXPath((disc / "VIDEO_TS" / "VIDEO_TS.IFO").string()));
    std::vector<uint32_t> firstChain;  // the first title chain's cells
    {
        VTSI vtsi(nullptr, 1);
        const std::vector<uint8_t> bytes = ReadBytes(disc / "VIDEO_TS" / "VTS_01_0.IFO");
        BitIO reader = BitIO::ForReading(bytes);
        vtsi.Read(&reader);
        ASSERT_GE(vtsi.titleChains.chains.size(), 2u);
        for (const auto& cell : vtsi.titleChains.chains[0]->cellPlayback.items)
            firstChain.push_back(cell->C_FIRST_VOBU_START_SECTOR);
    }

    // The second search pointer of the title chain table is made to point at the first chain.
    for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP"}) {
        std::vector<uint8_t> bytes = ReadBytes(disc / "VIDEO_TS" / name);
        const auto u32 = [&](size_t at) {
            return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
                   bytes[at + 3];
        };
        // The field at 0xCC counts in sectors, so it is multiplied by 2,048 to get the table's
        // byte position. An 8-byte header is followed by 8-byte search pointers whose last 4 bytes
        // are the chain's offset: the first offset is at 8 + 4 = 12 and the second at 16 + 4 = 20.
        // Copying one over the other makes both pointers lead to the same chain.
        const size_t table = size_t(u32(0xCC)) * 2048;
        std::copy_n(bytes.begin() + std::ptrdiff_t(table + 8 + 4), 4,
                    bytes.begin() + std::ptrdiff_t(table + 16 + 4));
        WriteBytes(disc / "VIDEO_TS" / name, bytes);
    }
    CIfoEdit shared;
    shared.Specify(TFSSpec::FromPOSIXPath((disc / "VIDEO_TS" / "VIDEO_TS.IFO").string()));
    const auto titleCells = std::count_if(shared.GetCells().begin(), shared.GetCells().end(),
                                          [](const DVDCellInfo& cell) { return cell.domain == 3; });
    // If the shared chain were listed once for each pointer, three cells would be counted as six.
    // The total shrinks as well, because no pointer leads to the second chain's cells any more.
    EXPECT_EQ(size_t(titleCells), firstChain.size());
    EXPECT_LT(shared.GetCells().size(), before.GetCells().size());
}

TEST_F(DVDVideoEdit, CellSearchesPickTheNearestQualifyingCell)
{
    CIfoEdit edit;
    edit.Specify(imageSpec);
    const std::vector<DVDCellInfo>& cells = edit.GetCells();
    const DVDCellInfo& first = cells[0];   // not seamless
    const DVDCellInfo& second = cells[1];  // seamless
    ASSERT_EQ(first.cell->category.C_SEAMLESS_PLAY, 0);
    ASSERT_EQ(second.cell->category.C_SEAMLESS_PLAY, 1);
    DVDCellInfo found;
    EXPECT_TRUE(edit.FindCellForSector(second.firstSector + 1, found));
    EXPECT_EQ(found.cell, second.cell);
    // A cell that starts exactly at the given sector counts for both directions. With 0 the
    // seamless second cell is taken; with 1 only a cell whose flag is clear qualifies, so the next
    // search passes over the second cell and the previous one falls back to the first.
    EXPECT_TRUE(edit.FindNextCellForSector(second.firstSector, 0, found));
    EXPECT_EQ(found.cell, second.cell);
    EXPECT_TRUE(edit.FindNextCellForSector(first.firstSector + 1, 1, found));
    EXPECT_EQ(found.cell->category.C_SEAMLESS_PLAY, 0);
    EXPECT_GT(found.firstSector, second.firstSector);
    EXPECT_TRUE(edit.FindPreviousCellForSector(second.firstSector, 0, found));
    EXPECT_EQ(found.cell, second.cell);
    EXPECT_TRUE(edit.FindPreviousCellForSector(second.firstSector, 1, found));
    EXPECT_EQ(found.cell, first.cell);
    // Sectors are counted from the start of VIDEO_TS.IFO, so sector 0 belongs to no cell. The
    // failed search also clears the result of the one before.
    EXPECT_FALSE(edit.FindCellForSector(0, found));
    EXPECT_EQ(found.cell, nullptr);

    // An ECC block has 16 sectors. A cell at sector 37 gives 16 - 5 = 11, and 11 + 37 = 48 is a
    // multiple of 16. For a cell that is already aligned the offset is 16, which keeps it aligned.
    const uint32_t offset = 16 - second.firstSector % 16;  // puts the second cell on an ECC block
    EXPECT_TRUE(edit.FindNextAlignedCellForSector(offset, first.firstSector + 1, 0, found));
    EXPECT_EQ(found.cell, second.cell);
    // Whether a later cell also falls on a block boundary depends on the authored disc, so both
    // outcomes pass: a failure must leave no cell behind, and a cell that is found must be
    // aligned.
    EXPECT_TRUE(edit.FindNextAlignedCellForSector(offset, second.firstSector + 1, 0, found) ||
                found.cell == nullptr);
    if (found.cell) {
        EXPECT_EQ((offset + found.firstSector) % 16, 0u);
    }
}

TEST_F(DVDVideoEdit, FlushingACellWritesItIntoTheImagesIfoAndBup)
{
    const int64_t ifoExtent = ExtentOf(image, "VTS_01_0.IFO");
    const int64_t bupExtent = ExtentOf(image, "VTS_01_0.BUP");
    const std::vector<uint8_t> before = ReadBytes(image);
    int32_t position = 0;
    {
        CIfoEdit edit;
        edit.Specify(imageSpec);
        C_PBI* cell = edit.GetCells()[1].cell;
        ASSERT_EQ(cell->category.C_SEAMLESS_PLAY, 1);
        // The cell belongs to the edit object, which is destroyed at the end of this block, so its
        // position is copied out for the comparison of the bytes below.
        position = cell->position;
        cell->category.C_SEAMLESS_PLAY = 0;
        edit.FlushCell(cell);
        // Reads after the write see it: the same open image serves both.
        uint8_t flags = 0;
        // The seamless flag is bit 0x08 of the first byte of the cell's entry, so reading that
        // single byte at its position is enough.
        edit.ReadIfoFile(1, 1, &flags, 1, position);
        EXPECT_EQ(flags & 0x08, 0);
    }
    const std::vector<uint8_t> after = ReadBytes(image);
    ASSERT_EQ(after.size(), before.size());
    std::vector<size_t> changed;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i])
            changed.push_back(i);
    // The position counts from the start of the IFO, so the extent in bytes is added to it: extent
    // 300 and position 5,000 give 619,400. One byte in each of the two files may change and
    // nothing else in the image.
    const std::vector<size_t> expected = {size_t(ifoExtent * 2048 + position),
                                          size_t(bupExtent * 2048 + position)};
    EXPECT_EQ(changed, expected);

    CIfoEdit reread;
    reread.Specify(imageSpec);
    EXPECT_EQ(reread.GetCells()[1].cell->category.C_SEAMLESS_PLAY, 0);
}

TEST_F(DVDVideoEdit, PatchInfoClearsOneFlagInTheImageSector)
{
    CIfoEdit edit;
    edit.Specify(imageSpec);
    const DVDCellInfo cell = edit.GetCells()[1];
    IFOPatchInfo patch;
    ASSERT_EQ(edit.GetPatchInfo(cell, patch), 0);
    // Patches work on whole sectors: a cell at position 5,000 lies in the file's sector 2, at byte
    // 904. The BUP has the same layout, so the same sector number is added to its extent.
    const int32_t sectorInFile = cell.cell->position / 2048;
    EXPECT_EQ(patch.ifoSector, ExtentOf(image, "VTS_01_0.IFO") + sectorInFile);
    EXPECT_EQ(patch.bupSector, ExtentOf(image, "VTS_01_0.BUP") + sectorInFile);
    const std::vector<uint8_t> bytes = ReadBytes(image);
    EXPECT_TRUE(
        std::equal(patch.unpatched.begin(), patch.unpatched.end(), bytes.begin() + patch.ifoSector * 2048));
    for (size_t i = 0; i < 2048; ++i) {
        const uint8_t expected =
            i == size_t(cell.cell->position % 2048) ? patch.unpatched[i] & ~0x08 : patch.unpatched[i];
        ASSERT_EQ(patch.patched[i], expected) << i;
    }
    EXPECT_NE(patch.patched, patch.unpatched);

    CIfoEdit folder;
    folder.Specify(TFSSpec::FromPOSIXPath((disc / "VIDEO_TS" / "VIDEO_TS.IFO").string()));
    // A folder has no image sectors to patch, so the call is refused. The patch still held the
    // sectors of the successful call, and the -1 shows that a failure resets it.
    EXPECT_EQ(ErrorOf([&] { folder.GetPatchInfo(folder.GetCells()[1], patch); }), kErrParam);
    EXPECT_EQ(patch.ifoSector, -1);

    // A BUP that differs from its IFO in the patched sector.
    std::vector<uint8_t> bup = ReadBytes(disc / "VIDEO_TS" / "VTS_01_0.BUP");
    // The length stays the same and the changed bit is not the seamless one, so Specify still
    // accepts the disc and the difference comes to light only when the patch compares both
    // sectors.
    bup[size_t(cell.cell->position)] ^= 0x40;
    WriteBytes(disc / "VIDEO_TS" / "VTS_01_0.BUP", bup);
    const fs::path other = MakeImage(disc, temp / "other.iso");
    CIfoEdit differing;
    differing.Specify(TFSSpec::FromPOSIXPath(other.string()));
    EXPECT_EQ(ErrorOf([&] { differing.GetPatchInfo(differing.GetCells()[1], patch); }), kErrFileDamaged);
    EXPECT_EQ(patch.ifoSector, -1);
    EXPECT_EQ(patch.bupSector, -1);
}

TEST_F(DVDVideoEdit, FlushCellRewritesTheEntryInIfoAndBup)
{
    CIfoEdit edit;
    edit.Specify(imageSpec);
    C_PBI* cell = edit.GetCells()[1].cell;
    const int32_t position = cell->position;
    cell->category.C_SEAMLESS_PLAY = 0;
    edit.FlushCell(cell);
    EXPECT_EQ(cell->position, position);
    const std::vector<uint8_t> ifo = ReadFileOfImage(image, "VIDEO_TS/VTS_01_0.IFO");
    EXPECT_EQ(ReadFileOfImage(image, "VIDEO_TS/VTS_01_0.BUP"), ifo);
    std::vector<uint8_t> original = ReadBytes(disc / "VIDEO_TS" / "VTS_01_0.IFO");
    // The disc folder still holds the file as it was before the flush, so clearing this one bit in
    // it gives the exact bytes that both files of the image must now have.
    original[size_t(position)] &= ~0x08;
    EXPECT_EQ(ifo, original);

    CIfoEdit again;
    again.Specify(imageSpec);
    EXPECT_EQ(again.GetCells()[1].cell->category.C_SEAMLESS_PLAY, 0);
    // The neighbouring cell keeps its flag, so the flush wrote the one entry and not the whole
    // table.
    EXPECT_EQ(again.GetCells()[2].cell->category.C_SEAMLESS_PLAY, 1);
}

// A backup whose cell entry is not the IFO's would be damaged by the IFO's cell written over it.
TEST_F(DVDVideoEdit, FlushCellLeavesIfoAndBupAloneWhenTheBupDiffersAtTheCell)
{
    const fs::path ifoFile = disc / "VIDEO_TS" / "VTS_01_0.IFO", bupFile = disc / "VIDEO_TS" / "VTS_01_0.BUP";
    const TFSSpec folderSpec = TFSSpec::FromPOSIXPath(ifoFile.string());
    int32_t position = 0;
    {
        CIfoEdit probe;
        probe.Specify(folderSpec);
        position = probe.GetCells()[1].cell->position;
    }
    const std::vector<uint8_t> ifo = ReadBytes(ifoFile);
    std::vector<uint8_t> bup = ReadBytes(bupFile);
    // This byte is four behind the one with the flag, so a comparison of the flag byte alone would
    // not notice the difference and the flush would go through.
    bup[size_t(position) + 4] ^= 0x40;
    WriteBytes(bupFile, bup);

    CIfoEdit edit;
    edit.Specify(folderSpec);
    C_PBI* cell = edit.GetCells()[1].cell;
    cell->category.C_SEAMLESS_PLAY = 0;
    // The difference has to be found before anything is written: the IFO must be unchanged too,
    // not only the BUP.
    EXPECT_EQ(ErrorOf([&] { edit.FlushCell(cell); }), kErrFileDamaged);
    EXPECT_EQ(ReadBytes(ifoFile), ifo);
    EXPECT_EQ(ReadBytes(bupFile), bup);
}

TEST_F(DVDVideoEdit, BuilderVolumeIsEditedInItsMemoryFiles)
{
    CISOBuilder builder;
    AddFolder(builder, disc);
    // The files get their sectors when the volume is laid out, and GetPatchInfo below needs them,
    // so this comes before Specify.
    builder.PrepareToBuild(nullptr);
    tISO9660Node node;
    ASSERT_EQ(builder.GetNodeInfo(nullptr, TCFString("VIDEO_TS"), node), 0);
    CIfoEdit edit;
    edit.Specify(&builder, node.dir);
    CIfoEdit fromImage;
    fromImage.Specify(imageSpec);
    ASSERT_EQ(edit.GetCells().size(), fromImage.GetCells().size());
    const DVDCellInfo cell = edit.GetCells()[1];
    IFOPatchInfo patch;
    // Asked for while the flag is still set, so the patched bytes foretell what the flush should
    // produce and can be held against the built volume. The DVDCellInfo is a copy, but the pointer
    // in it leads to the entry that FlushCell takes.
    ASSERT_EQ(edit.GetPatchInfo(cell, patch), 0);
    cell.cell->category.C_SEAMLESS_PLAY = 0;
    edit.FlushCell(cell.cell);

    const fs::path built = temp / "built.iso";
    // WriteImage prepares the builder a second time. The comparison holds only if that keeps the
    // edited contents and puts the IFO and BUP at the same sectors as before.
    WriteImage(builder, built);
    // The volume holds the changed entry in the IFO's and the BUP's sector: the patch's sector.
    const std::vector<uint8_t> bytes = ReadBytes(built);
    EXPECT_TRUE(
        std::equal(patch.patched.begin(), patch.patched.end(), bytes.begin() + patch.ifoSector * 2048));
    EXPECT_TRUE(
        std::equal(patch.patched.begin(), patch.patched.end(), bytes.begin() + patch.bupSector * 2048));
    EXPECT_NE(patch.patched, patch.unpatched);

    // A builder without a VIDEO_TS folder is refused, and the cells listed from the earlier volume
    // must be gone afterwards.
    CISOBuilder empty;
    EXPECT_NE(ErrorOf([&] { edit.Specify(&empty, nullptr); }), 0);
    EXPECT_TRUE(edit.GetCells().empty());
}

TEST_F(DVDVideoEdit, IfoSpecOfItemsAndRefusedSources)
{
    TFSSpec ifo;
    // A folder leads to the VIDEO_TS.IFO in it, while a BUP given by name is kept and not
    // exchanged for its IFO.
    EXPECT_TRUE(GetIfoSpec(TFSSpec::FromPOSIXPath((disc / "VIDEO_TS").string()), ifo));
    EXPECT_EQ(ifo.GetPOSIXPath(), (disc / "VIDEO_TS" / "VIDEO_TS.IFO").string());
    EXPECT_TRUE(GetIfoSpec(TFSSpec::FromPOSIXPath((disc / "VIDEO_TS" / "VIDEO_TS.BUP").string()), ifo));
    EXPECT_EQ(ifo.GetName().UTF8(), "VIDEO_TS.BUP");
    // A copy of the manager's file outside a VIDEO_TS folder is refused, as are the folder above
    // VIDEO_TS and a path that does not exist.
    fs::copy_file(disc / "VIDEO_TS" / "VIDEO_TS.IFO", temp / "video_ts.ifo");
    EXPECT_FALSE(GetIfoSpec(TFSSpec::FromPOSIXPath((temp / "video_ts.ifo").string()), ifo));
    EXPECT_FALSE(GetIfoSpec(TFSSpec::FromPOSIXPath(disc.string()), ifo));
    EXPECT_FALSE(GetIfoSpec(TFSSpec::FromPOSIXPath((temp / "missing").string()), ifo));

    // An image with an ISO 9660 volume but no UDF anchor is no DVD-Video image.
    const fs::path plain = temp / "plain.iso";
    ShellOutput("genisoimage -quiet -o " + Quoted(plain.string()) + " " + Quoted(disc.string()));
    // Starts as something other than 0, so the check after the refusal shows that the call itself
    // sets it.
    int32_t sector = 7;
    EXPECT_FALSE(CIfoEdit::IsDVDVideoImage(TFSSpec::FromPOSIXPath(plain.string()), sector));
    EXPECT_EQ(sector, 0);
    EXPECT_TRUE(CIfoEdit::IsDVDVideoImage(imageSpec, sector));
    EXPECT_EQ(sector, ExtentOf(image, "VIDEO_TS.IFO"));

    // A manager whose backup has another length.
    std::vector<uint8_t> bup = ReadBytes(disc / "VIDEO_TS" / "VIDEO_TS.BUP");
    // One sector more makes the lengths differ, which Specify already refuses; a BUP of equal
    // length with other bytes gets past it and fails only at the patch or flush.
    bup.resize(bup.size() + 2048);
    WriteBytes(disc / "VIDEO_TS" / "VIDEO_TS.BUP", bup);
    CIfoEdit edit;
    EXPECT_EQ(
        ErrorOf([&] { edit.Specify(TFSSpec::FromPOSIXPath((disc / "VIDEO_TS" / "VIDEO_TS.IFO").string())); }),
        kErrFileDamaged);
    EXPECT_EQ(edit.GetNumTitleSets(), 0);
    EXPECT_EQ(ErrorOf([&] { edit.Specify(TFSSpec::FromPOSIXPath((temp / "none.iso").string())); }),
              kErrFileNotFound);
}

// Two title sets: their start sectors and the end sector agree with where genisoimage put the files.
TEST(DVDVideoEditTitleSets, StartAndEndSectorsMatchTheImage)
{
    TestDiscOptions options;
    options.titleSets = 2;
    options.format = TestDiscOptions::Format::Ntsc;
    TempFolder temp;
    const fs::path image = MakeImage(TestDisc(options), temp / "sets.iso");
    CIfoEdit edit;
    edit.Specify(TFSSpec::FromPOSIXPath(image.string()));
    ASSERT_EQ(edit.GetNumTitleSets(), 2);
    const int64_t manager = ExtentOf(image, "VIDEO_TS.IFO");
    // isoinfo counts from the start of the image and GetTitleSetStart from VIDEO_TS.IFO, so the
    // manager's extent is taken off.
    EXPECT_EQ(edit.GetTitleSetStart(2), ExtentOf(image, "VTS_02_0.IFO") - manager);
    const int64_t bupSectors = int64_t(fs::file_size(TestDisc(options) / "VIDEO_TS" / "VTS_02_0.BUP") / 2048);
    // This is the number of the last sector and not a count, hence the 1 taken off: a BUP of 6
    // sectors at extent 5,000, with the manager at 300, gives 4,705.
    EXPECT_EQ(edit.GetNumSectors(), ExtentOf(image, "VTS_02_0.BUP") + bupSectors - 1 - manager);
    const DVDCellInfo& last = edit.GetCells().back();
    EXPECT_EQ(last.domain, 5);
    EXPECT_GE(last.firstSector, edit.GetTitleSetStart(2));
    VTSTitleInfo info;
    // The index runs on across title sets: the first set has one title here, so index 1 is title 1
    // of the second set.
    ASSERT_TRUE(edit.GetIndVTSTitleInfo(1, info));
    EXPECT_EQ(info.titleSet, 2);
    EXPECT_EQ(info.title, 1);
}

// A plain image file stands for a device: its blocks are of 2,048 bytes and its volume starts at 0.
TEST_F(DVDVideoEdit, DeviceTwinsFindWhatTheImageOperationsFind)
{
    int64_t offset = 0, length = 0, deviceOffset = 0, deviceLength = 0;
    SectorSpec spec, deviceSpec;
    for (const char* path : {"VIDEO_TS:VIDEO_TS.IFO", "VIDEO_TS/VTS_01_0.IFO", "video_ts:vts_01_1.vob"}) {
        ASSERT_EQ(CISOEdit::LocateISOFileInImage(imageSpec, path, offset, length, spec), 0) << path;
        ASSERT_EQ(
            CISOEdit::LocateISOFileInDevice(image.c_str(), path, deviceOffset, deviceLength, deviceSpec), 0)
            << path;
        EXPECT_EQ(deviceOffset, offset) << path;
        EXPECT_EQ(deviceLength, length) << path;
        EXPECT_EQ(deviceSpec, spec) << path;
    }

    platform::File device;
    ASSERT_EQ(device.Open(image.string(), platform::OpenMode::kRead), 0);
    uint32_t sectors = 0;
    ASSERT_EQ(CISOEdit::GetISODeviceSectorSpec(device.Descriptor(), deviceSpec, sectors), 0);
    EXPECT_EQ(deviceSpec, (SectorSpec{2048, 0, 2048}));
    EXPECT_EQ(sectors, fs::file_size(image) / 2048);
    std::vector<uint8_t> descriptor(2048);
    // Reads one block at block 16, the volume descriptor, whose bytes 148 to 151 give the sector
    // of the path table used for both root lookups below.
    ASSERT_EQ(CISOEdit::ReadDeviceSectors(device.Descriptor(), descriptor.data(), 1, 16, 2048), 0);
    // The big-endian path table.
    const uint32_t pathTable = uint32_t(descriptor[148]) << 24 | uint32_t(descriptor[149]) << 16 |
                               uint32_t(descriptor[150]) << 8 | uint32_t(descriptor[151]);
    ISODirectoryRecordBE fromDevice, fromImage;
    ASSERT_EQ(
        CISOEdit::GetISODeviceRootDirViaPathTable(device.Descriptor(), pathTable, deviceSpec, &fromDevice),
        0);
    ASSERT_EQ(CISOEdit::GetISOImageRootDirViaPathTable(device, 0, pathTable, deviceSpec, &fromImage), 0);
    EXPECT_EQ(fromDevice.Extent(), fromImage.Extent());
    EXPECT_EQ(fromDevice.DataLength(), fromImage.DataLength());

    // Refusals: a block size that no layout has, raw sectors from what is no drive, a read past the end.
    EXPECT_EQ(CISOEdit::ReadDeviceSectors(device.Descriptor(), descriptor.data(), 1, 16, 1000), kErrParam);
    std::vector<uint8_t> raw(2352);
    // 2,352 is a size that a layout has, so it is not refused as a parameter; the request then
    // fails because a plain file is no drive.
    EXPECT_EQ(CISOEdit::ReadDeviceSectors(device.Descriptor(), raw.data(), 1, 16, 2352), kErrNoSuchDrive);
    // Blocks count from 0, so the block with the number of the count is the first one past the
    // end.
    EXPECT_EQ(CISOEdit::ReadDeviceSectors(device.Descriptor(), descriptor.data(), 1, int32_t(sectors), 2048),
              kErrParam);
    EXPECT_EQ(CISOEdit::LocateISOFileInDevice((temp / "missing").c_str(), "A", deviceOffset, deviceLength,
                                              deviceSpec),
              kErrFileNotFound);
    WriteText(temp / "text.txt", std::string(80000, 'x'));
    EXPECT_EQ(CISOEdit::LocateISOFileInDevice((temp / "text.txt").c_str(), "A", deviceOffset, deviceLength,
                                              deviceSpec),
              kErrNotISOImage);
}
