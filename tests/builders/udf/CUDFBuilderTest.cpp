#include "builders/udf/CUDFBuilder.h"

#include "../ImageSupport.h"
#include "IsoListing.h"
#include "builders/dvdvideo/CIfoEdit.h"
#include "builders/udf/UDFDescriptors.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string Digests(const fs::path& folder)
{
    return ShellOutput("cd " + Quoted(folder.string()) + " && find . -type f -exec md5sum {} + | sort");
}

// What 7z extracts through one file system equals the source folder, byte for byte.
void ExpectExtractsAs(const fs::path& image, const char* type, const fs::path& source, const fs::path& work)
{
    const fs::path out = work / type;
    ShellOutput(std::string("7z x -t") + type + " -y -o" + Quoted(out.string()) + " " +
                Quoted(image.string()));
    EXPECT_EQ(Digests(out), Digests(source)) << type;
}

void ExpectToolsAccept(const fs::path& image)
{
    const ShellResult udf = Shell("udfinfo " + Quoted(image.string()));
    EXPECT_EQ(udf.status, 0) << udf.output;
    EXPECT_NE(udf.output.find("udfrev=1.02"), std::string::npos) << udf.output;
    EXPECT_NE(udf.output.find("integrity=closed"), std::string::npos) << udf.output;
    for (const char* complaint : {"arning", "rror", "orrupt"})
        EXPECT_EQ(udf.output.find(complaint), std::string::npos) << udf.output;
    const ShellResult iso = Shell("isoinfo -d -i " + Quoted(image.string()) + " && isoinfo -l -J -i " +
                                  Quoted(image.string()) + " >/dev/null");
    EXPECT_EQ(iso.status, 0) << iso.output;
    const ShellResult xorriso = Shell("xorriso -abort_on NEVER -return_with SORRY 32 -indev " +
                                      Quoted(image.string()) + " -find / 2>&1");
    EXPECT_EQ(xorriso.status, 0) << xorriso.output;
    EXPECT_EQ(xorriso.output.find("FAILURE"), std::string::npos) << xorriso.output;
}

TEST(CUDFBuilder, IsTheUDFKindOfBuilder)
{
    CUDFBuilder builder;
    EXPECT_EQ(builder.GetTargetFileSystem(), 2);
    EXPECT_EQ(builder.GetLayerBreak(), 0);
}

TEST(CUDFBuilder, DVDVideoImageReadsThroughBothFileSystemsAndPlays)
{
    TestDiscOptions options;
    options.titleSets = 2;
    options.menu = true;
    const fs::path& disc = TestDisc(options);
    TempFolder temp;
    const fs::path source = temp / "DISC";
    fs::copy(disc, source, fs::copy_options::recursive);
    WriteText(source / "Grüße" / "日本語 ノート.txt", "non-ASCII names through UDF and Joliet\n");
    WriteBytes(source / "extra" / "data.bin", RandomBytes(100000, 7));

    CUDFBuilder builder;
    AddFolder(builder, source);
    builder.SetIsDVDFromVideoTS(true);
    const fs::path image = temp / "dvd.iso";
    const int64_t estimate = builder.GetNumSectors();
    WriteImage(builder, image);
    EXPECT_EQ(int64_t(fs::file_size(image)), builder.GetNumSectors() * 2048);
    EXPECT_NEAR(double(estimate), double(builder.GetNumSectors()), 0.1 * double(builder.GetNumSectors()));

    ExpectToolsAccept(image);
    ExpectExtractsAs(image, "udf", source, temp.Path());
    ExpectExtractsAs(image, "iso", source, temp.Path());
    const ShellResult lsdvd = Shell("lsdvd " + Quoted(image.string()) + " 2>&1");
    EXPECT_EQ(lsdvd.status, 0) << lsdvd.output;
    EXPECT_NE(lsdvd.output.find("Title: 02"), std::string::npos) << lsdvd.output;

    const fs::path reference = temp / "reference.iso";
    ShellOutput("genisoimage -quiet -dvd-video -udf -o " + Quoted(reference.string()) + " " +
                Quoted(disc.string()));
    EXPECT_EQ(VideoTSOffsets(image, true), VideoTSOffsets(reference, false));
}

TEST(CUDFBuilder, AFileOver4GBReadsThroughBothFileSystems)
{
    TempFolder temp;
    const fs::path source = temp / "BIG";
    const fs::path big = source / "big.bin";
    const uint64_t length = 4ull * 1024 * 1024 * 1024 + 12345;
    WriteText(source / "small.txt", "small\n");
    {
        std::ofstream file(big, std::ios::binary);
        for (uint64_t at : {uint64_t(0), uint64_t(1) << 30, uint64_t(1) << 32, length - 16}) {
            const std::vector<uint8_t> mark = RandomBytes(16, unsigned(at >> 20));
            file.seekp(std::streamoff(at));
            file.write(reinterpret_cast<const char*>(mark.data()), 16);
        }
    }
    CUDFBuilder builder;
    AddFolder(builder, source);
    const fs::path image = temp / "big.iso";
    WriteImage(builder, image);
    ExpectToolsAccept(image);
    const std::string expected = ShellOutput("md5sum < " + Quoted(big.string()));
    for (const char* type : {"udf", "iso"})
        EXPECT_EQ(ShellOutput(std::string("7z e -t") + type + " -so " + Quoted(image.string()) +
                              " big.bin | md5sum"),
                  expected)
            << type;
}

// Bytes made on demand: a counter pattern.
class Pattern : public VirtualNodeContents {
public:
    void Read(int64_t offset, std::span<uint8_t> out) override
    {
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = uint8_t((offset + int64_t(i)) % 251);
    }
};

TEST(CUDFBuilder, MemoryAndVirtualFilesReadThroughUDF)
{
    TempFolder temp;
    CUDFBuilder builder;
    ASSERT_EQ(builder.AddDirectory(nullptr, TCFString("VOL")), 0);
    const std::vector<uint8_t> memory = RandomBytes(3000, 9);
    ASSERT_EQ(builder.AddMemoryFile(nullptr, TCFString("memory.bin"), memory), 0);
    ASSERT_EQ(builder.AddVirtualFile(nullptr, TCFString("virtual.bin"), 10000, std::make_unique<Pattern>()),
              0);
    const fs::path image = temp / "v.iso";
    WriteImage(builder, image);
    ExpectToolsAccept(image);
    const fs::path out = temp / "out";
    ShellOutput("7z x -tudf -y -o" + Quoted(out.string()) + " " + Quoted(image.string()));
    EXPECT_EQ(ReadBytes(out / "memory.bin"), memory);
    std::vector<uint8_t> pattern(10000);
    Pattern().Read(0, pattern);
    EXPECT_EQ(ReadBytes(out / "virtual.bin"), pattern);
}

TEST(CUDFBuilder, FilesUDFCannotDescribeAreRefused)
{
    {
        CUDFBuilder builder;
        ASSERT_EQ(builder.AddDirectory(nullptr, TCFString("VOL")), 0);
        ASSERT_EQ(builder.AddTrackReference(nullptr, TCFString("elsewhere.dat"), 100000, 4096, 0), 0);
        EXPECT_EQ(ErrorOf([&] { builder.PrepareToBuild(nullptr); }), kErrParam)
            << "an extent in another track";
    }
    {
        CUDFBuilder builder;
        builder.SetSectorSize(2336);
        ASSERT_EQ(builder.AddDirectory(nullptr, TCFString("VOL")), 0);
        ASSERT_EQ(builder.AddMemoryFile(nullptr, TCFString("form2.dat"), RandomBytes(20000, 1)), 0);
        ASSERT_EQ(builder.SetIsRTF(nullptr, TCFString("form2.dat"), true, true), 0);
        EXPECT_NE(ErrorOf([&] { builder.PrepareToBuild(nullptr); }), 0) << "a file of Form 2 sectors";
    }
    {
        CUDFBuilder builder;
        ASSERT_EQ(builder.AddDirectory(nullptr, TCFString("VOL")), 0);
        const int64_t huge = int64_t(UDF::kShortADsPerEntry + 1) * UDF::kMaxExtentLength;
        ASSERT_EQ(builder.AddVirtualFile(nullptr, TCFString("huge.bin"), huge, std::make_unique<Pattern>()),
                  0);
        EXPECT_EQ(ErrorOf([&] { builder.PrepareToBuild(nullptr); }), kErrFileTooLarge)
            << "more pieces than one file entry holds";
    }
}

// Keeps what streams.
struct MemorySink : CSectorSink {
    std::vector<uint8_t> bytes;
    void PutSectors(std::span<const uint8_t> sectors) override
    {
        bytes.insert(bytes.end(), sectors.begin(), sectors.end());
    }
};

TEST(CUDFBuilder, SectorRangesStreamTheSameBytesAsTheWhole)
{
    const fs::path& disc = TestDisc();
    CUDFBuilder builder;
    AddFolder(builder, disc);
    builder.SetIsDVDFromVideoTS(true);
    builder.PrepareToBuild(nullptr);
    MemorySink whole;
    builder.Build(whole, nullptr);
    const int64_t total = builder.GetNumSectors();
    ASSERT_EQ(int64_t(whole.bytes.size()), total * 2048);
    // Cuts inside the recognition sequence, the descriptor sequences, the file entries and before the
    // closing anchor.
    MemorySink pieces;
    int64_t at = 0;
    for (int64_t cut :
         {int64_t(17), int64_t(20), int64_t(40), int64_t(258), int64_t(260), total - 1, total}) {
        builder.BuildSectors(pieces, at, cut - at, nullptr);
        at = cut;
    }
    EXPECT_TRUE(pieces.bytes == whole.bytes);
    // The anchors: at 256 and in the last sector.
    for (int64_t anchor : {int64_t(256), total - 1})
        EXPECT_EQ(whole.bytes[size_t(anchor) * 2048], 2) << anchor;
}

TEST(CUDFBuilder, AVolumeWithoutVideoTSIsRefusedAsDVDVideo)
{
    TempFolder temp;
    WriteText(temp / "SRC" / "file.txt", "x");
    CUDFBuilder builder;
    AddFolder(builder, temp / "SRC");
    builder.SetIsDVDFromVideoTS(true);
    EXPECT_EQ(ErrorOf([&] { builder.PrepareToBuild(nullptr); }), kErrParam);
}

TEST(CUDFBuilder, AShrunkenSourceFailsTheBuild)
{
    TempFolder temp;
    WriteBytes(temp / "SRC" / "file.bin", RandomBytes(50000, 3));
    CUDFBuilder builder;
    AddFolder(builder, temp / "SRC");
    builder.PrepareToBuild(nullptr);
    fs::resize_file(temp / "SRC" / "file.bin", 1000);
    struct NullSink : CSectorSink {
        void PutSectors(std::span<const uint8_t>) override {}
    } sink;
    EXPECT_NE(ErrorOf([&] { builder.Build(sink, nullptr); }), 0);
}

// The layer break of a volume too large for layer 0: a cell start aligned to 16 volume sectors in the
// second half, whose seamless flag is cleared in the image's IFO and BUP but not in the source.
TEST(CUDFBuilder, LayerBreakIsPatchedIntoTheImageOnly)
{
    TestDiscOptions options;
    options.chapters = 12;
    options.seconds = 12;
    options.titles = 2;
    const fs::path& disc = TestDisc(options);
    TempFolder temp;
    const fs::path source = temp / "DISC";
    fs::copy(disc, source, fs::copy_options::recursive);
    {
        // Every cell asks for seamless playback, so that the cleared flag shows.
        CIfoEdit edit;
        edit.Specify(TFSSpec::FromPOSIXPath((source / "VIDEO_TS" / "VIDEO_TS.IFO").string()));
        for (const DVDCellInfo& cell : edit.GetCells()) {
            cell.cell->category.C_SEAMLESS_PLAY = 1;
            edit.FlushCell(cell.cell);
        }
    }
    const std::string before = Digests(source / "VIDEO_TS");

    // Files in a folder after VIDEO_TS shift where VIDEO_TS lies by their entries; find a shift with a
    // cell the break can use.
    for (int extra = 0; extra < 32; ++extra) {
        CUDFBuilder builder;
        AddFolder(builder, source);
        builder.SetIsDVDFromVideoTS(true);
        builder.PrepareToBuild(nullptr);
        const int64_t total = builder.GetNumSectors();
        builder.SetLayer0Capacity(total * 3 / 4);
        const int32_t error = ErrorOf([&] { builder.PrepareToBuild(nullptr); });
        if (error == kErrNoLayerBreak) {
            WriteText(source / "ZZ" / std::to_string(extra), "shift");
            continue;
        }
        ASSERT_EQ(error, 0);
        const int64_t layerBreak = builder.GetLayerBreak();
        EXPECT_EQ(layerBreak % 16, 0);
        EXPECT_GE(layerBreak, (total + 1) / 2);
        EXPECT_LE(layerBreak, total * 3 / 4);
        const fs::path image = temp / "dl.iso";
        WriteImage(builder, image);
        ExpectToolsAccept(image);
        EXPECT_EQ(Digests(source / "VIDEO_TS"), before);  // the source folder is untouched

        // The cell at the break, read from the image, no longer asks for seamless playback; the
        // information files differ from the source in that one flag at most.
        tISO9660Node videoTS;
        ASSERT_EQ(builder.GetNodeInfo(nullptr, TCFString("VIDEO_TS"), videoTS), 0);
        int64_t ifoStart = 0, ifoLength = 0;
        ASSERT_EQ(builder.GetNodePosition(videoTS.dir, TCFString("VIDEO_TS.IFO"), ifoStart, ifoLength), 0);
        const uint32_t cellSector = uint32_t(layerBreak - ifoStart);
        const fs::path out = temp / "out";
        ShellOutput("7z x -tudf -y -o" + Quoted(out.string()) + " " + Quoted(image.string()));
        CIfoEdit fromImage, fromSource;
        fromImage.Specify(TFSSpec::FromPOSIXPath((out / "VIDEO_TS" / "VIDEO_TS.IFO").string()));
        fromSource.Specify(TFSSpec::FromPOSIXPath((source / "VIDEO_TS" / "VIDEO_TS.IFO").string()));
        DVDCellInfo patched, original;
        ASSERT_TRUE(fromImage.FindCellForSector(cellSector, patched));
        ASSERT_TRUE(fromSource.FindCellForSector(cellSector, original));
        EXPECT_EQ(patched.firstSector, cellSector);
        EXPECT_EQ(patched.cell->category.C_SEAMLESS_PLAY, 0);
        EXPECT_EQ(original.cell->category.C_SEAMLESS_PLAY, 1);
        const int titleSet = patched.domain / 2;
        const std::string stem = titleSet ? "VTS_0" + std::to_string(titleSet) + "_0" : "VIDEO_TS";
        for (const char* extension : {".IFO", ".BUP"}) {
            const std::vector<uint8_t> written = ReadBytes(out / "VIDEO_TS" / (stem + extension));
            const std::vector<uint8_t> read = ReadBytes(source / "VIDEO_TS" / (stem + extension));
            ASSERT_EQ(written.size(), read.size());
            int differing = 0;
            for (size_t i = 0; i < read.size(); ++i)
                differing += written[i] != read[i] ? 1 : 0;
            EXPECT_EQ(differing, 1) << extension;
        }

        // Laid out again for a single layer, the volume holds the files as they are.
        builder.SetLayer0Capacity(0);
        const fs::path single = temp / "sl.iso";
        WriteImage(builder, single);
        EXPECT_EQ(builder.GetLayerBreak(), 0);
        const fs::path again = temp / "again";
        ShellOutput("7z x -tudf -y -o" + Quoted(again.string()) + " " + Quoted(single.string()));
        EXPECT_EQ(Digests(again / "VIDEO_TS"), before);
        return;
    }
    FAIL() << "no layout gave an aligned cell";
}

TEST(CUDFBuilder, AVolumeBeyondTwoLayersHasNoBreak)
{
    const fs::path& disc = TestDisc();
    CUDFBuilder builder;
    AddFolder(builder, disc);
    builder.SetIsDVDFromVideoTS(true);
    builder.SetLayer0Capacity(100);
    try {
        builder.PrepareToBuild(nullptr);
        ADD_FAILURE() << "a volume of more than two layers was laid out";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrNoLayerBreak);
        // Said in the user's terms, with the sizes, rather than as a code.
        EXPECT_THAT(
            failure.GetErrorString().UTF8(),
            testing::MatchesRegex("The disc's files \\([0-9.]+ GB\\) are more than its two layers hold "
                                  "\\(0.00 GB\\)\\."));
    }
}

// A file beside VIDEO_TS larger than a layer, in a volume that needs two: the file is named with its size,
// the layer's and the volume's, which is why one layer is its limit.
TEST(CUDFBuilder, AFileBesideTheVideoLargerThanALayerIsNamedWithTheSizesThatLimitIt)
{
    TempFolder temp;
    const fs::path source = temp / "DISC";
    fs::copy(TestDisc(), source, fs::copy_options::recursive);
    fs::create_directories(source / "DATA");
    ShellOutput("truncate -s 50000000 " + Quoted((source / "DATA" / "backup.img").string()));
    CUDFBuilder builder;
    AddFolder(builder, source);
    builder.SetIsDVDFromVideoTS(true);
    builder.SetLayer0Capacity(12000);
    try {
        builder.PrepareToBuild(nullptr);
        ADD_FAILURE() << "a file larger than a layer was laid out beside the video";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrNoLayerBreak);
        EXPECT_THAT(
            failure.GetErrorString().UTF8(),
            testing::MatchesRegex("The file “.*/DATA/backup.img” \\(0.05 GB\\) is larger than one layer "
                                  "of the disc \\(0.02 GB\\)\\. With it the disc's files come to "
                                  "0.0[5-9] GB, more than one layer holds, .*"));
    }
}

}  // namespace

namespace {

std::string Repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The paths 7z lists through one file system of the image, the image's own line left out.
std::set<std::string> SevenZipPaths(const fs::path& image, const char* type)
{
    std::set<std::string> paths;
    std::istringstream lines(ShellOutput(std::string("7z l -slt -t") + type + " " + Quoted(image.string())));
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("Path = ") && line != "Path = " + image.string())
            paths.insert(line.substr(7));
    return paths;
}

}  // namespace

// Each row's names lie in a folder of their own, so that only the row's own names can meet when cut.
// A UDF identifier holds 254 one-byte characters or 127 UTF-16 units, Joliet 64 units: a name past
// either is kept under a shortened name with its extension, whole characters only, and one that the cut
// makes equal to another is numbered. The save goes on; every file holds its bytes.
TEST(CUDFBuilder, NamesAtEachLimitOfEachTreeAreKeptOrShortenedAsItsReadersList)
{
    const std::string clapper = "\xF0\x9F\x8E\xAC";  // four bytes of UTF-8, two UTF-16 units
    const std::string umlaut = "\xC3\xBC";           // two bytes, one unit, one byte in UDF
    const std::string kanji = "\xE6\x97\xA5";        // three bytes, one unit, two bytes in UDF
    struct Row {
        std::vector<std::string> names;  // as the folder has them
        std::set<std::string> udf;       // as 7z lists the UDF tree
        std::set<std::string> joliet;    // and the Joliet tree
    };
    const std::vector<Row> rows{
        {{Repeat("a", 254)}, {Repeat("a", 254)}, {Repeat("a", 64)}},
        {{Repeat("a", 255)}, {Repeat("a", 254)}, {Repeat("a", 64)}},
        {{Repeat("a", 251) + ".txt"}, {Repeat("a", 250) + ".txt"}, {Repeat("a", 60) + ".txt"}},
        {{Repeat("b", 64)}, {Repeat("b", 64)}, {Repeat("b", 64)}},
        {{Repeat("b", 65)}, {Repeat("b", 65)}, {Repeat("b", 64)}},
        {{Repeat(umlaut, 127)}, {Repeat(umlaut, 127)}, {Repeat(umlaut, 64)}},
        {{Repeat(kanji, 85)}, {Repeat(kanji, 85)}, {Repeat(kanji, 64)}},
        {{Repeat(clapper, 63) + "abc"}, {Repeat(clapper, 63) + "a"}, {Repeat(clapper, 32)}},
        {{Repeat(clapper, 62) + ".txt"}, {Repeat(clapper, 61) + ".txt"}, {Repeat(clapper, 30) + ".txt"}},
        {{Repeat("c", 254), Repeat("c", 255)},
         {Repeat("c", 254), Repeat("c", 252) + "~1"},
         {Repeat("c", 64), Repeat("c", 62) + "~1"}},
    };
    TempFolder temp;
    const fs::path source = temp / "NAMES";
    std::set<std::string> udf, joliet;
    for (size_t row = 0; row < rows.size(); ++row) {
        const std::string folder = "row" + std::to_string(row);
        udf.insert(folder);
        joliet.insert(folder);
        for (const std::string& name : rows[row].names)
            WriteText(source / folder / name, name + "\n");
        for (const std::string& name : rows[row].udf)
            udf.insert(folder + "/" + name);
        for (const std::string& name : rows[row].joliet)
            joliet.insert(folder + "/" + name);
    }
    CUDFBuilder builder;
    AddFolder(builder, source);
    const fs::path image = temp / "names.iso";
    WriteImage(builder, image);
    ExpectToolsAccept(image);
    EXPECT_EQ(SevenZipPaths(image, "udf"), udf);
    EXPECT_EQ(SevenZipPaths(image, "iso"), joliet);
    // A shortened name holds its own file's bytes, which begin with its full name.
    const fs::path out = temp / "out";
    ShellOutput("7z x -tudf -y -o" + Quoted(out.string()) + " " + Quoted(image.string()));
    EXPECT_EQ(ReadText(out / "row1" / Repeat("a", 254)), Repeat("a", 255) + "\n");
    EXPECT_EQ(ReadText(out / "row9" / (Repeat("c", 252) + "~1")), Repeat("c", 255) + "\n");
}
