// Finding a moved sound file by its id: around its old folder, on its own volume only, never through a
// link, and only so far.
#include "audio/items/ui/CSoundItemFileFinder.h"
#include "core/types/TFSSpec.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <fstream>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace fs = std::filesystem;

namespace {

using Bounds = CSoundItemFileFinder::Bounds;

uint64_t InodeOf(const fs::path& file)
{
    struct stat info {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
    return info.st_ino;
}

void MakeSound(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    ShellOutput("sox -n -r 44100 -b 16 -c 2 " + Quoted(file.string()) + " synth 0.3 sine 440");
}

std::optional<TFSSpec> Resolve(const fs::path& lastPath, uint64_t id)
{
    CSoundItemFileFinder finder;
    return finder.ResolveFileID(MissingSoundFile{lastPath.string(), 0, uint32_t(id), std::nullopt});
}

}  // namespace

// The old folder sits two levels inside the test's folder, so that the parent and grandparent searched
// stay in it.
TEST(SoundFileFinder, FindsAFileMovedOrRenamedNearWhereItWas)
{
    struct Case {
        const char* what;
        const char* moveTo;  // from Music/Album/Song.wav
        bool removeOldFolder;
    };
    const Case cases[] = {
        {"renamed in place", "Music/Album/Song (final).wav", false},
        {"moved to a sibling folder", "Music/Live/Song.wav", false},
        {"moved into a cousin's subfolder", "Other/Takes/2/Song.wav", false},
        {"its whole folder moved", "Music/Album 2/Song.wav", true},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        const fs::path old = temp / "Music/Album/Song.wav";
        MakeSound(old);
        // Decoys: files of the same name elsewhere, and a folder deep in the old place.
        MakeSound(temp / "Music/Song.wav");
        MakeSound(temp / "Music/Album/Other.wav");
        const uint64_t id = InodeOf(old);
        fs::create_directories((temp / c.moveTo).parent_path());
        if (c.removeOldFolder) {
            fs::rename(temp / "Music/Album", temp / "Music/Album 2");
        } else {
            fs::rename(old, temp / c.moveTo);
        }
        const std::optional<TFSSpec> found = Resolve(old, id);
        ASSERT_TRUE(found) << c.what;
        EXPECT_EQ(found->GetPOSIXPath(), (temp / c.moveTo).string()) << c.what;
        EXPECT_EQ(InodeOf(found->GetPOSIXPath()), id) << c.what;
    }
}

// A deleted file's id goes to the next file made, often at once: the file that holds it then is another
// one, and the user is asked rather than handed it.
TEST(SoundFileFinder, AFileThatTookAGoneFilesIdIsNotTakenForIt)
{
    TempFolder temp;
    const fs::path old = temp / "Music/Album/Song.wav";
    MakeSound(old);
    fs::remove(old);
    // Whether or not this file system gives the id out again, this file holds the id looked for.
    const fs::path other = temp / "Music/Album/settings.conf";
    fs::create_directories(other.parent_path());
    {
        std::ofstream(other) << "volume=3\n";
    }
    EXPECT_FALSE(Resolve(old, InodeOf(other))) << "a settings file taken for the song";
    // A song of another kind renamed there is not the song either; one renamed that kept its kind is.
    const fs::path renamed = temp / "Music/Album/Song (final).WAV";
    MakeSound(temp / "Music/Album/take.wav");
    fs::rename(temp / "Music/Album/take.wav", renamed);
    const std::optional<TFSSpec> found = Resolve(old, InodeOf(renamed));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetPOSIXPath(), renamed.string());
    ShellOutput("soxi " + Quoted(found->GetPOSIXPath()));
}

TEST(SoundFileFinder, FindsNothingForAFileGoneOrWithoutAnId)
{
    TempFolder temp;
    const fs::path old = temp / "Music/Album/Song.wav";
    MakeSound(old);
    const uint64_t id = InodeOf(old);
    EXPECT_FALSE(Resolve(old, 0)) << "no id kept";
    // A relative path says nothing of where to look.
    EXPECT_FALSE(CSoundItemFileFinder::FindByID("Music/Album/Song.wav", 0, id, Bounds{}).path);
    fs::remove(old);
    EXPECT_FALSE(Resolve(old, id));
    // A folder of that id is no file.
    fs::create_directories(temp / "Music/Folder");
    EXPECT_FALSE(Resolve(old, InodeOf(temp / "Music/Folder")));
}

// A file with the id on another file system is another file: the search stays on the volume the file
// was on, even where its old folder now lies on another one.
TEST(SoundFileFinder, StaysOnTheFilesVolume)
{
    const fs::path memory = "/dev/shm";
    struct stat shm {
    }, here{};
    if (::stat(memory.c_str(), &shm) != 0 || ::stat(ProgramFolder().c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev)
        GTEST_SKIP() << "needs a memory file system beside the build folder";
    TempFolder other(memory);
    const fs::path stranger = other / "Music/Album/Song.wav";
    MakeSound(stranger);
    const uint64_t id = InodeOf(stranger);
    const fs::path old = other / "Music/Album/Old.wav";
    // The file's volume was the build folder's.
    EXPECT_FALSE(CSoundItemFileFinder::FindByID(old.string(), uint64_t(here.st_dev), id, Bounds{}).path);
    // The same search on the volume itself finds it: only the volume kept it out.
    EXPECT_EQ(CSoundItemFileFinder::FindByID(old.string(), uint64_t(shm.st_dev), id, Bounds{}).path,
              stranger.string());

    // A file moved across to it has a new id: its old one finds nothing on the build folder's volume.
    TempFolder build(ProgramFolder());
    const fs::path song = build / "Music/Album/Song.wav";
    MakeSound(song);
    const uint64_t songID = InodeOf(song);
    ShellOutput("mv " + Quoted(song.string()) + " " + Quoted((other / "Music").string()));
    EXPECT_FALSE(Resolve(song, songID));
}

TEST(SoundFileFinder, StopsWithinItsBoundsOnABigTree)
{
    TempFolder temp;
    const fs::path old = temp / "Library/Album/Song.wav";
    MakeSound(old);
    const uint64_t id = InodeOf(old);
    // 3,000 files in 30 folders before the one that holds the file, which lies deeper than all of them.
    for (int folder = 0; folder < 30; ++folder) {
        const fs::path place = temp / "Library/Album" / ("Disc " + std::to_string(folder));
        fs::create_directories(place);
        for (int file = 0; file < 100; ++file)
            WriteText(place / ("Take " + std::to_string(file) + ".wav"), "");
    }
    const fs::path moved = temp / "Library/Album/Disc 29/Kept/Deeper/Song.wav";
    fs::create_directories(moved.parent_path());
    fs::rename(old, moved);

    const auto search = [&](const Bounds& bounds) {
        return CSoundItemFileFinder::FindByID(old.string(), 0, id, bounds);
    };
    const CSoundItemFileFinder::Search few = search(Bounds{2, 1000, std::chrono::seconds(60)});
    EXPECT_FALSE(few.path);
    EXPECT_TRUE(few.bounded);
    EXPECT_EQ(few.entriesSeen, 1000);
    const CSoundItemFileFinder::Search none = search(Bounds{2, 1000000, std::chrono::milliseconds(0)});
    EXPECT_FALSE(none.path);
    EXPECT_TRUE(none.bounded);
    EXPECT_EQ(none.entriesSeen, 0);
    const CSoundItemFileFinder::Search enough = search(Bounds{2, 10000, std::chrono::seconds(60)});
    EXPECT_EQ(enough.path, moved.string());
    EXPECT_FALSE(enough.bounded);
    EXPECT_GT(enough.entriesSeen, 3000);
}

TEST(SoundFileFinder, NeverFollowsALink)
{
    TempFolder temp;
    const fs::path old = temp / "Music/Album/Song.wav";
    MakeSound(old);
    const uint64_t id = InodeOf(old);
    // Links that loop, and one that leads to where the file went, outside the searched folders.
    fs::create_directory_symlink("..", temp / "Music/Album/Up");
    fs::create_directory_symlink(".", temp / "Music/Album/Here");
    fs::create_directory_symlink(temp.Path(), temp / "Music/Top");
    const TempFolder far;
    fs::create_directories(far / "Away");
    fs::create_directory_symlink(far / "Away", temp / "Music/Away");
    ShellOutput("mv " + Quoted(old.string()) + " " + Quoted((far / "Away/Song.wav").string()));
    // A link to the file is not the file either.
    fs::create_symlink(far / "Away/Song.wav", temp / "Music/Album/Link.wav");

    const CSoundItemFileFinder::Search search = CSoundItemFileFinder::FindByID(old.string(), 0, id, Bounds{});
    EXPECT_FALSE(search.path);
    EXPECT_FALSE(search.bounded);
    EXPECT_LT(search.entriesSeen, 100) << "each entry read once";

    // Moved back within reach, the same links in place, it is found where it is.
    fs::rename(far / "Away/Song.wav", temp / "Music/Song.wav");
    EXPECT_EQ(CSoundItemFileFinder::FindByID(old.string(), 0, id, Bounds{}).path,
              (temp / "Music/Song.wav").string());
}
