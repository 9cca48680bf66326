// The music and photo libraries as media-browser sources, over libraries that Python's plistlib writes:
// a playlist's items give the files that plistlib reads from the same file, and a re-read reaches only
// the sources that are still there.
#include "browser/ui/libraries/CMediaBrowserLibrarySources.h"

#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// argv: the library file, a folder for the tracks. Tracks 1, 2 and 4 are files (4's is gone with its
// folder), 3 a stream; playlists: the library, "Coast" (1, 3, 2), a folder "Trips" holding "Alps" (2).
// Track ids and playlist ids do not meet. Prints each playlist's id and the paths of its file tracks whose
// folder exists, as plistlib reads them.
constexpr char kMakeLibrary[] = R"PY(
import os, plistlib, sys, urllib.parse
out, folder = sys.argv[1:3]
def url(path): return 'file://' + urllib.parse.quote(path)
paths = {1: os.path.join(folder, 'Ana', 'Harbour Lights.m4a'), 2: os.path.join(folder, 'Bo', 'Fähre.mp3'),
         4: os.path.join(folder, 'Gone', 'Lost.mp3')}
for i in (1, 2):
    os.makedirs(os.path.dirname(paths[i]), exist_ok=True)
    open(paths[i], 'wb').write(b'\0')
tracks = {str(i): {'Track ID': i, 'Name': 'Song %d' % i, 'Artist': 'Ana', 'Album': 'Coast',
                   'Total Time': 61000 * i, 'Track Type': 'File', 'Location': url(p)} for i, p in paths.items()}
tracks['3'] = {'Track ID': 3, 'Name': 'Radio', 'Track Type': 'URL', 'Location': 'http://radio.invalid/live'}
items = lambda *ids: [{'Track ID': i} for i in ids]
playlists = [{'Playlist ID': 100, 'Playlist Persistent ID': 'A', 'Name': 'Library', 'Master': True,
              'Playlist Items': items(1, 2, 3, 4)},
             {'Playlist ID': 20, 'Playlist Persistent ID': 'B', 'Name': 'Coast', 'Playlist Items': items(1, 3, 2)},
             {'Playlist ID': 30, 'Playlist Persistent ID': 'C', 'Name': 'Trips', 'Folder': True},
             {'Playlist ID': 31, 'Playlist Persistent ID': 'D', 'Name': 'Alps', 'Parent Persistent ID': 'C',
              'Playlist Items': items(2)}]
plistlib.dump({'Major Version': 1, 'Tracks': tracks, 'Playlists': playlists}, open(out, 'wb'))
d = plistlib.load(open(out, 'rb'))
for p in d['Playlists']:
    files = []
    for i in p.get('Playlist Items', []):
        loc = d['Tracks'][str(i['Track ID'])]['Location']
        if loc.startswith('file://'):
            path = urllib.parse.unquote(loc[7:])
            if os.path.isdir(os.path.dirname(path)): files.append(path)
    print('%d %s' % (p['Playlist ID'], '|'.join(files)))
)PY";

void Count(Int64, void* data)
{
    ++*static_cast<int*>(data);
}

class LibrarySources : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("HOME", fHome.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (fHome / ".config").c_str(), 1);
        const fs::path music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation).toStdString();
        fs::create_directories(music / "iTunes");
        fFile = music / "iTunes" / "iTunes Music Library.xml";
        WriteText(fHome / "make.py", kMakeLibrary);
        Make();
    }
    std::string Make()
    {
        return ShellOutput("python3 " + Quoted((fHome / "make.py").string()) + " " + Quoted(fFile.string()) +
                           " " + Quoted((fHome / "tracks").string()));
    }
    TempFolder fHome;
    fs::path fFile;
};

}  // namespace

TEST_F(LibrarySources, PlaylistItemsGiveTheFilesThatPlistlibReads)
{
    const std::string expected = Make();
    CITunesLibrary library{CITunesLibrary::Callback()};
    CMediaBrowseriTunesSource source(library);
    std::string ours;
    for (long n = 0; n < source.GetNumLists(false); ++n) {
        const Int64 list = source.GetListID(n, false);
        std::string files;
        for (long i = 0; i < source.GetNumItems(list); ++i) {
            TFSSpec file;
            if (source.ExportToFile(source.GetItemID(list, STableIndex(i)), file, nullptr) == kNoErr)
                files += (files.empty() ? "" : "|") + file.GetPOSIXPath();
        }
        ours += std::to_string(int64_t(list)) + " " + files + "\n";
    }
    // plistlib lists the playlists in file order, the source in the library's own order.
    std::istringstream lines(expected);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(ours.find(line + "\n"), std::string::npos) << line << "\n" << ours;

    // The list of lists comes second when it is counted.
    EXPECT_EQ(source.GetNumLists(true), source.GetNumLists(false) + 1);
    EXPECT_EQ(source.GetListID(1, true), kMediaBrowserListOfLists);
    EXPECT_EQ(source.GetListID(2, true), source.GetListID(1, false));
    EXPECT_TRUE(source.IsListList(kMediaBrowserListOfLists));
    EXPECT_EQ(source.GetNumItems(kMediaBrowserListOfLists), 4);
    EXPECT_EQ(source.GetListIndent(31, true), 1 + library.GetLevelOfPlaylist(31));
    EXPECT_EQ(source.GetListIndent(source.GetListID(0, false), true), 0);

    // A stream is no file; a track gives its texts.
    EXPECT_FALSE(source.ItemHasData(3));
    EXPECT_FALSE(source.ItemHasAudio(3));
    TFSSpec none;
    EXPECT_EQ(source.ExportToFile(3, none, nullptr), kErrFileNotFound);
    EXPECT_FALSE(none.IsValid());
    EXPECT_TRUE(source.ItemHasData(1));
    EXPECT_FALSE(source.ItemHasAudio(1));  // its file holds no sound
    EXPECT_EQ(source.GetItemTitle(1).UTF8(), "Song 1");
    EXPECT_EQ(source.GetItemDurationInt(2), 122);
    EXPECT_TRUE(source.ItemIsList(20));
    EXPECT_EQ(source.GetItemTitle(20).UTF8(), "Coast");
    EXPECT_TRUE(source.GetItemArtist(20).IsEmpty());
    const std::string tip = source.GetTooltipForItem(1).UTF8();
    EXPECT_NE(tip.find("Song 1"), std::string::npos);
    EXPECT_NE(tip.find("\n"), std::string::npos);
}

TEST_F(LibrarySources, ARereadReachesOnlyTheNewestSourceThatIsStillThere)
{
    CITunesLibrary library{CITunesLibrary::Callback()};
    int olderHeard = 0, newerHeard = 0;
    auto older = std::make_unique<CMediaBrowseriTunesSource>(library);
    older->AddCallback(Count, &olderHeard);
    auto newer = std::make_unique<CMediaBrowseriTunesSource>(library);
    newer->AddCallback(Count, &newerHeard);
    const auto touch = [&] {
        fs::last_write_time(fFile, fs::last_write_time(fFile) + std::chrono::seconds(5));
        library.CheckUpdate();
    };
    // The older source going away leaves the newer one's callback in place.
    older.reset();
    touch();
    EXPECT_EQ(newerHeard, 1);
    EXPECT_EQ(olderHeard, 0);
    // With the newer one gone too, a re-read reaches no source.
    newer.reset();
    touch();
    EXPECT_EQ(newerHeard, 1);
}

TEST_F(LibrarySources, TheFactoryMakesBothLibrariesWithTheCallerCallback)
{
    int heard = 0;
    std::unique_ptr<CMediaBrowserSource> music(
        CMediaBrowserSource::CreateMediaBrowserSource(kMediaSourceITunes, Count, &heard));
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->SourceType(), kMediaSourceITunes);
    EXPECT_EQ(music->CallbackCount(), 1u);
    std::unique_ptr<CMediaBrowserSource> photos(
        CMediaBrowserSource::CreateMediaBrowserSource(kMediaSourceIPhoto, nullptr, nullptr));
    ASSERT_NE(photos, nullptr);
    EXPECT_EQ(photos->SourceType(), kMediaSourceIPhoto);
    EXPECT_EQ(photos->GetNumLists(true), 1);  // no photo library: only the list of lists
    EXPECT_FALSE(CMediaBrowserSource::GetSourceIcon(kMediaSourceITunes).IsNull());
    EXPECT_FALSE(CMediaBrowserSource::GetSourceIcon(kMediaSourceIPhoto).IsNull());
    EXPECT_FALSE(CMediaBrowserSource::GetSourceIcon(kMediaSourceSpotlight).IsNull());
}

TEST(PhotoLibrarySource, PicturesGiveTheirFilesImagesAndSizes)
{
    TempFolder folder;
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120,noise=alls=20 -frames:v 1 " +
                Quoted((folder / "harbour.png").string()));
    platform::PlistDictionary harbour = {{"Caption", std::string("Harbour")},
                                         {"ImagePath", (folder / "harbour.png").string()},
                                         {"ThumbPath", (folder / "gone" / "thumb.png").string()}};
    platform::PlistDictionary images;
    images.try_emplace("1", harbour);
    platform::PlistDictionary album = {{"AlbumId", int64_t(5)},
                                       {"AlbumName", std::string("Coast")},
                                       {"Album Type", std::string("Unheard of")},
                                       {"KeyList", platform::PlistArray{std::string("1")}}};
    platform::PlistDictionary root;
    root.try_emplace("List of Albums", platform::PlistArray{album});
    root.try_emplace("Master Image List", images);
    CMediaBrowseriPhotoSource source((platform::PlistValue(root)));
    EXPECT_EQ(source.GetNumItems(5), 1);
    EXPECT_FALSE(source.GetListIcon(5).IsNull());  // another kind of album shows the library's icon
    const Int64 picture = source.GetItemID(5, STableIndex(0));
    TFSSpec file;
    EXPECT_EQ(source.ExportToFile(picture, file, nullptr), kNoErr);
    EXPECT_EQ(file.GetPOSIXPath(), (folder / "harbour.png").string());
    EXPECT_TRUE(source.ItemHasThumbnail(picture));
    EXPECT_FALSE(source.ItemHasThumbnail(5));
    // Its thumbnail is gone and cannot be found again: no image, though the picture is there.
    EXPECT_EQ(source.GetItemImage(picture).Width(), 0u);
    EXPECT_NE(source.GetTooltipForItem(picture).UTF8().find("160x120"), std::string::npos);
}
