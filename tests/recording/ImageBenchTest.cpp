/*
 * Runs the image_bench program through the shell and judges it by its exit status, its printed
 * words and the files it leaves. A good image is read back with outside tools and compared by
 * digest with its source; a failed run must leave an earlier image or an empty output folder as it
 * was. Every run goes through one helper, whose prefix sets up the limits or the user that the
 * program runs under.
 */
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <filesystem>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// The prefix goes into the command line unquoted, so it can hold whole shell commands or a wrapper
// program, and it has to bring its own trailing space. Error output is joined to the normal
// output, which lets the tests look for failure messages in the result.
ShellResult ImageBench(const std::string& prefix, const fs::path& folder, const fs::path& image)
{
    return Shell(prefix + Quoted((ProgramFolder() / "image_bench").string()) + " " + Quoted(folder.string()) +
                 " " + Quoted(image.string()) + " 2>&1");
}

// Changing into the folder first keeps the listed paths relative, so two folders in different
// places give the same text. The sort is needed because find promises no order.
std::string Digests(const fs::path& folder)
{
    return ShellOutput("cd " + Quoted(folder.string()) + " && find . -type f -exec md5sum {} + | sort");
}

TEST(ImageBench, SavesAVideoFolderAsAnImageThatOutsideToolsReadBackWhole)
{
    const fs::path& disc = TestDisc();
    TempFolder work;
    // A name outside ASCII on the way in and on the way out.
    const fs::path source = work / "Fjällvandring";
    fs::create_directories(source);
    ShellOutput("cp -r " + Quoted((disc / "VIDEO_TS").string()) + " " + Quoted(source.string()));
    const fs::path image = work / "Fjällvandring – kopia.iso";
    const ShellResult result = ImageBench("", source, image);
    ASSERT_EQ(result.status, 0) << result.output;
    // The expression has to match the whole output, so one extra line of warning fails the test.
    EXPECT_THAT(result.output,
                testing::MatchesRegex("[0-9.]+ s, [0-9.]+ MB/s, peak [0-9]+ MB, ring [0-9]+ MB\n"));
    EXPECT_EQ(fs::file_size(image) % 2048, 0u);
    EXPECT_EQ(Shell("isoinfo -d -i " + Quoted(image.string()) + " >/dev/null 2>&1").status, 0);
    EXPECT_EQ(Shell("udfinfo " + Quoted(image.string()) + " >/dev/null 2>&1").status, 0);
    EXPECT_EQ(Shell("lsdvd " + Quoted(image.string()) + " >/dev/null 2>&1").status, 0);
    // The image carries two file systems over the same files. Each is unpacked into a folder of
    // its own, so neither can hide a file the other lacks.
    for (const char* type : {"udf", "iso"}) {
        const fs::path out = work / type;
        ShellOutput(std::string("7z x -t") + type + " -y -o" + Quoted(out.string()) + " " +
                    Quoted(image.string()));
        // Both listings are turned to capitals before the sort, so a difference in the case of
        // names does not count.
        EXPECT_EQ(ShellOutput("cd " + Quoted((out / "VIDEO_TS").string()) +
                              " && find . -type f -exec md5sum {} + | tr a-z A-Z | sort"),
                  ShellOutput("cd " + Quoted((source / "VIDEO_TS").string()) +
                              " && find . -type f -exec md5sum {} + | tr a-z A-Z | sort"))
            << type;
    }
    EXPECT_EQ(Digests(source), Digests(disc)) << "the source was written to";
}

TEST(ImageBench, AFullDiskOrAMissingFolderFailsAndKeepsTheImageThatWasThere)
{
    const fs::path& disc = TestDisc();
    TempFolder work;
    const fs::path image = work / "disc.iso";
    WriteText(image, "the image before");
    // A file size limit of 1 MB makes the write fail as a full disk does; the signal it raises is ignored
    // so that the write itself reports it.
    ShellResult result = ImageBench("trap '' XFSZ; ulimit -f 1024; ", disc, image);
    EXPECT_EQ(result.status, 1) << result.output;
    // The words come first, the code after them for a request for help.
    EXPECT_THAT(result.output,
                testing::ContainsRegex("(^|\n)failed: [a-z][^\n(]+ \\(code -1309, 0xFFFFFAE3\\)\n"));
    EXPECT_EQ(ReadText(image), "the image before");
    // This time there is no size limit, and the missing source alone has to stop the run before
    // the old image is replaced.
    result = ImageBench("", work / "nothing here", image);
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(ReadText(image), "the image before");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work.Path()))
        names.push_back(entry.path().filename().string());
    // Neither failed run may leave a partial or temporary file beside the image.
    EXPECT_THAT(names, testing::ElementsAre("disc.iso"));
}

// What a user is told when a folder cannot go on the disc: the file or folder is named, with the reason,
// never a bare code. The superuser reads everything, so the save runs as nobody when the test is root.
TEST(ImageBench, AFileOrFolderThatCannotGoOnTheDiscIsNamed)
{
    const fs::path& disc = TestDisc();
    struct Case {
        const char* trouble;
        const char* make;  // run in the source folder
        const char* named;
        const char* said;
    } cases[] = {
        {"a file over one layer", "truncate -s 5G huge.bin", "huge.bin",
         "is larger than one layer of the disc"},
        {"a folder without permission",
         "mkdir -p DATA/locked && echo x > DATA/locked/in && chmod 000 DATA/locked", "DATA/locked",
         "cannot be read: Permission denied"},
        {"an unreadable file", "mkdir -p DATA && echo secret > DATA/secret.txt && chmod 000 DATA/secret.txt",
         "DATA/secret.txt", "could not be read. You do not have permission"},
        {"an unreadable information file", "chmod 000 VIDEO_TS/VTS_01_0.IFO", "VIDEO_TS/VTS_01_0.IFO",
         "could not be read. You do not have permission"},
        {"an unreadable video file", "chmod 000 VIDEO_TS/VTS_01_1.VOB", "VIDEO_TS/VTS_01_1.VOB",
         "could not be read. You do not have permission"},
    };
    const std::string asUser =
        geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : std::string();
    for (const Case& c : cases) {
        TempFolder work;
        const fs::path source = work / "source";
        const fs::path out = work / "out";
        fs::create_directories(out);
        // The order matters: everything is opened to other users first, and only then does the
        // case take the rights from its one file or folder. The other way round, chmod -R would
        // give them back. The output folder is opened for writing because the program may run as
        // another user.
        ShellOutput("cp -r " + Quoted(disc.string()) + " " + Quoted(source.string()) + " && chmod -R a+rX " +
                    Quoted(work.Path().string()) + " && chmod 777 " + Quoted(out.string()) + " && cd " +
                    Quoted(source.string()) + " && " + c.make);
        // HOME points at the output folder, so whatever the program might write to its home also
        // shows up in the check for an empty folder.
        const ShellResult result =
            ImageBench(asUser + "env HOME=" + Quoted(out.string()) + " ", source, out / "disc.iso");
        EXPECT_EQ(result.status, 1) << c.trouble << ": " << result.output;
        // The closing quotation mark right after the path proves that the message names this very
        // item and not something below it.
        EXPECT_THAT(result.output, HasSubstr((source / c.named).string() + "”")) << c.trouble;
        EXPECT_THAT(result.output, HasSubstr(c.said)) << c.trouble;
        EXPECT_TRUE(fs::is_empty(out)) << c.trouble;
        // Gives the owner's rights back so that the tree can be deleted, since a folder of mode
        // 000 cannot be listed or emptied by its owner.
        ShellOutput("chmod -R u+rwX " + Quoted(source.string()));
    }
}

}  // namespace
