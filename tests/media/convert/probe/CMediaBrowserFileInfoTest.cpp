// The browser's description beside an exported file: written as a property list that xmllint and
// Python's plistlib accept, read back from lists that plistlib writes, and trusted by probing only in
// the converted-items folder and only for a file of the size it gives.
#include "media/convert/probe/CMediaBrowserFileInfo.h"

#include "media/convert/probe/CFileInfo.h"
#include "support/ConvertedItemsFolder.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// The packed characters of "ac-3" are 0x61632D33, or 1633889587 in decimal, which is how the
// hand-written dictionaries below spell the same format.
constexpr int32_t kAC3 = int32_t(platform::FourCharCode("ac-3"));
constexpr int32_t kMPEGAudio = int32_t(platform::FourCharCode("m1a "));

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// A description with its fields filled in, so that a value lost or swapped on the way through the
// file is likely to break the final equality. Times are in 90 kHz ticks.
CMediaBrowserFileInfo ExportedTitle()
{
    CMediaBrowserFileInfo info;
    // Needs more than the 53 bits a double holds exactly, so a reader that went through floating
    // point would change it. The same digits appear in the movie's file name in the first test.
    info.itemID = 0x0123456789ABCDEFLL;
    info.title = "Coastal Birds";
    info.title2 = "Title 3, Chapter 2 – Ünder the cliffs";
    info.size = 7340032;
    // Two hours and 4501 ticks, about 50 ms more, so that rounding to whole seconds would show.
    info.duration = 90000LL * 3600 * 2 + 4501;
    info.thumbnailTime = 90000 * 60;
    info.aspectRatio = CMediaBrowserFileInfo::kAspect16x9;
    info.chapters = {0, 90000 * 312, 90000LL * 3600 * 2};
    // Two letters packed into 16 bits: 0x656E is "en" and 0x6672 is "fr".
    info.audioLanguageCodes = {0x656E, 0x6672};
    // Filled by position: format, channels, duration, sample rate, layer, protection, data rate,
    // coding mode, sample size, PID, language. Reordering the struct's fields would silently shift
    // these values.
    MediaBrowserFileAudioInfo ac3{kAC3, 6, info.duration, 48000, 2, 0, 0, 7, 16, 0x80, 0x656E};
    MediaBrowserFileAudioInfo mpeg{kMPEGAudio, 2, info.duration, 48000, 2, 0, 224000, 0, 16, 0xC1, 0x6672};
    info.audioStreams = {ac3, mpeg};
    return info;
}

// What plistlib reads from a side-car, as JSON.
QJsonObject PlistlibRead(const fs::path& sideCar)
{
    // The script sits in single quotes for the shell and so uses double quotes inside. json.dumps
    // escapes characters beyond ASCII, so the title's Ü survives whatever encoding the output has.
    const std::string json = ShellOutput("python3 -c 'import json,plistlib,sys; "
                                         "print(json.dumps(plistlib.load(open(sys.argv[1],\"rb\"))))' " +
                                         Quoted(sideCar.string()));
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

// A side-car that plistlib writes from a Python dictionary literal.
void PlistlibWrite(const fs::path& sideCar, const std::string& dictionary)
{
    // The dictionary is pasted into a single-quoted shell argument, so it must be a Python literal
    // without an apostrophe.
    ShellOutput("python3 -c 'import plistlib,sys; plistlib.dump(" + dictionary +
                ", open(sys.argv[1],\"wb\"))' " + Quoted(sideCar.string()));
}

// The closing brace is left off on purpose for callers to append either "}" or more keys and then
// "}".
const char kMinimal[] = "{\"Item ID\": 7, \"Title\": \"Harbour\", \"Size\": 2048, \"Duration\": 450000";

}  // namespace

TEST(MediaBrowserFileInfo, WrittenListIsReadTheSameByXmllintPlistlibAndItself)
{
    TempFolder folder;
    const fs::path movie = folder / "MediaBrowserFile_0123456789ABCDEF.mpg";
    // The movie holds a few bytes of text while its description claims 7340032, which is fine
    // here: plain saving and loading do not compare the size with the file.
    WriteText(movie, "not read here");
    const CMediaBrowserFileInfo written = ExportedTitle();
    ASSERT_TRUE(written.SaveToXMLFile(Spec(movie)));
    const fs::path sideCar = folder / "MediaBrowserFile_0123456789ABCDEF.mpg.xml";
    // The side-car is the movie's full name with ".xml" added, and saving leaves nothing else
    // behind in the folder.
    EXPECT_EQ(SortedNames(folder.Path()),
              (std::vector<std::string>{movie.filename().string(), sideCar.filename().string()}));

    EXPECT_EQ(Shell("xmllint --noout " + Quoted(sideCar.string())).status, 0);
    const QJsonObject read = PlistlibRead(sideCar);
    EXPECT_EQ(read["Item ID"].toInteger(), written.itemID);
    EXPECT_EQ(read["Title2"].toString().toStdString(), written.title2.UTF8());
    EXPECT_EQ(read["Size"].toInteger(), written.size);
    EXPECT_EQ(read["Duration"].toInteger(), written.duration);
    EXPECT_EQ(read["Thumbnail"].toInteger(), written.thumbnailTime);
    EXPECT_EQ(read["AspectRatio"].toString(), QString("16x9"));
    const QJsonArray chapters = read["Chapters"].toArray();
    // An ASSERT, because the loop below indexes the written chapters by the positions read.
    ASSERT_EQ(size_t(chapters.size()), written.chapters.size());
    for (qsizetype i = 0; i < chapters.size(); ++i)
        EXPECT_EQ(chapters[i].toInteger(), written.chapters[size_t(i)]);
    const QJsonArray streams = read["FileAudioInfos"].toArray();
    ASSERT_EQ(streams.size(), 2);
    EXPECT_EQ(streams[0].toObject()["Format"].toInteger(), kAC3);
    EXPECT_EQ(streams[1].toObject()["DataRate"].toInteger(), 224000);
    EXPECT_EQ(streams[1].toObject()["PID"].toInteger(), 0xC1);

    CMediaBrowserFileInfo loaded;
    ASSERT_TRUE(loaded.LoadFromXMLFile(Spec(movie)));
    EXPECT_EQ(loaded, written);

    // Written again with less: the old list gives way whole, and empty lists stay lists.
    CMediaBrowserFileInfo chapter;
    chapter.itemID = 9;
    chapter.title = "Coastal Birds";
    // A value with no text of its own: the writer leaves the key out, as checked below.
    chapter.aspectRatio = 2;
    ASSERT_TRUE(chapter.SaveToXMLFile(Spec(movie)));
    const QJsonObject again = PlistlibRead(sideCar);
    EXPECT_FALSE(again.contains("AspectRatio"));
    EXPECT_TRUE(again["Chapters"].isArray() && again["Chapters"].toArray().isEmpty());
    EXPECT_TRUE(again["FileAudioInfos"].isArray() && again["FileAudioInfos"].toArray().isEmpty());
    // Loads into an object still holding the first description, so its chapters, streams and
    // second title have to be cleared by the load, not just left unset.
    ASSERT_TRUE(loaded.LoadFromXMLFile(Spec(movie)));
    // A list without the key reads back as 4x3, so the expected value is changed from 2 before
    // comparing.
    chapter.aspectRatio = CMediaBrowserFileInfo::kAspect4x3;
    EXPECT_EQ(loaded, chapter);
}

TEST(MediaBrowserFileInfo, ListsFromAnotherWriterLoadByTheirRequiredKeys)
{
    TempFolder folder;
    const fs::path movie = folder / "Harbour.mpg";
    const TFSSpec spec = Spec(movie);
    struct Case {
        const char* what;
        std::string dictionary;  // a Python literal; empty: no side-car at all
        bool loads;
        int32_t aspect;
        size_t streams;
    };
    // For the rows that do not load, the last two columns are not looked at. In the row with three
    // streams, PID 128 has no language, 129 is complete, and 130 gives its format as text instead
    // of a number, so 129 alone is kept.
    const std::vector<Case> cases = {
        {"the four required keys alone", std::string(kMinimal) + "}", true, 0, 0},
        {"no second title", std::string(kMinimal) + ", \"AspectRatio\": \"16x9\"}", true, 1, 0},
        {"aspect in other letters", std::string(kMinimal) + ", \"AspectRatio\": \"16X9\"}", true, 0, 0},
        {"aspect of another text", std::string(kMinimal) + ", \"AspectRatio\": \"wide\"}", true, 0, 0},
        {"no item id", "{\"Title\": \"Harbour\", \"Size\": 2048, \"Duration\": 450000}", false, 0, 0},
        {"a title that is no text", "{\"Item ID\": 7, \"Title\": 5, \"Size\": 2048, \"Duration\": 1}", false,
         0, 0},
        {"a list for a root", "[1, 2]", false, 0, 0},
        {"a stream without its language dropped, the others kept",
         std::string(kMinimal) + ", \"FileAudioInfos\": [" +
             "{\"Format\": 1633889587, \"Channels\": 2, \"Duration\": 450000, \"SampleRate\": 48000, "
             "\"Layer\": 2, \"Protection\": 0, \"DataRate\": 0, \"CodingMode\": 2, \"SampleSize\": 16, "
             "\"PID\": 128},"
             "{\"Format\": 1633889587, \"Channels\": 6, \"Duration\": 450000, \"SampleRate\": 48000, "
             "\"Layer\": 2, \"Protection\": 0, \"DataRate\": 0, \"CodingMode\": 7, \"SampleSize\": 16, "
             "\"PID\": 129, \"LanguageCode\": 25966},"
             "{\"Format\": \"ac-3\", \"Channels\": 6, \"Duration\": 450000, \"SampleRate\": 48000, "
             "\"Layer\": 2, \"Protection\": 0, \"DataRate\": 0, \"CodingMode\": 7, \"SampleSize\": 16, "
             "\"PID\": 130, \"LanguageCode\": 25966}]}",
         true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlistlibWrite(folder / "Harbour.mpg.xml", c.dictionary);
        CMediaBrowserFileInfo info;
        // A title set beforehand shows whether a refused list leaves the object as it was.
        info.title = "before";
        EXPECT_EQ(info.LoadFromXMLFile(spec), c.loads);
        if (!c.loads) {
            EXPECT_EQ(info.title, TCFString("before"));
            continue;
        }
        EXPECT_EQ(info.title, TCFString("Harbour"));
        EXPECT_TRUE(info.title2.IsEmpty());
        EXPECT_EQ(info.size, 2048);
        EXPECT_EQ(info.aspectRatio, c.aspect);
        ASSERT_EQ(info.audioStreams.size(), c.streams);
        if (c.streams == 1) {
            EXPECT_EQ(info.audioStreams[0].pid, 129);
        }
    }

    // XML that breaks off inside a key, followed by no side-car at all: both loads fail and leave
    // the object equal to a new one.
    WriteText(folder / "Harbour.mpg.xml", "<?xml version=\"1.0\"?><plist><dict><key>Item ID");
    CMediaBrowserFileInfo damaged;
    EXPECT_FALSE(damaged.LoadFromXMLFile(spec));
    fs::remove(folder / "Harbour.mpg.xml");
    EXPECT_FALSE(damaged.LoadFromXMLFile(spec));
    EXPECT_EQ(damaged, CMediaBrowserFileInfo());
}

// Gives each test a converted-items folder known to the settings, a folder outside it, and two
// seconds of footage to place with a side-car.
class TrustedSideCar : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = std::make_unique<ConvertedItemsFolder>(converted);
        fs::create_directories(elsewhere);
        // Grainy footage with sound, as a disc's title flattened into one program stream.
        const std::string made = (home / "made.mpg").string();
        ShellOutput(
            "ffmpeg -v error -y -f lavfi -i testsrc2=s=720x480:r=30000/1001:d=2,noise=alls=20:allf=t "
            "-f lavfi -i sine=f=440:r=48000:d=2 -c:v mpeg2video -b:v 3000k -c:a mp2 -b:a 192k -f vob " +
            Quoted(made));
        // Taken from the finished footage, since a side-car must give exactly this size to be
        // trusted.
        fileSize = int64_t(fs::file_size(made));
    }
    void TearDown() override { settings.reset(); }

    // The footage at `path` with a side-car giving it an hour of play time and `size` bytes.
    void Place(const fs::path& path, int64_t size)
    {
        fs::copy_file(home / "made.mpg", path, fs::copy_options::overwrite_existing);
        CMediaBrowserFileInfo info;
        info.itemID = 3;
        info.title = "Night Ferry";
        info.size = size;
        // An hour claimed for two seconds of footage: the duration a probe reports then tells
        // whether it came from the side-car or from the stream.
        info.duration = kHour;
        info.thumbnailTime = 90000;
        info.chapters = {0, 90000};
        ASSERT_TRUE(info.SaveToXMLFile(Spec(path)));
    }

    static constexpr int64_t kHour = 90000LL * 3600;
    TempFolder home;
    // These paths are built from home when the fixture is constructed, so home has to stay
    // declared before them.
    fs::path converted = home / "Documents" / "Converted Items";
    fs::path elsewhere = home / "Downloads";
    std::unique_ptr<ConvertedItemsFolder> settings;
    int64_t fileSize = 0;
};

TEST_F(TrustedSideCar, ProbingTakesOnlyTheConvertedItemsFolderSideCarOfTheRightSize)
{
    struct Case {
        const char* what;
        fs::path file;
        int64_t recordedSize;  // -1: the file's own
        bool trusted;
    };
    // The sibling "Converted Items 2" and the path through ".." both begin with the trusted
    // folder's text, so a plain comparison of prefixes would wrongly accept them.
    const std::vector<Case> cases = {
        {"an export in the converted-items folder", converted / "MediaBrowserFile_0000000000000003.mpg", -1,
         true},
        {"a file in a folder inside it", converted / "Temporary" / "Title.mpg", -1, true},
        {"a file in another folder", elsewhere / "Title.mpg", -1, false},
        {"a sibling folder named like it", home / "Documents" / "Converted Items 2" / "Title.mpg", -1, false},
        {"the way up and out of it", converted / ".." / "Title.mpg", -1, false},
        {"a size that is not the file's", converted / "Resized.mpg", 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(c.file.parent_path());
        Place(c.file, c.recordedSize < 0 ? fileSize : c.recordedSize);
        const CFileInfo probed(Spec(c.file));
        // Holds in both directions: an hour where the side-car is trusted, and some other length
        // where the stream itself was read.
        EXPECT_EQ(probed.GetDuration() == kHour, c.trusted) << probed.GetDuration();
        CMediaBrowserFileInfo info;
        EXPECT_EQ(info.LoadTrustedFromXMLFile(Spec(c.file)), c.trusted);
        // The plain reader reads every one of them; only trust differs.
        EXPECT_TRUE(info.LoadFromXMLFile(Spec(c.file)));
    }

    // A link in the converted-items folder to a file elsewhere is judged by where the file lies.
    Place(elsewhere / "Linked.mpg", fileSize);
    fs::create_symlink(elsewhere / "Linked.mpg", converted / "Linked.mpg");
    // The side-car is put beside the link as well and gives the right size, so the place of the
    // file is the one reason left to refuse it.
    fs::copy_file(elsewhere / "Linked.mpg.xml", converted / "Linked.mpg.xml");
    EXPECT_FALSE(CMediaBrowserFileInfo().LoadTrustedFromXMLFile(Spec(converted / "Linked.mpg")));

    // Without settings there is no converted-items folder to trust.
    settings.reset();
    // The table's first row had this very file trusted, and it still lies there with its side-car;
    // the settings are all that changed.
    EXPECT_FALSE(CMediaBrowserFileInfo().LoadTrustedFromXMLFile(
        Spec(converted / "MediaBrowserFile_0000000000000003.mpg")));
}
