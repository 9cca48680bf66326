// Copies and saves that the system fails: reads over a range of the source that fail, as a disc's
// damaged sectors or a failing disk give them, a disk that fills while the copy writes, memory that runs
// out. Each says what failed in words, and where, keeps the older output as it was and leaves nothing of
// its own behind.
#include "dvdcopy/CQuilvarDisc.h"

#include "core/types/UFSSpec.h"
#include "disc/DiscTypes.h"
#include "dvdcopy/CQuilvarTranscoder.h"
#include "dvdcopy/QuilvarTempFolders.h"
#include "dvdengine/requant/Threads.h"
#include "recording/CDemoRecorder.h"
#include "recording/WriteOptions.h"

#include "CopyDiscs.h"
#include "QuilvarBackEnd.h"
#include "QuilvarDiscImage.h"
#include "support/FailingReads.h"
#include "support/Shell.h"
#include "support/SmallFileSystem.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// The checksum of a file, or of every file of a folder with its name.
std::string Checksum(const fs::path& item)
{
    return ShellOutput("cd " + Quoted(item.parent_path().string()) + " && find " +
                       Quoted(item.filename().string()) + " -type f -print0 | sort -z | xargs -0 md5sum");
}

enum class Target { Image, Folder };

struct Job {
    const char* name;
    QuilvarSettings::CopyMode mode;
    bool shrink;  // into less room than the source takes, so that the engine reads the VOB
    Target target;
};

// The job on the damaged source, saved as an image or a folder; what the user was told, once.
std::pair<int32_t, std::string> RunJob(const Job& job, const fs::path& source, const fs::path& output,
                                       int64_t sourceBytes)
{
    RecordedAlerts alerts;
    const StWriteFailureText failureText;  // the words of a failure on the write thread
    RecordedProgress progress;
    CQuilvarCache cache{false};
    CQuilvarDisc copy{kDiscTypeCopyFolder};
    CImageFileRecorder recorder{true};
    EXPECT_TRUE(cache.AddSource(Spec(source), false, 0));
    QuilvarSettings settings = cache.settings;
    settings.copyMode = job.mode;
    cache.SetQuilvarSettings(settings);
    copy.SetQuilvarDetails(cache, cache.GetAnalyzer());
    if (job.shrink)
        copy.SetImageSizeToReuse(CQuilvarTargetSize(sourceBytes * 70 / 100 / 2048 * 2048));
    int32_t result = 0;
    if (job.target == Target::Image) {
        result = recorder.CreateDiscImage(&copy, &progress, Spec(output), DiskImageOptions());
    } else {
        result = recorder.RunForTarget(&copy, &progress, Spec(output), [&](CProgressIndicator* worker) {
            copy.WriteAsFolder(output.string(), *worker);
            return kNoErr;
        });
    }
    copy.DoneWriting();
    std::vector<std::string> told = alerts.texts;
    if (!recorder.GetFailureMessage().IsEmpty())
        told.push_back(recorder.GetFailureMessage().UTF8());
    else if (!failureText.LastMessage().IsEmpty())
        told.push_back(failureText.LastMessage().UTF8());
    EXPECT_EQ(told.size(), 1u) << testing::PrintToString(told);
    return {result, told.empty() ? std::string() : told.front()};
}

// Each job meets 64 KB that cannot be read at the title VOB's start, middle and end: the copy engine's
// reads when the title is shrunk, the volume's own when it goes on as it is.
TEST_F(QuilvarDiscImage, EveryJobSaysWhereTheReadErrorIsAndKeepsTheOlderOutput)
{
    if (!FailingReads::Available())
        GTEST_SKIP() << "this machine offers no /dev/fuse to mount with";
    const Job jobs[] = {
        {"whole disc as it is, to an image", QuilvarSettings::kCopyWholeDisc, false, Target::Image},
        {"whole disc shrunk, to an image", QuilvarSettings::kCopyWholeDisc, true, Target::Image},
        {"main titles, to an image", QuilvarSettings::kCopyMainTitles, true, Target::Image},
        {"whole disc as it is, to a folder", QuilvarSettings::kCopyWholeDisc, false, Target::Folder},
        {"main titles, to a folder", QuilvarSettings::kCopyMainTitles, true, Target::Folder},
    };
    const fs::path disc = TestDisc(TwoLanguages());
    const std::string vobName = "VTS_01_1.VOB";
    const auto vob = static_cast<int64_t>(fs::file_size(disc / "VIDEO_TS" / vobName));
    const int64_t sourceBytes =
        std::stoll(ShellOutput("du -b -s " + Quoted((disc / "VIDEO_TS").string()) + " | cut -f1"));
    constexpr int64_t kDamage = 65536;
    // A read request that touches the damage fails whole: the place told is where that request began.
    constexpr int64_t kLargestRequest = 131072;
    const std::string before = Checksum(disc);
    for (const Job& job : jobs) {
        for (const int64_t at : {int64_t(0), vob / 2 / 2048 * 2048, vob - kDamage}) {
            SCOPED_TRACE(std::string(job.name) + ", damage at byte " + std::to_string(at));
            const FailingReads damaged(disc, {{"VIDEO_TS/" + vobName, at, kDamage}});
            const fs::path output = fWork / (job.target == Target::Image ? "Copy.iso" : "Copy");
            if (job.target == Target::Image) {
                WriteText(output, "an older image of that name");
            } else {
                WriteText(output / "VIDEO_TS" / "VIDEO_TS.IFO", "an older folder of that name");
            }
            const std::string older = Checksum(output);

            const auto [result, told] = RunJob(job, damaged.Path(), output, sourceBytes);
            EXPECT_NE(result, 0);
            EXPECT_GT(damaged.FailedReads(), 0) << "the job met the damage";
            EXPECT_THAT(told, HasSubstr("read error"));
            EXPECT_THAT(told, HasSubstr("/VIDEO_TS/" + vobName + "”"));
            std::smatch place;
            ASSERT_TRUE(std::regex_search(told, place, std::regex("at byte ([0-9]+) \\(sector ([0-9]+)")))
                << told;
            const int64_t byte = std::stoll(place[1]);
            EXPECT_LT(byte, at + kDamage);
            EXPECT_GT(byte, at - kLargestRequest);
            EXPECT_EQ(std::stoll(place[2]), byte / 2048);

            EXPECT_EQ(Checksum(output), older) << "the older output stays as it was";
            EXPECT_EQ(SortedNames(fWork.Path()),
                      (std::vector<std::string>{output.filename().string(), "tmp"}))
                << "no part of the new output, hidden or not";
            EXPECT_THAT(LeftInTemporaryItems(), testing::IsEmpty());
            fs::remove_all(output);
        }
    }
    EXPECT_EQ(Checksum(disc), before) << "the source is never written to";
}

// Fills its disk, on the copy's own thread, as the copy reports its first progress: another program
// that takes the room the copy measured for itself.
class FillingProgress : public CProgressIndicator {
public:
    explicit FillingProgress(fs::path ballast) : fBallast(std::move(ballast)) {}
    void SetProgress(int64_t done) override
    {
        if (done <= 0 || fFilled)
            return;
        fFilled = true;
        const int file = ::open(fBallast.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        const std::string piece(1 << 20, 'b');
        while (file >= 0 && ::write(file, piece.data(), piece.size()) > 0) {
        }
        ::close(file);
    }

private:
    fs::path fBallast;
    bool fFilled = false;
};

// Every form of the copy first writes its shrunk VIDEO_TS folder into a folder of its own; the disk that
// holds it fills while the engine writes. The copy says the disk is full and which, with no number.
TEST(CopyFullDisk, ACopyWhoseDiskFillsSaysTheDiskIsFullAndWhich)
{
    StartThreadLayer();
    TempFolder work;
    const fs::path small = work / "Scratch Disk";
    const SmallFileSystem mounted(small, "40m");
    if (!mounted.Mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    const fs::path disc = TestDisc(TwoLanguages());
    const int64_t sourceBytes =
        std::stoll(ShellOutput("du -b -s " + Quoted((disc / "VIDEO_TS").string()) + " | cut -f1"));
    for (const auto mode : {QuilvarSettings::kCopyWholeDisc, QuilvarSettings::kCopyMainTitles}) {
        SCOPED_TRACE(mode == QuilvarSettings::kCopyWholeDisc ? "whole disc" : "main titles");
        const fs::path ballast = small / "ballast";
        const fs::path destination = small / "copy";
        fs::create_directories(destination);
        RecordedAlerts alerts;
        CQuilvarCache cache{false};
        ASSERT_TRUE(cache.AddSource(Spec(disc), false, 0));
        QuilvarSettings settings = cache.settings;
        settings.copyMode = mode;
        FillingProgress progress(ballast);
        auto* transcoder =
            new CQuilvarTranscoder(*cache.GetAnalyzer(), settings, Spec(destination), &progress,
                                   CQuilvarTargetSize(sourceBytes * 70 / 100 / 2048 * 2048));
        const int32_t result = CQuilvarTranscoder::RunToEnd(transcoder);
        ASSERT_TRUE(fs::exists(ballast)) << "the copy wrote before it failed";
        EXPECT_NE(result, 0);
        EXPECT_EQ(CQuilvarTranscoder::ReportQuilvarLibError(result, false), 1) << "told in words";
        ASSERT_EQ(alerts.texts.size(), 1u) << testing::PrintToString(alerts.texts);
        EXPECT_THAT(alerts.texts[0], HasSubstr("The disk “Scratch Disk” is full"));
        EXPECT_THAT(alerts.texts[0], HasSubstr(destination.string()));
        // No code among the words; the temporary folder's random name may hold what looks like one.
        std::string words = alerts.texts[0];
        for (size_t at = words.find(work.Path().string()); at != std::string::npos;
             at = words.find(work.Path().string()))
            words.erase(at, work.Path().string().size());
        EXPECT_THAT(words, testing::Not(testing::ContainsRegex("-[0-9]")));
        fs::remove(ballast);
        fs::remove_all(destination);
    }
}

// The copy saved as an image or a folder on a disk too small for it: the save says that disk is full,
// by its name, and keeps the older output.
TEST_F(QuilvarDiscImage, ASaveOntoAFullDiskNamesTheDisk)
{
    const fs::path small = fWork / "Small Disk";
    const SmallFileSystem mounted(small, "2m");
    if (!mounted.Mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    for (const Target target : {Target::Image, Target::Folder}) {
        SCOPED_TRACE(target == Target::Image ? "image" : "folder");
        const fs::path output = small / (target == Target::Image ? "Copy.iso" : "Copy");
        if (target == Target::Image) {
            WriteText(output, "an older image of that name");
        } else {
            WriteText(output / "VIDEO_TS" / "VIDEO_TS.IFO", "an older folder of that name");
        }
        const std::string older = Checksum(output);
        const Job job{"as it is", QuilvarSettings::kCopyWholeDisc, false, target};
        const auto [result, told] = RunJob(job, TestDisc(TwoShortTitles()), output, 0);
        EXPECT_NE(result, 0);
        EXPECT_THAT(told, HasSubstr("The disk “Small Disk” is full"));
        EXPECT_EQ(Checksum(output), older);
        EXPECT_EQ(SortedNames(small), std::vector<std::string>{output.filename().string()});
        fs::remove_all(output);
    }
}

}  // namespace

namespace {

// The address space this process takes now, in bytes.
int64_t AddressSpace()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoll(line.substr(7)) * 1024;
    return 0;
}

// Lowers the process's address space to what it takes now and `more` bytes, for its life. The heap's
// freed room is given back first: what making the disc left free there would give the copy room,
// whatever the limit.
class StAddressSpaceLimit {
public:
    explicit StAddressSpaceLimit(int64_t more)
    {
        malloc_trim(0);
        getrlimit(RLIMIT_AS, &fSaved);
        const rlimit lower{static_cast<rlim_t>(AddressSpace() + more), fSaved.rlim_max};
        setrlimit(RLIMIT_AS, &lower);
    }
    ~StAddressSpaceLimit() { setrlimit(RLIMIT_AS, &fSaved); }
    StAddressSpaceLimit(const StAddressSpaceLimit&) = delete;
    StAddressSpaceLimit& operator=(const StAddressSpaceLimit&) = delete;

private:
    rlimit fSaved{};
};

// The row of the test below that QUILVAR_TEST_MEMORY_ROW names ("mode,MB"), run in a process of its
// own: what earlier work left mapped in a process would give the copy room, whatever the limit.
constexpr const char* kMemoryRowVariable = "QUILVAR_TEST_MEMORY_ROW";

TEST_F(QuilvarDiscImage, DISABLED_ACopyShortOfMemoryRow)
{
    const char* row = std::getenv(kMemoryRowVariable);
    if (row == nullptr)
        GTEST_SKIP() << "run by ACopyShortOfMemorySaysThereIsNotEnoughMemory";
    const auto mode = static_cast<QuilvarSettings::CopyMode>(std::atoi(row));
    const int64_t more = int64_t(std::atoi(std::strchr(row, ',') + 1)) << 20;
    const fs::path disc = TestDisc(TwoLanguages());
    const int64_t files =
        std::stoll(ShellOutput("du -b -s " + Quoted((disc / "VIDEO_TS").string()) + " | cut -f1"));
    // As many threads on every machine: the memory the copy needs does not follow the processors.
    dvdengine::SetRequantThreads(2);
    TakeJob(disc, mode);
    fDisc.SetImageSizeToReuse(CQuilvarTargetSize(files * 70 / 100 / 2048 * 2048));
    WriteText(fImage, "an older image of that name");
    int32_t result = 0;
    {
        const StAddressSpaceLimit limit(more);
        result = Save();
    }
    EXPECT_NE(result, 0);
    ASSERT_EQ(fAlerts.texts.size(), 1u) << testing::PrintToString(fAlerts.texts);
    EXPECT_THAT(fAlerts.texts[0], HasSubstr("not enough memory"));
    EXPECT_THAT(fAlerts.texts[0], testing::Not(testing::ContainsRegex("[0-9]")));
    EXPECT_EQ(ReadText(fImage), "an older image of that name");
    fs::remove(fImage);
    ExpectNothingLeft();
    fCache.RemoveSource(0);
    dvdengine::SetRequantThreads(0);
}

// Under a limit on its memory, a copy that cannot get what it needs says there is not enough memory, as
// every other job does, keeps the older image and leaves nothing: it said "the copy failed" with the
// engine's code, and left its temporary folder. The whole disc is copied title set by title set, the
// main titles compiled anew. Two megabytes fail the first step and the cleanup's own listing; a little
// more fails the copy's threads; more again, its buffers. (With none at all, not even the alert can be made.)
TEST(CopyOutOfMemory, ACopyShortOfMemorySaysThereIsNotEnoughMemory)
{
    const fs::path self = fs::read_symlink("/proc/self/exe");
    for (const auto mode : {QuilvarSettings::kCopyWholeDisc, QuilvarSettings::kCopyMainTitles}) {
        for (const int more : {2, 16, 32}) {
            const std::string row = std::to_string(int(mode)) + "," + std::to_string(more);
            SCOPED_TRACE(row);
            const ShellResult run =
                Shell(std::string(kMemoryRowVariable) + "=" + row + " " + Quoted(self.string()) +
                      " --gtest_also_run_disabled_tests "
                      "--gtest_filter=QuilvarDiscImage.DISABLED_ACopyShortOfMemoryRow");
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_THAT(run.output, HasSubstr("[  PASSED  ] 1 test"));
        }
    }
}

}  // namespace

namespace {

// An information file that cannot be read at its start, alone or with its backup: alone, its backup is
// read in its place, as players do, and the copy is saved and plays; with its backup, the source is
// refused with "read error" and the file. The analysis took such a video manager for absent and went on.
TEST_F(QuilvarDiscImage, AnInformationFileThatCannotBeReadIsReadFromItsBackupOrRefused)
{
    const fs::path disc = TestDisc(TwoShortTitles());
    for (const std::string set : {"VIDEO_TS", "VTS_01_0"}) {
        for (const bool backupToo : {false, true}) {
            SCOPED_TRACE(set + (backupToo ? ".IFO and .BUP" : ".IFO"));
            std::vector<FailingReads::Range> unreadable{{"VIDEO_TS/" + set + ".IFO", 0, 65536}};
            if (backupToo)
                unreadable.push_back({"VIDEO_TS/" + set + ".BUP", 0, 65536});
            const FailingReads damaged(disc, unreadable);
            fAlerts.texts.clear();
            if (backupToo) {
                EXPECT_FALSE(fCache.AddSource(Spec(damaged.Path()), false, 0));
                ASSERT_EQ(fAlerts.texts.size(), 1u) << testing::PrintToString(fAlerts.texts);
                EXPECT_THAT(fAlerts.texts[0], HasSubstr("read error"));
                EXPECT_THAT(fAlerts.texts[0], HasSubstr("/VIDEO_TS/" + set + ".IFO”"));
                continue;
            }
            TakeJob(damaged.Path(), QuilvarSettings::kCopyWholeDisc);
            ASSERT_EQ(Save(), 0) << testing::PrintToString(fAlerts.texts);
            EXPECT_EQ(ShellOutput("lsdvd " + Quoted(fImage.string()) + " 2>/dev/null | grep -c '^Title: '"),
                      "2\n");
            fCache.RemoveSource(0);
            fs::remove(fImage);
        }
    }
}

}  // namespace
