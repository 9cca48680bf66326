#include "AppFixture.h"
#include "ScriptedDialogs.h"

#include "app/CQuilvarDoc.h"
#include "app/MainModeControllers.h"

#include "audio/sources/UCDDriverPool.h"
#include "core/prefs/CVeskoPrefs.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "dvdcopy/ui/CDriveList.h"
#include "dvdcopy/ui/CVUIControllerQuilvarDisc.h"
#include "framework/views/CWindow.h"
#include "images/UImageMounter.h"
#include "images/compressed/CImageFileFormats.h"
#include "platform/MainLoop.h"
#include "platform/scsi/SimulatedDrive.h"
#include "recording/URecorder.h"
#include "support/AudioCD.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

namespace fs = std::filesystem;
namespace scsi = platform::scsi;

namespace {

fs::path SampleDisc()
{
    TestDiscOptions options;
    options.titles = 2;
    options.seconds = 6;
    return TestDisc(options);
}

// Two simulated drives, both empty at first, and the copy document in its window.
class DiscCopyMode : public testing::Test {
protected:
    DiscCopyMode()
    {
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        platform::InitializeMainLoop(argc, argv);
        fs::create_directories(fWork / "tmp");
        setenv("TMPDIR", (fWork / "tmp").c_str(), 1);
        for (const fs::path& drive : {fFirst, fSecond}) {
            EXPECT_EQ(scsi::CreateSimulatedMedium(drive.string(), scsi::MediumKind::kDvdPlusR), 0);
            SetLoaded(drive, false);
        }
        setenv(scsi::kSimulatedDrivesVariable, (fFirst.string() + "," + fSecond.string()).c_str(), 1);
        UImageMounter::SetHelperPath((ProgramFolder() / "quilvar-mount").string());
        InstallQuilvarDiscs();
        CImageFileFormats::InstallDefault();
        for (int role = 0; role < kModeControllerCount; ++role)
            SetModeControllerMaker(EModeController(role), nullptr);
        InstallQuilvarModeControllers();
        fDocument = new CQuilvarDoc;
        fDocument->InitializeDoc(fApp.Get(), false);
    }
    ~DiscCopyMode() override
    {
        fDocument->SetDiscType(kFallbackDiscType);
        delete fDocument;
        if (gPrefs != nullptr)
            gPrefs->SetDiscType(kFallbackDiscType);
        for (int role = 0; role < kModeControllerCount; ++role)
            SetModeControllerMaker(EModeController(role), nullptr);
        ForgetSimulatedDrives();
        unsetenv("TMPDIR");
        UCDDriverPool::DisposePool();
    }

    static void SetLoaded(const fs::path& drive, bool loaded)
    {
        scsi::SimulatedState state;
        ASSERT_EQ(scsi::ReadStateFile(drive.string(), state), 0);
        state.loaded = loaded;
        ASSERT_EQ(scsi::WriteStateFile(drive.string(), state), 0);
    }
    // A written DVD-Video disc in the drive: the sample laid out by genisoimage as the medium's sectors;
    // an appendable one has room left after its closed session.
    void InsertSample(const fs::path& drive, bool appendable = false)
    {
        const fs::path medium = drive.string() + scsi::kMediumSuffix;
        ShellOutput("genisoimage -quiet -dvd-video -V SAMPLE_DISC -o " + Quoted(medium.string()) + " " +
                    Quoted(SampleDisc().string()));
        scsi::SimulatedState state;
        ASSERT_EQ(scsi::ReadStateFile(drive.string(), state), 0);
        const uint64_t sectors = fs::file_size(medium) / 2048;
        state.loaded = true;
        state.status = scsi::DiscStatus::kComplete;
        state.tracks = {{1, 0, sectors, sectors, scsi::SimulatedState::TrackState::kClosed, false}};
        if (appendable) {
            state.status = scsi::DiscStatus::kAppendable;
            state.tracks.push_back({2, sectors, 0, sectors, scsi::SimulatedState::TrackState::kOpen, false});
        }
        ASSERT_EQ(scsi::WriteStateFile(drive.string(), state), 0);
    }
    // The drive fails to read sector `sector` of the sample's title VOB (found on the disc by its first
    // bytes), from the next time it is opened.
    void FailVobSector(const fs::path& drive, int64_t sector)
    {
        const std::string vob = ReadText(SampleDisc() / "VIDEO_TS" / "VTS_01_1.VOB");
        const std::string medium = ReadText(drive.string() + scsi::kMediumSuffix);
        int64_t first = -1;
        for (size_t at = 0; first < 0 && at + 2048 <= medium.size(); at += 2048)
            if (medium.compare(at, 2048, vob, 0, 2048) == 0)
                first = int64_t(at / 2048);
        EXPECT_GE(first, 0);
        scsi::SimulatedState state;
        EXPECT_EQ(scsi::ReadStateFile(drive.string(), state), 0);
        state.readErrors = {uint64_t(first + sector)};
        EXPECT_EQ(scsi::WriteStateFile(drive.string(), state), 0);
    }
    // What a failed save or write told: "read error", the VOB, and a sector of it at or just before the
    // bad one (a read request that touches it fails whole, and is told where it began).
    static void ExpectReadErrorAt(const std::string& told, int64_t sector)
    {
        constexpr int64_t kLargestRequestSectors = 64;
        EXPECT_THAT(told, testing::HasSubstr("read error")) << told;
        EXPECT_THAT(told, testing::HasSubstr("VTS_01_1.VOB")) << told;
        std::smatch place;
        ASSERT_TRUE(std::regex_search(told, place, std::regex("\\(sector ([0-9]+) of the file\\)"))) << told;
        EXPECT_LE(std::stoll(place[1]), sector);
        EXPECT_GT(std::stoll(place[1]), sector - kLargestRequestSectors);
    }
    static bool Mounted(const fs::path& drive)
    {
        std::string mountPoint;
        int16_t refNum = 0;
        return UImageMounter::FindMountedImage(drive.string(), mountPoint, refNum) == 0;
    }
    CVUIControllerQuilvarDisc* ShowDiscMode()
    {
        fDocument->SetDiscType(kDiscTypeCopyDisc);
        return dynamic_cast<CVUIControllerQuilvarDisc*>(fDocument->GetCurrentUIController());
    }
    // A picture of the window into the folder DISC_COPY_SHOTS names, when it is set.
    void Shot(const char* name)
    {
        const char* folder = std::getenv("DISC_COPY_SHOTS");
        if (folder == nullptr)
            return;
        QWidget* window = fDocument->GetDocumentWindow()->GetMacWindow();
        window->resize(820, 560);
        window->show();
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        window->grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + QLatin1String(name));
    }

    TempFolder fWork;
    fs::path fFirst = fWork / "first.state";
    fs::path fSecond = fWork / "second.state";
    StartedApp<CZivaCommonApp> fApp;
    CQuilvarDoc* fDocument = nullptr;
};

}  // namespace

TEST_F(DiscCopyMode, TheDriveListFollowsADiscInsertedAndEjected)
{
    const CDriveList empty(true);
    ASSERT_EQ(empty.Size(), 2);
    EXPECT_FALSE(empty.GetDrive(0).hasDisc);
    EXPECT_EQ(empty.GetDrive(-1).driver, TDriver::Null);
    EXPECT_EQ(empty.GetDrive(2).driver, TDriver::Null);
    EXPECT_TRUE(empty == CDriveList(true)) << "a scan of unchanged drives is no change";

    InsertSample(fFirst);
    const CDriveList loaded(true);
    EXPECT_FALSE(loaded == empty);
    const CDriveStatus disc = loaded.GetDrive(0);
    EXPECT_TRUE(disc.hasDisc);
    EXPECT_EQ(disc.volumeName.Ref(), QStringLiteral("SAMPLE_DISC"));
    EXPECT_EQ(loaded.FindByDriver(disc.driver, false), 0);
    EXPECT_EQ(loaded.FindByDriver(TDriver::Null, false), -1);
    EXPECT_EQ(loaded.FindByDriver(TDriver::Null, true), 0);

    // Only the letter case of a name, or only a volume's number: no change.
    CDriveList a(false), b(false);
    CDriveStatus upper = disc, lower = disc;
    lower.volumeName = TCFString(QStringLiteral("sample_disc"));
    lower.vRefNum = 77;
    a.Append(upper);
    b.Append(lower);
    EXPECT_TRUE(a == b);

    QComboBox menu;
    loaded.BuildDriveMenu(&menu, 2, true);
    ASSERT_EQ(menu.count(), 2);
    EXPECT_EQ(menu.itemText(0), QStringLiteral("SAMPLE_DISC"));
    EXPECT_EQ(menu.itemText(1), disc.description.Ref()) << "an empty drive shows its model";
    EXPECT_EQ(menu.currentIndex(), 1);
    CDriveList(false).BuildDriveMenu(&menu, 0, true);
    EXPECT_EQ(menu.count(), 1);
    EXPECT_FALSE(menu.isEnabled());

    SetLoaded(fFirst, false);
    EXPECT_TRUE(CDriveList(true) == empty) << "ejected, the drive is as it was";
}

TEST_F(DiscCopyMode, TheDiscInTheDriveIsTheSourceAndIsSavedAsAnImageThatTheDvdToolsRead)
{
    auto* mode = ShowDiscMode();
    ASSERT_NE(mode, nullptr);
    EXPECT_FALSE(mode->HasValidSource());
    EXPECT_TRUE(mode->GetStatusText().Ref().contains(QStringLiteral("no disc")))
        << mode->GetStatusText().UTF8();
    Shot("disc-copy-no-disc.png");

    InsertSample(fFirst);
    EXPECT_TRUE(mode->CheckDriveList(false));
    ASSERT_TRUE(mode->HasValidSource());
    EXPECT_EQ(mode->GetSelectedDrive(), 1);
    EXPECT_EQ(mode->GetDiscName().Ref(), QStringLiteral("SAMPLE_DISC"));
    EXPECT_TRUE(Mounted(fFirst));
    auto* disc = dynamic_cast<CQuilvarDisc*>(mode->GetQuilvarBaseDisc());
    ASSERT_NE(disc, nullptr);
    EXPECT_TRUE(disc->IsReadyToWrite());
    Shot("disc-copy-with-disc.png");

    // The user's choice of titles outlives a disc arriving in the other drive.
    CQuilvarItem* item = mode->GetFirstItem();
    QuilvarSettings chosen = item->GetCache().settings;
    chosen.copyMode = QuilvarSettings::kCopyMainTitles;
    item->SetQuilvarSettings(chosen);
    InsertSample(fSecond);
    EXPECT_TRUE(mode->CheckDriveList(false));
    EXPECT_EQ(mode->GetSelectedDrive(), 1);
    EXPECT_EQ(item->GetCache().settings.copyMode, QuilvarSettings::kCopyMainTitles);
    SetLoaded(fSecond, false);
    EXPECT_TRUE(mode->CheckDriveList(false));
    EXPECT_EQ(item->GetCache().settings.copyMode, QuilvarSettings::kCopyMainTitles);

    const fs::path copy = fWork / "Copy.iso";
    fDocument->DoSaveAsImage(TFSSpec::FromPOSIXPath(copy.string()), false, false);
    EXPECT_EQ(ShellOutput("lsdvd " + Quoted(copy.string()) + " 2>/dev/null | grep -c '^Title: '"), "2\n");

    // The disc's volume opened from outside goes to this mode and its drive.
    std::string mountPoint;
    int16_t refNum = 0;
    ASSERT_EQ(UImageMounter::FindMountedImage(fFirst.string(), mountPoint, refNum), 0);
    EXPECT_TRUE(CVUIControllerQuilvarDisc::IsDisc(TFSSpec::FromPOSIXPath(mountPoint)));
    EXPECT_FALSE(CVUIControllerQuilvarDisc::IsDisc(TFSSpec::FromPOSIXPath(SampleDisc().string())));
    fDocument->SetDiscType(kDiscTypeCopyFolder);
    fDocument->OpenFile(TFSSpec::FromPOSIXPath(mountPoint));
    EXPECT_EQ(fDocument->GetDiscType(), kDiscTypeCopyDisc);
    EXPECT_TRUE(mode->HasValidSource());

    // Stepping through the drives wraps both ways; the empty drive has no source.
    mode->StepDrive(false);
    EXPECT_EQ(mode->GetSelectedDrive(), 2);
    EXPECT_FALSE(mode->HasValidSource());
    EXPECT_FALSE(disc->IsReadyToWrite());
    mode->StepDrive(false);
    EXPECT_EQ(mode->GetSelectedDrive(), 1);
    EXPECT_TRUE(mode->HasValidSource());
    mode->StepDrive(true);
    EXPECT_EQ(mode->GetSelectedDrive(), 2);
    mode->StepDrive(true);
    EXPECT_EQ(mode->GetSelectedDrive(), 1);

    // Eject: the job lets go, the medium leaves the drive and is no longer read.
    mode->ProcessHICommand(quilvarviews::kEjectCommand);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    scsi::SimulatedState state;
    ASSERT_EQ(scsi::ReadStateFile(fFirst.string(), state), 0);
    EXPECT_FALSE(state.loaded);
    EXPECT_FALSE(Mounted(fFirst));
    EXPECT_FALSE(mode->HasValidSource());
    EXPECT_FALSE(disc->IsReadyToWrite());
}

// The disc in the drive cannot be read at one sector of its title VOB, at the VOB's start, middle or
// end: the disc is read through the drive, so its save meets the drive's read error, says "read error"
// with the file and the place, keeps the older image and leaves nothing. It was saved as "saved", read
// from the medium's file past the drive.
TEST_F(DiscCopyMode, ASectorTheDriveCannotReadFailsTheSaveWithItsPlace)
{
    const int64_t vobSectors = int64_t(fs::file_size(SampleDisc() / "VIDEO_TS" / "VTS_01_1.VOB")) / 2048;
    for (const int64_t sector : {int64_t(0), vobSectors / 2, vobSectors - 1}) {
        SCOPED_TRACE("sector " + std::to_string(sector) + " of the VOB");
        InsertSample(fFirst);
        FailVobSector(fFirst, sector);
        auto* mode = ShowDiscMode();
        ASSERT_NE(mode, nullptr);
        mode->CheckDriveList(false);
        ASSERT_TRUE(mode->HasValidSource());
        const fs::path copy = fWork / "Copy.iso";
        WriteText(copy, "an older image of that name");
        AlertsSeen alerts;
        EXPECT_EQ(
            ErrorOf([&] { fDocument->DoSaveAsImage(TFSSpec::FromPOSIXPath(copy.string()), false, false); }),
            kErrQuietCancel);
        ASSERT_EQ(alerts.fTexts.size(), 1u);
        ExpectReadErrorAt((alerts.fTexts[0] + ' ' + alerts.fExplanations[0]).toStdString(), sector);
        EXPECT_EQ(ReadText(copy), "an older image of that name");
        EXPECT_EQ(SortedNames(fWork.Path()),
                  (std::vector<std::string>{"Copy.iso", "first.state", "first.state.medium", "second.state",
                                            "second.state.medium", "tmp"}));
        fs::remove(copy);
        mode->ProcessHICommand(quilvarviews::kEjectCommand);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
}

// The same disc copied onto a blank in the same drive: the copy reads the original into the scratch
// folder first and meets the bad sector there; it says so, never asks for the blank, and leaves no
// scratch copy. The original is as it was.
TEST_F(DiscCopyMode, ASectorTheDriveCannotReadFailsTheCopyOntoADiscBeforeTheBlankIsAskedFor)
{
    auto* mode = ShowDiscMode();
    ASSERT_NE(mode, nullptr);
    InsertSample(fFirst, true);
    const int64_t sector = int64_t(fs::file_size(SampleDisc() / "VIDEO_TS" / "VTS_01_1.VOB")) / 2048 / 2;
    FailVobSector(fFirst, sector);
    const std::string original = ReadText(fFirst.string() + scsi::kMediumSuffix);
    mode->CheckDriveList(false);
    ASSERT_TRUE(mode->HasValidSource());
    fApp->InitRecorders();
    ASSERT_NE(gRecorder, nullptr);
    ScriptedDialogs dialogs;
    dialogs.fOnWait = [] { return true; };
    AlertsSeen alerts;
    EXPECT_NE(fDocument->DoWrite(nullptr, false, TCFString()), 0);
    EXPECT_TRUE(dialogs.fWaits.empty()) << "no blank is asked for a copy that could not be read";
    ASSERT_EQ(alerts.fTexts.size(), 1u);
    ExpectReadErrorAt((alerts.fTexts[0] + ' ' + alerts.fExplanations[0]).toStdString(), sector);
    EXPECT_EQ(ReadText(fFirst.string() + scsi::kMediumSuffix), original);
    EXPECT_EQ(ShellOutput("find " + Quoted((fWork / "tmp").string()) + " -name '*.VOB'"), "")
        << "the scratch copy is gone";
    URecorder::SetCurrentRecorder(nullptr);
}

TEST_F(DiscCopyMode, ABlankDiscOrNoDriveGivesAClearMessage)
{
    auto* mode = ShowDiscMode();
    ASSERT_NE(mode, nullptr);
    SetLoaded(fFirst, true);
    EXPECT_TRUE(mode->CheckDriveList(false)) << "a blank disc went in";
    EXPECT_FALSE(mode->HasValidSource());
    EXPECT_TRUE(mode->GetStatusText().Ref().contains(QStringLiteral("no DVD-Video disc")))
        << mode->GetStatusText().UTF8();

    unsetenv(scsi::kSimulatedDrivesVariable);
    mode->CheckDriveList(false);
    if (mode->GetDriveList().Size() == 0) {
        EXPECT_EQ(mode->GetSelectedDrive(), 0);
        EXPECT_TRUE(mode->GetStatusText().Ref().contains(QStringLiteral("There is no DVD drive")));
        EXPECT_FALSE(mode->HasValidSource());
    }
}

// An audio CD made of sox's sounds, in the only drive: the page says it is an audio CD, named by its
// titles, and what to do with it, rather than that it holds no DVD-Video; nothing is taken as a source.
TEST_F(DiscCopyMode, AnAudioCDInTheDriveIsToldAsAnAudioCD)
{
    auto* mode = ShowDiscMode();
    ASSERT_NE(mode, nullptr);
    const AudioCD cd({"synth 3 pinknoise gain -12", "synth 2 sine 440 gain -9"});
    ASSERT_TRUE(mode->CheckDriveList(false)) << "the drives changed to the one holding the CD";
    const CDriveStatus drive = mode->GetDriveList().GetDrive(mode->GetSelectedDrive() - 1);
    EXPECT_TRUE(drive.hasDisc);
    EXPECT_TRUE(drive.audioCD);
    EXPECT_EQ(drive.discID, cd.DiscID());
    EXPECT_EQ(drive.volumeName.Ref(), UTitlePool::GetDiscTitle(cd.DiscID()).Ref()) << "no artist, no dash";
    EXPECT_FALSE(drive.volumeName.Ref().isEmpty());
    EXPECT_FALSE(mode->HasValidSource());
    const QString status = mode->GetStatusText().Ref();
    EXPECT_TRUE(
        status.contains(QStringLiteral("is an audio CD: it holds sound, not a volume that can be copied")))
        << status.toStdString();
    EXPECT_TRUE(status.contains(drive.volumeName.Ref())) << status.toStdString();
    EXPECT_FALSE(status.contains(QStringLiteral("DVD-Video"))) << status.toStdString();
    EXPECT_FALSE(status.contains(QStringLiteral("^1"))) << status.toStdString();
    // The page shows it first where the table would list the disc, above the hint.
    QWidget* window = fDocument->GetDocumentWindow()->GetMacWindow();
    bool shown = false;
    for (const QLabel* label : window->findChildren<QLabel*>())
        shown = shown || (label->isVisibleTo(window) && label->text().startsWith(status + QLatin1Char('\n')));
    EXPECT_TRUE(shown);
    Shot("audio-cd-in-drive.png");
}

// A disc in the drive that is also the recorder: the copy is made into the scratch folder first, the
// source disc goes out, a blank goes in and the copy is written onto it. Even an original with room left
// is never taken for the blank. (A closed original takes the same road in the end-to-end test.)
TEST_F(DiscCopyMode, ADiscInTheRecordersOwnDriveIsCopiedThroughTheScratchFolderOntoABlank)
{
    auto* mode = ShowDiscMode();
    ASSERT_NE(mode, nullptr);
    InsertSample(fFirst, true);
    mode->CheckDriveList(false);
    ASSERT_TRUE(mode->HasValidSource());
    fApp->InitRecorders();
    ASSERT_NE(gRecorder, nullptr);
    gPrefs->SetVerifyData(true);
    gPrefs->SetAfterWriteOption(kAfterWritingEject);

    ScriptedDialogs dialogs;
    bool sourceWasOut = false;
    dialogs.fOnWait = [&] {
        scsi::SimulatedState state;
        EXPECT_EQ(scsi::ReadStateFile(fFirst.string(), state), 0);
        sourceWasOut = !state.loaded;
        EXPECT_EQ(scsi::CreateSimulatedMedium(fFirst.string(), scsi::MediumKind::kDvdPlusR), 0);
        return true;
    };
    AlertsSeen alerts;
    const int32_t written = fDocument->DoWrite(nullptr, false, TCFString());
    EXPECT_TRUE(alerts.fTexts.empty()) << alerts.fTexts.front().toStdString();
    ASSERT_EQ(written, 0);
    ASSERT_EQ(dialogs.fWaits.size(), 1u);
    EXPECT_THAT(dialogs.fWaits[0].problem, testing::HasSubstr("original disc has been read"));
    EXPECT_TRUE(sourceWasOut) << "the source left the drive before the blank was asked for";
    const fs::path medium = fFirst.string() + scsi::kMediumSuffix;
    EXPECT_EQ(ShellOutput("lsdvd " + Quoted(medium.string()) + " 2>/dev/null | grep -c '^Title: '"), "2\n");
    scsi::SimulatedState state;
    ASSERT_EQ(scsi::ReadStateFile(fFirst.string(), state), 0);
    EXPECT_EQ(state.status, scsi::DiscStatus::kComplete);
    EXPECT_EQ(state.tracks.size(), 1u) << "the copy is the blank's one track";
    EXPECT_EQ(ShellOutput("find " + Quoted((fWork / "tmp").string()) + " -name '*.VOB'"), "")
        << "the scratch copy is gone";
    URecorder::SetCurrentRecorder(nullptr);
}
