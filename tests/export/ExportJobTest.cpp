// The export job's cancel and refusal paths, for a movie format and a sound-file format: a cancel at
// any point ends the job with -128, leaves no new file and an older target as it was; a target that is
// the source comes back to the caller as an error and the source stays as it was. The job itself shows
// nothing: the one who started it tells the user once.
#include "MovieFixtures.h"

#include "export/movies/UVeskoExportJob.h"

#include "core/CProgressIndicator.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/ScopeExit.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/FailingReads.h"
#include "support/LogFile.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::FourCharCode;

constexpr uint32_t Code(const char (&text)[5])
{
    return uint32_t(FourCharCode(text));
}

// Counts what the job shows and stops it at the n-th look for a cancel, as a click on Stop does.
class StopAt : public CProgressIndicator {
public:
    explicit StopAt(int looks) : fLooksLeft(looks) {}
    void SetProgress(int64_t) override { ++shown; }
    void CheckCancelCondition() override
    {
        if (--fLooksLeft < 0)
            LException::Throw(kErrUserCanceled);
    }
    int shown = 0;

private:
    int fLooksLeft = 0;
};

// The alerts that would have been shown.
class AlertRecorder : public IErrorPresenter {
public:
    AlertRecorder() : fBefore(SetErrorPresenter(this)) {}
    ~AlertRecorder() override { SetErrorPresenter(fBefore); }
    AlertRecorder(const AlertRecorder&) = delete;
    AlertRecorder& operator=(const AlertRecorder&) = delete;

    bool EventLoopRunning() const override { return true; }
    void PresentErrorAlert(int16_t, const TCFString& message, const TCFString&) override
    {
        shown.push_back(message.UTF8());
    }
    bool AbortInQueue() override { return false; }
    bool PresentMessage(const TCFString& text) override
    {
        shown.push_back(text.UTF8());
        return true;
    }

    std::vector<std::string> shown;

private:
    IErrorPresenter* fBefore = nullptr;
};

struct Format {
    const char* name;
    uint32_t code;
    const char* extension;
};

// A movie written by the movie export component, and a sound file written by the program itself.
const Format kFormats[] = {
    {"MPEG-4", Code("mpg4"), ".mp4"},
    {"WAVE", Code("WAVE"), ".wav"},
};

// A place as "folder/File.cpp:12 (Function)", and none of the job's own that only hands a failure on.
void ExpectRaisedOnTheJobsThreads(const std::string& place)
{
    EXPECT_TRUE(place.find(".cpp:") != std::string::npos || place.find(".h:") != std::string::npos) << place;
    for (const char* handsOn : {"media/convert/CMediaConverter.cpp", "export/movies/UVeskoExportJob.cpp",
                                "media/convert/threads/CMediaThread.cpp", "core/LException.cpp"})
        EXPECT_NE(place.rfind(handsOn, 0), 0u) << place;
}

// The failure raised on the job's threads, and the log holding the job's settings and that failure with
// its place after them.
void ExpectFailureLogged(const LogFile& log, const Format& format, const fs::path& source,
                         const fs::path& target, const CaughtFailure& failure)
{
    ExpectRaisedOnTheJobsThreads(failure.place);
    EXPECT_EQ(log.MissingInOrder({"export settings: format " + platform::FourCharText(int32_t(format.code)),
                                  "source " + source.string(), "target " + target.string(), "export: writing",
                                  "export failed: error " + std::to_string(failure.code),
                                  "raised at " + failure.place}),
              "")
        << log.Text();
}

class ExportJobTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartThreadLayer();
        UVeskoExportJob::InstallExporters();
    }

    void SetUp() override
    {
        fSource = fFolder / "clip.mp4";
        MakeMovie(fSource, Recipe("320x240", 20.0));
        CFileInfo info(SpecOf(fSource));
        fAsset = UVeskoMediaAsset::CreateMediaAsset(info, false);
        ASSERT_NE(fAsset, nullptr);
        fAsset->SetAssetDescription(1, TCFString("Holiday"));
    }

    int32_t Export(std::unique_ptr<CVeskoExporter> exporter, const fs::path& target,
                   CProgressIndicator* progress = nullptr)
    {
        return ErrorOf([&] { UVeskoExportJob::Run(*fAsset, std::move(exporter), SpecOf(target), progress); });
    }

    // The conversion job driven directly, as the sound-file commands drive it.
    int32_t RunJob(std::unique_ptr<CVeskoExporter> exporter, const fs::path& target)
    {
        return ErrorOf([&] {
            CMediaConverter job;
            const CFileInfo* info = fAsset->GetFileInfo();
            const TFSSpec file = info->GetFSSpec();
            job.SetVideoTFSSpec(&file, info, false);
            job.SetAudioTFSSpec(&file, info);
            job.SetupForExport(SpecOf(target), fAsset.get());
            job.SetExporter(exporter.release());
            job.DoPrepare();
            job.DoExport(TCFString("Holiday"));
        });
    }

    std::unique_ptr<CVeskoExporter> Exporter(const Format& format)
    {
        return CVeskoExporter::CreateExporter(fAsset.get(), format.code, nullptr);
    }

    TempFolder fFolder;
    fs::path fSource;
    std::unique_ptr<VeskoMediaAsset> fAsset;
};

TEST_F(ExportJobTest, AnExporterCancelledBeforehandEndsTheJobAtOnceWithoutAFile)
{
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const fs::path fresh = fFolder / (std::string("fresh") + format.extension);
        const fs::path older = fFolder / (std::string("older") + format.extension);
        WriteText(older, "the older export");
        for (const fs::path& target : {fresh, older}) {
            std::unique_ptr<CVeskoExporter> exporter = Exporter(format);
            exporter->SetCancelled(true);
            StopAt progress(1000000);
            AlertRecorder alerts;
            EXPECT_EQ(Export(std::move(exporter), target, &progress), kErrUserCanceled);
            // Nothing was decoded or written: no progress was ever shown.
            EXPECT_EQ(progress.shown, 0);
            EXPECT_EQ(alerts.shown, std::vector<std::string>{});
        }
        EXPECT_FALSE(fs::exists(fresh));
        EXPECT_EQ(ReadText(older), "the older export");
        EXPECT_EQ(SortedNames(fFolder.Path()), (std::vector<std::string>{"clip.mp4", older.filename()}));
        fs::remove(older);
    }
}

TEST_F(ExportJobTest, AStopAtAnyPointLeavesTheOlderTargetOrTheWholeNewFileAndSaysWhich)
{
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const fs::path target = fFolder / (std::string("older") + format.extension);
        // The first looks come while the decoders start and the writer waits for its first pictures;
        // the later ones while it writes. Early stops are repeated: they race the threads' start.
        int stopped = 0;
        for (const int looks : {0, 0, 0, 0, 1, 1, 2, 3, 5}) {
            SCOPED_TRACE(looks);
            WriteText(target, "the older export");
            StopAt stop(looks);
            AlertRecorder alerts;
            const int32_t error = Export(Exporter(format), target, &stop);
            EXPECT_EQ(alerts.shown, std::vector<std::string>{});
            if (error == kNoErr) {
                // The stop came once the file was whole and in place: that is what the job says.
                const double seconds = std::stod(Probe(target, "-show_entries format=duration").substr(9));
                EXPECT_NEAR(seconds, 20.0, 0.1);
                for (const std::string& name : SortedNames(fFolder.Path()))
                    if (name != "clip.mp4")
                        fs::remove(fFolder / name);
                continue;
            }
            ++stopped;
            EXPECT_EQ(error, kErrUserCanceled);
            EXPECT_TRUE(ReadText(target) == "the older export");
            EXPECT_EQ(SortedNames(fFolder.Path()), (std::vector<std::string>{"clip.mp4", target.filename()}));
        }
        EXPECT_GE(stopped, 4);
        fs::remove(target);
    }
}

// An export leaves in the log what it made of what, with which settings, and each phase it went through.
TEST_F(ExportJobTest, AnExportLeavesItsSettingsAndPhasesInTheLog)
{
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const LogFile log;
        const fs::path target = fFolder / (std::string("logged") + format.extension);
        ASSERT_EQ(Export(Exporter(format), target), kNoErr);
        EXPECT_EQ(log.MissingInOrder({
                      "export settings: format " + platform::FourCharText(int32_t(format.code)),
                      "source " + fSource.string(),
                      "target " + target.string(),
                      "export: preparing",
                      "export: first pass",
                      "export: writing",
                      "export: done",
                  }),
                  "")
            << log.Text();
    }
}

// A source cut off part way, as a download that stopped leaves it, fails the export with a message
// that names it, and leaves no file. The failure keeps the place that raised it on the job's threads,
// not the one that raised it again for the caller, and the log has it with the job's settings.
TEST_F(ExportJobTest, ACutOffSourceFailsNamingItAndLeavesNoFile)
{
    const fs::path whole = fFolder / "whole.mkv";
    MakeMovie(whole, Recipe("320x240", 12.0, "libx264 -bf 2", "aac", "matroska"));
    const fs::path cut = fFolder / "cut.mkv";
    ASSERT_TRUE(WriteFirstThird(whole.string(), cut.string()));
    CFileInfo info(SpecOf(cut));
    fAsset = UVeskoMediaAsset::CreateMediaAsset(info, false);
    ASSERT_NE(fAsset, nullptr);
    fAsset->SetAssetDescription(1, TCFString("Garden"));
    // The formats of the other writers too: the video disc's DivX file.
    for (const Format& format : {kFormats[0], kFormats[1], Format{"DivX", Code("DivX"), ".divx"}}) {
        SCOPED_TRACE(format.name);
        const LogFile log;
        const fs::path target = fFolder / (std::string("out") + format.extension);
        const CaughtFailure failure =
            FailureOf([&] { UVeskoExportJob::Run(*fAsset, Exporter(format), SpecOf(target), nullptr); });
        EXPECT_EQ(failure.code, kErrEndOfFile);
        EXPECT_NE(failure.message.find("“Garden” could not be read to the end"), std::string::npos)
            << failure.message;
        EXPECT_FALSE(fs::exists(target));
        ExpectFailureLogged(log, format, cut, target, failure);
    }
}

// A source on a disk that fails its reads over 64 KB, at its start, middle and end, fails each format's
// export with a failure that names the file, the byte and a read error, keeps the older export and leaves
// nothing beside it. A read error part way was taken for the source's end.
TEST_F(ExportJobTest, ASourceWhoseReadsFailFailsNamingThePlaceAndKeepsTheOlderExport)
{
    if (!FailingReads::Available())
        GTEST_SKIP() << "this machine offers no /dev/fuse to mount with";
    const fs::path sources = fFolder / "sources";
    fs::create_directory(sources);
    fs::copy_file(fSource, sources / "clip.mp4");
    const int64_t size = int64_t(fs::file_size(fSource));
    constexpr int64_t kDamage = 64 * 1024;
    const fs::path targets = fFolder / "targets";
    fs::create_directory(targets);
    for (const Format& format : {kFormats[0], kFormats[1], Format{"DivX", Code("DivX"), ".divx"}}) {
        for (const int64_t offset : {int64_t(0), size / 2, size - kDamage}) {
            SCOPED_TRACE(std::string(format.name) + " damaged at " + std::to_string(offset));
            const fs::path target = targets / (std::string("out") + format.extension);
            WriteText(target, "the older export");
            FailingReads damaged(sources, {{"clip.mp4", offset, kDamage}});
            const CaughtFailure failure = FailureOf([&] {
                CFileInfo info(SpecOf(damaged / "clip.mp4"));
                std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(info, false);
                ASSERT_NE(asset, nullptr);
                asset->SetAssetDescription(1, TCFString("Holiday"));
                UVeskoExportJob::Run(*asset,
                                     CVeskoExporter::CreateExporter(asset.get(), format.code, nullptr),
                                     SpecOf(target), nullptr);
            });
            EXPECT_GT(damaged.FailedReads(), 0);
            EXPECT_NE(failure.code, kNoErr);
            EXPECT_NE(failure.message.find("read error at byte "), std::string::npos) << failure.message;
            EXPECT_NE(failure.message.find("clip.mp4"), std::string::npos) << failure.message;
            EXPECT_EQ(ReadText(target), "the older export");
            EXPECT_EQ(SortedNames(targets), std::vector<std::string>{target.filename().string()});
            fs::remove(target);
        }
    }
}

// A target in a folder the user may not write to fails on the export thread, where its file is made
// aside: the caller gets that place, and the log the settings and the failure.
TEST_F(ExportJobTest, AReadOnlyTargetFolderFailsWithThePlaceOnTheExportThread)
{
    const fs::path folder = fFolder / "locked";
    fs::create_directory(folder);
    // A folder read-only for everyone, its owner and the administrator too.
    if (Shell("mount -t tmpfs -o size=1m,ro tmpfs " + Quoted(folder.string()) + " 2>/dev/null").status != 0)
        GTEST_SKIP() << "no read-only file system can be mounted here";
    ScopeExit unmounted([&folder] { Shell("umount " + Quoted(folder.string())); });
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const LogFile log;
        const fs::path target = folder / (std::string("out") + format.extension);
        const CaughtFailure failure =
            FailureOf([&] { UVeskoExportJob::Run(*fAsset, Exporter(format), SpecOf(target), nullptr); });
        EXPECT_NE(failure.code, kNoErr);
        EXPECT_NE(failure.code, kErrUserCanceled);
        EXPECT_EQ(SortedNames(folder), std::vector<std::string>{});
        ExpectFailureLogged(log, format, fSource, target, failure);
    }
}

TEST_F(ExportJobTest, TheSourceAsTheTargetReachesTheCallerAsAnErrorAndTheSourceStays)
{
    const std::vector<uint8_t> before = ReadBytes(fSource);
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        AlertRecorder alerts;
        EXPECT_EQ(Export(Exporter(format), fSource), kErrParam);
        EXPECT_EQ(RunJob(Exporter(format), fSource), kErrParam);
        EXPECT_EQ(alerts.shown, std::vector<std::string>{});
        EXPECT_EQ(ReadBytes(fSource) == before, true);
        EXPECT_EQ(SortedNames(fFolder.Path()), std::vector<std::string>{"clip.mp4"});
    }
    // The source is still the movie it was: ffmpeg decodes all of it.
    EXPECT_TRUE(DecodesCleanly(fSource));
}

}  // namespace
