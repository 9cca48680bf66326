// Images mounted for real through the kernel's FUSE interface, by the helper program and by the
// application's mounter, judged by diff -r against the folder the image was made from.
#include "support/images/ImageFixtures.h"

#include "builders/CISOBuilder.h"
#include "images/UImageMounter.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/FuseServer.h"
#include "platform/MainLoop.h"
#include "platform/MountInfo.h"
#include "platform/VolumeEvents.h"
#include "support/FailingReads.h"
#include "support/MainLoopTurns.h"
#include "support/SignalledRun.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

namespace fs = std::filesystem;

namespace {

std::string Helper()
{
    return (ProgramFolder() / "quilvar-mount").string();
}

// The helper this test started on an image (its path is the test's own), found by its arguments; 0
// when none runs.
pid_t HelperOf(const std::string& image)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string arguments;
        try {
            arguments = ReadText(entry.path() / "cmdline");
        } catch (const std::exception&) {
            continue;  // it ended meanwhile
        }
        if (arguments.find("quilvar-mount") != std::string::npos &&
            arguments.find('\0' + image + '\0') != std::string::npos)
            return pid_t(std::stoi(name));
    }
    return 0;
}

template <class Condition>
bool Eventually(Condition condition, int milliseconds = 8000)
{
    for (int waited = 0; waited < milliseconds; waited += 50) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

class Mount : public testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = WhyNoFuseMounts(); !missing.empty())
            GTEST_SKIP() << missing;
        MakeSampleFolder(fTemp / "source");
        fs::create_directories(fTemp / "point");
    }

    void TearDown() override
    {
        const std::string point = (fTemp / "point").string();
        if (!MountTypeAt(point).empty())
            platform::UnmountFuse(point);
    }

    // The helper on an image; answers its exit status and what it said.
    ShellResult RunHelper(const fs::path& image, const fs::path& point)
    {
        return Shell(Quoted(Helper()) + " " + Quoted(image) + " " + Quoted(point) + " 2>&1");
    }

    TempFolder fTemp;
};

TEST_F(Mount, AGenisoimageDVDImageMountsEqualToItsFolderAndFusermountEndsIt)
{
    const fs::path& disc = TestDisc();
    const auto image = MakeISO(fTemp, "dvd.iso", "-dvd-video -V DVDTEST", disc);
    const std::string point = (fTemp / "point").string();
    const ShellResult mounted = RunHelper(image, point);
    ASSERT_EQ(mounted.status, 0) << mounted.output;
    // It returned with the volume already there.
    EXPECT_EQ(MountTypeAt(point), "fuse.quilvar-udf");
    const ShellResult same = Shell("diff -r " + Quoted(disc) + " " + Quoted(point) + " 2>&1");
    EXPECT_EQ(same.status, 0) << same.output;
    EXPECT_EQ(Shell("touch " + Quoted(point + "/VIDEO_TS/new") + " 2>/dev/null").status == 0, false);

    platform::VolumeInfo volume;
    ASSERT_EQ(platform::GetVolumeOf(point, volume), kNoErr);
    EXPECT_EQ(volume.name, "DVDTEST");
    EXPECT_TRUE(volume.readOnly);

    ASSERT_EQ(UnmountWithFusermount(point), 0);
    EXPECT_TRUE(Eventually([&] { return MountTypeAt(point).empty(); }));
    EXPECT_TRUE(Eventually([&] { return HelperOf(fs::canonical(image).string()) == 0; }))
        << "the helper still runs";
}

TEST_F(Mount, AStopSignalUnmountsTheVolumeAndEndsWithItsStatus)
{
    const auto image = MakeISO(fTemp, "stop.iso", "-dvd-video -V STOP", TestDisc());
    struct Case {
        int signal;
        int status;
    };
    for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
        const fs::path point = fTemp / ("point-" + std::to_string(c.signal));
        fs::create_directory(point);
        // Signalled once the volume's files show at the mount point.
        const SignalledRun run =
            RunAndSignal(Helper(), {image.string(), point.string(), "--foreground"}, point, 1, c.signal, 2.0);
        ASSERT_TRUE(run.grew) << run.output;
        EXPECT_TRUE(run.endedInTime) << c.signal;
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_EQ(MountTypeAt(point.string()), "");
        EXPECT_THAT(run.left, testing::IsEmpty());
    }
}

// A tree as users have them: links of each kind, names differing only in case, accented, emoji and
// backslash names, a name of 200 bytes, one file under two names, a chain deeper than ISO 9660 allows,
// and dates from 2001 to 2099 (whole seconds, as the volumes keep them).
void MakeUsersFolder(const fs::path& folder)
{
    WriteText(folder / "CAF\xC3\x89 R\xC3\x89SUM\xC3\x89.TXT", "accents\n");
    for (const char* name : {"Case.txt", "case.txt", "CASE.TXT"})
        WriteText(folder / name, std::string(name) + "\n");
    WriteText(folder / "back\\slash.txt", "backslash\n");
    WriteText(folder / "emoji \xF0\x9F\x8E\xAC\xF0\x9F\x8D\xBF.txt", "emoji\n");
    WriteText(folder / std::string(196, 'n').append(".txt"), "long\n");
    WriteBytes(folder / "data" / "noise.bin", RandomBytes(700000, 21));
    fs::create_hard_link(folder / "data" / "noise.bin", folder / "second name.bin");
    fs::path deep = folder / "deep";
    for (int level = 1; level <= 12; ++level)
        deep /= "level " + std::to_string(level);
    WriteText(deep / "bottom.txt", "bottom\n");
    fs::create_symlink("Case.txt", folder / "relative link");
    fs::create_symlink("/etc/hostname", folder / "absolute link");
    fs::create_symlink("../deep/./level 1", folder / "data" / "up and down");
    fs::create_symlink("nowhere", folder / "dangling");
    ShellOutput("find " + Quoted(folder) +
                " -exec touch -h -d @1262304000 {} + && touch -d '2001-02-03 04:05:06 UTC' " +
                Quoted(folder / "Case.txt") + " && touch -h -d '2099-12-31 23:59:59 UTC' " +
                Quoted(folder / "relative link") + " " + Quoted(deep / "bottom.txt"));
}

// Each item under the folder (not the folder itself) as a line: path, type, size and modification time;
// folders without a size, which volumes do not keep.
std::string ItemLines(const fs::path& folder, const std::string& except = "-")
{
    return ShellOutput("cd " + Quoted(folder) + " && find . -mindepth 1 -not -path ./" + Quoted(except) +
                       " -printf '%p %y %s %T@\\n' | sed 's/^\\(.* d\\) [0-9]*/\\1/' | LC_ALL=C sort");
}

TEST_F(Mount, ImagesOfEachMakerServeTheirTreesNamesLinksAndDates)
{
    MakeUsersFolder(fTemp / "users");
    const struct {
        const char* maker;  // $I is the image, $S the folder
        const char* type;
        bool users;  // the users' folder, with links and names only Rock Ridge holds; else the sample
    } cases[] = {
        {"genisoimage -quiet -J -joliet-long -V JOLIET -o $I $S", "fuse.quilvar-iso9660", false},
        {"genisoimage -quiet -udf -V UDFVOL -o $I $S", "fuse.quilvar-udf", false},
        // Primary names only: genisoimage keeps the case and length that Rock Ridge-free readers see
        // with these options, so the folder still compares equal.
        {"genisoimage -quiet -l -allow-lowercase -allow-multidot -relaxed-filenames -iso-level 4 -V PLAIN "
         "-o $I $S",
         "fuse.quilvar-iso9660", false},
        // Rock Ridge, with Joliet beside it and without; the deep chain is relocated.
        {"genisoimage -quiet -J -joliet-long -R -o $I $S", "fuse.quilvar-iso9660", true},
        {"genisoimage -quiet -R -cache-inodes -o $I $S", "fuse.quilvar-iso9660", true},
        {"genisoimage -quiet -r -J -o $I $S", "fuse.quilvar-iso9660", true},
        {"xorriso -outdev $I -map $S /", "fuse.quilvar-iso9660", true},
        {"xorriso -outdev $I -joliet on --hardlinks on -map $S /", "fuse.quilvar-iso9660", true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.maker);
        const fs::path source = fTemp / (each.users ? "users" : "source");
        std::string command = each.maker;
        command.replace(command.find("$S"), 2, Quoted(source));
        const auto image = fTemp / "image.iso";
        MakeImageBy(command, image);
        const std::string point = (fTemp / "point").string();
        const ShellResult mounted = RunHelper(image, point);
        ASSERT_EQ(mounted.status, 0) << mounted.output;
        EXPECT_EQ(mounted.output, "");  // nothing of a whole image is said to be unreadable
        EXPECT_EQ(MountTypeAt(point), each.type);
        // genisoimage's relocation folder is a folder of the image (the maker's reader lists it too).
        const ShellResult same =
            Shell("diff -r --no-dereference -x rr_moved " + Quoted(source) + " " + Quoted(point) + " 2>&1");
        EXPECT_EQ(same.status, 0) << same.output;
        if (each.users) {
            // Names byte for byte as the maker's own reader lists them (with the folder Rock Ridge
            // moved the deep chain through, which it lists too).
            const std::string listed =
                ShellOutput("xorriso -indev " + Quoted(image) +
                            " -find / 2>/dev/null | sed \"s/^'//; s/'$//\" | LC_ALL=C sort");
            const std::string served =
                ShellOutput("cd " + Quoted(point) + " && find . | sed 's/^\\.//; s/^$/\\//' | LC_ALL=C sort");
            EXPECT_EQ(served, listed);
            EXPECT_EQ(ItemLines(point, "rr_moved"), ItemLines(source));
            EXPECT_EQ(ShellOutput("stat -c '%h %i' " + Quoted(point + "/data/noise.bin")),
                      ShellOutput("stat -c '%h %i' " + Quoted(point + "/second name.bin")));
            EXPECT_EQ(ShellOutput("stat -c %h " + Quoted(point + "/second name.bin")), "2\n");
        }
        ASSERT_EQ(UnmountWithFusermount(point), 0);
        ASSERT_TRUE(Eventually([&] { return MountTypeAt(point).empty(); }));
    }
}

// Files dated where clocks of too few bits, or a time of 0 taken for none, go wrong: the first second of
// 1970 (a time like any other), the second before it, the first second of a signed 32-bit clock,
// the second after one ends in 2038 and after an unsigned one ends in 2106.
void MakeDatedFolder(const fs::path& folder)
{
    const struct {
        const char* name;
        int64_t seconds;
    } files[] = {
        {"first second of 1970.txt", 0},        {"last second of 1969.txt", -1},
        {"1901-12-13.txt", -2147483648LL},      {"after 2038-01-19.txt", 2147483648LL},
        {"after 2106-02-07.txt", 4294967296LL}, {"in 2110.txt", 4418064000LL},
    };
    for (const auto& file : files) {
        WriteText(folder / file.name, file.name);
        ShellOutput("touch -d @" + std::to_string(file.seconds) + " " + Quoted(folder / file.name));
    }
}

// The program's own makers, named in a row where an outside tool's command stands.
constexpr const char* kOwnISO = "the program's ISO 9660 and Joliet";
constexpr const char* kOwnUDF = "the program's UDF";

// Makes `image` of `folder` by a row's maker: one of the program's own, or a command in which $I stands
// for the image and $S for the folder.
void MakeImageOf(const fs::path& folder, const std::string& maker, const fs::path& image)
{
    if (maker == kOwnISO || maker == kOwnUDF) {
        fs::remove(image);
        if (maker == kOwnISO)
            MakeOwnImage<CISOBuilder>(folder, image);
        else
            MakeOwnImage<CUDFBuilder>(folder, image);
        return;
    }
    std::string command = maker;
    command.replace(command.find("$S"), 2, Quoted(folder));
    MakeImageBy(command, image);
}

// "./name seconds" for each file below a folder, sorted.
std::string FileTimes(const fs::path& folder)
{
    return ShellOutput("cd " + Quoted(folder) +
                       " && find . -type f -exec stat -c '%n %Y' {} + | LC_ALL=C sort");
}

// The same lines as 7-Zip lists the files of an image of `type` ("udf", "iso"): its own reading of the
// times the image records.
std::string SevenZipTimes(const fs::path& image, const char* type)
{
    std::istringstream listing(
        ShellOutput("7z l -slt -t" + std::string(type) + " " + Quoted(image) + " 2>/dev/null"));
    std::vector<std::string> lines;
    std::string line, path;
    bool entries = false;
    bool folder = false;
    while (std::getline(listing, line)) {
        if (line.starts_with("----------"))
            entries = true;
        else if (entries && line.starts_with("Path = "))
            path = line.substr(7), folder = false;
        else if (entries && line.starts_with("Folder = +"))
            folder = true;
        else if (entries && line.starts_with("Modified = ") && !path.empty()) {
            std::tm parts{};
            std::istringstream(line.substr(11)) >> std::get_time(&parts, "%Y-%m-%d %H:%M:%S");
            if (!folder)
                lines.push_back("./" + path + " " + std::to_string(int64_t(::timegm(&parts))));
        }
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& each : lines)
        text += each + "\n";
    return text;
}

// Every kind of image serves the time it records for a file, whichever second it is, as the outside
// reader of that kind reads it; a time the image does not record is the one thing served as the mount's.
TEST_F(Mount, EveryKindOfImageServesEachTimeItRecords)
{
    const fs::path source = fTemp / "dated";
    MakeDatedFolder(source);
    const struct {
        const char* what;
        const char* maker;      // for MakeImageOf
        const char* judge;      // 7-Zip's type to list it as; null where the folder's own times judge it
        bool recordsTheFolder;  // the maker records every time of the folder as it is
    } rows[] = {
        // genisoimage records times past 2038 in local time with an offset from UTC of a whole day,
        // beyond what the format allows: 7-Zip applies it and is a day out, so the folder judges.
        {"genisoimage, Rock Ridge and Joliet", "genisoimage -quiet -R -J -o $I $S", nullptr, true},
        {"genisoimage, Joliet only", "genisoimage -quiet -J -o $I $S", nullptr, true},
        // Its UDF times past 2038 are a day late, as 7-Zip reads them too: served as recorded.
        {"genisoimage, UDF", "genisoimage -quiet -udf -o $I $S", "udf", false},
        {"xorriso", "xorriso -outdev $I -map $S /", "iso", true},
        {"xorriso as mkisofs, Joliet only", "xorriso -as mkisofs -quiet -J -o $I $S", "iso", true},
        {"the program's ISO 9660 and Joliet", kOwnISO, "iso", true},
        {"the program's UDF", kOwnUDF, "udf", true},
    };
    const std::string point = (fTemp / "point").string();
    const fs::path image = fTemp / "dated.iso";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        MakeImageOf(source, row.maker, image);
        const std::string expected = row.judge ? SevenZipTimes(image, row.judge) : FileTimes(source);
        ASSERT_FALSE(expected.empty());
        if (row.recordsTheFolder) {
            EXPECT_EQ(expected, FileTimes(source)) << "the image holds other times than the folder's";
        }
        const ShellResult mounted = RunHelper(image, point);
        ASSERT_EQ(mounted.status, 0) << mounted.output;
        EXPECT_EQ(FileTimes(point), expected);
        ASSERT_EQ(UnmountWithFusermount(point), 0);
        ASSERT_TRUE(Eventually([&] { return MountTypeAt(point).empty(); }));
    }
}

// The program's own UDF image of names of every kind serves each name, time and byte as 7z extracts
// them; cut in half, it still lists every file, and a copy of it fails on those it cannot hold.
TEST_F(Mount, AUDFImageServesEveryNameAndTimeAndACutOneFailsTheFilesItLacks)
{
    const std::string point = (fTemp / "point").string();
    const auto times = [](const fs::path& folder) {
        return ShellOutput("cd " + Quoted(folder) +
                           " && find . -mindepth 1 -exec stat -c '%n %Y' {} + | sort");
    };
    MakeNamesFolder(fTemp / "names");
    const fs::path names = fTemp / "names.iso";
    MakeOwnUDFImage(fTemp / "names", names);
    ShellOutput("7z x -tudf -y -o" + Quoted(fTemp / "extracted") + " " + Quoted(names) + " >/dev/null");
    ShellResult mounted = RunHelper(names, point);
    ASSERT_EQ(mounted.status, 0) << mounted.output;
    EXPECT_EQ(MountTypeAt(point), "fuse.quilvar-udf");
    const ShellResult same = Shell("diff -r " + Quoted(fTemp / "extracted") + " " + Quoted(point) + " 2>&1");
    EXPECT_EQ(same.status, 0) << same.output;
    EXPECT_EQ(times(point), times(fTemp / "names"));
    ASSERT_EQ(UnmountWithFusermount(point), 0);
    ASSERT_TRUE(Eventually([&] { return MountTypeAt(point).empty(); }));

    for (int i = 0; i < 30; ++i)
        WriteBytes(fTemp / "many" / ("folder " + std::to_string(i % 3)) / ("file " + std::to_string(i)),
                   RandomBytes(200000, unsigned(i)));
    const fs::path whole = fTemp / "many.iso", cut = fTemp / "cut.iso";
    MakeOwnUDFImage(fTemp / "many", whole);
    ShellOutput("head -c " + std::to_string(fs::file_size(whole) / 2) + " " + Quoted(whole) + " > " +
                Quoted(cut));
    mounted = RunHelper(cut, point);
    ASSERT_EQ(mounted.status, 0) << mounted.output;
    EXPECT_EQ(ShellOutput("find " + Quoted(point) + " -type f | wc -l"), "30\n");
    const ShellResult copied = Shell("cp -a " + Quoted(point) + " " + Quoted(fTemp / "copy") + " 2>&1");
    EXPECT_NE(copied.status, 0);
    EXPECT_THAT(copied.output, testing::HasSubstr("Input/output error"));
    ASSERT_EQ(UnmountWithFusermount(point), 0);
    ASSERT_TRUE(Eventually([&] { return MountTypeAt(point).empty(); }));
}

TEST_F(Mount, TheHelperRefusesWhatItCannotServeWithACodeAndAMessage)
{
    WriteBytes(fTemp / "noise.iso", RandomBytes(200000, 3));
    // A Blu-ray's UDF 2.50, which mkudffs writes incrementally, with a virtual allocation table: a way of
    // recording that is not read, and said with its revision.
    const fs::path bluRay = fTemp / "bd.udf";
    ShellOutput("truncate -s 40M " + Quoted(bluRay.string()) + " && mkudffs --media-type=bdr --udfrev=2.50 " +
                Quoted(bluRay.string()) + " >/dev/null");
    const struct {
        std::string image;
        std::string point;
        int status;
        const char* says;
    } cases[] = {
        {(fTemp / "noise.iso").string(), (fTemp / "point").string(), 4, "no UDF or ISO 9660 volume"},
        {bluRay.string(), (fTemp / "point").string(), 4, "(revision 2.50) is not read"},
        {(fTemp / "missing.iso").string(), (fTemp / "point").string(), 3, "no such image"},
        {(fTemp / "noise.iso").string(), (fTemp / "not-there").string(), 5, "not a folder"},
    };
    for (const auto& each : cases) {
        const ShellResult result = RunHelper(each.image, each.point);
        EXPECT_EQ(result.status, each.status) << result.output;
        EXPECT_THAT(result.output, testing::HasSubstr(each.says));
    }
    EXPECT_EQ(Shell(Quoted(Helper()) + " only-one 2>&1").status, 2);
    EXPECT_TRUE(MountTypeAt((fTemp / "point").string()).empty());
}

// The records of the folder `name` in the root of a genisoimage image (its primary tree), given a
// sector past the end: how a damaged image points elsewhere.
void PointFolderPastTheEnd(const fs::path& image, const std::string& name)
{
    std::vector<uint8_t> bytes = ReadBytes(image);
    auto le32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    size_t at = size_t(le32(16 * 2048 + 156 + 2)) * 2048;
    while (bytes[at] != 0 &&
           !(bytes[at + 32] == name.size() && std::memcmp(&bytes[at + 33], name.data(), name.size()) == 0))
        at += bytes[at];
    ASSERT_NE(bytes[at], 0) << "no folder " << name;
    const auto past = uint32_t(bytes.size() / 2048 + 100);
    for (int i = 0; i < 4; ++i)
        bytes[at + 2 + size_t(i)] = bytes[at + 9 - size_t(i)] = uint8_t(past >> (8 * i));
    WriteBytes(image, bytes);
}

// A damaged image mounts, so that what it holds can be saved, but what cannot be read is said when it
// mounts, and reading it fails: a copy of the volume fails rather than returning with files missing.
TEST_F(Mount, ADamagedImageSaysWhatCannotBeReadAndItsReadsFail)
{
    const fs::path tree = fTemp / "tree";
    for (const char* folder : {"FIRST", "SECOND", "THIRD"})
        for (int i = 0; i < 30; ++i)
            WriteBytes(tree / folder / ("file " + std::to_string(i)), RandomBytes(20000, unsigned(i)));
    const auto whole = MakeISO(fTemp, "whole.iso", "-R -J", tree);
    const struct {
        const char* damage;
        const char* maker;  // $I is the image
        const char* says;
    } cases[] = {
        {"the first half", "head -c $(( $(stat -c %s WHOLE) / 2 )) WHOLE > $I", "the image is cut short"},
        {"a folder past the end", "cp WHOLE $I",
         "/SECOND: the folder's records lie past the end of the image"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.damage);
        std::string command = each.maker;
        for (size_t at; (at = command.find("WHOLE")) != std::string::npos;)
            command.replace(at, 5, Quoted(whole));
        const auto image = fTemp / "damaged.iso";
        MakeImageBy(command, image);
        if (std::string(each.damage) == "a folder past the end")
            PointFolderPastTheEnd(image, "SECOND");
        const std::string point = (fTemp / "point").string();
        const ShellResult mounted = RunHelper(image, point);
        ASSERT_EQ(mounted.status, 0) << mounted.output;
        EXPECT_THAT(mounted.output,
                    testing::HasSubstr("quilvar-mount: " + image.string() + ": " + each.says));
        // Every folder is still there, and what could not be read is named with its path.
        EXPECT_EQ(ShellOutput("ls " + Quoted(point)), "FIRST\nSECOND\nTHIRD\n");
        const ShellResult copied = Shell("cp -a " + Quoted(point) + " " + Quoted(fTemp / "copy") + " 2>&1");
        EXPECT_NE(copied.status, 0);
        EXPECT_THAT(copied.output, testing::HasSubstr("Input/output error"));
        EXPECT_THAT(mounted.output, testing::HasSubstr(image.string() + ": /"));
        fs::remove_all(fTemp / "copy");
        ASSERT_EQ(UnmountWithFusermount(point), 0);
        ASSERT_TRUE(Eventually([&] { return MountTypeAt(point).empty(); }));
    }
}

// A bridge image of genisoimage whose UDF entry of /DATA is damaged: the mount serves the folder's files
// through the ISO 9660 tree, byte for byte as the source holds them, and says it does.
TEST_F(Mount, ABridgeImageWhoseUDFFolderIsDamagedServesItThroughTheISOTree)
{
    const fs::path tree = fTemp / "tree";
    for (int i = 0; i < 47; ++i)
        WriteBytes(tree / "DATA" / ("file " + std::to_string(i)), RandomBytes(4000, unsigned(i)));
    const fs::path image = fTemp / "bridge.iso";
    ShellOutput("genisoimage -quiet -udf -J -o " + Quoted(image) + " " + Quoted(tree) + " 2>&1");
    std::vector<uint8_t> bytes = ReadBytes(image);
    bytes[EntryOffset(bytes, IdentifierOffset(bytes, u"DATA")) + 4] ^= 0x5A;  // the entry's tag checksum
    WriteBytes(image, bytes);
    const std::string point = (fTemp / "point").string();
    const ShellResult mounted = RunHelper(image, point);
    ASSERT_EQ(mounted.status, 0) << mounted.output;
    EXPECT_EQ(MountTypeAt(point), "fuse.quilvar-udf");
    const ShellResult compared = Shell("diff -r " + Quoted(tree) + " " + Quoted(point) + " 2>&1");
    EXPECT_EQ(compared.status, 0) << compared.output;
    EXPECT_THAT(mounted.output,
                testing::HasSubstr("/DATA: the UDF tree cannot read it, so it is read through "
                                   "the ISO 9660 tree"));
    ASSERT_EQ(UnmountWithFusermount(point), 0);
    ASSERT_TRUE(Eventually([&] { return MountTypeAt(point).empty(); }));
}

// An image on a disk that fails its reads over 64 KB, at its start (the volume's descriptors), in its
// middle (a file's data) and at its end (the last file's data, and UDF's last anchor). A volume whose
// descriptors cannot be read is refused naming the image, the byte and the read error; one that
// mounts fails the reads of what lies on the damage with EIO, never giving zeros, and serves the rest.
TEST_F(Mount, AnImageOnADiskThatFailsItsReadsFailsWhatLiesThereWithEIO)
{
    if (!FailingReads::Available())
        GTEST_SKIP() << "this machine offers no /dev/fuse to mount with";
    const fs::path tree = fTemp / "tree";
    for (int i = 0; i < 6; ++i)
        WriteBytes(tree / ("file " + std::to_string(i)), RandomBytes(300000, unsigned(i)));
    const fs::path disk = fTemp / "disk";
    fs::create_directories(disk);
    // No padding after the last file, so that the image's end is that file's data.
    const char* const makers[] = {
        "genisoimage -quiet -R -J -no-pad -o $I $S",
        "xorriso -outdev $I -map $S / -padding 0",
        kOwnUDF,
    };
    constexpr int64_t kDamage = 65536;
    enum Place { kStart, kMiddle, kEnd };
    const std::string point = (fTemp / "point").string();
    for (const char* maker : makers) {
        const fs::path image = disk / "image.iso";
        MakeImageOf(tree, maker, image);
        const int64_t size = int64_t(fs::file_size(image));
        for (const Place place : {kStart, kMiddle, kEnd}) {
            const int64_t offset = place == kStart ? 16 * 2048 : place == kMiddle ? size / 2 : size - kDamage;
            SCOPED_TRACE(std::string(maker) + ", damage at byte " + std::to_string(offset));
            FailingReads damaged(disk, {{"image.iso", offset, kDamage}});
            const std::string served = (damaged / "image.iso").string();
            const ShellResult mounted = RunHelper(served, point);
            if (place == kStart) {
                EXPECT_EQ(mounted.status, 7) << mounted.output;
                EXPECT_THAT(mounted.output, testing::HasSubstr("quilvar-mount: " + served + ": "));
                EXPECT_THAT(mounted.output, testing::HasSubstr("read error"));
                EXPECT_THAT(mounted.output, testing::HasSubstr(platform::ReadErrorAt(offset)));
                EXPECT_TRUE(MountTypeAt(point).empty());
                continue;
            }
            ASSERT_EQ(mounted.status, 0) << mounted.output;
            // Each file reads whole and equal to its source, or fails with EIO: none reads as zeros.
            int failed = 0;
            for (int i = 0; i < 6; ++i) {
                const std::string name = "file " + std::to_string(i);
                const ShellResult same =
                    Shell("cmp " + Quoted(tree / name) + " " + Quoted(fs::path(point) / name) + " 2>&1");
                if (same.status != 0) {
                    ++failed;
                    EXPECT_THAT(same.output, testing::HasSubstr("Input/output error"));
                }
            }
            EXPECT_GE(failed, 1) << "no file met the damage";
            EXPECT_GT(damaged.FailedReads(), 0);
            ASSERT_EQ(UnmountWithFusermount(point), 0);
            ASSERT_TRUE(Eventually([&] { return MountTypeAt(point).empty(); }));
        }
    }
}

class Mounter : public Mount {
protected:
    void SetUp() override
    {
        Mount::SetUp();
        if (IsSkipped())
            return;
        StartMainLoop();
        fListener = platform::AddVolumeListener(
            [this](platform::VolumeEvent event, int16_t refNum) { fEvents.emplace_back(event, refNum); });
        ASSERT_EQ(UImageMounter::GetMountsFolder(fMounts), kNoErr);
    }
    void TearDown() override
    {
        platform::RemoveVolumeListener(fListener);
        // A test that failed half way leaves no mount on the machine.
        std::vector<platform::FolderEntry> entries;
        platform::ListFolder(fMounts, entries);
        for (const auto& entry : entries)
            if (!MountTypeAt(fMounts + "/" + entry.name + "/volume").empty())
                platform::UnmountFuse(fMounts + "/" + entry.name + "/volume");
        Mount::TearDown();
    }

    // Handles the main loop's events until the listener has heard `count` volume events: a loaded machine
    // may take longer than any one turn of the loop to bring them. False after a minute without them.
    bool EventsCame(size_t count)
    {
        return TurnsUntil([&] { return fEvents.size() >= count; });
    }

    size_t MountFolders()
    {
        std::vector<platform::FolderEntry> entries;
        platform::ListFolder(fMounts, entries);
        return entries.size();
    }

    int32_t fListener = 0;
    std::string fMounts;
    std::vector<std::pair<platform::VolumeEvent, int16_t>> fEvents;
};

TEST_F(Mounter, AnImageMountsOnceIsFoundAndEjectsWithItsEvents)
{
    const auto image = MakeISO(fTemp, "joliet.iso", "-J -joliet-long -V Mounted", fTemp / "source");
    int16_t refNum = 0;
    std::string message;
    ASSERT_EQ(UImageMounter::InspectAndMount(image.string(), refNum, message), kNoErr) << message;
    EXPECT_LT(refNum, 0);
    std::string point;
    int16_t found = 0;
    ASSERT_EQ(UImageMounter::FindMountedImage(image.string(), point, found), kNoErr);
    EXPECT_EQ(found, refNum);
    EXPECT_TRUE(point.starts_with(fMounts + "/"));
    EXPECT_EQ(Shell("diff -r " + Quoted(fTemp / "source") + " " + Quoted(point)).status, 0);
    platform::VolumeInfo volume;
    ASSERT_EQ(platform::GetVolume(refNum, volume), kNoErr);
    EXPECT_EQ(volume.name, "Mounted");

    // Mounting it again answers the same volume, and the image is listed once.
    int16_t again = 0;
    ASSERT_EQ(UImageMounter::InspectAndMount(image.string(), again, message), kNoErr);
    EXPECT_EQ(again, refNum);
    std::vector<std::string> images;
    ASSERT_EQ(UImageMounter::GetAttachedImages(images), kNoErr);
    EXPECT_THAT(images, testing::ElementsAre(fs::canonical(image).string()));
    EXPECT_TRUE(UImageMounter::WaitUntilMounted(image.string()));

    ASSERT_EQ(UImageMounter::EjectImage(image.string()), kNoErr);
    EXPECT_TRUE(MountTypeAt(point).empty());
    EXPECT_EQ(MountFolders(), 0u);
    EXPECT_EQ(UImageMounter::FindMountedImage(image.string(), point, found), kErrNoSuchVolume);
    EXPECT_EQ(UImageMounter::EjectImage(image.string()), kNoErr);  // not mounted: nothing to do

    ASSERT_TRUE(EventsCame(2));
    using platform::VolumeEvent;
    EXPECT_THAT(fEvents, testing::ElementsAre(std::pair(VolumeEvent::kMounted, refNum),
                                              std::pair(VolumeEvent::kUnmounted, refNum)));
}

// What the helper said of a damaged image is kept for the program to show.
TEST_F(Mounter, TheProblemsOfAMountedImageAreKeptUntilItIsEjected)
{
    const auto image = MakeISO(fTemp, "damaged.iso", "-R -J", fTemp / "source");
    PointFolderPastTheEnd(image, "VIDEO_TS");
    const auto whole = MakeISO(fTemp, "whole.iso", "-R -J", fTemp / "source");
    int16_t refNum = 0;
    std::string message;
    ASSERT_EQ(UImageMounter::InspectAndMount(image.string(), refNum, message), kNoErr) << message;
    ASSERT_EQ(UImageMounter::InspectAndMount(whole.string(), refNum, message), kNoErr) << message;
    EXPECT_THAT(UImageMounter::MountProblems(image.string()),
                testing::ElementsAre(fs::canonical(image).string() +
                                     ": /VIDEO_TS: the folder's records lie past the end of the image"));
    EXPECT_THAT(UImageMounter::MountProblems(whole.string()), testing::IsEmpty());
    ASSERT_EQ(UImageMounter::EjectImage(image.string()), kNoErr);
    ASSERT_EQ(UImageMounter::EjectImage(whole.string()), kNoErr);
    EXPECT_THAT(UImageMounter::MountProblems(image.string()), testing::IsEmpty());
    // Its volume events go to this test's listener.
    ASSERT_TRUE(EventsCame(4));
    EXPECT_EQ(fEvents.size(), 4u);
}

TEST_F(Mounter, AFailedMountLeavesNoFolderAndNoEvent)
{
    WriteBytes(fTemp / "noise.iso", RandomBytes(100000, 9));
    int16_t refNum = 0;
    std::string message;
    EXPECT_EQ(UImageMounter::InspectAndMount((fTemp / "noise.iso").string(), refNum, message),
              kErrNotADiscImage);
    EXPECT_THAT(message, testing::HasSubstr("no UDF or ISO 9660 volume"));
    EXPECT_EQ(UImageMounter::InspectAndMount((fTemp / "missing.iso").string(), refNum, message),
              kErrFileNotFound);

    const std::string helper = UImageMounter::HelperPath();
    UImageMounter::SetHelperPath((fTemp / "no-helper").string());
    const auto image = MakeISO(fTemp, "fine.iso", "-J", fTemp / "source");
    EXPECT_EQ(UImageMounter::InspectAndMount(image.string(), refNum, message), kErrUnimplemented);
    UImageMounter::SetHelperPath(helper);

    EXPECT_EQ(MountFolders(), 0u);
    platform::ProcessPendingEvents(100);
    EXPECT_TRUE(fEvents.empty());
}

TEST_F(Mounter, AProgramThatCrashesLeavesNoMountBehind)
{
    const auto image = MakeISO(fTemp, "crash.iso", "-J -V Crash", fTemp / "source");
    int report[2] = {-1, -1};
    ASSERT_EQ(::pipe(report), 0);
    const pid_t program = ::fork();
    if (program == 0) {
        int16_t refNum = 0;
        std::string message;
        std::string point;
        if (UImageMounter::InspectAndMount(image.string(), refNum, message) == kNoErr)
            UImageMounter::FindMountedImage(image.string(), point, refNum);
        point += "\n";
        [[maybe_unused]] const ssize_t written = ::write(report[1], point.data(), point.size());
        std::abort();  // a crash: nothing of the program's own ends the mount
    }
    ::close(report[1]);
    char buffer[4096] = {};
    const ssize_t got = ::read(report[0], buffer, sizeof buffer - 1);
    ::close(report[0]);
    int status = 0;
    ::waitpid(program, &status, 0);
    ASSERT_GT(got, 1);
    const std::string point(buffer, size_t(got - 1));
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(Eventually([&] { return MountTypeAt(point).empty(); })) << point << " is still mounted";
    // The folder it left goes at the next start (it is new, so only once it has aged; here its helper's
    // mount is gone, which is what the start-up step looks at first).
    EXPECT_EQ(UImageMounter::RemoveStaleMounts(), kNoErr);
}

TEST_F(Mounter, AtStartTheMountOfAHelperThatDiedIsRemoved)
{
    const auto image = MakeISO(fTemp, "stale.iso", "-J -V Stale", fTemp / "source");
    int16_t refNum = 0;
    std::string message;
    ASSERT_EQ(UImageMounter::InspectAndMount(image.string(), refNum, message), kNoErr) << message;
    std::string point;
    ASSERT_EQ(UImageMounter::FindMountedImage(image.string(), point, refNum), kNoErr);
    // The helper is killed outright: the kernel keeps a mount that no longer answers.
    const pid_t helper = HelperOf(fs::canonical(image).string());
    ASSERT_GT(helper, 0);
    ASSERT_EQ(::kill(helper, SIGKILL), 0);
    ASSERT_TRUE(Eventually([&] {
        struct statvfs sizes = {};
        return ::statvfs(point.c_str(), &sizes) != 0 && errno == ENOTCONN;
    }));
    ASSERT_EQ(UImageMounter::RemoveStaleMounts(), kNoErr);
    EXPECT_TRUE(MountTypeAt(point).empty());
    EXPECT_FALSE(fs::exists(fs::path(point).parent_path()));
}

// The records' folder is the user's, so anything may be found in it. A link there to a folder that looks
// like a record, and names the image, is not a record: neither the sweep nor an eject goes through it.
TEST(MountRecords, ALinkAmongTheRecordsIsNeverFollowed)
{
    PrivateHome home;
    TempFolder work;
    WriteText(work / "disc.iso", "an image");
    const fs::path elsewhere = work / "elsewhere";
    fs::create_directories(elsewhere / "volume");
    WriteText(elsewhere / "image", (work / "disc.iso").string());
    const utimbuf old{0, 1000};  // set up long ago, so the sweep does not wait for it
    ASSERT_EQ(::utime(elsewhere.c_str(), &old), 0);
    std::string mounts;
    ASSERT_EQ(UImageMounter::GetMountsFolder(mounts), kNoErr);
    fs::create_directory_symlink(elsewhere, fs::path(mounts) / "mount-link");

    std::vector<std::string> attached;
    EXPECT_EQ(UImageMounter::GetAttachedImages(attached), kNoErr);
    EXPECT_TRUE(attached.empty());
    EXPECT_EQ(UImageMounter::EjectImage((work / "disc.iso").string()), kNoErr);
    EXPECT_EQ(UImageMounter::RemoveStaleMounts(), kNoErr);
    EXPECT_TRUE(fs::exists(elsewhere / "image"));
    EXPECT_TRUE(fs::exists(elsewhere / "volume"));
}

}  // namespace
