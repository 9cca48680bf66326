// TiVo recordings in the folder that the recorder's desktop software names: headers with their XML
// descriptions written by Python, program streams by ffmpeg. Only recordings are listed, titled from
// their descriptions, and a recording is previewed by the desktop's TiVo player.
#include "browser/ui/tivo/CMBTiVoSource.h"

#include "browser/readers/MediaReaders.h"
#include "browser/ui/CMediaPreview.h"
#include "browser/ui/UTiVoSupport.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ui/DesktopPlayer.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Writes a recording: the header's chunks (the description in the chunk of kind 0) before the stream.
constexpr char kMakeRecording[] = R"PY(
import struct, sys
out, stream, description, form = sys.argv[1], sys.argv[2], sys.argv[3].encode('utf-8'), int(sys.argv[4])
data = open(stream, 'rb').read()
chunk = struct.pack('>IIHH', 12 + len(description), len(description), 1, 0) + description
header = b'TiVo' + struct.pack('>H', form) + b'\0' * 4 + struct.pack('>IH', 16 + len(chunk), 1)
open(out, 'wb').write(header + chunk + data)
)PY";

// The texts go into the XML unescaped, so a caller writes special characters as entities:
// "Fishermen &amp; their boats." comes back in the tooltip as "Fishermen & their boats." An empty
// episode or about leaves its element out altogether instead of writing an empty one.
std::string Description(const std::string& title, const std::string& episode, const std::string& about)
{
    std::string program = "<title>" + title + "</title>";
    if (!episode.empty())
        program += "<episodeTitle>" + episode + "</episodeTitle>";
    if (!about.empty())
        program += "<description>" + about + "</description>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><TvBusMarshalledStruct><showing><program>" + program +
           "</program><channel><callsign>KQVR</callsign></channel></showing></TvBusMarshalledStruct>";
}

// Hears the life of a preview.
class Owner : public CMediaPreview::CMediaPreviewOwner {
public:
    // The flags of the latest start replace earlier ones, and 0 stands for none reported; closings
    // are counted, so that a second close would show.
    void MediaPreviewDidStartPlaying(uint32_t flags, CMediaPreview*) override { fFlags = flags; }
    void MediaPreviewDidClose(CMediaPreview*) override { ++fClosed; }
    uint32_t fFlags = 0;
    int fClosed = 0;
};

// Each test has its own work folder, while the encoded stream is shared. SetUp does not point the
// preferences at fFolder: a test that needs this calls NameFolderInPreferences itself.
class TiVoFolder : public testing::Test {
protected:
    void SetUp() override
    {
        MediaReaders::Install();
        fFolder = fWork / "TiVo Recordings";
        fs::create_directories(fFolder);
        // A function's static is initialised once, so ffmpeg encodes the clip for the first test
        // only. The folder is static as well, because a local one would be destroyed when the
        // lambda returns, while later tests still read the path.
        static const fs::path stream = [] {
            static TempFolder keep;
            const fs::path made = keep / "stream.mpg";
            ShellOutput(
                "ffmpeg -v error -y -f lavfi -i " +
                Quoted("testsrc2=size=352x288:rate=25:duration=3,noise=alls=12:allf=t") +
                " -f lavfi -i sine=frequency=440:duration=3 -c:v mpeg2video -b:v 2M -c:a mp2 -f vob " +
                Quoted(made.string()));
            return made;
        }();
        fStream = stream;
        WriteText(fWork / "make.py", kMakeRecording);
    }

    // The name is relative to fFolder and may include a subfolder, which must exist already since
    // Python's open creates no directories. Quoting keeps each argument whole: the folder's name
    // has a space, and the XML has angle brackets and double quotes that the shell would act on.
    // The format lands in the two bytes after the magic.
    void Record(const std::string& name, const std::string& description, int format = 4) const
    {
        ShellOutput("python3 " + Quoted((fWork / "make.py").string()) + " " +
                    Quoted((fFolder / name).string()) + " " + Quoted(fStream.string()) + " " +
                    Quoted(description) + " " + std::to_string(format));
    }

    // Writes a property list whose VideoDirectory key names the folder, replacing an earlier list,
    // without checking that the folder exists. The list lies in the user's configuration location,
    // not in fWork, and the fixture does not remove it, so a test that needs it absent has to
    // delete it first.
    static void NameFolderInPreferences(const std::string& folder)
    {
        const fs::path config =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
        fs::create_directories(config);
        ShellOutput(
            "python3 -c " +
            Quoted("import plistlib, sys\nplistlib.dump({'VideoDirectory': sys.argv[2]}, open(sys.argv[1], "
                   "'wb'))") +
            " " + Quoted((config / "com.tivo.desktop.plist").string()) + " " + Quoted(folder));
    }

    // Reads the list at index 0, with its items counted from 0. The map sorts by title, so a
    // caller can compare with an alphabetical list whatever order the source gives; two recordings
    // of the same title would collapse into the later one.
    std::map<std::string, Int64> ItemsByTitle(CMBTiVoSource& source) const
    {
        std::map<std::string, Int64> items;
        const Int64 list = source.GetListID(0, true);
        for (long i = 0; i < source.GetNumItems(list); ++i) {
            const Int64 id = source.GetItemID(list, STableIndex(i));
            items[source.GetItemTitle(id).UTF8()] = id;
        }
        return items;
    }

    TempFolder fWork;
    fs::path fFolder;
    fs::path fStream;
};

}  // namespace

TEST_F(TiVoFolder, OnlyRecordingsAreListedWithTheTitlesOfTheirDescriptions)
{
    Record("Harbour.tivo", Description("Harbour Lights", "The Night Ferry", "Fishermen &amp; their boats."));
    Record("Market.tivo", Description("Market Day", "", ""));
    // Listed for its content: the header is valid although the name lacks ".tivo".
    Record("Renamed.bin", Description("Without Extension", "", ""));
    // Format 3 where the others have 4; that alone keeps it off the list.
    Record("Old.tivo", Description("Too Old", "", ""), 3);
    Record("Broken.tivo", "<showing><program><title>never closed");
    // This file and side.xml hold complete recordings, header and stream, so it is their names
    // that must exclude them.
    Record("notes.txt", Description("A Text", "", ""));
    Record("side.xml", Description("A Side File", "", ""));
    // Neither a directory named like a recording nor the recording inside it may become an item.
    // It has to exist before Record writes into it.
    fs::create_directories(fFolder / "Sub.tivo");
    Record("Sub.tivo/Inner.tivo", Description("Inside", "", ""));

    NameFolderInPreferences(fFolder.string());
    const TFSSpec folder = CMBTiVoSource::GetTiVoFolder();
    ASSERT_EQ(folder.GetPOSIXPath(), fFolder.string());
    CMBTiVoSource source(folder);
    EXPECT_EQ(source.SourceType(), kMediaSourceTiVo);
    EXPECT_EQ(source.GetSourceName().UTF8(), "TiVo");
    EXPECT_EQ(source.GetThumbnailCreatorKey(), kThumbnailKeyMovieFolders);
    // Read at once, without the main loop; one list, the folder.
    EXPECT_EQ(source.GetNumLists(true), 1);
    const auto items = ItemsByTitle(source);
    std::vector<std::string> titles;
    for (const auto& [title, id] : items)
        titles.push_back(title);
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Broken.tivo", "Harbour Lights", "Market Day", "Without Extension"}));

    const Int64 harbour = items.at("Harbour Lights");
    EXPECT_EQ(source.GetItemTitle2(harbour).UTF8(), "The Night Ferry");
    EXPECT_TRUE(source.GetItemTitle2(items.at("Market Day")).IsEmpty());
    const std::string tip = source.GetTooltipForItem(harbour).UTF8();
    // Cuts off the probed lines, so that the part taken from the description is compared exactly,
    // order included.
    EXPECT_EQ(tip.substr(0, tip.find("\nLength:")),
              "Title: Harbour Lights\nEpisode: The Night Ferry\nDescription: Fishermen & their boats.");
    // Then what probing the stream finds: three seconds of 352 x 288 pictures.
    EXPECT_NE(tip.find("\nLength: 00:03"), std::string::npos) << tip;
    EXPECT_NE(tip.find("\nVideo: MPEG-2, 352 x 288"), std::string::npos) << tip;
    const std::string market = source.GetTooltipForItem(items.at("Market Day")).UTF8();
    EXPECT_EQ(market.substr(0, market.find('\n')), "Title: Market Day");
    // A missing episode leaves out the whole line, not just the text after its label.
    EXPECT_EQ(market.find("Episode:"), std::string::npos);
    // A description that does not parse: the file's name, as title and in the tip.
    EXPECT_EQ(source.GetTooltipForItem(items.at("Broken.tivo")).UTF8().substr(0, 17), "File: Broken.tivo");

    // The recording is handed out as itself.
    TFSSpec file;
    ASSERT_EQ(source.ExportToFile(harbour, file, nullptr), 0);
    EXPECT_EQ(file.GetPOSIXPath(), (fFolder / "Harbour.tivo").string());
}

// Goes through three states in turn: no preference file, one naming a folder that was never
// created, and one naming an existing folder. Only the last gives a valid folder.
TEST_F(TiVoFolder, WithoutTheSoftwaresFolderThereIsNoTiVoFolder)
{
    // An earlier test may have left the file behind; fs::remove just returns false when there is
    // none.
    fs::remove(
        fs::path(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString()) /
        "com.tivo.desktop.plist");
    EXPECT_FALSE(CMBTiVoSource::GetTiVoFolder().IsValid());
    NameFolderInPreferences((fWork / "gone").string());
    EXPECT_FALSE(CMBTiVoSource::GetTiVoFolder().IsValid());
    NameFolderInPreferences(fFolder.string());
    EXPECT_TRUE(CMBTiVoSource::GetTiVoFolder().IsValid());
}

TEST_F(TiVoFolder, ARecordingIsPreviewedByTheDesktopsTiVoPlayer)
{
    Record("Harbour.tivo", Description("Harbour Lights", "", ""));
    Record("Renamed.bin", Description("Without Extension", "", ""));
    // Built straight from the path, so this test does not depend on the preference file.
    CMBTiVoSource source(TFSSpec::FromPOSIXPath(fFolder.string()));
    const auto items = ItemsByTitle(source);
    const TFSSpec recording = source.GetItemFSSpec(items.at("Harbour Lights"));
    // No player yet: nothing takes the recording.
    EXPECT_FALSE(CTiVoFileFilter::GetTiVoPlayer().IsValid());
    // The cast gives null both for no preview and for one of another kind, so only a TiVo preview
    // would fail here.
    EXPECT_FALSE(dynamic_cast<CTiVoMediaPreview*>(
        CMediaPreview::CreatePreviewWithOwnerForFile(nullptr, recording).get()));

    // The desktop's player for TiVo recordings writes down what it was given.
    const fs::path heard = fWork / "heard.txt";
    // Has to follow the checks above, which need a desktop without a player.
    InstallDesktopPlayer("video/x-tivo", fWork.Path(), heard);

    ASSERT_TRUE(CMediaPreview::CanPreviewFile(recording));
    // Declared before the preview, so it is destroyed after it and the pointer handed over stays
    // valid.
    Owner owner;
    std::unique_ptr<CMediaPreview> preview = CMediaPreview::CreatePreviewWithOwnerForFile(&owner, recording);
    ASSERT_TRUE(dynamic_cast<CTiVoMediaPreview*>(preview.get()));
    preview->DoShow(QRect(), QRect());
    EXPECT_EQ(owner.fFlags, CTiVoMediaPreview::kPlayWithPlayer);
    // The preview has already closed when DoShow returns: playing goes on in the other program,
    // and the owner hears one start and one close.
    EXPECT_EQ(owner.fClosed, 1);
    EXPECT_EQ(WaitForPlayer(heard), recording.GetPOSIXPath() + "\n");

    // A recording without the ".tivo" name is listed, but the player is not offered it.
    const TFSSpec renamed = source.GetItemFSSpec(items.at("Without Extension"));
    EXPECT_FALSE(dynamic_cast<CTiVoMediaPreview*>(
        CMediaPreview::CreatePreviewWithOwnerForFile(&owner, renamed).get()));
}
