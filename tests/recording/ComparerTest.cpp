#include "core/Failure.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "recording/CFolderComparer.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes down the records as "kind code name fork" and the progress it is told.
class Director : public CCompareDirector {
public:
    void SetTotalToDo(int32_t total) override { fTotal = total; }
    void UpdateProgress(int32_t delta) override { fDone += delta; }
    void SetCurrentFile(const TFSSpec& file) override { fCurrent.push_back(file.GetName().UTF8()); }
    void SetItemsCompleted(int32_t done, int32_t total) override
    {
        fCompleted = done;
        fOf = total;
    }
    void AddMismatch(const tCompareRecord& record) override
    {
        fRecords.push_back(std::to_string(record.fKind) + " " + std::to_string(record.fCode) + " " +
                           record.fItem.GetName().UTF8() +
                           (record.fFork ? " " + std::to_string(record.fFork) : ""));
    }
    bool UserRequestedStop() override { return ++fAsked > fStopAfter; }

    std::vector<std::string> fRecords;
    std::vector<std::string> fCurrent;
    int32_t fTotal = 0;
    int64_t fDone = 0;
    int32_t fCompleted = 0;
    int32_t fOf = 0;
    int fAsked = 0;
    int fStopAfter = 1 << 30;
};

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

class ComparerTest : public testing::Test {
protected:
    // Two trees that differ in every way a compare reports, made by the shell.
    void SetUp() override
    {
        ShellOutput("cd " + Quoted(fFolder.Path().string()) +
                    " && mkdir -p a/Sub/Deep a/Gone b/sub/Deep b/Extra"
                    " && printf same > a/Same && printf same > b/SAME"
                    " && printf 'one byte differs' > a/Sub/Text && printf 'one byte differz' > b/sub/Text"
                    " && printf short > a/Sub/Deep/Length && printf longer > b/sub/Deep/Length"
                    " && printf x > a/Gone/Inside && printf lost > a/Lost && printf new > b/New"
                    " && printf finder > a/.DS_Store");
    }
    TempFolder fFolder;
};

TEST_F(ComparerTest, AFolderCompareReportsEachDifferenceInTheWalkOrder)
{
    Director director;
    CFolderComparer comparer(director, Spec(fFolder / "a"), Spec(fFolder / "b"),
                             CFolderComparer::kSkipDSStore);
    comparer.GetJobDone();
    // Each folder's own entries in the file system's order, then the extras of the copy, then the
    // matched folders, depth first.
    std::vector<std::string> records = director.fRecords;
    const auto firstLevel = std::find(records.begin(), records.end(), "12 0 Text 1");
    ASSERT_NE(firstLevel, records.end());
    std::vector<std::string> top(records.begin(), firstLevel);
    std::sort(top.begin(), top.end());
    EXPECT_THAT(top, testing::ElementsAre("10 0 Extra", "7 -43 Lost", "8 0 New", "9 -120 Gone"));
    EXPECT_THAT(std::vector<std::string>(firstLevel, records.end()),
                testing::ElementsAre("12 0 Text 1", "11 0 Length 1"));
    EXPECT_EQ(director.fCompleted, 5);
    EXPECT_EQ(director.fOf, 5);
    EXPECT_GT(director.fTotal, 0);
    EXPECT_LE(director.fDone, director.fTotal);
}

// Both spellings in the original, one in the copy: the exact twin pairs, whichever of the two names the
// folder lists first, and the other is missing rather than compared with a stranger's contents.
TEST_F(ComparerTest, AnExactTwinPairsBeforeACaseBlindMatchInEitherListingOrder)
{
    struct Case {
        const char* kept;
        const char* lost;
    } cases[] = {{"Readme", "README"}, {"README", "Readme"}};
    for (const Case& c : cases) {
        TempFolder trees;
        const fs::path a = trees / "a", b = trees / "b";
        WriteText(a / c.lost, "only in the original");
        WriteText(a / c.kept, "the same on both sides");
        WriteText(b / c.kept, "the same on both sides");
        Director director;
        CFolderComparer(director, Spec(a), Spec(b), 0).GetJobDone();
        EXPECT_THAT(director.fRecords, testing::ElementsAre(std::string("7 -43 ") + c.lost)) << c.kept;
    }
}

TEST_F(ComparerTest, ADSStoreCountsUnlessLeftOut)
{
    Director director;
    CFolderComparer(director, Spec(fFolder / "a" / "Sub"), Spec(fFolder / "b" / "sub"), 0).GetJobDone();
    EXPECT_THAT(director.fRecords, testing::ElementsAre("12 0 Text 1", "11 0 Length 1"));
    Director top;
    CFolderComparer(top, Spec(fFolder / "a"), Spec(fFolder / "b"), 0).GetJobDone();
    EXPECT_THAT(top.fRecords, testing::Contains("7 -43 .DS_Store"));
}

TEST_F(ComparerTest, AFileCompareReportsTheForkThatDiffers)
{
    Director same;
    CFileComparer(same, Spec(fFolder / "a" / "Same"), Spec(fFolder / "b" / "SAME")).GetJobDone();
    EXPECT_THAT(same.fRecords, testing::IsEmpty());
    EXPECT_THAT(same.fCurrent, testing::ElementsAre("Same"));
    Director differs;
    CFileComparer(differs, Spec(fFolder / "a" / "Sub" / "Text"), Spec(fFolder / "b" / "sub" / "Text"))
        .GetJobDone();
    EXPECT_THAT(differs.fRecords, testing::ElementsAre("12 0 Text 1"));
}

TEST_F(ComparerTest, AStopRequestOrFilesForFoldersEndTheCompare)
{
    Director director;
    director.fStopAfter = 2;
    CFolderComparer comparer(director, Spec(fFolder / "a"), Spec(fFolder / "b"), 0);
    EXPECT_EQ(ErrorOf([&] { comparer.GetJobDone(); }), kErrQuietCancel);
    Director other;
    CFolderComparer files(other, Spec(fFolder / "a" / "Same"), Spec(fFolder / "b"), 0);
    EXPECT_EQ(ErrorOf([&] { files.GetJobDone(); }), kErrParam);
}

TEST_F(ComparerTest, ProgressIsScaledBelow32768)
{
    ShellOutput("cd " + Quoted(fFolder.Path().string()) +
                " && head -c 3000000 /dev/zero > a/Big && head -c 3000000 /dev/zero > b/Big");
    Director director;
    CFileComparer(director, Spec(fFolder / "a" / "Big"), Spec(fFolder / "b" / "Big")).GetJobDone();
    EXPECT_EQ(director.fTotal, 3000000 >> 7);  // 23437: the smallest shift that fits
    EXPECT_GT(director.fDone, director.fTotal - director.fTotal / 2000 - 2);
}

}  // namespace
