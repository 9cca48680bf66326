// The readers behind the media library's factory, judged by outside tools: dd cuts the ranges, md5sum
// compares a title set with the files themselves, and ffprobe counts the pictures of the units a
// sequential read delivers. The title sets are real DVD-Video folders that dvdauthor makes.
#include "browser/readers/MediaReaders.h"
#include "browser/readers/CMediaReaderRegularFile.h"
#include "browser/readers/CMediaReaderSectorized.h"
#include "core/types/TFSSpec.h"
#include "media/convert/probe/CMediaBrowserFileInfo.h"
#include "support/ConvertedItemsFolder.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"
#include "videodisc/VeskoMediaAssetMovie.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

std::vector<uint8_t> ReadAll(CMediaReader& reader, int32_t piece = 4096)
{
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    for (;;) {
        const int32_t got = reader.ReadSome(buffer.data(), piece);
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    return bytes;
}

class MediaReadersTest : public ::testing::Test {
protected:
    void SetUp() override { MediaReaders::Install(); }
    void TearDown() override { CMediaReader::InstallFactory(nullptr); }
    TempFolder fFolder;
};

TEST_F(MediaReadersTest, RangesAreSortedCutAndReadAsOneStreamAsDdCutsThem)
{
    const fs::path file = fFolder / "stream.bin";
    std::vector<uint8_t> bytes(1000);
    std::mt19937 noise(7);
    for (uint8_t& byte : bytes)
        byte = uint8_t(noise());
    WriteBytes(file, bytes);
    const std::vector<OffsetSizePair> ranges{{120, 100}, {100, 50}, {400, 0}, {900, 500}};
    const std::vector<OffsetSizePair> normal = CMediaReaderRegularFile::NormalizeRanges(ranges);
    ASSERT_EQ(normal.size(), 3u);
    EXPECT_EQ(normal[0].offset, 100);
    EXPECT_EQ(normal[0].size, 20);
    EXPECT_EQ(normal[1].offset, 120);
    EXPECT_EQ(normal[1].size, 100);

    const fs::path cut = fFolder / "cut.bin";
    ShellOutput("{ dd if=" + Quoted(file.string()) + " bs=1 skip=100 count=20; dd if=" +
                Quoted(file.string()) + " bs=1 skip=120 count=100; dd if=" + Quoted(file.string()) +
                " bs=1 skip=900; } 2>/dev/null > " + Quoted(cut.string()));
    const auto reader = CMediaReader::CreateMediaReader(Spec(file), false, ranges);
    reader->Open();
    // The last range claims more than the file holds: the stream ends with the file.
    EXPECT_EQ(reader->GetLength(), 20 + 100 + 100);
    reader->SetMark(0);
    std::vector<uint8_t> read = ReadAll(*reader, 7);
    EXPECT_EQ(read, ReadBytes(cut));
    // Logical position 20 is file offset 120.
    uint8_t byte = 0;
    ASSERT_EQ(reader->Read(&byte, 1, 20), 1);
    EXPECT_EQ(byte, bytes[120]);
    // A mark past the end stops there, and nothing more is read.
    reader->SetMark(5000);
    EXPECT_EQ(reader->GetMark(), reader->GetLength());
    EXPECT_EQ(reader->ReadSome(&byte, 1), 0);

    // An empty range asked for by start and end is the whole file.
    const auto whole = CMediaReader::CreateMediaReader(Spec(file), false, 500, 500);
    whole->Open();
    EXPECT_EQ(whole->GetLength(), 1000);
    EXPECT_EQ(ReadAll(*whole), bytes);
}

TEST_F(MediaReadersTest, ALogicalDistanceLeavesOutTheGapBetweenRanges)
{
    const fs::path file = fFolder / "stream.bin";
    WriteBytes(file, std::vector<uint8_t>(10000, 1));
    const CMediaReaderRegularFile reader(Spec(file), {{0, 1000}, {1500, 5000}});
    // From logical 500, 1200 bytes of the file reach file offset 1700, logical 1200: the gap goes.
    EXPECT_EQ(reader.GetLogicalRange(500, 1200), 700);
    EXPECT_EQ(reader.GetLogicalRange(100, 200), 200);
    // A gap larger than the distance, or a position past the ranges, leaves the distance as it is.
    EXPECT_EQ(reader.GetLogicalRange(500, 400), 400);
    EXPECT_EQ(reader.GetLogicalRange(500, 9000), 9000);
    EXPECT_EQ(CMediaReaderRegularFile(Spec(file)).GetLogicalRange(500, 2600), 2600);
}

TEST_F(MediaReadersTest, ATitleSetReadInUnitsIsTheSetFromItsFirstNavigationPack)
{
    TestDiscOptions options;
    options.titles = 2;
    options.seconds = 3;
    const fs::path vts = TestDisc(options) / "VIDEO_TS";
    const fs::path first = vts / "VTS_01_1.VOB";
    EXPECT_TRUE(CMediaReaderVOBFile::IsVOBFile(Spec(first)));
    const auto reader = CMediaReader::CreateMediaReader(Spec(first), true, {});
    ASSERT_NE(dynamic_cast<CMediaReaderVOBFile*>(reader.get()), nullptr);
    EXPECT_EQ(reader->GetBlockSize(), 2048);
    reader->Open();
    const fs::path out = fFolder / "read.vob";
    WriteBytes(out, ReadAll(*reader, 100000));
    const std::string expected = ShellOutput("cat " + Quoted(vts.string()) + "/VTS_01_[1-9].VOB | md5sum");
    EXPECT_EQ(ShellOutput("md5sum < " + Quoted(out.string())), expected);

    // Not read from the start on, the same file is an ordinary one.
    const auto plain = CMediaReader::CreateMediaReader(Spec(first), false, {});
    EXPECT_EQ(dynamic_cast<CMediaReaderVOBFile*>(plain.get()), nullptr);
}

// A movie asset that only collects the scene marks a reader gives it.
struct SceneAsset : VeskoMediaAssetMovie {
    void InitializeWithFileInfo(CFileInfo&) override {}
};

// Units of two sectors: a navigation pack and one sector that names the unit. The layout is that of an
// interleaved angle block, which the authoring tool of the other tests does not make.
std::vector<uint8_t> Unit(uint8_t name, uint16_t category, uint32_t nextInterleaved, uint8_t cell)
{
    std::vector<uint8_t> unit(4096, 0);
    const auto code = [&](size_t at, uint8_t id) {
        unit[at + 2] = 1;
        unit[at + 3] = id;
    };
    const auto put32 = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            unit[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
    };
    code(0, 0xBA);
    code(38, 0xBF);
    code(1024, 0xBF);
    put32(45 + 12, 0);     // start time
    put32(45 + 16, 3600);  // end time
    put32(1039, 1);        // the unit ends one sector after its navigation pack
    unit[1056] = 1;        // VOB 1
    unit[1058] = cell;
    unit[1063] = uint8_t(category >> 8);
    unit[1064] = uint8_t(category);
    put32(1069, nextInterleaved);
    code(2048, 0xBA);
    unit[2048 + 100] = name;
    return unit;
}

TEST_F(MediaReadersTest, OnlyTheFirstAngleOfAnInterleavedBlockIsDelivered)
{
    constexpr uint16_t kPart = 0x4000;
    constexpr uint16_t kEnd = 0x5000;
    // Unit names: 'a' plain, 'b'..'c' angle 1 (its end points 3 units on, to 'f'), 'd'..'e' angle 2,
    // 'f' angle 1's last, 'g' angle 2's last, 'h' plain again.
    std::vector<uint8_t> set;
    for (const auto& unit :
         {Unit('a', 0, 0, 1), Unit('b', kPart, 0, 2), Unit('c', kEnd, 6, 2), Unit('d', kPart, 0, 2),
          Unit('e', kEnd, 4, 2), Unit('f', kEnd, 0xFFFFFFFF, 2), Unit('g', kEnd, 0, 2), Unit('h', 0, 0, 3)})
        set.insert(set.end(), unit.begin(), unit.end());
    const fs::path file = fFolder / "angles.vob";
    WriteBytes(file, set);
    ASSERT_TRUE(CMediaReaderVOBFile::IsVOBFile(Spec(file)));
    const auto reader = CMediaReader::CreateMediaReader(Spec(file), true, {});
    SceneAsset asset;
    asset.AddSceneIndexTime(1);
    reader->SetMovieAsset(&asset);
    reader->Open();
    const std::vector<uint8_t> read = ReadAll(*reader, 3000);
    std::string names;
    for (size_t at = 2048 + 100; at < read.size(); at += 4096)
        names += char(read[at]);
    EXPECT_EQ(names, "abcfh");
    // A scene mark at each cell change after the first, at the play time delivered before it: the old
    // marks went when the reader opened.
    EXPECT_EQ(asset.GetSceneIndexTimes(), (std::vector<int64_t>{3600, 4 * 3600}));
}

// Damaged addresses: a jump that leads back into the unit just read, and a last unit that claims more
// sectors than the file has. Each byte comes once, and the mark stays within the stream.
TEST_F(MediaReadersTest, DamagedUnitAddressesDeliverEachByteOnce)
{
    std::vector<uint8_t> set;
    std::vector<uint8_t> last = Unit('c', 0, 0, 1);
    last[1042] = 9;  // ten sectors, of which the file holds two
    for (const auto& unit : {Unit('a', 0, 0, 1), Unit('b', 0x5000, 1, 1), last})
        set.insert(set.end(), unit.begin(), unit.end());
    const fs::path file = fFolder / "damaged.vob";
    WriteBytes(file, set);
    const auto reader = CMediaReader::CreateMediaReader(Spec(file), true, {});
    reader->Open();
    const std::vector<uint8_t> read = ReadAll(*reader, 1500);
    EXPECT_EQ(read, set);
    EXPECT_EQ(reader->GetMark(), reader->GetLength());
}

// A recording still being written: the units that reach the file after it was opened come whole, larger
// than all it held then.
TEST_F(MediaReadersTest, UnitsWrittenAfterTheOpenAreReadWhole)
{
    const std::vector<uint8_t> first = Unit('a', 0, 0, 1);
    const fs::path file = fFolder / "growing.vob";
    WriteBytes(file, first);
    const auto reader = CMediaReader::CreateMediaReader(Spec(file), true, {});
    reader->Open();
    std::vector<uint8_t> large = Unit('b', 0, 0, 1);
    large[1042] = 19;  // twenty sectors
    for (size_t i = large.size(); i < 20 * 2048; ++i)
        large.push_back(uint8_t(i % 251));
    std::vector<uint8_t> set = first;
    for (const auto& unit : {large, Unit('c', 0, 0, 1)})
        set.insert(set.end(), unit.begin(), unit.end());
    WriteBytes(file, set);
    EXPECT_EQ(ReadAll(*reader, 1500), set);
}

TEST_F(MediaReadersTest, ASeekElsewhereEndsUnitReadingAndTheStartOrTheMarkKeepsIt)
{
    const fs::path first = TestDisc() / "VIDEO_TS" / "VTS_01_1.VOB";
    const std::vector<uint8_t> file = ReadBytes(first);
    CMediaReaderVOBFile reader(Spec(first));
    reader.SetSequencialOnly(true);
    reader.Open();
    std::vector<uint8_t> piece(5000);
    ASSERT_EQ(reader.ReadSome(piece.data(), 5000), 5000);
    reader.SetMark(reader.GetMark());
    reader.SetMark(0);
    ASSERT_EQ(reader.ReadSome(piece.data(), 5000), 5000);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), file.begin() + 5000));
    // A seek into the middle reads the bytes there, as a plain file does.
    reader.SetMark(123456);
    ASSERT_EQ(reader.ReadSome(piece.data(), 5000), 5000);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), file.begin() + 123456));
}

TEST_F(MediaReadersTest, NavigationPackTests)
{
    std::vector<uint8_t> sector(2048, 0);
    const auto code = [&](size_t at, uint8_t id) {
        sector[at + 2] = 1;
        sector[at + 3] = id;
    };
    code(0, 0xBA);
    EXPECT_TRUE(CMediaReaderVOBFile::SectorIsMPEGSector(sector.data()));
    EXPECT_FALSE(CMediaReaderVOBFile::SectorIsNV_PCK(sector.data(), false));
    code(38, 0xBF);
    code(1024, 0xBF);
    EXPECT_TRUE(CMediaReaderVOBFile::SectorIsNV_PCK(sector.data(), false));
    EXPECT_FALSE(CMediaReaderVOBFile::SectorIsNV_PCK(sector.data(), true));
    // Two sectors whose first is a navigation pack with no unit end: no VOB file.
    const fs::path file = fFolder / "short.vob";
    std::vector<uint8_t> two = sector;
    two.resize(4096);
    WriteBytes(file, two);
    EXPECT_FALSE(CMediaReaderVOBFile::IsVOBFile(Spec(file)));
    sector[1042] = 1;
    EXPECT_TRUE(CMediaReaderVOBFile::SectorIsNV_PCK(sector.data(), true));
}

// A title the browser exported keeps its description beside it and is read as the file it is, not as a
// raw VOB file; a description placed beside a VOB file anywhere else changes nothing.
TEST_F(MediaReadersTest, AnExportWithItsDescriptionIsNoRawVOBFile)
{
    const fs::path converted = fFolder / "Converted Items";
    const ConvertedItemsFolder settings(converted);
    std::vector<uint8_t> set;
    for (const auto& unit : {Unit('a', 0, 0, 1), Unit('b', 0, 0, 2)})
        set.insert(set.end(), unit.begin(), unit.end());
    CMediaBrowserFileInfo description;
    description.itemID = 5;
    description.title = "Title 1";
    description.size = int64_t(set.size());
    const fs::path exported = converted / "MediaBrowserFile_0000000000000005.mpg";
    const fs::path elsewhere = fFolder / "VTS_01_1.VOB";
    for (const fs::path& file : {exported, elsewhere}) {
        WriteBytes(file, set);
        ASSERT_TRUE(description.SaveToXMLFile(Spec(file)));
    }
    EXPECT_FALSE(CMediaReaderVOBFile::IsVOBFile(Spec(exported)));
    EXPECT_TRUE(CMediaReaderVOBFile::IsVOBFile(Spec(elsewhere)));
}

}  // namespace

namespace {

// A Video CD track as a RIFF/CDXA file: the track's raw sectors from the image vcdimager makes, behind
// the 44-byte header that such files have.
fs::path MakeCDXAFile(const fs::path& folder)
{
    const fs::path movie = folder / "movie.mpg";
    ShellOutput("ffmpeg -v error -y -f lavfi -i "
                "\"testsrc2=size=352x240:rate=30000/1001:duration=4,noise=alls=10:allf=t\" "
                "-f lavfi -i \"sine=frequency=440:duration=4:sample_rate=44100\" -target ntsc-vcd " +
                Quoted(movie.string()));
    ShellOutput("cd " + Quoted(folder.string()) +
                " && vcdimager -t vcd2 -c vcd.cue -b vcd.bin movie.mpg >/dev/null");
    const std::vector<uint8_t> image = ReadBytes(folder / "vcd.bin");
    // The cue sheet puts the MPEG track at 00:06:00, 450 sectors in.
    const size_t start = size_t(450) * 2352;
    std::vector<uint8_t> file;
    const auto put32 = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file.push_back(uint8_t(value >> (8 * i)));
    };
    const auto put = [&](const char* text) { file.insert(file.end(), text, text + 4); };
    const auto size = uint32_t(image.size() - start);
    put("RIFF");
    put32(size + 36);
    put("CDXA");
    put("fmt ");
    put32(16);
    file.resize(file.size() + 16, 0);
    put("data");
    put32(size);
    file.insert(file.end(), image.begin() + std::ptrdiff_t(start), image.end());
    const fs::path track = folder / "AVSEQ01.DAT";
    WriteBytes(track, file);
    return track;
}

TEST_F(MediaReadersTest, ACDXAFileGivesTheUserDataOfItsSectorsAsCdxa2mpegDoes)
{
    const fs::path track = MakeCDXAFile(fFolder.Path());
    ASSERT_TRUE(CMediaReaderRIFFFile::IsRIFFFile(Spec(track)));
    const auto reader = CMediaReader::CreateMediaReader(Spec(track), false, {});
    auto* sectors = dynamic_cast<CMediaReaderRIFFFile*>(reader.get());
    ASSERT_NE(sectors, nullptr);
    reader->Open();
    EXPECT_EQ(reader->GetBlockSize(), 2324);
    // The track's empty sectors before the stream are left out.
    const int64_t rawSectors = int64_t(fs::file_size(track) - 44) / 2352;
    EXPECT_LT(sectors->GetBlockCount(), rawSectors);
    EXPECT_EQ(reader->GetLength(), int64_t(sectors->GetBlockCount()) * 2324);
    // Read in pieces that cross the sectors' edges.
    const std::vector<uint8_t> read = ReadAll(*reader, 1000);
    EXPECT_EQ(int64_t(read.size()), reader->GetLength());
    const fs::path theirs = fFolder / "theirs.mpg";
    ShellOutput("cdxa2mpeg " + Quoted(track.string()) + " " + Quoted(theirs.string()) + " 2>/dev/null");
    const std::vector<uint8_t> expected = ReadBytes(theirs);
    ASSERT_GE(read.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), read.begin()));
    const fs::path ours = fFolder / "ours.mpg";
    WriteBytes(ours, read);
    EXPECT_EQ(
        ShellOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + Quoted(ours.string())),
        "mpeg1video\nmp2\n");

    // A RIFF file of another form is no CDXA file.
    const fs::path wave = fFolder / "tone.wav";
    ShellOutput("ffmpeg -v error -y -f lavfi -i sine=duration=1 " + Quoted(wave.string()));
    EXPECT_FALSE(CMediaReaderRIFFFile::IsRIFFFile(Spec(wave)));
}

}  // namespace
