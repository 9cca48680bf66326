// The write flow of the copy document on a simulated drive: a folder's copy burned and verified, copies
// that ask for another blank, a test burn, and the failures a user meets, each said plainly.
#include "BurnDocument.h"
#include "CopyModes.h"
#include "ScriptedDialogs.h"
#include "app/CQuilvarDoc.h"
#include "app/CZivaCommonApp.h"
#include "app/MainModeControllers.h"
#include "app/WriteFlowDialogs.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/threads/EventRecord.h"
#include "disc/CDisc.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "framework/app/CBartender.h"
#include "images/UImageMounter.h"
#include "images/compressed/CImageFileFormats.h"
#include "mainwindow/CDiscWrittenDLOG.h"
#include "mainwindow/CProgressDLOG.h"
#include "mainwindow/CThermometerPane.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/scsi/SimulatedDrive.h"
#include "platform/windowing/Events.h"
#include "recording/CRecorder.h"
#include "recording/URecorder.h"
#include "recording/devices/UMMC.h"
#include "support/LogFile.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>

namespace fs = std::filesystem;
using platform::scsi::MediumKind;
using testing::HasSubstr;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

class WriteFlow : public BurnDocument {
public:
    int32_t Write() { return fDocument->DoWrite(nullptr, false, TCFString()); }
    fs::path MediumFile() const { return fState.string() + platform::scsi::kMediumSuffix; }
    // What lsdvd makes of the medium's bytes, read back as an image.
    std::string Titles(const fs::path& medium) const
    {
        return ShellOutput("lsdvd " + Quoted(medium.string()) + " 2>/dev/null | grep -c '^Title: '");
    }
    int64_t JobSectors() const { return fDocument->GetDisc()->CalcDiscSize(true, true); }
};

}  // namespace

TEST_F(WriteFlow, AFolderIsBurnedVerifiedAndEjectedAndTheMediumPlays)
{
    Load(MediumKind::kDvdMinusR, 0);
    ScriptedDialogs dialogs;
    AlertsSeen alerts;
    ASSERT_EQ(Write(), kNoErr);
    EXPECT_TRUE(alerts.fTexts.empty()) << alerts.fTexts.front().toStdString();
    EXPECT_EQ(dialogs.fSettingsShown, 1);
    EXPECT_TRUE(dialogs.fWaits.empty());
    EXPECT_EQ(Titles(MediumFile()), "2\n");
    EXPECT_EQ(State().status, platform::scsi::DiscStatus::kComplete);
    EXPECT_FALSE(State().loaded) << "ejected after writing";
    EXPECT_FALSE(State().locked);
    EXPECT_FALSE(fDocument->IsWriting());
    EXPECT_FALSE(fDocument->IsRecorderAcquired());
}

// The progress of a write, pictured once it is halfway.
class PicturedProgress : public CProgressDLOG {
public:
    void SetProgress(int64_t done) override
    {
        CProgressDLOG::SetProgress(done);
        if (!fPictured && GetTotalToDo() > 0 && done * 2 >= GetTotalToDo()) {
            fPictured = true;
            if (const QString shots = qEnvironmentVariable("QUILVAR_GALLERY_DIR"); !shots.isEmpty())
                GetDLOGDialog()->GetMacWindow()->grab().save(shots + "/write-progress.png");
        }
    }
    bool fPictured = false;
};

TEST_F(WriteFlow, TheProgressOfAWriteIsShownToTheEnd)
{
    Load(MediumKind::kDvdPlusR, 0);
    ScriptedDialogs dialogs;
    auto* progress = new PicturedProgress;
    progress->IProgressDLOG(0, true, true);
    progress->ShowProgressDLOG(false);
    tWriteOptions options;
    options.fProgress = progress;
    EXPECT_EQ(fDocument->DoWrite(&options, false, TCFString()), kNoErr);
    EXPECT_TRUE(progress->fPictured);
    progress->HideProgressDLOG();
    progress->Destroy();
}

// A blank DVD+RW in a drive that writes at 3x, formatted within the write: the speeds the window shows,
// read while the disc is written, are 3x, current and average, whenever they are shown, and none shows in
// the write's first seconds, when the drive takes its first sectors and ends its formatting.
TEST_F(WriteFlow, TheSpeedsShownOfADVDPlusRWWriteAreTheDrivesPace)
{
    TestDiscOptions options;
    options.titles = 1;
    options.seconds = 20;
    options.sizeMB = 30;
    const fs::path footage = TestDisc(options);
    gPrefs->SetVerifyData(false);
    {
        AlertsSeen alerts;
        fDocument->OpenFile(Spec(footage));
    }
    Load(MediumKind::kDvdPlusRw, 2'295'104);
    // 3x of a DVD is 4,155 kB a second.
    ::setenv(platform::scsi::kSimulatedPaceVariable, "4155", 1);
    std::vector<std::pair<int16_t, int16_t>> shown;
    std::optional<std::chrono::steady_clock::time_point> writing;
    std::optional<std::chrono::steady_clock::duration> firstShown;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        const CThermometerPane* const pane = fDocument->GetThermometerPane();
        if (pane == nullptr || !pane->IsWriting() || pane->IsVerifying())
            return;
        if (!writing)
            writing = std::chrono::steady_clock::now();
        if (pane->GetCurrentSpeed() == 0)
            return;
        if (!firstShown)
            firstShown = std::chrono::steady_clock::now() - *writing;
        shown.emplace_back(pane->GetCurrentSpeed(), pane->GetAverageSpeed());
    });
    reader.start(50);
    ScriptedDialogs dialogs;
    const int32_t written = Write();
    reader.stop();
    ::unsetenv(platform::scsi::kSimulatedPaceVariable);
    ASSERT_EQ(written, kNoErr);
    ASSERT_FALSE(shown.empty()) << "a speed was shown while the disc was written";
    ASSERT_TRUE(firstShown.has_value());
    EXPECT_GE(*firstShown, std::chrono::seconds(2)) << "nothing is shown of the write's first seconds";
    for (const auto& [current, average] : shown) {
        EXPECT_EQ(current, 3);
        EXPECT_EQ(average, 3);
    }
}

TEST_F(WriteFlow, TwoCopiesAskForASecondBlankAndBothPlay)
{
    Load(MediumKind::kDvdPlusR, 0);
    fDocument->GetDisc()->SetNumCopies(2);
    ScriptedDialogs dialogs;
    const fs::path first = fWork / "first.medium";
    dialogs.fOnWait = [&] {
        fs::copy_file(MediumFile(), first);
        Load(MediumKind::kDvdPlusR, 0);
        return true;
    };
    AlertsSeen alerts;
    ASSERT_EQ(Write(), kNoErr);
    EXPECT_TRUE(alerts.fTexts.empty());
    ASSERT_EQ(dialogs.fWaits.size(), 1u);
    EXPECT_EQ(dialogs.fWaits[0].kind, IWriteFlowDialogs::kWaitBlankMedium);
    EXPECT_EQ(dialogs.fWaits[0].stage, "Copy 2 of 2");
    EXPECT_FALSE(dialogs.fWaits[0].spanning);
    EXPECT_EQ(dialogs.fWaits[0].problem, "");
    EXPECT_EQ(Titles(first), "2\n");
    EXPECT_EQ(Titles(MediumFile()), "2\n");
    EXPECT_EQ(fDocument->GetDisc()->GetNumCopies(), 1);
}

TEST_F(WriteFlow, ATestBurnWritesNothing)
{
    Load(MediumKind::kDvdMinusR, 0);
    ScriptedDialogs dialogs;
    CRecorder::SetSimulationMode(true);
    EXPECT_EQ(Write(), kNoErr);
    CRecorder::SetSimulationMode(false);
    EXPECT_EQ(State().status, platform::scsi::DiscStatus::kBlank);
    EXPECT_EQ(fs::file_size(MediumFile()), 0u);
}

TEST_F(WriteFlow, EachFailureIsSaidPlainlyReturnedAndNeverDone)
{
    struct Case {
        const char* what;
        std::function<void(WriteFlow&)> load;
        int32_t result;
        const char* said;  // in the alert, or in the request for another disc
    };
    const std::vector<Case> cases = {
        {"no disc", [](WriteFlow& t) { t.Load(MediumKind::kDvdPlusR, 0, "loaded=0\n"); }, kErrQuietCancel,
         nullptr},
        {"a full disc", [](WriteFlow& t) { t.Load(MediumKind::kDvdPlusR, 0, "status=complete\n"); },
         kErrQuietCancel, "full"},
        // Half the job is a blank to shrink to; on a twentieth the video would keep too little of itself,
        // which the user is told before anything is copied.
        {"a disc too small",
         [](WriteFlow& t) { t.Load(MediumKind::kDvdPlusR, uint64_t(t.JobSectors() / 20)); }, kErrQuietCancel,
         "even compressed as far as it can be"},
        {"a write error", [](WriteFlow& t) { t.Load(MediumKind::kDvdPlusR, 0, "write-error=1000\n"); },
         kErrDriveWriteError, "could not write"},
        // Written well, but the verification that follows cannot read it back.
        {"a disc that does not read back",
         [](WriteFlow& t) { t.Load(MediumKind::kDvdPlusR, 0, "read-error=1000\n"); }, kErrDriveReadError,
         nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        URecorder::SetCurrentRecorder(nullptr);
        test.load(*this);
        ScriptedDialogs dialogs;
        AlertsSeen alerts;
        EXPECT_EQ(Write(), test.result);
        std::string said;
        for (const QString& text : alerts.fTexts)
            said += text.toStdString() + "\n";
        if (test.result == kErrQuietCancel && alerts.fTexts.empty()) {
            // The user was asked for a usable disc and gave up.
            ASSERT_EQ(dialogs.fWaits.size(), 1u);
            said += dialogs.fWaits[0].problem;
        } else {
            EXPECT_EQ(alerts.fTexts.size(), 1u);
        }
        if (test.said) {
            EXPECT_THAT(said, HasSubstr(test.said));
        }
        EXPECT_THAT(said, testing::Not(HasSubstr("was written")));
        EXPECT_FALSE(fDocument->IsWriting());
        EXPECT_FALSE(fDocument->IsRecorderAcquired());
        EXPECT_FALSE(State().locked);
    }
}

// The simulated drive refuses its writes: the write fails on its own thread, and the alert the window
// shows says, under its details, what the drive answered (the sense code its sentence leaves out) and
// where the log is, never a place in the program. The log holds the file and line that raised the
// failure there, not the places that handed its code on or raised it again on the waiting side.
TEST_F(WriteFlow, AWriteThatFailsOnItsThreadLogsWhereAndTellsTheDrivesAnswer)
{
    const LogFile log;
    URecorder::SetCurrentRecorder(nullptr);
    Load(MediumKind::kDvdPlusR, 0, "write-error=1000\n");
    ScriptedDialogs dialogs;
    AlertsSeen alerts;
    EXPECT_EQ(Write(), kErrDriveWriteError);
    ASSERT_EQ(alerts.fTexts.size(), 1u);
    EXPECT_THAT(alerts.fTexts[0].toStdString(), HasSubstr("could not write"));
    EXPECT_THAT(alerts.fTexts[0].toStdString(), testing::Not(HasSubstr("sense")));
    const std::string details = alerts.fDetails[0].toStdString();
    EXPECT_THAT(details, HasSubstr("The drive answered sense 3/0C/00."));
    EXPECT_THAT(details, HasSubstr(platform::LogPath()));
    EXPECT_FALSE(std::regex_search(details, std::regex(R"(\.(cpp|h)\b|Raised)"))) << details;
    EXPECT_FALSE(fDocument->IsWriting());
    // The log ends the write with its failure and the place that raised it.
    std::smatch place;
    const std::string text = log.Text();
    ASSERT_TRUE(std::regex_search(
        text, place,
        std::regex(R"(failure shown: [^\n]*raised at ([a-z_]+(/[A-Za-z_]+)+\.(cpp|h):[0-9]+)[^\n]*)")))
        << text;
    for (const char* handedOn : {"CDiscWriteThread.cpp", "CZivaCommonDocWrite.cpp", "WorkerThread.cpp"})
        EXPECT_THAT(place[1].str(), testing::Not(HasSubstr(handedOn)));
    EXPECT_EQ(log.MissingInOrder({"write ended: result " + std::to_string(kErrDriveWriteError),
                                  "raised at " + place[1].str()}),
              "")
        << text;
}

TEST_F(WriteFlow, AVerifyMismatchAfterTheDiscWrittenDialogIsReported)
{
    Load(MediumKind::kDvdPlusR, 0);
    gPrefs->SetVerifyData(false);
    gPrefs->SetAfterWriteOption(kAfterWritingAsk);
    ScriptedDialogs dialogs;
    AlertsSeen alerts;
    const fs::path tool = ProgramFolder() / "quilvar-simdrive";
    bool asked = false;
    std::function<void()> answer = [&] {
        CDiscWrittenDLOG* dialog = CDiscWrittenDLOG::GetCurrent();
        if (dialog == nullptr) {
            QTimer::singleShot(20, answer);
            return;
        }
        asked = true;
        // The medium goes bad between the write and the verification the user asks for.
        Shell(Quoted(tool.string()) + " flip " + Quoted(fState.string()) + " " + "1000");
        dialog->ProcessHICommand(CDiscWrittenDLOG::kCmdVerify);
    };
    QTimer::singleShot(20, answer);
    EXPECT_EQ(Write(), kErrVerifyMismatch);
    EXPECT_TRUE(asked);
    ASSERT_EQ(alerts.fTexts.size(), 1u);
    EXPECT_THAT(alerts.fTexts[0].toStdString(), HasSubstr("does not match"));
}

TEST_F(WriteFlow, WithNoDriveTheWriteSaysSoAndSavingAnImageStillWorks)
{
    ::unsetenv(platform::scsi::kSimulatedDrivesVariable);
    URecorder::SetCurrentRecorder(nullptr);
    fApp->InitRecorders();
    ASSERT_EQ(gRecorder, nullptr);
    AlertsSeen alerts;
    EXPECT_EQ(Write(), kErrParam);
    ASSERT_EQ(alerts.fTexts.size(), 1u);
    EXPECT_THAT(alerts.fTexts[0].toStdString(), HasSubstr("no recorder"));

    // Disc › Write and the window's Write button follow one rule, and either, chosen, tells the same.
    fDocument->UpdateMenus();
    fDocument->UpdateWriteButton();
    auto* const button = fDocument->GetWindowWidget()->findChild<QPushButton*>(QStringLiteral("6Rec"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled()) << "a ready job can be asked to write, and hears why not";
    EXPECT_EQ(gBartender->IsCmdEnabled(25001), button->isEnabled());
    button->click();
    // Chosen from the menu, as the command chain sends it once enabled.
    fDocument->UpdateMenus();
    ASSERT_TRUE(gBartender->IsCmdEnabled(25001));
    fDocument->DoCommand(25001);
    ASSERT_EQ(alerts.fTexts.size(), 3u);
    EXPECT_EQ(alerts.fTexts[1], alerts.fTexts[0]);
    EXPECT_EQ(alerts.fTexts[2], alerts.fTexts[0]);

    const fs::path image = fWork / "Copy.iso";
    fDocument->DoSaveAsImage(Spec(image), false, false);
    EXPECT_EQ(Titles(image), "2\n");
}

TEST(CatalogFileName, ADiscNameNamesOneFileInTheCatalogsFolder)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Holiday 2026", "Holiday 2026.veskocat"},
        {"a/b", "a_b.veskocat"},
        {"../../etc/passwd", ".._.._etc_passwd.veskocat"},
        {"..", "Untitled Disc.veskocat"},
        {".", "Untitled Disc.veskocat"},
        {"", "Untitled Disc.veskocat"},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        const std::string made = CatalogFileName(TCFString(QString::fromStdString(name)));
        EXPECT_EQ(made, file);
        EXPECT_EQ(fs::path(made).filename().string(), made) << "no folder part";
    }
}

// Recorder Settings… outside a write: the document's sheet takes the copies of its disc, the
// application's (no document in the chain) has none to take; neither says Write on its button.
TEST_F(WriteFlow, TheRecorderSettingsCommandsShowTheSheetForTheDocumentAndTheApplication)
{
    Load(MediumKind::kDvdPlusR, 0);
    fDocument->GetDisc()->SetNumCopies(1);
    struct Seen {
        QString button;
        bool copiesEnabled = false;
    } seen;
    const auto answer = [&seen](int copies) {
        QTimer::singleShot(300, [&seen, copies] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* spin = dialog->findChild<QSpinBox*>("Rcps");
            ASSERT_NE(spin, nullptr);
            seen.button = dialog->findChild<QPushButton*>("R_ok")->text();
            seen.copiesEnabled = spin->isEnabled();
            if (spin->isEnabled())
                spin->setValue(copies);
            QTest::mouseClick(dialog->findChild<QPushButton*>("R_ok"), Qt::LeftButton);
        });
    };
    gBartender->UpdateAllMenus();
    EXPECT_TRUE(gBartender->IsCmdEnabled(cmdRecorderInfo));

    answer(3);
    fDocument->DoCommand(cmdRecorderInfo);
    EXPECT_TRUE(seen.copiesEnabled);
    EXPECT_EQ(seen.button, "OK");
    EXPECT_EQ(fDocument->GetDisc()->GetNumCopies(), 3);

    seen = {};
    answer(5);
    fApp->DoCommand(cmdRecorderInfo);
    EXPECT_EQ(seen.button, "OK");
    EXPECT_FALSE(seen.copiesEnabled) << "copies belong to a disc";
    EXPECT_EQ(fDocument->GetDisc()->GetNumCopies(), 3);
}

// The settings sheet comes before a write when the user keeps it on, or holds Option as the write
// starts; otherwise the write goes ahead with the stored settings.
TEST_F(WriteFlow, TheSettingsComeBeforeAWriteWhenKeptOnOrWithOptionHeld)
{
    struct Keys : IEventStateSource {
        Point GlobalMouse() const override { return Point{}; }
        uint16_t KeyModifiers() const override { return modifiers; }
        uint16_t modifiers = 0;
    } keys;
    SetEventStateSource(&keys);
    struct Case {
        bool keptOn;
        uint16_t modifiers;
        int shown;
    };
    for (const Case& test : {Case{true, 0, 1}, Case{false, 0, 0}, Case{false, optionKey, 1}}) {
        SCOPED_TRACE(std::to_string(test.keptOn) + " " + std::to_string(test.modifiers));
        Load(MediumKind::kDvdPlusR, 0);
        gPrefs->SetDisplayRecorderSettings(test.keptOn);
        keys.modifiers = test.modifiers;
        ScriptedDialogs dialogs;
        EXPECT_EQ(Write(), kNoErr);
        EXPECT_EQ(dialogs.fSettingsShown, test.shown);
    }
    SetEventStateSource(nullptr);
    gPrefs->SetDisplayRecorderSettings(true);
}

// What the check before a write makes of the medium in the recorder: a blank or a disc with room is
// taken (unless a new medium is needed), a full one is put out, and a written DVD-RAM is written over
// only when the user agrees.
TEST_F(WriteFlow, TheMediumCheckTakesPutsOutOrAsksByWhatIsInTheRecorder)
{
    using platform::scsi::DiscStatus;
    using Track = platform::scsi::SimulatedState::Track;
    struct Case {
        const char* what;
        MediumKind kind;
        DiscStatus status;
        bool needsBlank;
        const char* answer;  // to the DVD-RAM question
        int32_t result;
        bool stays;
    };
    const std::vector<Case> cases = {
        {"a blank", MediumKind::kDvdPlusR, DiscStatus::kBlank, true, "", CZivaCommonDoc::kMediumReady, true},
        {"room to add, as wanted", MediumKind::kDvdPlusR, DiscStatus::kAppendable, false, "",
         CZivaCommonDoc::kMediumReady, true},
        {"room to add, but a new disc is needed", MediumKind::kDvdPlusR, DiscStatus::kAppendable, true, "",
         CZivaCommonDoc::kMediumEjected, false},
        {"a full disc", MediumKind::kDvdPlusR, DiscStatus::kComplete, false, "",
         CZivaCommonDoc::kMediumEjected, false},
        {"a written DVD-RAM, written over", MediumKind::kDvdRam, DiscStatus::kComplete, false, "Write",
         CZivaCommonDoc::kMediumReady, true},
        {"a written DVD-RAM, kept", MediumKind::kDvdRam, DiscStatus::kComplete, false, "Cancel",
         CZivaCommonDoc::kMediumDeclined, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Load(test.kind, 0);
        if (test.status != DiscStatus::kBlank) {
            // One closed session of 2,000 sectors; a disc with room keeps an open track after it.
            platform::scsi::SimulatedState state = State();
            state.status = test.status;
            state.written = 2000;
            Track session;
            session.start = 0;
            session.size = 2000;
            session.next = 2000;
            session.state = platform::scsi::SimulatedState::TrackState::kClosed;
            state.tracks = {session};
            if (test.status == DiscStatus::kAppendable) {
                Track open;
                open.session = 2;
                open.start = open.next = 2000;
                open.state = platform::scsi::SimulatedState::TrackState::kOpen;
                state.tracks.push_back(open);
            }
            ASSERT_EQ(platform::scsi::WriteStateFile(fState.string(), state), kNoErr);
            // What the session holds: data of no file system the program knows, which a DVD-RAM's
            // check must take for written, never for room.
            std::ofstream(MediumFile(), std::ios::binary | std::ios::in | std::ios::out)
                << std::string(2000 * 2048, 'Z');
        }
        fDocument->SetNeedsBlankMedia(test.needsBlank);
        AlertsSeen alerts;
        alerts.fAnswer = test.answer;
        EXPECT_EQ(fDocument->CheckDisk(), test.result);
        EXPECT_EQ(State().loaded, test.stays);
        EXPECT_EQ(alerts.fTexts.size(), *test.answer ? 1u : 0u);
    }
}
