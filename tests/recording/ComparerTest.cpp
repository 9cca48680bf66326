#include "core/Failure.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "recording/CFolderComparer.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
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
                    " && mkdir -p a/Sub/Deep a/Gone b/Sub/Deep b/Extra"
                    " && printf same > a/Same && printf same > b/Same"
                    " && printf 'one byte differs' > a/Sub/Text && printf 'one byte differz' > b/Sub/Text"
                    " && printf short > a/Sub/Deep/Length && printf longer > b/Sub/Deep/Length"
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
TEST_F(ComparerTest, AnExactTwinPairsAndTheOtherSpellingIsMissingInEitherListingOrder)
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
    CFolderComparer(director, Spec(fFolder / "a" / "Sub"), Spec(fFolder / "b" / "Sub"), 0).GetJobDone();
    EXPECT_THAT(director.fRecords, testing::ElementsAre("12 0 Text 1", "11 0 Length 1"));
    Director top;
    CFolderComparer(top, Spec(fFolder / "a"), Spec(fFolder / "b"), 0).GetJobDone();
    EXPECT_THAT(top.fRecords, testing::Contains("7 -43 .DS_Store"));
}

TEST_F(ComparerTest, AFileCompareReportsTheForkThatDiffers)
{
    Director same;
    CFileComparer(same, Spec(fFolder / "a" / "Same"), Spec(fFolder / "b" / "Same")).GetJobDone();
    EXPECT_THAT(same.fRecords, testing::IsEmpty());
    EXPECT_THAT(same.fCurrent, testing::ElementsAre("Same"));
    Director differs;
    CFileComparer(differs, Spec(fFolder / "a" / "Sub" / "Text"), Spec(fFolder / "b" / "Sub" / "Text"))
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

// What diff -rq says of two trees, as "only-a NAME", "only-b NAME" and "differ NAME" lines, sorted.
std::vector<std::string> DiffSays(const fs::path& a, const fs::path& b)
{
    const std::string said =
        Shell("diff -rq " + Quoted(a.string()) + " " + Quoted(b.string()) + " 2>&1 | sed -E 's|^Only in " +
              a.string() + "[^:]*: |only-a |; s|^Only in " + b.string() +
              "[^:]*: |only-b |; s|^Files .*/([^/]*) and .* differ$|differ \\1|'")
            .output;
    std::vector<std::string> lines;
    std::istringstream in(said);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The compare's records in the same words.
std::vector<std::string> CompareSays(const Director& director)
{
    std::vector<std::string> lines;
    for (const std::string& record : director.fRecords) {
        std::istringstream in(record);
        int kind = 0, code = 0;
        std::string name;
        in >> kind >> code >> std::ws;
        std::getline(in, name);
        if (kind == tCompareRecord::kForkLength || kind == tCompareRecord::kForkContent)
            name = name.substr(0, name.rfind(' '));  // the fork
        const char* word =
            kind == tCompareRecord::kMissingFile || kind == tCompareRecord::kMissingFolder ? "only-a"
            : kind == tCompareRecord::kExtraFile || kind == tCompareRecord::kExtraFolder   ? "only-b"
                                                                                           : "differ";
        lines.push_back(std::string(word) + " " + name);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Names are compared as the bytes the file systems hold, and diff -rq is the judge: names that differ
// in case or in Unicode normalisation are each only in one side, and a link is what it leads to.
TEST(CompareNames, TheCompareListsWhatDiffListsForEveryKindOfName)
{
    struct Case {
        const char* kind;
        const char* make;  // run in the folder that holds a and b
    } cases[] = {
        {"a name in another case", "echo same > a/Name.txt && echo same > b/name.txt"},
        {"both spellings in the original",
         "echo one > a/Name.txt && echo two > a/name.txt && echo 2 > b/name.txt"},
        {"a folder in another case", "mkdir a/DATA b/Data && echo x > a/DATA/x && echo x > b/Data/x"},
        {"composed and decomposed accents",
         "echo x > a/\"$(printf 'caf\\303\\251')\" && echo x > b/\"$(printf 'cafe\\314\\201')\""},
        {"three spellings against one",
         "echo a > a/CASE && echo b > a/Case && echo c > a/case && echo b > b/Case && echo z > b/CASE2"},
        {"links to a folder and a file against what they lead to",
         "mkdir -p real/in && echo f > real/in/f && echo t > target && ln -s ../real a/DATA && "
         "ln -s ../target a/link.txt && cp -r real b/DATA && cp target b/link.txt"},
        {"a link whose target differs",
         "echo t > target && ln -s ../target a/link.txt && echo u > b/link.txt"},
    };
    for (const Case& c : cases) {
        TempFolder trees;
        const fs::path a = trees / "a", b = trees / "b";
        ShellOutput("cd " + Quoted(trees.Path().string()) + " && mkdir a b && " + c.make);
        Director director;
        CFolderComparer(director, Spec(a), Spec(b), 0).GetJobDone();
        const std::vector<std::string> diff = DiffSays(a, b);
        EXPECT_EQ(CompareSays(director), diff) << c.kind;
    }
}

// A disc made of a folder follows its links and leaves out those that lead nowhere or back up the tree:
// the folder compares equal with the disc's files, which 7z takes out of the program's own image.
TEST(CompareNames, ATreeWithLinksComparesEqualWithTheImageMadeOfIt)
{
    if (Shell("command -v 7z >/dev/null").status != 0)
        GTEST_SKIP() << "7z is not installed";
    TempFolder work;
    const fs::path tree = work / "tree", out = work / "out";
    ShellOutput("cp -r " + Quoted(TestDisc().string()) + " " + Quoted(tree.string()) + " && cd " +
                Quoted(tree.string()) +
                " && mkdir -p real/in && echo f > real/in/f && echo hello > target.txt && ln -s real DATA"
                " && ln -s target.txt link.txt && ln -s nowhere dangling && ln -s .. real/in/up"
                " && mkfifo pipe");
    const fs::path image = work / "tree.iso";
    ShellOutput(Quoted((ProgramFolder() / "image_bench").string()) + " " + Quoted(tree.string()) + " " +
                Quoted(image.string()));
    ShellOutput("7z x -tudf -y -o" + Quoted(out.string()) + " " + Quoted(image.string()));
    ASSERT_TRUE(fs::is_directory(out / "DATA" / "in")) << "the image holds the linked folder";
    Director director;
    CFolderComparer(director, Spec(tree), Spec(out), 0).GetJobDone();
    EXPECT_THAT(director.fRecords, testing::IsEmpty());
    const int32_t files = std::stoi(ShellOutput("find " + Quoted(out.string()) + " -type f | wc -l"));
    EXPECT_EQ(director.fCompleted, files);
    EXPECT_EQ(director.fOf, files);
}

}  // namespace
