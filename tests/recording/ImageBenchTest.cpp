#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

ShellResult ImageBench(const std::string& prefix, const fs::path& folder, const fs::path& image)
{
    return Shell(prefix + Quoted((ProgramFolder() / "image_bench").string()) + " " + Quoted(folder.string()) +
                 " " + Quoted(image.string()) + " 2>&1");
}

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
    EXPECT_THAT(result.output,
                testing::MatchesRegex("[0-9.]+ s, [0-9.]+ MB/s, peak [0-9]+ MB, ring [0-9]+ MB\n"));
    EXPECT_EQ(fs::file_size(image) % 2048, 0u);
    EXPECT_EQ(Shell("isoinfo -d -i " + Quoted(image.string()) + " >/dev/null 2>&1").status, 0);
    EXPECT_EQ(Shell("udfinfo " + Quoted(image.string()) + " >/dev/null 2>&1").status, 0);
    EXPECT_EQ(Shell("lsdvd " + Quoted(image.string()) + " >/dev/null 2>&1").status, 0);
    for (const char* type : {"udf", "iso"}) {
        const fs::path out = work / type;
        ShellOutput(std::string("7z x -t") + type + " -y -o" + Quoted(out.string()) + " " +
                    Quoted(image.string()));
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
    EXPECT_THAT(result.output, HasSubstr("failed with -1309"));
    EXPECT_EQ(ReadText(image), "the image before");
    result = ImageBench("", work / "nothing here", image);
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(ReadText(image), "the image before");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_THAT(names, testing::ElementsAre("disc.iso"));
}

}  // namespace
