// The music library's database, written record by record by Python's struct module, and the artwork
// cache files at the places that Python works out on its own from the ids.
#include "browser/libraries/CITunesDatabase.h"

#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// argv: database file, music folder, library folder, variant ("whole", "no-music-section", "short",
// "long-field"). Tracks: 1 by URL; 2 by a broken alias then a URL; 3 by URL with persistent id 0; 4 by a
// broken alias alone; 5 by URL to a file that is gone. Artwork files are made for 1, 2 and 3, and a folder
// in the place of 2's. Prints the expected locators, one "id path" a line.
constexpr char kMakeDatabase[] = R"PY(
import os, struct, sys, urllib.parse
out, music, library, variant = sys.argv[1:5]
LIB = 0x0123456789ABCDEF
def url(path, folder=False):
    return ('file://' + urllib.parse.quote(path) + ('/' if folder else '')).encode()
def sub(kind, payload, at):
    body = bytes(at - 24) + payload
    return b'hohm' + struct.pack('>III', 24, 24 + len(body), kind) + bytes(8) + body
def track(tid, pid, subs):
    head = bytearray(348)
    head[0:4] = b'htim'
    struct.pack_into('>IIII', head, 4, 348, 348 + sum(map(len, subs)), len(subs), tid)
    struct.pack_into('>Q', head, 300, pid)
    return bytes(head) + b''.join(subs)
def section(kind, data):
    head = bytearray(96)
    head[0:4] = b'hdsm'
    struct.pack_into('>III', head, 4, 96, 96 + len(data), kind)
    return bytes(head) + data
files = {}
for tid, name in [(1, 'Harbour.m4a'), (2, 'Night.mp3'), (3, 'Zero.m4a'), (4, 'Lost.m4a')]:
    path = os.path.join(music, 'Ana', name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, 'wb').write(b'\0' * 100)
    files[tid] = path
broken = b'\xAB' * 80
tracks = [track(1, 0x1111, [sub(11, url(files[1]), 40)]),
          track(2, 0x4D2, [sub(1, broken, 24), sub(11, url(files[2]), 40)]),
          track(3, 0, [sub(11, url(files[3]), 40)]),
          track(4, 0x44, [sub(1, broken, 24)]),
          track(5, 0x55, [sub(11, url(os.path.join(music, 'Gone', 'x.m4a')), 40)])]
tracklist = bytearray(92)
tracklist[0:4] = b'htlm'
struct.pack_into('>II', tracklist, 4, 92, len(tracks))
sections = [section(1, bytes(tracklist) + b''.join(tracks))]
if variant != 'no-music-section':
    sections.insert(0, section(4, url(music, True)))
body = b''.join(sections)
total = 100 + len(body)
if total < 4096:
    body += bytes(4096 - total)
    total = 4096
header = bytearray(100)
header[0:4] = b'hdfm'
struct.pack_into('>II', header, 4, 100, total + (1 if variant == 'long-field' else 0))
struct.pack_into('>IQ', header, 48, len(sections), LIB)
data = bytes(header) + body
if variant == 'short':
    data = data[:4095]
    data = data[:8] + struct.pack('>I', len(data)) + data[12:]
open(out, 'wb').write(data)
def art(tid, pid):
    d = os.path.join(library, 'Album Artwork', 'Download', '%016X' % LIB,
                     '%02d' % (pid & 15), '%02d' % ((pid >> 4) & 15), '%02d' % ((pid >> 8) & 15))
    return os.path.join(d, '%016X-%016X.itc' % (LIB, pid))
for tid, pid in [(1, 0x1111), (3, 0x33)]:
    os.makedirs(os.path.dirname(art(tid, pid)), exist_ok=True)
    open(art(tid, pid), 'wb').write(b'itch')
os.makedirs(art(2, 0x4D2), exist_ok=True)
print('1 ' + files[1]); print('2 ' + files[2]); print('3 ' + files[3])
print('art ' + art(1, 0x1111))
)PY";

class MusicDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("HOME", fHome.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (fHome / ".config").c_str(), 1);
        const fs::path music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation).toStdString();
        fLibrary = music / "iTunes";
        fMusic = fLibrary / "iTunes Music";
        fs::create_directories(fMusic);
        WriteText(fHome / "make.py", kMakeDatabase);
    }
    // The expected lines that the script prints.
    std::vector<std::string> Make(const std::string& variant)
    {
        const std::string printed =
            ShellOutput("python3 " + Quoted((fHome / "make.py").string()) + " " +
                        Quoted((fLibrary / "iTunes Library").string()) + " " + Quoted(fMusic.string()) + " " +
                        Quoted(fLibrary.string()) + " " + variant);
        std::vector<std::string> lines;
        std::istringstream in(printed);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    TFSSpec Spec(const fs::path& path) const { return TFSSpec::FromPOSIXPath(path.string()); }

    TempFolder fHome;
    fs::path fLibrary;
    fs::path fMusic;
};

TEST_F(MusicDatabase, TracksFoldersAndArtworkAreFoundAsTheFileGivesThem)
{
    const std::vector<std::string> expected = Make("whole");
    ASSERT_EQ(expected.size(), 4u);
    std::string folder;
    ASSERT_EQ(CITunesDatabase::GetITunesFolderPath(folder), kNoErr);
    CITunesDatabase db;
    db.Refresh(folder);
    EXPECT_EQ(db.LibraryID(), 0x0123456789ABCDEFLL);
    EXPECT_EQ(fs::path(db.MusicFolderPath()), fMusic);

    // The broken alias gives way to the track's URL; a track whose only place is a broken alias, or
    // whose file is gone, is not kept.
    std::string locators;
    for (const ITunesTrackLocator& track : db.Locators())
        locators += std::to_string(track.trackID) + " " + track.path + "\n";
    EXPECT_EQ(locators, expected[0] + "\n" + expected[1] + "\n" + expected[2] + "\n");

    const fs::path harbour = fMusic / "Ana" / "Harbour.m4a";
    EXPECT_TRUE(db.IsInITunesMusicFolder(Spec(harbour)));
    const fs::path sibling = fLibrary / "iTunes Music 2" / "Harbour.m4a";
    WriteText(sibling, "x");
    EXPECT_FALSE(db.IsInITunesMusicFolder(Spec(sibling)));
    EXPECT_FALSE(db.IsInITunesMusicFolder(Spec(fMusic / "Ana" / "Missing.m4a")));

    // The artwork of a file named in other letters; the one whose place is a folder; the one with no
    // persistent id, though a file lies where its artwork would.
    TFSSpec cache;
    const fs::path upper = fMusic / "ANA" / "HARBOUR.M4A";
    fs::create_directories(upper.parent_path());
    WriteText(upper, "x");
    EXPECT_EQ(db.FindArtworkCacheForFile(Spec(upper), cache), kNoErr);
    EXPECT_EQ(cache.GetPOSIXPath(), expected[3].substr(4));
    EXPECT_EQ(db.FindArtworkCacheForTrackID(1, cache), kNoErr);
    EXPECT_EQ(db.FindArtworkCacheForTrackID(2, cache), kErrFileNotFound);
    EXPECT_FALSE(cache.IsValid());
    EXPECT_EQ(db.FindArtworkCacheForTrackID(3, cache), kErrFileNotFound);
    EXPECT_EQ(db.FindArtworkCacheForTrackID(9, cache), kErrFileNotFound);
    EXPECT_EQ(db.FindArtworkCacheForFile(Spec(sibling), cache), kErrFileNotFound);

    // The shared reader follows the file: a re-written database without its music folder is read anew.
    CITunesDatabase& shared = CITunesDatabase::SharedInstance();
    EXPECT_EQ(shared.Locators().size(), 3u);
    fs::last_write_time(fLibrary / "iTunes Library",
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    Make("no-music-section");
    EXPECT_TRUE(CITunesDatabase::SharedInstance().Locators().empty());
}

TEST_F(MusicDatabase, FilesOfTheWrongSizeOrWithoutTheirMusicFolderAreEmpty)
{
    std::string folder;
    for (const char* variant : {"short", "long-field", "no-music-section"}) {
        SCOPED_TRACE(variant);
        Make(variant);
        ASSERT_EQ(CITunesDatabase::GetITunesFolderPath(folder), kNoErr);
        CITunesDatabase db;
        db.Refresh(folder);
        EXPECT_TRUE(db.Locators().empty());
        EXPECT_FALSE(db.IsInITunesMusicFolder(Spec(fMusic / "Ana" / "Harbour.m4a")));
        TFSSpec cache;
        EXPECT_EQ(db.FindArtworkCacheForTrackID(1, cache), kErrFileNotFound);
    }
}

TEST(MusicDatabaseArtwork, CachePathsFollowTheIdsDigitByDigit)
{
    TempFolder library;
    const fs::path expected =
        library / "Album Artwork/Download/0123456789ABCDEF/02/13/04/0123456789ABCDEF-00000000000004D2.itc";
    fs::create_directories(expected.parent_path());
    WriteText(expected, "itch");
    TFSSpec cache;
    EXPECT_EQ(
        CITunesDatabase::FindArtworkCache(library.Path().string(), 0x0123456789ABCDEFLL, 0x4D2, true, cache),
        kNoErr);
    EXPECT_EQ(fs::path(cache.GetPOSIXPath()), expected);
    EXPECT_EQ(
        CITunesDatabase::FindArtworkCache(library.Path().string(), 0x0123456789ABCDEFLL, 0x4D2, false, cache),
        kErrFileNotFound);
    EXPECT_EQ(CITunesDatabase::FindArtworkCache("", 1, 0x4D2, true, cache), kErrFileNotFound);
    EXPECT_EQ(CITunesDatabase::FindArtworkCache(library.Path().string(), 0, 0x4D2, true, cache),
              kErrFileNotFound);
}

}  // namespace
