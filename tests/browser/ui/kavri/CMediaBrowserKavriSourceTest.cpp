// The TV recorder's archive as a media-browser source: a hand-made archive (plistlib) with recordings
// that the recorder's writer makes with ffmpeg. Playlists are lists, with the list of all playlists
// after the first; recordings show ffprobe's codec and size, export as their own files, and are
// previewed by the desktop's player for recordings.
#include "browser/ui/kavri/CMediaBrowserKavriSource.h"

#include "browser/ui/kavri/CKavriFileFilter.h"

#include "platform/MainLoop.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/streams/KavriArchive.h"
#include "support/ui/DesktopPlayer.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Each test writes its archive before it makes a source, which finds the folder through the
// recorder's property list that SetUp writes.
class KavriSource : public testing::Test {
protected:
    void SetUp() override
    {
        fArchive = fWork / "Archive";
        fs::create_directories(fArchive);
        // The configuration folder comes from Qt and not from fWork, so each SetUp writes the
        // property list there again with the path of its own archive.
        const fs::path config =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
        fs::create_directories(config);
        WriteKavriPropertyList(config / "com.marvok.kavri.plist",
                               "{'archive path': '" + fArchive.string() + "'}");
    }

    // Writes a Python list of playlists numbered from 1 to count, each holding recordings 1 and 2
    // in that order. The comma after the last entry is allowed in Python, and a count of 0 gives
    // "[]".
    static std::string Playlists(int count)
    {
        std::string list = "[";
        for (int i = 1; i <= count; ++i)
            list += "{'Playlist ID': " + std::to_string(i) + ", 'Name': 'List " + std::to_string(i) +
                    "', 'Playlist Items': [{'Recording ID': 1}, {'Recording ID': 2}]},";
        return list + "]";
    }

    // The three recordings differ in what they lack: 1 is complete, 2 has no episode, channel or
    // date, and 3 has only a title and is in no playlist.
    static std::string Archive(int playlists)
    {
        return R"({'Recordings': {
            '1': {'Location': A + '/Harbour.kavri', 'Title': 'Harbour', 'Display Title': 'Harbour Lights',
                  'Episode': 'The Night Ferry', 'Channel Name': 'Coast One', 'Duration': 3,
                  'Date Recorded': datetime.datetime(2026, 12, 30, 20, 15)},
            '2': {'Location': A + '/Market.kavri', 'Title': 'Market', 'Display Title': 'Market Day',
                  'Duration': 65},
            '3': {'Title': 'Nowhere'}},
          'Playlists': )" +
               Playlists(playlists) + "}";
    }

    TempFolder fWork;
    fs::path fArchive;
};

// Counts the calls of a source's callback. The source gets the address of a Told as plain data, so
// the Told must outlive the source.
struct Told {
    int count = 0;
    static void Hear(Int64, void* data) { ++static_cast<Told*>(data)->count; }
};

}  // namespace

TEST_F(KavriSource, PlaylistsAreListsWithTheListOfAllPlaylistsAfterTheFirst)
{
    WriteKavriArchive(fArchive, Archive(3));
    std::unique_ptr<CMediaBrowserSource> made(
        CMediaBrowserSource::CreateMediaBrowserSource(kMediaSourceKavri, nullptr, nullptr));
    ASSERT_TRUE(made);
    auto& source = dynamic_cast<CMediaBrowserKavriSource&>(*made);
    EXPECT_EQ(source.SourceType(), kMediaSourceKavri);
    EXPECT_EQ(source.GetThumbnailCreatorKey(), kThumbnailKeyKavri);
    EXPECT_FALSE(CMediaBrowserSource::GetSourceIcon(kMediaSourceKavri).IsNull());

    // The archive numbers playlists 1 to 3 as it numbers recordings 1 to 3: their ids are kept apart.
    const auto list = [](Int64 playlist) { return CMediaBrowserKavriSource::ListIDOfPlaylist(playlist); };
    // Passing true counts the list of all playlists as well: 3 playlists and 1 make 4.
    EXPECT_EQ(source.GetNumLists(true), 4);
    EXPECT_EQ(source.GetNumLists(false), 3);
    EXPECT_EQ(source.GetListID(0, true), list(1));
    EXPECT_EQ(source.GetListID(1, true), CMediaBrowserKavriSource::kAllPlaylistsID);
    EXPECT_EQ(source.GetListID(2, true), list(2));
    EXPECT_EQ(source.GetListID(3, true), list(3));
    // The four lists have the indexes 0 to 3, so 4 is the first index past the end and gives -1.
    EXPECT_EQ(source.GetListID(4, true), -1);
    // A negative index is no error, unlike one past the end: it gives the first playlist.
    EXPECT_EQ(source.GetListID(-2, false), list(1));
    EXPECT_TRUE(source.IsListList(CMediaBrowserKavriSource::kAllPlaylistsID));
    EXPECT_EQ(source.GetNumItems(CMediaBrowserKavriSource::kAllPlaylistsID), 3);
    EXPECT_EQ(source.GetItemID(CMediaBrowserKavriSource::kAllPlaylistsID, STableIndex(0)), list(1));
    EXPECT_TRUE(source.ItemIsList(list(2)));
    // A bare 2 is the recording, while list(2) is the playlist with the same number in the
    // archive.
    EXPECT_FALSE(source.ItemIsList(2));
    EXPECT_EQ(source.GetItemTitle(list(2)).UTF8(), "List 2");
    // The display title goes before the plain title, which is "Market" for this recording.
    EXPECT_EQ(source.GetItemTitle(2).UTF8(), "Market Day");
    EXPECT_EQ(source.GetListTitle(CMediaBrowserKavriSource::kAllPlaylistsID).UTF8(), "All Playlists");
    EXPECT_EQ(source.GetTooltipForList(CMediaBrowserKavriSource::kAllPlaylistsID).UTF8(),
              "Playlist: All Playlists\nRecordings: 3");
    EXPECT_EQ(source.GetListIndent(CMediaBrowserKavriSource::kAllPlaylistsID, true), 0);
    EXPECT_EQ(source.GetListIndent(list(2), true), 1);

    EXPECT_EQ(source.GetNumItems(list(1)), 2);
    EXPECT_EQ(source.GetItemID(list(1), STableIndex(1)), 2);
    EXPECT_EQ(source.GetItemID(list(1), STableIndex(2)), -1);
    // The bare 1 is a recording's id and names no list, so it has no items instead of the two of
    // playlist 1.
    EXPECT_EQ(source.GetNumItems(1), 0);
    EXPECT_EQ(source.GetItemTitle(source.GetItemID(list(1), STableIndex(0))).UTF8(), "Harbour Lights");
    // 65 seconds are 1 minute and 5 seconds, with the seconds padded to two digits. A playlist has
    // no length to show.
    EXPECT_EQ(source.GetItemTitle2(2).UTF8(), "1:05");
    EXPECT_TRUE(source.GetItemTitle2(list(2)).IsEmpty());
    // A recording without a picture of its own shows the new recording's picture.
    EXPECT_TRUE(source.GetItemImage(2));
    EXPECT_FALSE(source.GetItemImage(list(1)));

    WriteKavriArchive(fArchive, Archive(1));
    // A new source reads the rewritten archive. With a single playlist the list of all playlists
    // is left out, so even the full count is 1 and index 1 is past the end.
    CMediaBrowserKavriSource one;
    EXPECT_EQ(one.GetNumLists(true), 1);
    EXPECT_EQ(one.GetListID(1, true), -1);
}

TEST_F(KavriSource, RecordingsShowWhatFfprobeFindsAndExportAsTheirOwnFiles)
{
    RecordingSpec pal;
    pal.size = "720x576";
    pal.rate = "25";
    pal.seconds = 3;
    const fs::path harbour = WriteKavriRecording(fArchive, "Harbour", pal);
    WriteKavriArchive(fArchive, Archive(2));
    CMediaBrowserKavriSource source;

    // The helper returns the path without its ending. Appending to the string, rather than using
    // the path's slash operator, names the file itself and not something inside a folder.
    const fs::path media = harbour.string() + ".mpg";
    // The tip's video line names the codec and size that ffprobe reads from the recording.
    char codec[64] = {};
    int width = 0;
    int height = 0;
    // The output is one line such as "mpeg2video,720,576". The first field takes up to 63
    // characters and its terminator, which just fits the buffer; any result but 3 means a field
    // was not read, and the test stops before using it.
    ASSERT_EQ(std::sscanf(ShellOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                      "stream=codec_name,width,height -of csv=p=0 " +
                                      Quoted(media.string()))
                              .c_str(),
                          "%63[^,],%d,%d", codec, &width, &height),
              3);
    // The tip is expected to say "MPEG-2" further down, which holds only for this codec.
    ASSERT_EQ(std::string(codec), "mpeg2video");
    const std::string tip = source.GetTooltipForItem(1).UTF8();
    const std::string head = "Title: Harbour\nEpisode: The Night Ferry\nRecorded: ";
    // The tip is compared in pieces around the date, whose wording is left open. Its title line
    // uses the plain title, not "Harbour Lights".
    EXPECT_EQ(tip.substr(0, head.size()), head) << tip;
    EXPECT_NE(tip.find(" Coast One\nLength: 0:03\nVideo: MPEG-2, " + std::to_string(width) + " × " +
                       std::to_string(height) + " pixels, 25.00 frames per second"),
              std::string::npos)
        << tip;
    EXPECT_NE(tip.find("\nSound: MPEG sound, 48 kHz"), std::string::npos) << tip;

    TFSSpec file;
    // Exporting hands out the path of the recording's own file and makes no copy, which goes with
    // an exported size of 0.
    ASSERT_EQ(source.ExportToFile(1, file, nullptr), 0);
    EXPECT_EQ(file.GetPOSIXPath(), media.string());
    EXPECT_EQ(source.GetExportedFileSize(1), 0);
    EXPECT_EQ(source.GetItemFSSpec(1), file);
    EXPECT_EQ(Shell("cmp " + Quoted(file.GetPOSIXPath()) + " " + Quoted(media.string())).status, 0);

    // A recording whose file is missing, and one the archive gives no location: no file, an error.
    const TFSSpec untouched = file;
    EXPECT_EQ(source.ExportToFile(2, file, nullptr), kErrFileNotFound);
    EXPECT_EQ(source.ExportToFile(3, file, nullptr), kErrFileNotFound);
    // An id that the archive does not have gets the same error as a missing file.
    EXPECT_EQ(source.ExportToFile(77, file, nullptr), kErrFileNotFound);
    // A failed export must leave the caller's file as it was, here still the one from recording 1.
    EXPECT_EQ(file, untouched);
    EXPECT_FALSE(source.GetItemFSSpec(3).IsValid());
    // Without an episode the tip has two lines before the stream lines; a recording without files has none.
    EXPECT_EQ(source.GetTooltipForItem(2).UTF8(), "Title: Market\nRecorded:  \nLength: 1:05");
}

TEST_F(KavriSource, AChangeOfTheArchiveReachesTheBrowsersCallbacks)
{
    WriteKavriArchive(fArchive, Archive(1));
    // Declared before the source so that it is still there for any call made until the source is
    // destroyed.
    Told told;
    std::unique_ptr<CMediaBrowserSource> source(
        CMediaBrowserSource::CreateMediaBrowserSource(kMediaSourceKavri, Told::Hear, &told));
    ASSERT_EQ(source->GetNumLists(false), 1);
    WriteKavriArchive(fArchive, Archive(2));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The change is reported through the main loop, so the test has to run events while it waits.
    // It does so 50 milliseconds at a time and gives up after 10 seconds.
    while (told.count == 0 && std::chrono::steady_clock::now() < end)
        platform::WaitForEvents(50);
    // One write may be reported more than once, so the exact count is left open.
    EXPECT_GE(told.count, 1);
    // The same source object now gives the second playlist; it need not be made again.
    EXPECT_EQ(source->GetNumLists(false), 2);
}

TEST_F(KavriSource, TheRecordersFilesArePreviewedByItsPlayer)
{
    // Three cases by name: a file inside a .kavri folder, one with a .kavrir file of the same name
    // beside it, and one with neither. The contents are plain text, so no video is needed.
    WriteText(fArchive / "Show.kavri/Show.mpg", "data");
    WriteText(fArchive / "Beside.mpg", "data");
    WriteText(fArchive / "Beside.kavrir", "list");
    WriteText(fArchive / "Alone.mpg", "data");
    const auto spec = [&](const std::string& name) {
        return TFSSpec::FromPOSIXPath((fArchive / name).string());
    };
    CKavriFileFilter filter;
    // Which file the player is given, found without the player.
    EXPECT_EQ(filter.GetFileSpecForPlaying(spec("Show.kavri/Show.mpg")).GetPOSIXPath(),
              (fArchive / "Show.kavri").string());
    EXPECT_EQ(filter.GetFileSpecForPlaying(spec("Beside.mpg")).GetPOSIXPath(),
              (fArchive / "Beside.kavrir").string());
    // A .kavrir file is already what the player takes, so it stands for itself.
    EXPECT_EQ(filter.GetFileSpecForPlaying(spec("Beside.kavrir")), spec("Beside.kavrir"));
    EXPECT_FALSE(filter.GetFileSpecForPlaying(spec("Alone.mpg")).IsValid());
    // Without the player nothing is the recorder's.
    EXPECT_FALSE(filter.FileAcceptedNoInfo(spec("Beside.mpg")));

    const fs::path heard = fWork / "heard.txt";
    InstallDesktopPlayer(CKavriFileFilter::kRecordingType, fWork.Path(), heard);
    // The same filter refused this file before the player was installed, so its answer must not be
    // kept from the first call.
    EXPECT_TRUE(filter.FileAcceptedNoInfo(spec("Beside.mpg")));
    // A player alone is not enough: this file has nothing that could be given to it.
    EXPECT_FALSE(filter.FileAcceptedNoInfo(spec("Alone.mpg")));
    std::unique_ptr<CMediaPreview> preview =
        CMediaPreview::CreatePreviewWithOwnerForFile(nullptr, spec("Beside.mpg"));
    ASSERT_TRUE(dynamic_cast<CKavriMediaPreview*>(preview.get()));
    preview->DoShow(QRect(), QRect());
    // The player is given the .kavrir file, although the preview was made for the .mpg beside it.
    EXPECT_EQ(WaitForPlayer(heard), (fArchive / "Beside.kavrir").string() + "\n");
}
