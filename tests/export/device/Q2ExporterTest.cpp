// The device targets: their presets and stored choices, and what export each preset comes to for a
// real item made by ffmpeg (its picture size and rate read back from the exporter that is made).
#include "export/device/Q2Exporter.h"
#include "export/device/UQ2Exporter.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CCFDictionary.h"
#include "core/types/TFSSpec.h"
#include "export/launch/ExportLauncher.h"
#include "export/movies/CQTExporter.h"
#include "export/movies/UVeskoExportJob.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/LogFile.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace q2;

uint32_t Four(const char* text)
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

class Q2ExporterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UVeskoExportJob::InstallExporters(); }
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", fConfig.Path().c_str(), 1);
        fPrefs = std::make_unique<CVeskoPrefs>(true);
        gPrefs = fPrefs.get();
    }
    void TearDown() override
    {
        UQ2Exporter::Dispose();
        gPrefs = nullptr;
    }

    // A short grainy MPEG-2 item of that size, rate and display shape, with sound.
    VeskoMediaAsset& Item(const std::string& name, const std::string& size, const std::string& rate,
                          const std::string& aspect, int seconds = 2)
    {
        const fs::path file = fFolder / (name + ".mpg");
        const std::string length = std::to_string(seconds);
        ShellOutput("ffmpeg -v error -y -f lavfi -i \"testsrc2=size=" + size + ":rate=" + rate +
                    ":duration=" + length +
                    ",noise=alls=12:allf=t\" -f lavfi -i \"sine=frequency=500:duration=" + length +
                    "\" -c:v mpeg2video -b:v 4M -aspect " + aspect + " -c:a mp2 -ar 48000 -f vob " +
                    Quoted(file.string()));
        auto info = std::make_unique<CFileInfo>(TFSSpec::FromPOSIXPath(file.string()));
        auto asset = UVeskoMediaAsset::CreateMediaAsset(*info, false);
        if (!asset)
            throw std::runtime_error("no asset for " + name);
        fInfos.push_back(std::move(info));
        fAssets.push_back(std::move(asset));
        return *fAssets.back();
    }

    static std::unique_ptr<Q2Exporter> Target(Q2ExportFormat format, uint32_t preset)
    {
        auto exporter = std::make_unique<Q2Exporter>(format, false);
        exporter->Init();
        exporter->SetSelectedPreset(preset);
        return exporter;
    }

    TempFolder fConfig;
    TempFolder fFolder;
    std::unique_ptr<CVeskoPrefs> fPrefs;
    std::vector<std::unique_ptr<CFileInfo>> fInfos;
    std::vector<std::unique_ptr<VeskoMediaAsset>> fAssets;
};

TEST_F(Q2ExporterTest, StoredChoicesAreTakenOnlyWhenTheTargetHasThem)
{
    struct Case {
        Q2ExportFormat format;
        const char* storedPreset;
        const char* storedPlace;
        uint32_t preset;
        uint32_t place;
    };
    for (const Case& c : {Case{kIPod, "Low ", "Desk", kStandard, kSaveToDesktop},
                          Case{kBlackBerry, "Low ", "ABCD", kLow, kSaveToMovies},
                          Case{kDivX, "Std ", "iTun", kHomeTheater, kSaveToMusicLibrary},
                          Case{kAppleTV, "Fstt", "Othe", kFastest, kSaveToOther}}) {
        SCOPED_TRACE(c.storedPreset);
        CCFDictionary stored;
        stored.SetStringFromOSType(TCFString("selected settings"), Four(c.storedPreset));
        stored.SetStringFromOSType(TCFString("save to"), Four(c.storedPlace));
        gPrefs->SetQ2ExportSettingsDictionary(c.format, false, &stored);
        Q2Exporter exporter(c.format, false);
        exporter.Init();
        EXPECT_EQ(exporter.GetSelectedPreset(), c.preset);
        EXPECT_EQ(exporter.GetSaveTo(), c.place);
        // No folder was stored for "other": none is chosen.
        EXPECT_FALSE(exporter.GetOtherFolder().IsValid());
    }

    // The recordings' list keeps its own choices.
    Q2Exporter recordings(kIPod, true);
    recordings.Init();
    EXPECT_EQ(recordings.GetSelectedPreset(), kStandard);
    EXPECT_EQ(recordings.GetSaveTo(), kSaveToMusicLibrary);

    // What is saved comes back, the other folder with it.
    Q2Exporter saved(kPSP, false);
    saved.Init();
    saved.SetSelectedPreset(kCustom);
    saved.SetSaveTo(kSaveToOther);
    saved.SetSaveTo(Code("Nope"));
    saved.SetOtherFolder(TFSSpec::FromPOSIXPath(fFolder.Path().string()));
    saved.SaveToPrefs();
    Q2Exporter again(kPSP, false);
    again.Init();
    EXPECT_EQ(again.GetSelectedPreset(), kCustom);
    EXPECT_EQ(again.GetSaveTo(), kSaveToOther);
    EXPECT_EQ(again.GetOtherFolder().GetPOSIXPath(), fFolder.Path().string());
    EXPECT_EQ(again.GetSelectedSettingsIndex(), 2);

    EXPECT_EQ(ErrorOf([] { Q2Exporter(Code("Zune"), false).Init(); }), kErrParam);
}

TEST_F(Q2ExporterTest, PresetsNamesAndHashes)
{
    Q2Exporter console(kPlayStation3, false);
    console.Init();
    // The console's default preset is none of its own: no current preset, and its bare name.
    EXPECT_EQ(console.GetSelectedPreset(), kStandard);
    EXPECT_EQ(console.GetCurrentSettings(), nullptr);
    EXPECT_EQ(console.GetSelectedSettingsIndex(), 0);
    EXPECT_EQ(console.GetName(true), console.GetName(false));
    ASSERT_EQ(console.GetPresets().size(), 4u);
    EXPECT_EQ(console.GetPresets().back().code, kCustom);

    Q2Exporter phone(kBlackBerry, false);
    phone.Init();
    ASSERT_EQ(phone.GetPresets().size(), 4u);
    EXPECT_EQ(phone.GetName(true).UTF8(),
              phone.GetName(false).UTF8() + " · " + phone.GetPresets()[1].name.UTF8());
    EXPECT_NE(phone.GetPresets()[0].name, phone.GetPresets()[2].name);
    for (const Q2ExportFormat format : kTargets)
        EXPECT_NE(Q2Exporter::GetTargetName(format), TCFString("????")) << format;
    EXPECT_EQ(Q2Exporter::GetTargetName(Code("Zune")), TCFString("????"));

    EXPECT_EQ(Q2Exporter::GetSettingsHash({}), 0u);
    EXPECT_NE(Q2Exporter::GetSettingsHash({1, 2, 3}), Q2Exporter::GetSettingsHash({1, 2, 4}));
}

TEST_F(Q2ExporterTest, EachPresetComesToItsExportFormatAndPicture)
{
    VeskoMediaAsset& pal = Item("pal", "720x576", "25", "16:9");
    VeskoMediaAsset& ntsc = Item("ntsc", "720x480", "30000/1001", "4:3");
    VeskoMediaAsset& square = Item("square", "720x480", "30000/1001", "3:2");
    struct Case {
        const char* name;
        VeskoMediaAsset* asset;
        Q2ExportFormat target;
        uint32_t preset;
        const char* format;
        int32_t width;  // 0: not checked
        int32_t height;
        int32_t frameRate;  // frames per 1000 s; 0: not checked
    };
    const Case cases[] = {
        {"console's default", &pal, kPlayStation3, kStandard, "ApTV", 0, 0, 0},
        {"console fastest", &pal, kXbox360, kFastest, "mpg4", 0, 0, 0},
        {"TV custom without settings", &pal, kAppleTV, kCustom, "h264", 0, 0, 0},
        {"MPEG-4 custom without settings", &pal, kMPEG4, kCustom, "mpg4", 0, 0, 0},
        {"player fastest", &ntsc, kIPod, kFastest, "iPdM", 0, 0, 0},
        {"phone high, 50 Hz wide", &pal, k3GPP, kHigh, "3gpp", 320, 180, 25000},
        {"phone high, NTSC 4:3", &ntsc, k3GPP, kHigh, "3gpp", 320, 240, 29970},
        {"phone low", &ntsc, k3GPP, kLow, "3gpp", 128, 96, 15000},
        {"smartphone low at exactly 1.5", &square, kBlackBerry, kLow, "iPhn", 240, 180, 24000},
        {"smartphone high, wide", &pal, kBlackBerry, kHigh, "iPhn", 320, 180, 24000},
        {"palmtop standard", &ntsc, kTreo, kStandard, "iPhn", 320, 240, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto target = Target(c.target, c.preset);
        const Q2Exporter::Choice choice = target->ChooseExport(c.asset);
        EXPECT_EQ(choice.format, Four(c.format));
        std::unique_ptr<CVeskoExporter> made;
        try {
            made = target->CreateExporter(c.asset);
        } catch (const LException& error) {
            // 3GPP needs the speech encoder of the codec library's extra build.
            if (c.target == k3GPP && error.GetErrorCode() != kErrParam)
                continue;
            throw;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetExportFormat(), choice.format);
        auto* movie = dynamic_cast<CQTExporter*>(made.get());
        if (c.width == 0 || !movie)
            continue;
        EXPECT_EQ(movie->GetOutputWidth(), c.width);
        EXPECT_EQ(movie->GetOutputHeight(), c.height);
        EXPECT_NEAR(movie->GetOutputFrameRate(), c.frameRate, 1);
    }
    // An item without a file description cannot be exported.
    EXPECT_EQ(ErrorOf([] { Target(kIPod, kStandard)->ChooseExport(nullptr); }), kErrNilPointer);
}

TEST_F(Q2ExporterTest, TheRegistryKeepsAValidTargetPerListAndASheetCanPutItsStateBack)
{
    // A stored code that is no target gives way to the TV player, in the preferences too.
    gPrefs->SetQ2ExportFormat(Four("Zune"), false);
    gPrefs->SetQ2ExportFormat(kDivX, true);
    UQ2Exporter::Initialize();
    EXPECT_EQ(gPrefs->GetQ2ExportFormat(false), kAppleTV);
    EXPECT_EQ(UQ2Exporter::GetSelectedIndex(false), 1);
    EXPECT_EQ(UQ2Exporter::GetSelectedExporter(true)->GetFormat(), kDivX);
    ASSERT_EQ(UQ2Exporter::GetExporters(false).size(), 12u);

    UQ2Exporter::SelectExportFormat(Four("Zune"), false);
    UQ2Exporter::SelectExporterIndex(13, false);
    UQ2Exporter::SelectExporterIndex(0, false);
    EXPECT_EQ(UQ2Exporter::GetSelectedExporter(false)->GetFormat(), kAppleTV);
    UQ2Exporter::SelectExporterIndex(6, false);
    EXPECT_EQ(UQ2Exporter::GetSelectedExporter(false)->GetFormat(), k3GPP);
    EXPECT_EQ(gPrefs->GetQ2ExportFormat(false), k3GPP);

    // What a sheet saved before its changes comes back when it is cancelled.
    CCFDictionary before;
    UQ2Exporter::SaveState(before, false);
    Q2Exporter* divx = UQ2Exporter::FindExporter(kDivX, false);
    divx->SetSelectedPreset(kPortable);
    UQ2Exporter::SelectExportFormat(kH264, false);
    UQ2Exporter::RestoreState(before, false);
    EXPECT_EQ(divx->GetSelectedPreset(), kHomeTheater);
    EXPECT_EQ(UQ2Exporter::GetSelectedExporter(false)->GetFormat(), k3GPP);

    // A state without the DivX target's entry leaves that target as it is.
    divx->SetSelectedPreset(kPortable);
    CCFDictionary partial;
    partial.SetSInt32(TCFString("Q2 export format"), int32_t(kIPod));
    UQ2Exporter::RestoreState(partial, false);
    EXPECT_EQ(divx->GetSelectedPreset(), kPortable);
    EXPECT_EQ(UQ2Exporter::GetSelectedExporter(false)->GetFormat(), kIPod);
    // The recordings' list went its own way.
    EXPECT_EQ(UQ2Exporter::GetSelectedExporter(true)->GetFormat(), kDivX);

    EXPECT_FALSE(UQ2Exporter::IsExporting());
    {
        const UQ2Exporter::StExporting exporting;
        EXPECT_TRUE(UQ2Exporter::IsExporting());
    }
    EXPECT_FALSE(UQ2Exporter::IsExporting());
}

TEST_F(Q2ExporterTest, EstimatesAndSummariesOfItemsAndLists)
{
    VeskoMediaAsset& ntsc = Item("ntsc", "720x480", "30000/1001", "4:3");
    VeskoMediaAsset& pal = Item("pal", "720x576", "25", "16:9");
    // Custom settings of 1.872 Mbit/s of pictures and 128 kbit/s of sound: 2 Mbit/s in all.
    const auto mpeg4 = Target(kMPEG4, kCustom);
    mpeg4->SetCustomSettings(Q2Exporter::CreateOverrideSettings(
        &ntsc, Four("mpg4"), 640, 480, 30000.0 / 1001.0, 15, 1872000, 48000, 128000, 2));
    ASSERT_FALSE(mpeg4->GetCustomSettings().empty());
    struct Case {
        int64_t seconds;
        int32_t videoRate;
        int64_t size;
    };
    for (const Case& c : {Case{90 * 60, 1872000, 1350000000}, Case{3 * 3600, 4872000, 6750000000}}) {
        SCOPED_TRACE(c.seconds);
        mpeg4->SetCustomSettings(Q2Exporter::CreateOverrideSettings(
            &ntsc, Four("mpg4"), 640, 480, 30000.0 / 1001.0, 15, c.videoRate, 48000, 128000, 2));
        ntsc.SetStartTime90000(0);
        ntsc.SetEndTime90000(c.seconds * 90000);
        VeskoDestInfo dest;
        int64_t duration = 0;
        int64_t size = 0;
        int32_t rate = 0;
        mpeg4->FillDstInfoForSummary(&ntsc, dest, duration, size, rate);
        EXPECT_EQ(duration, c.seconds * 90000);
        EXPECT_EQ(rate, c.videoRate + 128000);
        EXPECT_EQ(size, c.size);
    }
    // An end that is no later than the start takes the file's length.
    ntsc.SetEndTime90000(0);
    VeskoDestInfo dest;
    int64_t duration = 0;
    int64_t size = 0;
    int32_t rate = 0;
    mpeg4->FillDstInfoForSummary(&ntsc, dest, duration, size, rate);
    EXPECT_NEAR(double(duration), 2.0 * 90000, 0.1 * 90000);

    const TCFString ntscLines = Target(kIPod, kStandard)->GetSummaryForAsset(&ntsc, duration, size, rate);
    EXPECT_TRUE(ntscLines.Ref().contains(QStringLiteral("29.97 fps"))) << ntscLines.UTF8();
    EXPECT_TRUE(ntscLines.Ref().contains(QStringLiteral("\n"))) << ntscLines.UTF8();
    const TCFString palLines = Target(kAppleTV, kAuto)->GetSummaryForAsset(&pal, duration, size, rate);
    EXPECT_TRUE(palLines.Ref().contains(QStringLiteral(", 25 fps"))) << palLines.UTF8();

    VeskoMediaAssetList list;
    list.InsertAsset(&pal, 1);
    const auto tv = Target(kAppleTV, kAuto);
    const TCFString one = tv->GetSummaryForAssetList(list, true, duration, size);
    EXPECT_TRUE(one.Ref().contains(QStringLiteral("1 title, "))) << one.UTF8();
    list.InsertAsset(&ntsc, 2);
    int64_t both = 0;
    const TCFString two = tv->GetSummaryForAssetList(list, true, duration, both);
    EXPECT_TRUE(two.Ref().contains(QStringLiteral("2 titles, "))) << two.UTF8();
    EXPECT_GT(both, size);
    while (list.GetNumItems() > 0)
        list.RemoveAsset(1);
    EXPECT_EQ(tv->GetSummaryForAssetList(list, true, duration, size), TCFString());
    EXPECT_EQ(size, 0);

    EXPECT_TRUE(
        Q2Exporter::BuildEstimationString(3599 * 90000, 0, 0).Ref().contains(QStringLiteral("59:59")));
    const TCFString hour = Q2Exporter::BuildEstimationString(3600 * 90000, 1350000000, 2000000);
    EXPECT_TRUE(hour.Ref().contains(QStringLiteral("1:00:00"))) << hour.UTF8();
    EXPECT_NE(hour, Q2Exporter::BuildEstimationString(3600 * 90000, 0, 2000000));
}

// A list of the fixture's items, which it owns: they leave the list before it goes.
struct BorrowedList {
    VeskoMediaAssetList list;
    BorrowedList() = default;
    BorrowedList(const BorrowedList&) = delete;
    BorrowedList& operator=(const BorrowedList&) = delete;
    ~BorrowedList()
    {
        while (list.GetNumItems() > 0)
            list.RemoveAsset(1);
    }
};

// Takes every file it is handed.
class KeepingLauncher : public ExportLauncher {
public:
    bool CanLaunch() const override { return true; }
    int32_t DoLaunch(const TFSSpec& file, const TCFString&) override
    {
        files.push_back(file.GetPOSIXPath());
        return refuses ? kErrParam : kNoErr;
    }
    std::vector<std::string> files;
    bool refuses = false;  // as a desktop without an application for the file
};

// Asks to stop once the progress has passed a point.
class StopPast : public CProgressIndicator {
public:
    explicit StopPast(int64_t point) : fPoint(point) {}
    void SetProgress(int64_t done) override { fDone = done; }
    void UpdateProgress(int64_t delta) override { fDone += delta; }
    void CheckCancelCondition() override
    {
        if (fDone > fPoint)
            LException::Throw(kErrUserCanceled);
    }

private:
    int64_t fPoint;
    int64_t fDone = 0;
};

TEST_F(Q2ExporterTest, AListIsExportedIntoFilesOfTheirOwnAndACancelKeepsTheEarlierFiles)
{
    StartThreadLayer();
    VeskoMediaAsset& first = Item("first", "720x480", "30000/1001", "4:3");
    VeskoMediaAsset& second = Item("second", "720x576", "25", "16:9");
    first.SetAssetDescription(1, TCFString("Holiday/At the sea"));
    second.SetAssetDescription(1, TCFString("Holiday/At the sea"));
    BorrowedList borrowed;
    VeskoMediaAssetList& list = borrowed.list;
    list.InsertAsset(&first, 1);
    list.InsertAsset(&second, 2);

    const fs::path out = fFolder / "out";
    fs::create_directory(out);
    const fs::path notAFolder = fFolder / "plain.txt";
    WriteText(notAFolder, "a file");
    auto target = Target(kMPEG4, kStandard);
    target->SetSaveTo(kSaveToOther);
    target->SetOtherFolder(TFSSpec::FromPOSIXPath(out.string()));
    KeepingLauncher launcher;
    target->SetExportLauncher(&launcher);
    std::vector<std::string> notices;
    Q2Exporter::SetNotifier(
        [&](const TCFString& title, const TCFString&) { notices.push_back(title.UTF8()); });

    std::vector<int32_t> indexes;
    ASSERT_EQ(Q2Exporter::GetAssetsToExtract(&list, &indexes), 2);
    const int64_t total = Q2Exporter::GetMaxProgressForAssetList(list, indexes);
    EXPECT_NEAR(double(total), 4000, 200);
    const TFSSpec given = TFSSpec::FromPOSIXPath(notAFolder.string());
    target->ExportMediaAssetList(list, nullptr, &given);
    // The given "folder" is a file: the chosen place takes the files, whose names are one component
    // each and never the same.
    const std::vector<std::string> made = SortedNames(out);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_NE(made[0], made[1]);
    for (const std::string& name : made) {
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_EQ(name.substr(name.size() - 4), ".mp4") << name;
        EXPECT_EQ(ShellOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " +
                              Quoted((out / name).string())),
                  "mpeg4\naac\n");
    }
    EXPECT_EQ(launcher.files.size(), 2u);
    EXPECT_EQ(notices.size(), 2u);
    // The export tells what it made, so that the window can say so.
    EXPECT_EQ(target->GetLastOutcome().written.size(), 2u);
    EXPECT_TRUE(target->GetLastOutcome().notHandedOver.empty());

    // Files the desktop could not open are made all the same, and the export says which.
    const fs::path refused = fFolder / "refused";
    fs::create_directory(refused);
    target->SetOtherFolder(TFSSpec::FromPOSIXPath(refused.string()));
    launcher.refuses = true;
    target->ExportMediaAssetList(list, nullptr, nullptr);
    EXPECT_EQ(SortedNames(refused).size(), 2u);
    ASSERT_EQ(target->GetLastOutcome().notHandedOver.size(), 2u);
    EXPECT_EQ(target->GetLastOutcome().notHandedOver, target->GetLastOutcome().written);
    launcher.refuses = false;

    // A stop past the first item's share: the first file is made, the second is not, and no notice of
    // a failure is posted.
    const fs::path again = fFolder / "again";
    fs::create_directory(again);
    target->SetOtherFolder(TFSSpec::FromPOSIXPath(again.string()));
    notices.clear();
    StopPast stop(total / 2 + 300);
    EXPECT_EQ(ErrorOf([&] { target->ExportMediaAssetList(list, &stop, nullptr); }), kErrUserCanceled);
    EXPECT_EQ(SortedNames(again).size(), 1u);
    EXPECT_EQ(notices.size(), 1u);
    Q2Exporter::SetNotifier({});
}

TEST_F(Q2ExporterTest, AVolumeWithoutRoomGetsTheFreeSpaceMessageAndNoFile)
{
    StartThreadLayer();
    VeskoMediaAsset& item = Item("long", "720x480", "30000/1001", "4:3");
    // A minute of output at the preset's rate needs far more than the volume holds.
    item.SetEndTime90000(60 * 90000);
    VeskoMediaAssetList list;
    list.InsertAsset(&item, 1);
    const fs::path small = fFolder / "small";
    fs::create_directory(small);
    if (Shell("mount -t tmpfs -o size=1m tmpfs " + Quoted(small.string())).status != 0) {
        list.RemoveAsset(1);
        GTEST_SKIP() << "no small file system to fill";
    }
    auto target = Target(kMPEG4, kStandard);
    const TFSSpec folder = TFSSpec::FromPOSIXPath(small.string());
    const CaughtFailure failure = FailureOf([&] { target->ExportMediaAssetList(list, nullptr, &folder); });
    const std::vector<std::string> left = SortedNames(small);
    Shell("umount " + Quoted(small.string()));
    list.RemoveAsset(1);
    EXPECT_EQ(failure.code, kErrDiskFull);
    EXPECT_NE(failure.message.find("small"), std::string::npos) << failure.message;
    EXPECT_TRUE(left.empty());
}

// A movie cut off part way, as a download that stopped leaves it, fails with a message that names it
// and leaves no file. The failure keeps the place that raised it on the job's threads, and the log has
// it after the job's settings and phases.
TEST_F(Q2ExporterTest, AMovieCutOffFailsNamingItAndLeavesNoFile)
{
    StartThreadLayer();
    const LogFile log;
    const fs::path whole = fFolder / "whole.mkv";
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i \"mandelbrot=size=640x480:rate=30000/1001,noise=alls=10:allf=t\" "
        "-f lavfi -i sine=frequency=300 -t 8 -c:v libx264 -preset ultrafast -c:a aac " +
        Quoted(whole.string()));
    const fs::path cut = fFolder / "Garden.mkv";
    ASSERT_TRUE(WriteFirstThird(whole.string(), cut.string()));
    auto info = std::make_unique<CFileInfo>(TFSSpec::FromPOSIXPath(cut.string()));
    std::unique_ptr<VeskoMediaAsset> item = UVeskoMediaAsset::CreateMediaAsset(*info, false);
    ASSERT_NE(item, nullptr);
    VeskoMediaAssetList list;
    list.InsertAsset(item.get(), 1);
    const fs::path out = fFolder / "out";
    fs::create_directory(out);
    auto target = Target(kMPEG4, kStandard);
    const TFSSpec folder = TFSSpec::FromPOSIXPath(out.string());
    const CaughtFailure failure = FailureOf([&] { target->ExportMediaAssetList(list, nullptr, &folder); });
    list.RemoveAsset(1);
    EXPECT_EQ(failure.code, kErrEndOfFile);
    EXPECT_THAT(failure.message, ::testing::HasSubstr("“Garden” could not be read to the end"));
    EXPECT_TRUE(SortedNames(out).empty());
    EXPECT_THAT(failure.place, ::testing::MatchesRegex("[a-z_/]+/[A-Za-z0-9_]+\\.(cpp|h):[0-9]+ .*"));
    for (const char* handsOn : {"media/convert/CMediaConverter.cpp", "export/device/Q2ExporterExport.cpp",
                                "media/convert/threads/CMediaThread.cpp"})
        EXPECT_THAT(failure.place, ::testing::Not(::testing::StartsWith(handsOn)));
    EXPECT_EQ(log.MissingInOrder({"export settings: format", "source " + cut.string(), "export: first pass",
                                  "export: writing", "export failed: error " + std::to_string(kErrEndOfFile),
                                  "raised at " + failure.place}),
              "")
        << log.Text();
}

// Each target keeps its own record of what its last summary was made of: a change that one target saw
// is still a change for another, and nothing is computed again while nothing changed.
TEST_F(Q2ExporterTest, SummariesAreKeptUntilWhatTheyAreMadeOfChanges)
{
    VeskoMediaAsset& item = Item("item", "720x480", "30000/1001", "4:3");
    item.SetEndTime90000(60 * 90000);
    VeskoMediaAssetList list;
    list.InsertAsset(&item, 1);
    const auto tv = Target(kAppleTV, kAuto);
    const auto phone = Target(kIPhone, kStandard);
    int64_t duration = 0;
    int64_t size = 0;
    const TCFString first = tv->GetCachedSummaryForAssetList(list, false, duration, size);
    EXPECT_EQ(duration, 60 * 90000);
    EXPECT_FALSE(first.IsEmpty());
    // The other target has not looked yet: the list is new to it.
    EXPECT_TRUE(phone->HasAssetListChanged(list));
    EXPECT_FALSE(phone->HasAssetListChanged(list));

    // Nothing the summary is made of changed: the kept one comes back, though the item is longer now.
    item.SetEndTime90000(120 * 90000);
    tv->GetCachedSummaryForAssetList(list, false, duration, size);
    EXPECT_EQ(duration, 60 * 90000);
    // Another preset makes it again.
    tv->SetSelectedPreset(kHigh);
    tv->GetCachedSummaryForAssetList(list, false, duration, size);
    EXPECT_EQ(duration, 120 * 90000);
    list.RemoveAsset(1);
}

TEST_F(Q2ExporterTest, TheRecordingsSummaryEstimatesAnHourOfTelevision)
{
    UMediaConvertedItems::SetFolder(fFolder.Path().string());
    int64_t duration = 0;
    int64_t size = 0;
    const TCFString text = UQ2Exporter::GetRecordingsSummary(duration, size, true);
    EXPECT_EQ(duration, int64_t(3600) * 90000);
    EXPECT_GT(size, 0);
    EXPECT_TRUE(text.Ref().startsWith(TCFString(kNamesList, 19).Ref())) << text.UTF8();
    // Kept until asked again.
    int64_t keptSize = 0;
    EXPECT_EQ(UQ2Exporter::GetRecordingsSummary(duration, keptSize, false), text);
    EXPECT_EQ(keptSize, size);
}

}  // namespace

// The file a phone gets is the size the sheet's summary gave for it, within 5%: grainy titles, wide PAL
// and standard NTSC, exported, against their estimates.
TEST_F(Q2ExporterTest, APhonesFileIsTheSizeItsSummaryGives)
{
    StartThreadLayer();
    struct Case {
        const char* size;
        const char* rate;
        const char* aspect;
        int seconds;
    };
    for (const Case& test : {Case{"720x576", "25", "16:9", 30}, Case{"720x480", "30000/1001", "4:3", 48}}) {
        SCOPED_TRACE(test.size);
        VeskoMediaAsset& title =
            Item(std::string("title ") + test.size, test.size, test.rate, test.aspect, test.seconds);
        BorrowedList borrowed;
        VeskoMediaAssetList& list = borrowed.list;
        list.InsertAsset(&title, 1);
        const fs::path out = fFolder / (std::string("phone ") + test.size);
        fs::create_directory(out);
        auto phone = Target(kIPhone, kStandard);
        phone->SetSaveTo(kSaveToOther);
        phone->SetOtherFolder(TFSSpec::FromPOSIXPath(out.string()));
        int64_t duration = 0;
        int64_t estimate = 0;
        phone->GetSummaryForAssetList(list, true, duration, estimate);
        phone->ExportMediaAssetList(list, nullptr, nullptr);
        ASSERT_EQ(phone->GetLastOutcome().written.size(), 1u);
        const auto made = double(fs::file_size(phone->GetLastOutcome().written.front().GetPOSIXPath()));
        RecordProperty(std::string("made against estimate ") + test.size,
                       std::to_string(made / double(estimate)));
        EXPECT_NEAR(double(estimate), made, 0.05 * made)
            << "estimated " << estimate << " bytes, made " << made;
    }
}
