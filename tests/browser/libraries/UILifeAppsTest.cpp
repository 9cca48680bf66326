// Playlists dragged out of the music library: a drag dictionary written by Python's plistlib gives the
// names and the files that plistlib itself reads from it.
#include "browser/libraries/UILifeApps.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// argv: the drag file, a folder for the tracks. Playlist "Coast" holds 1, 2 (a stream) and 1 again;
// "Night Drive" holds 3 (gone, its folder kept), 4 (gone with its folder), 99 (not among the tracks) and
// 5; "Radio" holds only streams; an entry without a playlist id comes last. Prints what plistlib reads:
// the names, then the files of file URLs whose folder exists, in order.
constexpr char kMakeDrag[] = R"PY(
import os, plistlib, sys, urllib.parse
out, folder = sys.argv[1:3]
def url(path): return 'file://' + urllib.parse.quote(path)
paths = {1: os.path.join(folder, 'Ana', 'Harbour Lights.m4a'), 3: os.path.join(folder, 'Ana', 'Gone.mp3'),
         4: os.path.join(folder, 'Removed', 'Gone.mp3'), 5: os.path.join(folder, 'Bo', 'Späte Fähre.mp3')}
for i in (1, 5):
    os.makedirs(os.path.dirname(paths[i]), exist_ok=True)
    open(paths[i], 'wb').write(b'\0')
tracks = {str(i): {'Track ID': i, 'Name': 'T%d' % i, 'Location': url(p)} for i, p in paths.items()}
tracks['2'] = {'Track ID': 2, 'Name': 'Live', 'Location': 'http://radio.invalid/stream'}
items = lambda *ids: [{'Track ID': i} for i in ids]
playlists = [{'Playlist ID': 7, 'Name': 'Coast', 'Playlist Items': items(1, 2, 1)},
             {'Playlist ID': 8, 'Name': 'Night Drive', 'Playlist Items': items(3, 4, 99, 5)},
             {'Playlist ID': 9, 'Name': 'Radio', 'Playlist Items': items(2)},
             {'Name': 'No id', 'Playlist Items': items(1)}]
drag = {'Tracks': tracks, 'Playlists': playlists}
plistlib.dump(drag, open(out, 'wb'))
d = plistlib.load(open(out, 'rb'))
for p in d['Playlists']:
    if 'Playlist ID' in p: print('name ' + p['Name'])
for p in d['Playlists']:
    if 'Playlist ID' not in p: continue
    for i in p.get('Playlist Items', []):
        t = d['Tracks'].get(str(i['Track ID']))
        if not t or not t['Location'].startswith('file://'): continue
        path = urllib.parse.unquote(t['Location'][7:])
        if os.path.isdir(os.path.dirname(path)): print('file ' + path)
)PY";

}  // namespace

TEST(PlaylistDrag, NamesAndFilesAreThoseThatPlistlibReads)
{
    TempFolder folder;
    WriteText(folder / "make.py", kMakeDrag);
    const std::string expected =
        ShellOutput("python3 " + Quoted((folder / "make.py").string()) + " " +
                    Quoted((folder / "drag.plist").string()) + " " + Quoted((folder / "tracks").string()));
    const std::vector<uint8_t> bytes = ReadBytes(folder / "drag.plist");
    const std::optional<platform::PlistValue> drag =
        UILifeApps::CreateITunesPlaylistDictFromDropData(kITunesPlaylistFlavor, bytes);
    ASSERT_TRUE(drag.has_value());

    std::vector<TFSSpec> files;
    std::vector<TCFString> names = {TCFString("kept")};
    UILifeApps::GetFilesFromITunesPlaylists(*drag, files, names);
    std::string ours;
    for (size_t i = 1; i < names.size(); ++i)
        ours += "name " + names[i].UTF8() + "\n";
    for (const TFSSpec& file : files)
        ours += "file " + file.GetPOSIXPath() + "\n";
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(names.front(), TCFString("kept"));
}

TEST(PlaylistDrag, OtherFlavoursAndDataGiveNothing)
{
    const std::string list = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>";
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(list.data()), list.size());
    EXPECT_TRUE(UILifeApps::CreateITunesPlaylistDictFromDropData(kITunesPlaylistFlavor, bytes).has_value());
    EXPECT_FALSE(UILifeApps::CreateITunesPlaylistDictFromDropData(platform::FourCharCode("SPEC"), bytes));
    EXPECT_FALSE(UILifeApps::CreateITunesPlaylistDictFromDropData(kITunesPlaylistFlavor, {}));
    const std::string array = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>";
    EXPECT_FALSE(UILifeApps::CreateITunesPlaylistDictFromDropData(
        kITunesPlaylistFlavor, {reinterpret_cast<const uint8_t*>(array.data()), array.size()}));
    EXPECT_FALSE(UILifeApps::CreateITunesPlaylistDictFromDropData(kITunesPlaylistFlavor, bytes.first(10)));

    // A drag without playlists gives no names and no files.
    std::vector<TFSSpec> files;
    std::vector<TCFString> names;
    UILifeApps::GetFilesFromITunesPlaylists(
        *UILifeApps::CreateITunesPlaylistDictFromDropData(kITunesPlaylistFlavor, bytes), files, names);
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(names.empty());
}
