// A music library's XML description, written by Python's plistlib as the library writes it; the
// reader's playlists, tracks and lengths are judged against what plistlib reads back from the file.
#include "browser/libraries/CITunesLibrary.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Tracks 1 to 5 (5 lasts 0.6 s, 4 has no length, 3 is a stream); playlists: the library, a regular
// "Zebra" listed before a folder "Trips" with a smart "Recent" and a regular "Alps" in it, a
// playlist naming a track the library lacks, an entry without an id, a duplicate id, and two
// playlists whose parents point at each other.
constexpr char kMakeLibrary[] = R"PY(
import plistlib, sys
def track(i, name, ms, kind='File', number=None):
    t = {'Track ID': i, 'Name': name, 'Artist': 'Ana', 'Album': 'Coast', 'Track Type': kind,
         'Location': 'file:///music/%d%%20%s.m4a' % (i, name)}
    if ms is not None: t['Total Time'] = ms
    if number is not None: t['Track Number'] = number
    return t
tracks = {'1': track(1, 'Harbour', 59900, number=3), '2': track(2, 'Night', 3600000),
          '3': track(3, 'Radio', 1000, kind='URL'), '4': track(4, 'Silent', None), '5': track(5, 'Blip', 600)}
items = lambda *ids: [{'Track ID': i} for i in ids]
playlists = [
  {'Playlist ID': 10, 'Playlist Persistent ID': 'P10', 'Name': 'Zebra', 'Playlist Items': items(2, 1, 99)},
  {'Playlist ID': 11, 'Playlist Persistent ID': 'P11', 'Name': 'Trips', 'Folder': True},
  {'Playlist ID': 12, 'Playlist Persistent ID': 'P12', 'Name': 'Recent', 'Parent Persistent ID': 'P11',
   'Smart Criteria': b'x', 'Playlist Items': items(5, 5)},
  {'Playlist ID': 13, 'Playlist Persistent ID': 'P13', 'Name': 'alps', 'Parent Persistent ID': 'P11',
   'Playlist Items': items(1, 4)},
  {'Playlist ID': 1, 'Playlist Persistent ID': 'P1', 'Name': 'Library', 'Master': True,
   'Playlist Items': items(1, 2, 3, 4, 5)},
  'not a playlist',
  {'Name': 'No id'},
  {'Playlist ID': 10, 'Playlist Persistent ID': 'P10b', 'Name': 'Second ten', 'Playlist Items': items(3)},
  {'Playlist ID': 20, 'Playlist Persistent ID': 'P20', 'Name': 'Loop A', 'Parent Persistent ID': 'P21'},
  {'Playlist ID': 21, 'Playlist Persistent ID': 'P21', 'Name': 'Loop B', 'Parent Persistent ID': 'P20'},
]
with open(sys.argv[1], 'wb') as f:
    plistlib.dump({'Major Version': 1, 'Tracks': tracks, 'Playlists': playlists}, f)
)PY";

class MusicLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("HOME", fHome.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (fHome / ".config").c_str(), 1);
        const fs::path music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation).toStdString();
        fs::create_directories(music / "iTunes");
        fFile = music / "iTunes" / "iTunes Music Library.xml";
        WriteText(fHome / "make.py", kMakeLibrary);
        ShellOutput("python3 " + Quoted((fHome / "make.py").string()) + " " + Quoted(fFile.string()));
    }
    // What plistlib reads of a playlist: its tracks' locations, in order, of tracks the library has.
    std::string Locations(int playlist) const
    {
        return ShellOutput("python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                           "p=[x for x in d['Playlists'] if isinstance(x,dict) and x.get('Playlist ID')==" +
                           std::to_string(playlist) +
                           "][0]; print('\\n'.join(d['Tracks'][str(i['Track ID'])]['Location'] for i in "
                           "p.get('Playlist Items',[]) if str(i['Track ID']) in d['Tracks']))\" " +
                           Quoted(fFile.string()));
    }
    TempFolder fHome;
    fs::path fFile;
};

TEST_F(MusicLibrary, PlaylistsTracksAndLengthsAreWhatTheFileHolds)
{
    CITunesLibrary library{CITunesLibrary::Callback()};
    ASSERT_EQ(library.GetNumPlaylists(), 10);
    // Each playlist's tracks as plistlib reads them.
    for (const int id : {1, 10, 12, 13}) {
        SCOPED_TRACE(id);
        std::string ours;
        for (int32_t n = 0; n < library.GetNumChildrenOfPlaylist(id); ++n)
            ours += library.TrackURL(library.GetNthTrackID(id, n)).GetString().UTF8() + "\n";
        EXPECT_EQ(ours, Locations(id));
    }
    // The track the library lacks is no child; the first of two playlists of one id wins.
    EXPECT_EQ(library.GetNumChildrenOfPlaylist(10), 2);
    EXPECT_EQ(library.GetPlaylistTitle(10).UTF8(), "Zebra");
    EXPECT_EQ(library.GetNthTrackID(10, 5), 0);

    EXPECT_EQ(library.GetPlaylistType(1), CITunesLibrary::kMasterLibrary);
    EXPECT_EQ(library.GetPlaylistType(11), CITunesLibrary::kFolderPlaylist);
    EXPECT_EQ(library.GetPlaylistType(12), CITunesLibrary::kSmartPlaylist);
    EXPECT_EQ(library.GetPlaylistType(13), CITunesLibrary::kRegularPlaylist);
    EXPECT_EQ(library.GetPlaylistType(99), CITunesLibrary::kNoPlaylist);
    EXPECT_EQ(library.GetParentIDLoc(13), 11);
    EXPECT_EQ(library.GetLevelOfPlaylist(13), 1);
    // A loop of parents ends.
    EXPECT_LE(library.GetLevelOfPlaylist(20), CITunesLibrary::kMostLevels);

    // Tree order: the library, the folder, its smart then regular children, then the rest by name.
    std::vector<int32_t> order;
    for (int32_t n = 0; n < library.GetNumPlaylists(); ++n)
        order.push_back(library.GetNthPlaylistID(n));
    const auto at = [&](int32_t id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    EXPECT_EQ(order.front(), 1);
    EXPECT_LT(at(11), at(12));
    EXPECT_LT(at(12), at(13));
    EXPECT_LT(at(13), at(10));
    EXPECT_EQ(std::count(order.begin(), order.end(), -1), 2);

    EXPECT_EQ(library.DurationString(1).UTF8(), "0:59");
    EXPECT_EQ(library.DurationString(2).UTF8(), "1:00:00");
    EXPECT_EQ(library.DurationString(4).UTF8(), "");
    EXPECT_EQ(library.TrackNumberInt(1), 3);
    EXPECT_EQ(library.TrackNumberInt(2), -1);
    EXPECT_EQ(library.GetTrackType(3), CITunesLibrary::kURLTrack);
    EXPECT_EQ(library.GetTrackType(1), CITunesLibrary::kFileTrack);
    EXPECT_EQ(library.TrackArtist(1).UTF8(), "Ana");
    // 59 + 3600 s; the silent track counts nothing, the blips less than a second each.
    EXPECT_EQ(library.PlaylistDurationFloat(10), 3659.0);
    EXPECT_EQ(library.PlaylistDurationFloat(12), 0.0);
    EXPECT_EQ(library.PlaylistDurationString(1).UTF8(), "1:01:00");
}

TEST_F(MusicLibrary, AChangedFileIsReadAgainAndItsLengthsAreNew)
{
    int changes = 0;
    CITunesLibrary library{[&](int32_t) { ++changes; }};
    EXPECT_EQ(library.PlaylistDurationFloat(10), 3659.0);
    EXPECT_FALSE(library.CheckUpdate());
    // The library drops the long track from "Zebra".
    ShellOutput("python3 -c \"import plistlib,sys,os; f=sys.argv[1]; d=plistlib.load(open(f,'rb')); "
                "d['Playlists'][0]['Playlist Items']=[{'Track ID':1}]; plistlib.dump(d,open(f,'wb')); "
                "os.utime(f,(1,1))\" " +
                Quoted(fFile.string()));
    EXPECT_TRUE(library.CheckUpdate());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(library.PlaylistDurationFloat(10), 59.0);
    // A file that is no library keeps what was read.
    WriteText(fFile, std::string(200, 'x'));
    fs::last_write_time(fFile, fs::file_time_type::clock::now());
    EXPECT_FALSE(library.CheckUpdate());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(library.GetPlaylistTitle(10).UTF8(), "Zebra");
}

}  // namespace
