// DVD-Video discs read through the simple file systems: dvdauthor makes the discs, lsdvd says what their
// titles and chapters are, ffmpeg judges the flattened streams.
#include "DvdFixtures.h"
#include "browser/dvd/CDVDVideoFlattener.h"
#include "browser/dvd/CSimpleFileSystemDVDServer.h"
#include "browser/dvd/DVDVideoLib.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr double kTicks = 90000.0;

// Collects the flattened stream in memory, or in a file; reads the title through its file system.
class Client : public CDVDVideoFlattenerClient {
public:
    Client(const CDVDVideoSectors& sectors, CSimpleFileSystem& fs) : fSectors(sectors), fFS(fs) {}

    int32_t ReadDVDVideoData(void* buffer, int32_t& length, void*) override
    {
        const int32_t read = fSectors.Read(&fFS, fPosition, length, buffer);
        if (read < 0)
            return read;
        if (read != length)
            return kErrEndOfFile;
        fPosition += read;
        return 0;
    }
    int32_t WriteDVDVideoData(void* buffer, int32_t length, void*) override
    {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        out.insert(out.end(), bytes, bytes + length);
        return 0;
    }

    std::vector<uint8_t> out;

private:
    const CDVDVideoSectors& fSectors;
    CSimpleFileSystem& fFS;
    int64_t fPosition = 0;
};

double Probe(const fs::path& file)
{
    return std::stod(
        ShellOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(file)));
}

}  // namespace

// The disc's titles, chapters and lengths are those lsdvd reads, its ids are distinct and keep bit 23 of
// their high word clear, and the title and chapter sectors add up.
TEST(DVDVideoDisc, TitlesAndChaptersAreTheOnesLsdvdReads)
{
    const fs::path& folder = dvdfixtures::TwoTitleSets();
    const std::vector<dvdfixtures::LsdvdTitle> expected = dvdfixtures::Lsdvd(folder);
    ASSERT_EQ(expected.size(), 2u);
    CSimpleFileSystemBigFile files(kSimpleFileSystemFolder, folder.string());
    std::unique_ptr<CDVDVideoDisc> disc = CDVDVideoDisc::CreateFromFileSystem(&files);
    ASSERT_NE(disc, nullptr);
    const std::vector<CDVDVideoTitle>& titles = *disc->GetTitles();
    ASSERT_EQ(titles.size(), expected.size());
    std::vector<int64_t> ids{disc->GetUniqueID()};
    for (size_t t = 0; t < titles.size(); ++t) {
        SCOPED_TRACE(t);
        const CDVDVideoTitle& title = titles[t];
        EXPECT_NEAR(double(title.GetDuration()) / kTicks, expected[t].seconds, 0.05);
        ASSERT_EQ(title.GetClips().size(), expected[t].chapters.size());
        EXPECT_EQ(CDVDVideoLib::GetTitleIDFromUniqueID(title.GetUniqueID()), int32_t(t + 1));
        int64_t clipBytes = 0;
        for (size_t c = 0; c < title.GetClips().size(); ++c) {
            const CDVDVideoClip& clip = title.GetClips()[c];
            EXPECT_NEAR(double(clip.GetDuration()) / kTicks, expected[t].chapters[c], 0.05);
            EXPECT_EQ(clip.GetChapterNum(), int32_t(c + 1));
            EXPECT_EQ(CDVDVideoLib::GetClipIDFromUniqueID(clip.GetUniqueID()), int32_t(c + 1));
            clipBytes += clip.GetSize();
            ids.push_back(clip.GetUniqueID());
        }
        EXPECT_EQ(clipBytes, title.GetSize());
        ids.push_back(title.GetUniqueID());
        EXPECT_EQ(title.GetFormatInfo().videoStandard, kDVDVideoStandardPAL);
        EXPECT_EQ(title.GetFormatInfo().width, 720);
        EXPECT_EQ(title.GetFormatInfo().height, 576);
        ASSERT_EQ(title.GetFormatInfo().audioCount, 1);
    }
    EXPECT_EQ(titles[0].GetFormatInfo().audio[0].coding, kDVDAudioCodingAC3);
    EXPECT_EQ(titles[0].GetFormatInfo().audio[0].streamNumber, 0x80);
    EXPECT_EQ(titles[1].GetFormatInfo().audio[0].coding, kDVDAudioCodingMPEG);
    EXPECT_EQ(titles[1].GetFormatInfo().audio[0].streamNumber, 0xC0);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    for (int64_t id : ids) {
        EXPECT_EQ(id & CDVDVideoLib::kListBit, 0);
        EXPECT_GT(id, 0);
    }
}

// A title whose chapters lie in two program chains has the chapters of both, as lsdvd reads them from the
// same footage authored as two titles, and its stream plays both chains.
TEST(DVDVideoDisc, ATitleOfTwoProgramChainsHoldsBoth)
{
    const std::vector<dvdfixtures::LsdvdTitle> apart =
        dvdfixtures::Lsdvd(dvdfixtures::TwoTitlesOfASet(false));
    ASSERT_EQ(apart.size(), 2u);
    std::vector<double> chapters = apart[0].chapters;
    chapters.insert(chapters.end(), apart[1].chapters.begin(), apart[1].chapters.end());

    CSimpleFileSystemBigFile files(kSimpleFileSystemFolder, dvdfixtures::TwoTitlesOfASet(true).string());
    const std::unique_ptr<CDVDVideoDisc> disc = CDVDVideoDisc::CreateFromFileSystem(&files);
    ASSERT_NE(disc, nullptr);
    ASSERT_EQ(disc->GetTitles()->size(), 1u);
    const CDVDVideoTitle& title = disc->GetTitles()->front();
    EXPECT_NEAR(double(title.GetDuration()) / kTicks, apart[0].seconds + apart[1].seconds, 0.05);
    ASSERT_EQ(title.GetClips().size(), chapters.size());
    int64_t clipBytes = 0;
    for (size_t c = 0; c < chapters.size(); ++c) {
        EXPECT_NEAR(double(title.GetClips()[c].GetDuration()) / kTicks, chapters[c], 0.05) << c;
        EXPECT_EQ(title.GetClips()[c].GetChapterNum(), int32_t(c + 1));
        clipBytes += title.GetClips()[c].GetSize();
    }
    EXPECT_EQ(clipBytes, title.GetSize());

    TempFolder temp;
    Client client(title, files);
    CDVDVideoFlattener flattener(&client, title.GetSize(), nullptr);
    ASSERT_EQ(flattener.Flatten(), 0);
    const fs::path movie = temp / "joined.mpg";
    WriteBytes(movie, client.out);
    EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(movie) + " -f null - 2>&1"), "");
    // Each chain's timestamps start again, as they do on discs, so the pictures are counted.
    const int64_t frames = DecodedPictures(movie);
    EXPECT_NEAR(double(frames) / 25.0, apart[0].seconds + apart[1].seconds, 0.1);
}

// The same navigation with other VOBs is another disc: its ids differ.
TEST(DVDVideoDisc, ADiscWhoseVobsDifferHasOtherIds)
{
    TempFolder temp;
    dvdfixtures::CopyVideoTS(dvdfixtures::TwoTitleSets(), temp.Path());
    CSimpleFileSystemBigFile files(kSimpleFileSystemFolder, temp.Path().string());
    const Int64 before = CDVDVideoDisc::CreateFromFileSystem(&files)->GetUniqueID();
    files.StopAccess(false);
    fs::resize_file(temp / "VIDEO_TS" / "VTS_02_1.VOB",
                    fs::file_size(temp / "VIDEO_TS" / "VTS_02_1.VOB") - 2048);
    const std::unique_ptr<CDVDVideoDisc> changed = CDVDVideoDisc::CreateFromFileSystem(&files);
    ASSERT_NE(changed, nullptr);
    EXPECT_NE(changed->GetUniqueID(), before);
}

// No disc where the navigation files are missing or damaged.
TEST(DVDVideoDisc, NoDiscWithoutReadableNavigation)
{
    TempFolder temp;
    CSimpleFileSystemBigFile empty(kSimpleFileSystemFolder, temp.Path().string());
    EXPECT_EQ(CDVDVideoDisc::CreateFromFileSystem(&empty), nullptr);
    dvdfixtures::CopyVideoTS(dvdfixtures::TwoTitleSets(), temp.Path());
    {
        std::fstream ifo(temp / "VIDEO_TS" / "VIDEO_TS.IFO", std::ios::in | std::ios::out | std::ios::binary);
        ifo.write("GARBAGE-GARBAGE", 15);
    }
    CSimpleFileSystemBigFile damaged(kSimpleFileSystemFolder, temp.Path().string());
    EXPECT_EQ(CDVDVideoDisc::CreateFromFileSystem(&damaged), nullptr);
}

// A disc read only in part, or not at all, says why: each damage a user's copy of a disc meets, made to
// a disc that dvdauthor authored.
TEST(DVDVideoDisc, ADiscNotReadSaysWhy)
{
    const auto remove = [](const fs::path& file) { fs::remove(file); };
    const auto garbage = [](const fs::path& file) {
        std::fstream ifo(file, std::ios::in | std::ios::out | std::ios::binary);
        ifo.write("GARBAGE-GARBAGE", 15);
    };
    const auto halve = [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); };
    struct Damage {
        std::vector<std::string> files;
        void (*damage)(const fs::path&);
        bool disc;  // whether the rest is still a disc
        const char* why;
    };
    const Damage table[] = {
        {{"VIDEO_TS.IFO", "VIDEO_TS.BUP"}, remove, false, "VIDEO_TS.IFO is missing"},
        {{"VIDEO_TS.IFO", "VIDEO_TS.BUP"}, garbage, false, "cannot be read"},
        {{"VTS_02_0.IFO", "VTS_02_0.BUP"}, remove, false, "VTS_02_0.IFO is missing"},
        {{"VTS_01_1.VOB"}, halve, true, "the VOBs of title set 1 are cut short"},
        {{"VTS_02_1.VOB"}, remove, true, "VTS_02_1.VOB is missing"},
    };
    for (const Damage& test : table) {
        TempFolder temp;
        dvdfixtures::CopyVideoTS(dvdfixtures::TwoTitleSets(), temp.Path());
        for (const std::string& file : test.files)
            test.damage(temp / "VIDEO_TS" / file);
        CSimpleFileSystemBigFile files(kSimpleFileSystemFolder, temp.Path().string());
        std::string why;
        const std::unique_ptr<CDVDVideoDisc> disc = CDVDVideoDisc::CreateFromFileSystem(&files, &why);
        EXPECT_EQ(disc != nullptr, test.disc) << test.why;
        EXPECT_THAT(why, testing::HasSubstr(test.why));
    }
    // A whole disc has nothing to say.
    CSimpleFileSystemBigFile whole(kSimpleFileSystemFolder, dvdfixtures::TwoTitleSets().string());
    std::string why = "unset";
    ASSERT_NE(CDVDVideoDisc::CreateFromFileSystem(&whole, &why), nullptr);
    EXPECT_EQ(why, "");
}

// Reads near the end of a file are cut at the end, a missing file reads nothing and opens nothing,
// names are found without regard to case, and a name never leaves the root.
TEST(DVDVideoFileSystem, ReadsStayInTheFileAndTheRoot)
{
    TempFolder temp;
    WriteText(temp / "video_ts" / "a.bin", "0123456789");
    WriteText(temp / "outside.bin", "secret");
    CSimpleFileSystemBigFile files(kSimpleFileSystemFolder, (temp / "video_ts").string());
    char buffer[16] = {};
    EXPECT_EQ(files.Read("A.BIN", 6, 10, buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(files.Read("a.bin", 10, 10, buffer), 0);
    EXPECT_EQ(files.Read("a.bin", 99, 10, buffer), 0);
    EXPECT_EQ(files.GetFileSize("a.bin"), 10);
    EXPECT_EQ(files.GetFileSize("missing.bin"), 0);
    EXPECT_FALSE(files.HasOpenFile());
    EXPECT_EQ(files.Read("a.bin", 0, 2, buffer), 2);
    EXPECT_TRUE(files.HasOpenFile());
    EXPECT_EQ(files.GetFileSize("../outside.bin"), 0);
    EXPECT_EQ(files.Read("../outside.bin", 0, 6, buffer), 0);
}

// A folder is dirty until it is seen, and again when a VIDEO_TS folder's files change in it.
TEST(DVDVideoFileSystem, AFolderIsDirtyWhenItsVideoTSChanges)
{
    TempFolder temp;
    CSimpleFileSystemBigFile files(kSimpleFileSystemFolder, temp.Path().string());
    EXPECT_TRUE(files.IsDirty());
    files.SetDirty(false);
    EXPECT_FALSE(files.IsDirty());
    WriteText(temp / "VIDEO_TS" / "VIDEO_TS.IFO", "x");
    files.SetDirty(false);
    // A copy going on: the file grows but the folders' entries stay as they were.
    {
        std::ofstream more(temp / "VIDEO_TS" / "VIDEO_TS.IFO", std::ios::app);
        more << "more";
    }
    EXPECT_TRUE(files.IsDirty());
    files.SetDirty(true);
    EXPECT_TRUE(files.IsDirty());
}

// A title without angles comes out pack for pack, its navigation packs cleared where a player is
// steered, and ffmpeg decodes it whole.
TEST(DVDVideoFlattener, ATitleWithoutAnglesComesOutPackForPack)
{
    TempFolder temp;
    CSimpleFileSystemBigFile files(kSimpleFileSystemFolder, dvdfixtures::TwoTitleSets().string());
    const std::unique_ptr<CDVDVideoDisc> disc = CDVDVideoDisc::CreateFromFileSystem(&files);
    ASSERT_NE(disc, nullptr);
    const CDVDVideoTitle& title = disc->GetTitles()->at(1);
    Client client(title, files);
    CDVDVideoFlattener flattener(&client, title.GetSize() + 1000, nullptr);
    ASSERT_EQ(flattener.Flatten(), 0);
    ASSERT_EQ(int64_t(client.out.size()), title.GetSize());
    std::vector<uint8_t> raw(client.out.size());
    ASSERT_EQ(title.Read(&files, 0, int32_t(raw.size()), raw.data()), int32_t(raw.size()));
    size_t navPacks = 0;
    for (size_t at = 0; at < raw.size(); at += 2048) {
        const bool nav = raw[at + 0x26] == 0 && raw[at + 0x29] == 0xBF && raw[at + 0x2C] == 0;
        if (!nav) {
            EXPECT_EQ(std::memcmp(&raw[at], &client.out[at], 2048), 0) << at;
            continue;
        }
        ++navPacks;
        EXPECT_EQ(std::memcmp(&raw[at], &client.out[at], 105), 0);
        EXPECT_TRUE(
            std::all_of(&client.out[at + 1577], &client.out[at + 2048], [](uint8_t b) { return b == 0; }));
    }
    EXPECT_GT(navPacks, 4u);
    const fs::path movie = temp / "title2.mpg";
    WriteBytes(movie, client.out);
    EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(movie) + " -f null - 2>&1"), "");
    EXPECT_NEAR(Probe(movie), double(title.GetDuration()) / kTicks, 0.5);
}

// Of a two-angle block only the first angle comes out: the stream plays for the title's time, not twice
// that. (dvdauthor lays the angles one after the other; interleaved units are the made-up case below.)
TEST(DVDVideoFlattener, OnlyTheFirstAngleComesOut)
{
    TempFolder temp;
    CSimpleFileSystemBigFile files(kSimpleFileSystemFolder, dvdfixtures::TwoAngles().string());
    const std::unique_ptr<CDVDVideoDisc> disc = CDVDVideoDisc::CreateFromFileSystem(&files);
    ASSERT_NE(disc, nullptr);
    const CDVDVideoTitle& title = disc->GetTitles()->at(0);
    ASSERT_EQ(title.GetAnglesCount(), 2);
    Client client(title, files);
    CDVDVideoFlattener flattener(&client, title.GetSize(), nullptr);
    ASSERT_EQ(flattener.Flatten(), 0);
    const auto vobs = int64_t(fs::file_size(dvdfixtures::TwoAngles() / "VIDEO_TS" / "VTS_01_1.VOB"));
    EXPECT_LT(int64_t(client.out.size()), vobs);
    const fs::path movie = temp / "angle1.mpg";
    WriteBytes(movie, client.out);
    EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(movie) + " -f null - 2>&1"), "");
    EXPECT_NEAR(Probe(movie), double(title.GetDuration()) / kTicks, 0.5);

    // The angle block's chapter is one piece per angle; the second plays the other angle's pictures.
    const std::vector<CDVDVideoClip>& clips = title.GetClips();
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].GetAngleNum(), 1);
    EXPECT_EQ(clips[1].GetAngleNum(), 2);
    EXPECT_EQ(clips[1].GetChapterNum(), 1);
    Client second(clips[1], files);
    CDVDVideoFlattener angle2(&second, clips[1].GetSize(), nullptr);
    ASSERT_EQ(angle2.Flatten(), 0);
    EXPECT_NE(second.out, client.out);
    const fs::path other = temp / "angle2.mpg";
    WriteBytes(other, second.out);
    EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(other) + " -f null - 2>&1"), "");
    EXPECT_NEAR(Probe(other), double(clips[1].GetDuration()) / kTicks, 0.5);
}

// Made-up sectors: leading empty sectors go, later ones stay; a partial last sector is ignored; the
// title ending early is an error; a navigation pack whose next unit lies behind its own end fails the
// flattening instead of dropping the rest of the title.
TEST(DVDVideoFlattener, EmptySectorsShortTitlesAndDamagedNavigation)
{
    // A navigation pack as a title's first sector of a title set is: taken from the fixture.
    CSimpleFileSystemBigFile files(kSimpleFileSystemFolder, dvdfixtures::TwoTitleSets().string());
    std::vector<uint8_t> nav(2048);
    ASSERT_EQ(files.Read("VIDEO_TS/VTS_01_1.VOB", 0, 2048, nav.data()), 2048);
    auto set32 = [](std::vector<uint8_t>& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    set32(nav, 1039, 0);  // the unit is the pack alone
    std::vector<uint8_t> data(2048, 0x5A);
    data[0] = 0;
    data[1] = 0;
    data[2] = 1;
    data[3] = 0xBA;
    const std::vector<uint8_t> zero(2048, 0);

    struct Memory : CDVDVideoFlattenerClient {
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
        size_t at = 0;
        int32_t ReadDVDVideoData(void* buffer, int32_t& length, void*) override
        {
            if (at + size_t(length) > in.size())
                return kErrEndOfFile;
            std::memcpy(buffer, in.data() + at, size_t(length));
            at += size_t(length);
            return 0;
        }
        int32_t WriteDVDVideoData(void* buffer, int32_t length, void*) override
        {
            out.insert(out.end(), static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
            return 0;
        }
    };
    auto flatten = [](const std::vector<std::vector<uint8_t>>& sectors, int64_t extra, int32_t& result) {
        Memory memory;
        for (const auto& s : sectors)
            memory.in.insert(memory.in.end(), s.begin(), s.end());
        CDVDVideoFlattener flattener(&memory, int64_t(memory.in.size()) + extra, nullptr);
        result = flattener.Flatten();
        return memory.out.size() / 2048;
    };
    int32_t result = 0;
    EXPECT_EQ(flatten({zero, zero, data, zero, data}, 0, result), 3u);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(flatten({data, data}, 1000, result), 2u);
    EXPECT_EQ(result, 0);
    flatten({data, data}, 4096, result);
    EXPECT_EQ(result, kErrEndOfFile);

    // An interleaved unit of two sectors whose next unit starts 3 sectors on: one sector is dropped.
    std::vector<uint8_t> interleaved = nav;
    set32(interleaved, 1065, 1);
    set32(interleaved, 1069, 3);
    EXPECT_EQ(flatten({interleaved, data, data, data}, 0, result), 3u);
    EXPECT_EQ(result, 0);
    std::vector<uint8_t> backwards = nav;
    set32(backwards, 1065, 3);
    set32(backwards, 1069, 1);
    flatten({backwards, data, data, data, data, data}, 0, result);
    EXPECT_EQ(result, kErrBadNavPack);
}
