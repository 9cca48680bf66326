// The DVD titles of a copy job as device export items: made from a real VIDEO_TS folder of two title
// sets, judged against the folder's own information files and by ffprobe on what the export makes.
#include "export/device/IQ2ExportDocument.h"
#include "export/device/Q2Exporter.h"
#include "export/device/UQ2Exporter.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/TFSSpec.h"
#include "disc/DiscTypes.h"
#include "dvdcopy/CQuilvarCache.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "dvdcopy/IQuilvarJob.h"
#include "export/movies/UVeskoExportJob.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/dvd/TestDisc.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetMPEG.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// A copy job of one or more VIDEO_TS folders, handed to a device disc as the window's jobs are.
class Job : public IQuilvarJob {
public:
    explicit Job(const std::string& name) : fName(name) {}
    bool Add(const fs::path& folder)
    {
        // Adding a folder reaches only the cache. The disc learns of it when UpdateDiscsDetails
        // runs.
        return fCache.AddSource(TFSSpec::FromPOSIXPath(folder.string()), true, 0);
    }
    void UpdateDiscsDetails() override { fDisc.SetQuilvarDetails(fCache, fCache.GetAnalyzer()); }
    // The interface wants a mutable disc from a const method. The cast is defined because the jobs
    // in these tests are not const objects.
    CQuilvarBaseDisc* GetQuilvarBaseDisc() const override { return const_cast<CQuilvarDeviceDisc*>(&fDisc); }
    TCFString GetDisplayName() const override { return TCFString(fName); }
    CQuilvarDeviceDisc& Disc() { return fDisc; }
    CQuilvarCache& Cache() { return fCache; }

private:
    std::string fName;
    // Declared before fDisc, so it is destroyed after the disc that was given a reference to it.
    CQuilvarCache fCache{true};
    CQuilvarDeviceDisc fDisc{kDiscTypeCopyFolderToDevice};
};

// A job whose disc is a copy's, not a device disc.
class CopyJob : public IQuilvarJob {
public:
    void UpdateDiscsDetails() override {}
    // This null is what the kErrNilPointer check on a CopyJob rests on.
    CQuilvarBaseDisc* GetQuilvarBaseDisc() const override { return nullptr; }
    TCFString GetDisplayName() const override { return TCFString("copy"); }
};

// Answers for a single borrowed job, which must outlive the document. While job is null there is
// no device disc and the job list is empty.
class Document : public IQ2ExportDocument {
public:
    VeskoMediaAssetList* GetAssetList() override { return nullptr; }
    VeskoMediaAsset* GetPreviewAsset() override { return nullptr; }
    CQuilvarDeviceDisc* GetQuilvarDeviceDisc() override { return job ? &job->Disc() : nullptr; }
    std::vector<IQuilvarJob*> GetQuilvarJobs() override
    {
        return job ? std::vector<IQuilvarJob*>{job} : std::vector<IQuilvarJob*>{};
    }
    QWidget* GetExportWindow() override { return nullptr; }
    void UpdateDeviceExportFormatSummary() override {}
    // Counts the calls, so a test can tell that a summary was marked current exactly once.
    void MarkDeviceSummaryCurrent() override { ++marks; }
    Job* job = nullptr;
    int marks = 0;
};

// Messages that would go to the user are kept.
class KeptMessages : public IErrorPresenter {
public:
    // Installs itself for its own lifetime and puts the earlier presenter back at the end, so
    // several of these must be nested and not overlap.
    KeptMessages() : fPrevious(SetErrorPresenter(this)) {}
    ~KeptMessages() override { SetErrorPresenter(fPrevious); }
    bool EventLoopRunning() const override { return false; }
    void PresentErrorAlert(int16_t, const TCFString&, const TCFString&) override {}
    bool AbortInQueue() override { return false; }
    bool PresentMessage(const TCFString& text) override
    {
        // Only these texts are kept. An error alert is dropped and would not change the number of
        // texts a test counts.
        texts.push_back(text.UTF8());
        return true;
    }
    std::vector<std::string> texts;

private:
    IErrorPresenter* fPrevious;
};

// Gives each test its own preferences over a temporary config folder and an emptied file info
// cache, so that no probe result of an earlier test is reused. The exporters are installed once
// for the whole suite.
class Q2ExporterItemsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UVeskoExportJob::InstallExporters(); }
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", fConfig.Path().c_str(), 1);
        // Made after XDG_CONFIG_HOME is set, so a lookup of that variable from here on finds the
        // temporary folder and not the user's own.
        fPrefs = std::make_unique<CVeskoPrefs>(true);
        gPrefs = fPrefs.get();
        Q2Exporter::ClearFileInfoCache();
    }
    void TearDown() override
    {
        // The exporters are disposed of while gPrefs still points to live preferences. The object
        // itself goes only with the fixture, after the global pointer is cleared.
        UQ2Exporter::Dispose();
        Q2Exporter::ClearFileInfoCache();
        gPrefs = nullptr;
    }
    static const fs::path& TwoSets()
    {
        TestDiscOptions options;
        options.titleSets = 2;
        options.titles = 2;
        // The duration checks depend on this value: 6.0 seconds for one title, and 6.0 times the
        // number of titles for a summary.
        options.seconds = 6;
        options.languages = 2;
        options.wide = true;
        return TestDisc(options);
    }

    // Declared before fPrefs, so the folder still exists while the preferences are destroyed.
    TempFolder fConfig;
    std::unique_ptr<CVeskoPrefs> fPrefs;
};

TEST_F(Q2ExporterItemsTest, EachChosenTitleBecomesAnItemOverItsCellsOfItsTitleSet)
{
    const fs::path disc = TwoSets();
    Job job("Holiday");
    ASSERT_TRUE(job.Add(disc));
    VeskoMediaAssetList list;
    Q2Exporter::BuildAssetListForQuilvarItem(job, list);
    // A failed ASSERT returns from the test at once, so the assets are disposed of by a
    // destructor. The guard is declared after the list and therefore runs while the list still
    // exists.
    struct Dispose {
        VeskoMediaAssetList& list;
        ~Dispose() { list.DisposeAllAssets(); }
    } dispose{list};
    // Counted after the build, because the test never calls UpdateDiscsDetails itself and Add
    // alone does not touch the disc.
    const int titles = job.Disc().GetSelectedTitles().Count();
    ASSERT_GT(titles, 0);
    ASSERT_EQ(list.GetNumItems(), titles);
    // Several titles of one title set are probed once.
    EXPECT_LE(Q2Exporter::GetFileInfoCacheProbes(), 2);
    // Items are numbered from 1, so the last index is the count itself.
    for (int i = 1; i <= list.GetNumItems(); ++i) {
        SCOPED_TRACE(i);
        auto* asset = dynamic_cast<VeskoMediaAssetMPEG*>(list.GetNthAsset(i));
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->GetAssetDescription(1).UTF8(), "Holiday");
        EXPECT_EQ(asset->GetStartTime90000(), 0);
        // Six seconds a title, as its cells say.
        EXPECT_NEAR(double(asset->GetEndTime90000()) / 90000.0, 6.0, 0.3);
        std::vector<OffsetSizePair> ranges;
        asset->GetFileRanges(ranges);
        ASSERT_FALSE(ranges.empty());
        const std::string vob = asset->GetFileInfo()->GetFSSpec().GetName().UTF8();
        EXPECT_TRUE(vob == "VTS_01_1.VOB" || vob == "VTS_02_1.VOB") << vob;
        const auto length = int64_t(fs::file_size(disc / "VIDEO_TS" / vob));
        // DVD sectors are 2048 bytes, so a range has to start and end on a sector. A range at 4096
        // of 6144 bytes, for example, ends at 10240, which must not lie past the end of this one
        // VOB file.
        for (const OffsetSizePair& range : ranges) {
            EXPECT_EQ(range.offset % 2048, 0);
            EXPECT_EQ(range.size % 2048, 0);
            EXPECT_LE(range.offset + range.size, length);
        }
    }
}

// A disc copied from a mount that lower-cases its names gives the disc's items, over the copy's files.
TEST_F(Q2ExporterItemsTest, ALowerCasedCopyGivesTheItemsOfTheDisc)
{
    TempFolder work;
    const fs::path copy = work / "Holiday";
    CopyLowerCased(TwoSets(), copy);
    Job original("Holiday");
    Job lowered("Holiday");
    ASSERT_TRUE(original.Add(TwoSets()));
    ASSERT_TRUE(lowered.Add(copy));
    VeskoMediaAssetList originalList;
    VeskoMediaAssetList loweredList;
    struct Dispose {
        // Both guards exist before either list is built, so assets of the first list are still
        // disposed of if the second build throws.
        VeskoMediaAssetList& list;
        ~Dispose() { list.DisposeAllAssets(); }
    } disposeOriginal{originalList}, disposeLowered{loweredList};
    Q2Exporter::BuildAssetListForQuilvarItem(original, originalList);
    Q2Exporter::BuildAssetListForQuilvarItem(lowered, loweredList);
    ASSERT_GT(originalList.GetNumItems(), 0);
    ASSERT_EQ(loweredList.GetNumItems(), originalList.GetNumItems());
    for (int i = 1; i <= originalList.GetNumItems(); ++i) {
        SCOPED_TRACE(i);
        auto* expected = dynamic_cast<VeskoMediaAssetMPEG*>(originalList.GetNthAsset(i));
        auto* asset = dynamic_cast<VeskoMediaAssetMPEG*>(loweredList.GetNthAsset(i));
        ASSERT_NE(expected, nullptr);
        ASSERT_NE(asset, nullptr);
        // Compared exactly, without a tolerance, because both jobs read the same disc content
        // under different file names.
        EXPECT_EQ(asset->GetEndTime90000(), expected->GetEndTime90000());
        const fs::path vob = asset->GetFileInfo()->GetFSSpec().GetPOSIXPath();
        // The path must carry the folder name as it is spelled in the copy. An upper-case VIDEO_TS
        // would not be found on a case-sensitive file system.
        EXPECT_EQ(vob.parent_path(), copy / "video_ts");
        EXPECT_TRUE(fs::is_regular_file(vob)) << vob;
        std::vector<OffsetSizePair> ranges;
        std::vector<OffsetSizePair> expectedRanges;
        asset->GetFileRanges(ranges);
        expected->GetFileRanges(expectedRanges);
        // Equal sizes are asserted first, since the loop indexes both vectors by the length of
        // one.
        ASSERT_EQ(ranges.size(), expectedRanges.size());
        for (size_t r = 0; r < ranges.size(); ++r) {
            EXPECT_EQ(ranges[r].offset, expectedRanges[r].offset);
            EXPECT_EQ(ranges[r].size, expectedRanges[r].size);
        }
    }
}

TEST_F(Q2ExporterItemsTest, AJobWithoutTitlesIsToldAndLeftOutWhileTheOthersAreExported)
{
    StartThreadLayer();
    const fs::path disc = TwoSets();
    // Never given a folder, so it has no titles to export.
    Job empty("Empty");
    Job full("Holiday");
    ASSERT_TRUE(full.Add(disc));
    TempFolder out;
    Q2Exporter target(q2::kIPhone, false);
    target.Init();
    target.SetSaveTo(q2::kSaveToOther);
    target.SetOtherFolder(TFSSpec::FromPOSIXPath(out.Path().string()));
    target.SetShowNotifications(false);
    KeptMessages messages;
    // The null entry must be passed over silently: exactly one message is expected, and it names
    // the empty job. The full job comes last, which shows that neither entry before it stops the
    // export.
    target.DoExportQuilvarItems({&empty, nullptr, &full}, nullptr);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find("Empty"), std::string::npos);
    // One file for each title of the job that has some, each an H.264 and AAC file ffprobe reads.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(out.Path())) {
        ++files;
        const std::string streams = ShellOutput(
            "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + Quoted(entry.path().string()));
        EXPECT_NE(streams.find("h264"), std::string::npos) << entry.path();
        EXPECT_NE(streams.find("aac"), std::string::npos) << entry.path();
    }
    // Every entry in the folder was counted, so a leftover working file would fail this as surely
    // as a missing title.
    EXPECT_EQ(files, full.Disc().GetSelectedTitles().Count());

    // A job whose disc makes no device files is an error, not an empty export.
    CopyJob copy;
    VeskoMediaAssetList list;
    EXPECT_EQ(ErrorOf([&] { Q2Exporter::BuildAssetListForQuilvarItem(copy, list); }), kErrNilPointer);
}

TEST_F(Q2ExporterItemsTest, TheDocumentsSummaryFollowsItsJobAndSetsTheDiscsEstimate)
{
    const fs::path disc = TwoSets();
    Job job("Holiday");
    ASSERT_TRUE(job.Add(disc));
    Document document;
    document.job = &job;
    UQ2Exporter::Initialize();
    UQ2Exporter::SelectExportFormat(q2::kIPhone, false);
    int64_t duration = 0;
    int64_t size = 0;
    // Fills duration in ticks of 90000 a second and size in bytes. It comes before the title count
    // is read, as the test has not updated the disc itself.
    const TCFString text = UQ2Exporter::GetSummary(&document, false, duration, size, true);
    const int titles = job.Disc().GetSelectedTitles().Count();
    EXPECT_NE(text.UTF8().find(std::to_string(titles) + " titles"), std::string::npos) << text.UTF8();
    EXPECT_NE(text.UTF8().find("H.264"), std::string::npos) << text.UTF8();
    EXPECT_NEAR(double(duration) / 90000.0, 6.0 * titles, 0.5);
    EXPECT_GT(size, 0);
    // The disc's estimate is in 2048-byte sectors, rounded down: 10,000,000 bytes would give 4882.
    EXPECT_EQ(job.Disc().CalcDiscSize(true, true), size / 2048);

    // Every target makes its exporter for the DVD's titles: none falls back to the guessed rate.
    const std::string noVideo = TCFString(18127, 7).UTF8() + TCFString(18127, 4).UTF8();
    for (Q2Exporter* each : UQ2Exporter::GetExporters(false)) {
        SCOPED_TRACE(each->GetName(true).UTF8());
        // Separate variables keep the totals of the selected exporter apart from those of the
        // other targets.
        int64_t eachDuration = 0;
        int64_t eachSize = 0;
        const std::string lines = each->GetSummaryForQuilvarItem(job, eachDuration, eachSize).UTF8();
        EXPECT_EQ(lines.find(noVideo), std::string::npos) << lines;
    }

    // Nothing changed: the same summary, without a new probe.
    const int32_t probes = Q2Exporter::GetFileInfoCacheProbes();
    Q2Exporter* exporter = UQ2Exporter::GetSelectedExporter(false);
    EXPECT_FALSE(exporter->NeedsSummaryRefresh(document));
    // Another target sees the disc as new to it, as it is.
    Q2Exporter* other = UQ2Exporter::FindExporter(q2::kPSP, false);
    EXPECT_TRUE(other->NeedsSummaryRefresh(document));
    // Neither refresh check above may probe a file, whether it answers yes or no.
    EXPECT_EQ(Q2Exporter::GetFileInfoCacheProbes(), probes);

    // One title fewer is a change of the disc.
    QuilvarSettings settings = job.Cache().settings;
    // The settings are a copy, so nothing changes until they are handed back to the cache. Titles
    // count from 0 here: all of the first disc's are deselected, then title 0 alone is chosen
    // again.
    settings.copyMode = QuilvarSettings::kCopyCustom;
    for (int32_t title = 0; title < settings.GetDiscTitleCount(0); ++title)
        settings.DeselectCustomTitle(0, title);
    settings.SelectCustomTitle(0, 0);
    job.Cache().SetQuilvarSettings(settings);
    // The cache has the new choice, but the disc still holds the old titles until this call.
    job.UpdateDiscsDetails();
    // With a single title the custom choice would equal the full one, and there would be no change
    // to detect.
    ASSERT_GT(titles, 1);
    ASSERT_LT(job.Disc().GetSelectedTitles().Count(), titles);
    EXPECT_TRUE(exporter->NeedsSummaryRefresh(document));

    UQ2Exporter::ForceSummaryUpdate(document, false);
    // Exactly one mark also shows that the earlier summary and refresh checks left the document
    // unmarked.
    EXPECT_EQ(document.marks, 1);
}

}  // namespace
