#include "CDImageFixtures.h"

#include "images/cd/CSegmentedFile.h"
#include "support/ErrorOf.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kSegment = 1000;  // small segments keep the files small

class SegmentedFiles : public testing::Test {
protected:
    bool Exists(const char* name) const { return std::filesystem::exists(fFolder / name); }
    TempFolder fFolder;
};

TEST_F(SegmentedFiles, Names)
{
    EXPECT_FALSE(CSegmentedFile::IsSegmentedFileName(".001"));
    EXPECT_TRUE(CSegmentedFile::IsSegmentedFileName("a.001"));
    EXPECT_TRUE(CSegmentedFile::IsSegmentedFileName("A.001"));
    const CSegmentedFile iso(Spec(fFolder / "disc.iso"), kSegment);
    const CSegmentedFile first(Spec(fFolder / "disc.001"), kSegment);
    EXPECT_EQ(iso.ChunkName(0), TCFString("disc.iso.001"));
    EXPECT_EQ(first.ChunkName(0), TCFString("disc.001"));
    EXPECT_EQ(iso.ChunkName(11), TCFString("disc.iso.012"));
    EXPECT_EQ(iso.ChunkName(999), TCFString("disc.iso.1000"));
    EXPECT_EQ(ErrorOf([&] { iso.ChunkName(1000); }), kErrParam);
}

TEST_F(SegmentedFiles, GrowsWritesAndShrinks)
{
    CSegmentedFile file(Spec(fFolder / "disc.iso"), kSegment);
    file.CreateNew('Vesk', 'iso ');
    file.Open(kFileReadWritePermission);
    file.Allocate(2500);
    ASSERT_EQ(file.NumChunks(), 3u);
    EXPECT_EQ(std::filesystem::file_size(fFolder / "disc.iso.001"), 1000u);
    EXPECT_EQ(std::filesystem::file_size(fFolder / "disc.iso.003"), 500u);

    const std::vector<uint8_t> bytes = RandomBytes(2500);
    file.Write(bytes.data(), 2500, 0);
    EXPECT_EQ(file.GetMark(), 2500);
    std::vector<uint8_t> back(10);
    file.Read(back.data(), 10, 996);  // across the first boundary
    EXPECT_TRUE(std::equal(back.begin(), back.end(), bytes.begin() + 996));
    const std::vector<uint8_t> second = ReadBytes(fFolder / "disc.iso.002");
    EXPECT_TRUE(std::equal(second.begin(), second.end(), bytes.begin() + 1000));
    EXPECT_EQ(ErrorOf([&] { file.Read(back.data(), 10, 2495); }), kErrEndOfFile);

    // Dropped segments are gone from disk, so they are not collected again as part of the file.
    file.SetLength(700);
    EXPECT_EQ(file.GetLength(), 700);
    EXPECT_FALSE(Exists("disc.iso.002"));
    EXPECT_FALSE(Exists("disc.iso.003"));
    file.Close();
    const CSegmentedFile again(Spec(fFolder / "disc.iso"), kSegment);
    EXPECT_EQ(again.NumChunks(), 1u);
}

TEST_F(SegmentedFiles, CollectsWhatExists)
{
    WriteText(fFolder / "disc.iso.001", "one");
    {
        CSegmentedFile lone(Spec(fFolder / "disc.iso"), kSegment);
        EXPECT_TRUE(lone.ExistsOnDisk());  // a lone first segment is a segmented file
        EXPECT_EQ(ErrorOf([&] { lone.CreateNew('Vesk', 'iso '); }), kErrParam);
    }
    WriteText(fFolder / "disc.iso.002", "two");
    WriteText(fFolder / "disc.iso.004", "four");
    CSegmentedFile file(Spec(fFolder / "disc.iso"), kSegment);
    EXPECT_EQ(file.NumChunks(), 2u);
    file.Open(kFileReadPermission);
    EXPECT_EQ(file.GetLength(), 6);
    char text[7] = {};
    file.Read(text, 6, 0);
    EXPECT_STREQ(text, "onetwo");
    file.ThrowOut();
    EXPECT_FALSE(Exists("disc.iso.001"));
    EXPECT_FALSE(Exists("disc.iso.002"));
    EXPECT_TRUE(Exists("disc.iso.004"));  // not part of the file
    CSegmentedFile none(Spec(fFolder / "other.iso"), kSegment);
    EXPECT_FALSE(none.ExistsOnDisk());
    EXPECT_EQ(ErrorOf([&] { none.Read(text, 1, 0); }), kErrFileNotOpen);
}

TEST_F(SegmentedFiles, RenamesEverySegment)
{
    CSegmentedFile file(Spec(fFolder / "disc.iso"), kSegment);
    file.CreateNew('Vesk', 'iso ');
    file.Open(kFileReadWritePermission);
    file.SetLength(1500);
    file.Close();
    file.ChangeName("copy.001");
    EXPECT_TRUE(Exists("copy.001"));
    EXPECT_TRUE(Exists("copy.002"));
    EXPECT_FALSE(Exists("disc.iso.001"));
}

}  // namespace
