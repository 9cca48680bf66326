// Soft partitions formatted by the system's tools, judged by blkid.
#include "images/CSoftPartition.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include "platform/Errors.h"

#include <gmock/gmock.h>

namespace fs = std::filesystem;

namespace {

size_t FilesIn(const fs::path& folder)
{
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(SoftPartition, EachFormatIsMadeByItsToolWithTheVolumeName)
{
    const TempFolder temp;
    const struct {
        uint32_t format;
        const char* name;
        const char* type;
        const char* label;
    } cases[] = {
        {CSoftPartition::kFormatMSDOS, "SOFT", "vfat", "SOFT"},
        {CSoftPartition::kFormatUDF, "Soft UDF", "udf", "Soft UDF"},
        {CSoftPartition::kFormatHFS, "Soft HFS", "hfs", "Soft HFS"},
        // A name that looks like an option stays the volume's name.
        {CSoftPartition::kFormatHFS, "-rf", "hfs", "-rf"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        CSoftPartition partition;
        partition.SetFolder(temp.Path().string());
        partition.SetName(TCFString(each.name));
        partition.SetSize(8);
        partition.SetFormat(each.format);
        ASSERT_EQ(partition.CreateImageFile(), kNoErr);
        const std::string path = partition.GetFilePath();
        EXPECT_EQ(fs::path(path).parent_path(), temp.Path());
        EXPECT_EQ(fs::file_size(path), 8u * 1024 * 1024);
        EXPECT_EQ(ShellOutput("blkid -p -o value -s TYPE " + Quoted(path)), std::string(each.type) + "\n");
        EXPECT_EQ(ShellOutput("blkid -p -o value -s LABEL " + Quoted(path)), std::string(each.label) + "\n");
        EXPECT_EQ(CSoftPartition::cVolName, TCFString(each.name));
        EXPECT_EQ(partition.Destroy(), kNoErr);
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST(SoftPartition, NamesAreMadeUniqueAndNeverAddAFolder)
{
    const TempFolder temp;
    std::vector<std::string> paths;
    for (int i = 0; i < 2; ++i) {
        CSoftPartition partition;
        partition.SetFolder(temp.Path().string());
        partition.SetName(TCFString("../up/Name"));
        partition.SetSize(1);
        partition.SetFormat(CSoftPartition::kFormatMSDOS);
        ASSERT_EQ(partition.CreateImageFile(), kNoErr);
        paths.push_back(fs::path(partition.GetFilePath()).filename().string());
    }
    EXPECT_THAT(paths, testing::ElementsAre(".._up_Name.img", ".._up_Name 1.img"));
    EXPECT_EQ(ShellOutput("blkid -p -o value -s LABEL " + Quoted(temp / paths[0])), "___up_Name\n");
    EXPECT_EQ(FilesIn(temp.Path()), 2u);
}

TEST(SoftPartition, RefusalsLeaveNoFileBehind)
{
    const TempFolder temp;
    const struct {
        uint32_t format;
        int32_t megabytes;
        int32_t error;
    } cases[] = {
        {0x75667320 /* 'ufs ' */, 8, kErrParam},
        {CSoftPartition::kFormatMSDOS, 0, kErrParam},
        {CSoftPartition::kFormatMSDOS, 0x7FFFFFF0, kErrDiskFull},
    };
    for (const auto& each : cases) {
        CSoftPartition partition;
        partition.SetFolder(temp.Path().string());
        partition.SetSize(each.megabytes);
        partition.SetFormat(each.format);
        EXPECT_EQ(partition.CreateImageFile(), each.error);
        EXPECT_EQ(partition.GetFilePath(), "");
    }
    // Without the desktop's disk service the file cannot be mounted, and goes again.
    if (Shell("command -v udisksctl && udisksctl status").status != 0) {
        CSoftPartition partition;
        partition.SetFolder(temp.Path().string());
        partition.SetSize(2);
        EXPECT_EQ(partition.Create(), kErrUnimplemented);
        EXPECT_EQ(partition.GetFilePath(), "");
    }
    EXPECT_EQ(FilesIn(temp.Path()), 0u);
}

TEST(SoftPartition, TheFormatCommandIsAnArgumentVector)
{
    using Command = std::vector<std::string>;
    EXPECT_EQ(CSoftPartition::FormatCommand(CSoftPartition::kFormatMSDOS, "/a b.img", "A NAME LONGER"),
              (Command{"mkfs.fat", "-n", "A NAME LONG", "/a b.img"}));
    EXPECT_EQ(CSoftPartition::FormatCommand(CSoftPartition::kFormatUDF, "/x.img", "$(reboot)"),
              (Command{"mkudffs", "--media-type=hd", "--label=$(reboot)", "/x.img"}));
    EXPECT_EQ(CSoftPartition::FormatCommand(CSoftPartition::kFormatHFS, "/x.img", ""),
              (Command{"hformat", "-l", "Untitled", "/x.img"}));
    EXPECT_TRUE(CSoftPartition::FormatCommand(0x68667321, "/x.img", "n").empty());
}

}  // namespace
