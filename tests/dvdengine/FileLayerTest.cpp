/*
 * Exercises the file layer on real folders: how a path written in any case is matched to the names
 * on disk, and how files are then opened, listed, created and deleted through it. Except for the
 * two tables of names, a test builds a small tree in a TempFolder with helpers from outside the
 * layer, asks the layer for something, and compares the answer with what the disk holds. Two tests
 * change state of the whole process, the umask and the registry of open files, and put it back
 * before they check their results.
 */
#include "dvdengine/FileLayer.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <utility>

using namespace dvdengine;
namespace fs = std::filesystem;

namespace {

CString Text(const fs::path& path)
{
    return CString(path.string());
}

std::set<std::string> NamesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

TEST(FileLayer, LastComponentsAreFoundWithoutRegardToCase)
{
    TempFolder disc;
    WriteText(disc / "video_ts" / "VIDEO_TS.IFO", "ifo");
    WriteText(disc / "video_ts" / "vts_01_1.vob", "vob");

    CString folder = Text(disc.Path()) + "/";
    EXPECT_EQ(NormalizePathname(folder + "video_ts/video_ts.ifo"), folder + "video_ts/VIDEO_TS.IFO");
    // Folder and file are matched separately, and the answer takes the case found on disk: here
    // both parts turn to lower case, while in the line above only the file name changes.
    EXPECT_EQ(NormalizePathname(folder + "VIDEO_TS/VTS_01_1.VOB"), folder + "video_ts/vts_01_1.vob");
    EXPECT_EQ(NormalizePathname(folder + "VIDEO_TS\\VIDEO_TS.IFO"), folder + "video_ts/VIDEO_TS.IFO");
    EXPECT_EQ(NormalizePathname(folder + "video_ts/"), folder + "video_ts/");
    EXPECT_TRUE(FExists(folder + "VIDEO_TS\\Video_Ts.Ifo"));
    // A folder does not count as an existing file, although the lookup finds it.
    EXPECT_FALSE(FExists(folder + "video_ts"));
    // Missing parts stay as written; a dot name is never looked up.
    EXPECT_EQ(NormalizePathname(folder + "VIDEO_TS/VTS_02_1.VOB"), folder + "video_ts/VTS_02_1.VOB");
    EXPECT_EQ(NormalizePathname(folder + "VIDEO_TS/.hidden"), folder + "video_ts/.hidden");
}

// What lies below a missing folder, or below a file, stays as written; the folders above are found.
TEST(FileLayer, PathsThroughMissingFoldersAndFilesKeepTheirTails)
{
    TempFolder disc;
    WriteText(disc / "Movies" / "video_ts" / "VIDEO_TS.IFO", "ifo");
    const CString root = Text(disc.Path()) + "/";
    // Each pair holds the path asked for and the path expected, both relative to the root. In the
    // third, video_ts.ifo is found as a file, so the x below it is kept as written. In the last,
    // the dot parts keep their places and the names around them are still looked up.
    const std::pair<const char*, const char*> cases[] = {
        {"MOVIES/VIDEO_TS/GONE/VTS_01_0.IFO", "Movies/video_ts/GONE/VTS_01_0.IFO"},
        {"Movies/video_ts/gone/deeper/x", "Movies/video_ts/gone/deeper/x"},
        {"movies/Video_TS/video_ts.ifo/x", "Movies/video_ts/VIDEO_TS.IFO/x"},
        {"movies/Video_TS/video_ts.ifo/x/y", "Movies/video_ts/VIDEO_TS.IFO/x/y"},
        {"GONE/video_ts/VIDEO_TS.IFO", "GONE/video_ts/VIDEO_TS.IFO"},
        {"movies/./VIDEO_TS/../video_ts/video_ts.ifo", "Movies/./video_ts/../video_ts/VIDEO_TS.IFO"},
    };
    for (const auto& [asked, found] : cases)
        EXPECT_EQ(NormalizePathname(root + asked), root + found) << asked;
}

TEST(FileLayer, PathsAreNeverPatterns)
{
    TempFolder disc;
    WriteText(disc / "VIDEO_TS.IFO", "ifo");
    WriteText(disc / "x*" / "VTS_01_0.IFO", "ifo");
    // The name xy would also fit x* read as a pattern, so a listing that expanded its folder part
    // would return two files instead of one.
    WriteText(disc / "xy" / "VTS_01_0.IFO", "keep");
    CString folder = Text(disc.Path()) + "/";

    EXPECT_EQ(NormalizePathname(folder + "*.IFO"), folder + "*.IFO");
    EXPECT_FALSE(FExists(folder + "V*"));
    EXPECT_EQ(FOpen((folder + "?IDEO_TS.IFO").c_str(), false), nullptr);
    // The folder part of a listing is a plain path even when it holds "*".
    std::vector<CString> listed = PartiallyInsensitiveGlob(folder + "x*/v*.ifo", false);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], folder + "x*/VTS_01_0.IFO");
    // With true, a pattern that matches nothing comes back as the single result. With false the
    // list is empty.
    EXPECT_THAT(PartiallyInsensitiveGlob(folder + "none/*", true), testing::ElementsAre(folder + "none/*"));
}

TEST(FileLayer, WildcardsOfListingsIgnoreCase)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // In a*bc against abcbc the star cannot stand for nothing, since a second bc would be left
    // over; it has to take the first bc. Against abcb no choice works. A question mark needs
    // exactly one character, so a?c refuses ac.
    const Case cases[] = {
        {"v*.ifo", "VTS_01_0.IFO", true},
        {"v*.ifo", "VIDEO_TS.BUP", false},
        {"*.VOB", "vts_01_1.vob", true},
        {"v*.*", "video.mp4", true},
        {"a?c", "ABC", true},
        {"a?c", "ac", false},
        {"*", "", true},
        {"", "", true},
        {"*b*", "aBc", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*bc", "abcbc", true},
        {"a*bc", "abcb", false},
    };
    for (const Case& each : cases)
        EXPECT_EQ(LRMatch(each.pattern, each.name), each.matches) << each.pattern << " ~ " << each.name;
}

TEST(FileLayer, DvdFileNames)
{
    // The extension depends on the index: 0 goes with IFO, BUP and VOB, while index 1 is refused
    // with IFO. The title set needs two digits and cannot be 00.
    for (const char* name : {"VIDEO_TS.IFO", "video_ts.bup", "VIDEO_TS.VOB", "VTS_01_0.IFO", "vts_99_0.bup",
                             "VTS_12_0.VOB", "VTS_01_9.VOB"})
        EXPECT_TRUE(IsDvdFileName(name)) << name;
    for (const char* name : {"video.mp4", "VTS_00_1.VOB", "VTS_01_1.IFO", "VTS_1_1.VOB", "VTS_01_1.VOBX",
                             "VIDEO_TS.TXT", "VTS_AB_1.VOB", ""})
        EXPECT_FALSE(IsDvdFileName(name)) << name;
}

TEST(FileLayer, ClearingAFolderDeletesDvdFilesOnly)
{
    TempFolder destination;
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "vts_01_1.vob", "VTS_01_0.IFO", "video.mp4",
                             "notes.txt", "Vacation.ifo"})
        WriteText(destination / name, "x");
    // A folder with the name of a DVD file matches both the pattern and the name rule, and must
    // still survive.
    fs::create_directory(destination / "VTS_02_0.IFO");
    TempFolder sibling;
    WriteText(sibling / "VIDEO_TS.IFO", "keep");

    // Two conditions decide a deletion. The pattern v*.* also matches video.mp4 and Vacation.ifo,
    // but those are no DVD file names, so four files go and four entries stay.
    CString pattern = Text(destination.Path()) + "/v*.*";
    DeleteAllFiles(_bstr_t(pattern));
    EXPECT_EQ(NamesIn(destination.Path()),
              (std::set<std::string>{"video.mp4", "notes.txt", "Vacation.ifo", "VTS_02_0.IFO"}));
    EXPECT_TRUE(fs::exists(sibling / "VIDEO_TS.IFO"));
    // A pattern without a match and a null pattern both delete nothing, so the count stays at 4.
    DeleteAllFiles(_bstr_t(Text(destination / "nothing*")));
    DeleteAllFiles(nullptr);
    EXPECT_EQ(NamesIn(destination.Path()).size(), 4u);
}

TEST(FileLayer, FilesOpenReadWriteAndSize)
{
    TempFolder folder;
    WriteText(folder / "old.bin", "previous contents");
    CString path = Text(folder / "old.bin");

    // True opens for writing and empties an existing file, hence the size of 0 that follows.
    FHANDLE file = FOpen(path.c_str(), true);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(FSize(file), 0);
    // The result counts bytes, not items: 2 times 3 gives 6, where fwrite would answer 3.
    EXPECT_EQ(FWrite("abcdef", 2, 3, file), 6);
    // FSeek answers with the new position, not with 0 as fseek does. Origin 0 counts from the
    // start and 2 from the end, so -1 from the end of six bytes gives 5; an origin of 3 is
    // refused.
    EXPECT_EQ(FSeek(file, 2, 0), 2);
    // Zeros in the buffer end the string after the four bytes that are read, which EXPECT_STREQ
    // relies on.
    char buffer[8] = {};
    EXPECT_EQ(FRead(buffer, 1, 8, file), 4);
    EXPECT_STREQ(buffer, "cdef");
    EXPECT_EQ(FRead(buffer, 1, 8, file), 0);
    EXPECT_EQ(FSeek(file, -1, 2), 5);
    EXPECT_EQ(FSeek(file, 0, 3), -1);
    EXPECT_EQ(FSize(file), 6);
    FClose(file);
    FClose(nullptr);
    EXPECT_EQ(ReadText(folder / "old.bin"), "abcdef");

    EXPECT_EQ(FOpen(Text(folder / "missing").c_str(), false), nullptr);
    EXPECT_LT(QlvOpen(Text(folder / "missing"), O_RDONLY), 0);
    int descriptor = QlvOpen(Text(folder / "NEW.BIN"), O_RDWR | O_CREAT | O_TRUNC);
    ASSERT_GT(descriptor, 0);
    EXPECT_EQ(QlvWrite(descriptor, "xy", 2), 2);
    EXPECT_EQ(QlvClose(descriptor), 0);
    EXPECT_EQ(QlvRead(-1, buffer, 2), -1);
    // Checked straight after the failed read, because a later call may change errno.
    EXPECT_EQ(errno, EBADF);

    EXPECT_TRUE(CreateDirectory(Text(folder / "made")));
    // An existing folder is a failure, and so is a missing parent: only the last part of the path
    // is ever made.
    EXPECT_FALSE(CreateDirectory(Text(folder / "made")));
    EXPECT_FALSE(CreateDirectory(Text(folder / "none" / "made")));
}

// The files of a copy are data, never programs: what the user's mask leaves of 0644, and 0755 of its
// folders.
TEST(FileLayer, FilesAreWrittenAsDataAndFoldersAsFolders)
{
    TempFolder folder;
    // The masks give files 0644, 0600 and 0644, and folders 0755, 0700 and 0755. Mask 0 hides
    // nothing, so it shows the mode the layer itself asks for.
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
        SCOPED_TRACE(mask);
        // The umask belongs to the whole process. It is put back before the first ASSERT, which
        // could otherwise leave the test with the mask still changed.
        const mode_t previous = ::umask(mask);
        const fs::path set = folder / ("VIDEO_TS_" + std::to_string(mask));
        const bool made = CreateDirectory(Text(set));
        const int descriptor = QlvOpen(Text(set / "VTS_01_1.VOB"), O_RDWR | O_CREAT | O_TRUNC);
        FHANDLE file = FOpen(Text(set / "VTS_01_0.IFO").c_str(), true);
        ::umask(previous);
        ASSERT_TRUE(made);
        ASSERT_GT(descriptor, 0);
        ASSERT_NE(file, nullptr);
        QlvClose(descriptor);
        FClose(file);
        const auto permissions = [](const fs::path& item) {
            // Keeps the nine permission bits and drops the set-id and sticky bits, which a new
            // folder may inherit from its parent.
            return fs::status(item).permissions() & fs::perms::all;
        };
        EXPECT_EQ(permissions(set / "VTS_01_1.VOB"), fs::perms(0644 & ~mask));
        EXPECT_EQ(permissions(set / "VTS_01_0.IFO"), fs::perms(0644 & ~mask));
        EXPECT_EQ(permissions(set), fs::perms(0755 & ~mask));
    }
}

TEST(FileLayer, TheJobDriverHearsOfEveryDescriptor)
{
    struct Registry : IOpenFileRegistry {
        std::vector<int> opened, closed;
        void Opened(int descriptor) override { opened.push_back(descriptor); }
        void Closed(int descriptor) override { closed.push_back(descriptor); }
    } registry;
    TempFolder folder;
    // The registry lives on this test's stack, so the previous one must be back in place before
    // the test returns.
    IOpenFileRegistry* before = SetOpenFileRegistry(&registry);
    FHANDLE file = FOpen(Text(folder / "a").c_str(), true);
    // Opened while the first file is still open, so the two descriptors differ and the lists can
    // tell them apart. The failed open after it must report nothing.
    int descriptor = QlvOpen(Text(folder / "a"), O_RDONLY);
    EXPECT_EQ(FOpen(Text(folder / "missing").c_str(), false), nullptr);
    FClose(file);
    QlvClose(descriptor);
    SetOpenFileRegistry(before);
    EXPECT_THAT(registry.opened, testing::ElementsAre(DescriptorOf(file), descriptor));
    EXPECT_THAT(registry.closed, testing::ElementsAre(DescriptorOf(file), descriptor));
}

TEST(FileLayer, FreeBlocksAreThoseOfTheVolume)
{
    TempFolder folder;
    // Converts the volume's free space into units of 2048 bytes: 1000 available blocks of 4096
    // bytes make 2000.
    auto blocks = [&] {
        std::string output = ShellOutput("stat -f -c '%a %S' " + Quoted(folder.Path().string()));
        unsigned long long available = 0, size = 0;
        std::sscanf(output.c_str(), "%llu %llu", &available, &size);
        return static_cast<double>(available * size / 2048);
    };
    double expected = blocks();
    // Other programs may write to the volume between the two measurements, hence a tolerance of
    // one percent plus 64 blocks.
    EXPECT_NEAR(GetDiskFreeBlocks(_bstr_t(Text(folder.Path()))), expected, expected / 100 + 64);
    // A folder still to be made counts on the volume that will hold it.
    EXPECT_NEAR(GetDiskFreeBlocks(_bstr_t(Text(folder / "new" / "VIDEO_TS"))), expected, expected / 100 + 64);
    EXPECT_EQ(GetDiskFreeBlocks(nullptr), 0);
}

TEST(FileLayer, SourceAndDestinationAreComparedByIdentity)
{
    TempFolder place;
    fs::create_directories(place / "disc" / "VIDEO_TS");
    fs::create_directory_symlink(place / "disc", place / "link");
    CString folder = Text(place.Path());
    // The paths differ by a symbolic link, by case and by a closing slash, yet lead to the same
    // folder.
    EXPECT_TRUE(SameItem(folder + "/disc/VIDEO_TS", folder + "/link/video_ts/"));
    EXPECT_TRUE(SameItem(folder + "/disc/./VIDEO_TS", folder + "\\disc\\VIDEO_TS"));
    EXPECT_FALSE(SameItem(folder + "/disc", folder + "/disc/VIDEO_TS"));
    // Identity needs an item on disk, so a missing path is not even the same as itself.
    EXPECT_FALSE(SameItem(folder + "/missing", folder + "/missing"));
}

// Within the scope a folder is listed once: a name that another program adds meanwhile is not seen,
// one that the layer adds is, and the scope's end lets the next lookup list the folder again.
TEST(FileLayer, ListingsAreTakenOnceWithinTheirScopeAndForgottenOnChange)
{
    TempFolder disc;
    WriteText(disc / "VIDEO_TS.IFO", "ifo");
    const CString folder = Text(disc.Path()) + "/";
    {
        const StFolderListings listings;
        EXPECT_EQ(NormalizePathname(folder + "vts_01_0.ifo"), folder + "vts_01_0.ifo");
        WriteText(disc / "VTS_01_0.IFO", "from outside");
        EXPECT_EQ(NormalizePathname(folder + "vts_01_0.ifo"), folder + "vts_01_0.ifo");
        // The listing by pattern uses the same remembered names as the lookup, so the file added
        // from outside is absent here too.
        EXPECT_EQ(PartiallyInsensitiveGlob(folder + "vts_*", false), std::vector<CString>{});

        // Creating a file through the layer drops the remembered listing. The next lookup reads
        // the folder again and so finds the outside file as well as the new one.
        FHANDLE made = FOpen((folder + "VTS_01_1.VOB").c_str(), true);
        ASSERT_NE(made, nullptr);
        FClose(made);
        EXPECT_EQ(NormalizePathname(folder + "vts_01_0.ifo"), folder + "VTS_01_0.IFO");
        EXPECT_EQ(NormalizePathname(folder + "vts_01_1.vob"), folder + "VTS_01_1.VOB");
        // The lookups above have already taken a new listing, so this file stays unseen until the
        // scope ends.
        WriteText(disc / "VTS_01_2.VOB", "from outside");
        EXPECT_EQ(NormalizePathname(folder + "vts_01_2.vob"), folder + "vts_01_2.vob");
    }
    EXPECT_EQ(NormalizePathname(folder + "vts_01_2.vob"), folder + "VTS_01_2.VOB");
}
