/*
 * Drives a main document through its commands, saved projects, opened items and fill gauge, and
 * checks the menus, alerts, preferences and files that result. The fixture installs test makers
 * for discs and mode controllers before it creates the document, and puts them back only after
 * deleting it, because those makers are global. Tests mostly start from AudioDisc, which shows a
 * disc with tracks, then act on the document and compare. Failures travel as LException, which
 * ErrorOf turns into a number, while the messages shown to the user gather in fAlerts. The two
 * tests outside the fixture call only static functions of CVeskoDoc and need no document.
 */
#include "AppFixture.h"

#include "app/CVeskoDoc.h"
#include "app/MainModeControllers.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/Formatting.h"
#include "disc/CDataHFSVolume.h"
#include "disc/CDisc.h"
#include "disc/CTrack.h"
#include "disc/UDisc.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/views/CWindow.h"
#include "mainwindow/UDiscSubType.h"
#include "platform/Errors.h"
#include "platform/scsi/SimulatedDrive.h"
#include "platform/windowing/Events.h"
#include "recording/CRecorder.h"
#include "recording/DriveRecorders.h"
#include "recording/URecorder.h"
#include "support/TestFiles.h"
#include "support/ui/ChooserAnswerer.h"
#include "views/dnd/CDropArea.h"
#include "views/skins/V6FillIndicator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using platform::FourCharCode;

// The one disc type MakeAudioDisc answers for; SizedDisc carries the same number, so a project
// saved by these tests is read back through that maker.
constexpr int16_t kProjectType = 6;

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// The factory of this version makes no audio disc: the tests give it one, so that projects with
// tracks can be saved and read back.
// Its size is set by the test: 3,000,000 sectors fill more than a DVD and less than a dual-layer one.
class SizedDisc : public CDisc {
public:
    SizedDisc() : CDisc(kTOCTypeAudio, kProjectType, false) {}
    int64_t CalcDiscSize(bool, bool) override { return sSectors; }
    // Static, so a test can read the size without holding a disc: the gauge must show exactly this
    // number as used, however many tracks there are.
    static inline int64_t sSectors = 3000000;
};

// A null answer means that the type cannot be made here. The menu test relies on it when it asks
// for another format and expects the fallback type.
CDisc* MakeAudioDisc(int16_t type)
{
    return type == kProjectType ? new SizedDisc : nullptr;
}

// One maker serves all roles and gives each controller an empty command list, so the tests do not
// depend on the modes' own controllers.
std::unique_ptr<CV5UIController> MakePlain(CV5Document& document, const ModeControllerRole&)
{
    return std::make_unique<CV5UIController>(document, true, std::span<const uint32_t>{});
}

// Remembers what it was asked to open, and fails on the first item when told to.
class RecordingDoc : public CVeskoDoc {
public:
    void OpenFile(const TFSSpec& spec) override
    {
        // Noted before the failure below, so an item that could not be opened still counts as
        // tried.
        fOpened.push_back(spec.GetPOSIXPath());
        // Counts from the last clearing of fOpened: a test that has already opened something must
        // empty the list first, or the failure never comes.
        if (fFailFirst && fOpened.size() == 1)
            LException::Throw(kErrParam);
        CVeskoDoc::OpenFile(spec);
    }
    std::vector<std::string> fOpened;
    bool fFailFirst = false;
};

class MainDocument : public testing::Test {
protected:
    MainDocument()
    {
        InstallQuilvarDiscs();
        // Set before the document is created, so the project type can be made from its first use
        // on; the earlier maker is kept for the destructor.
        fPreviousMaker = UDisc::SetFeatureDiscMaker(MakeAudioDisc);
        for (int role = 0; role < kModeControllerCount; ++role)
            SetModeControllerMaker(EModeController(role), MakePlain);
        fDocument = new RecordingDoc;
        fDocument->InitializeDoc(fApp.Get(), false);
    }
    ~MainDocument() override
    {
        // Leaves the test's own disc type while its maker is still installed; the makers are taken
        // away only once the document is gone.
        fDocument->SetDiscType(kFallbackDiscType);
        delete fDocument;
        // The preference is set as well as the document, so the next document does not start with
        // a type whose maker has been removed.
        gPrefs->SetDiscType(kFallbackDiscType);
        for (int role = 0; role < kModeControllerCount; ++role)
            SetModeControllerMaker(EModeController(role), nullptr);
        UDisc::SetFeatureDiscMaker(fPreviousMaker);
    }

    // The audio disc on show with `tracks` tracks, changed by the user.
    CDisc* AudioDisc(int tracks, const char* name = "Summer")
    {
        // Must come first: GetDisc gives the disc of the type on show, and only this type's disc
        // is the one to fill.
        fDocument->SetDiscType(kProjectType);
        CDisc* disc = fDocument->GetDisc();
        // Only adds up to the number wanted and never removes. After AudioDisc(2), AudioDisc(3)
        // adds one track as number 3 to the same disc; a test that wants fewer tracks has to clear
        // the disc first.
        while (disc->GetNumTracks() < tracks)
            disc->AddTrack(new CCDDATrack(new CDataHFSVolume()), int16_t(disc->GetNumTracks() + 1));
        disc->SetDiscName(TCFString(QString::fromUtf8(name)));
        // Set last, so the disc counts as changed even when no track was added. Tests that need an
        // unchanged disc reset this themselves.
        disc->SetChanged(true);
        return disc;
    }
    // Gives 0 when the action ends normally. Only LException is caught, so an exception of another
    // type still fails the test.
    static int32_t ErrorOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const LException& failure) {
            return failure.GetErrorCode();
        }
        return 0;
    }
    bool Enabled(int32_t command)
    {
        // The menu state is only as fresh as its last update, so it is brought up to date before
        // each question.
        fDocument->UpdateMenus();
        return gBartender->IsCmdEnabled(command);
    }

    // Declared before the application, so it is constructed first and destroyed after it; alerts
    // raised while the application starts or ends find it in place.
    AlertsSeen fAlerts;
    StartedApp<CZivaCommonApp> fApp;
    RecordingDoc* fDocument = nullptr;
    UDisc::FeatureDiscMaker fPreviousMaker = nullptr;
    TempFolder fWork;
};

}  // namespace

TEST(MainDocumentCommands, ButtonsAndFormatCommandsMapToTheirNumbers)
{
    struct Case {
        // Four characters of the code and the closing zero.
        char button[5];
        int32_t command;
    };
    // Several buttons may share a command, as both 6Ply and 6Pau give 25009. MeBr passes through
    // as its own code, while 6FiC and an unknown code give 0, which stands for no command.
    const Case cases[] = {
        {"6Ply", 25009}, {"6Pau", 25009}, {"6NuD", 25072},
        {"6NuF", 25072}, {"6Rec", 25001}, {"6Abo", 25087},
        {"6Hlp", 26200}, {"6Tim", 8210},  {"MeBr", int32_t(FourCharCode("MeBr"))},
        {"6FiC", 0},     {"zzzz", 0},
    };
    for (const Case& each : cases)
        EXPECT_EQ(CVeskoDoc::CommandOfHICommand(uint32_t(FourCharCode(each.button))), each.command)
            << each.button;
    EXPECT_EQ(CVeskoDoc::DiscTypeOfCommand(25113), 12);
    EXPECT_EQ(CVeskoDoc::DiscTypeOfCommand(25111), 13);
    EXPECT_EQ(CVeskoDoc::DiscTypeOfCommand(25120), 29);
    // Numbers close to the format commands must give 0 too, so a simple range check in
    // DiscTypeOfCommand would not pass.
    for (const int32_t notAFormat : {25107, 25109, 25119, 2})
        EXPECT_EQ(CVeskoDoc::DiscTypeOfCommand(notAFormat), 0) << notAFormat;
}

TEST_F(MainDocument, MenuCommandsFollowTheDiscAndItsProject)
{
    struct State {
        const char* what;
        int tracks;
        bool changed;
        bool saved;
        bool newAndClear, save, saveAs, revert;
    };
    // New, Clear and Save As need tracks, Save also needs a change, and Revert needs both a saved
    // file and a change. That is why only the last row has all of them on.
    const State states[] = {
        {"empty", 0, false, false, false, false, false, false},
        {"tracks, unsaved", 2, true, false, true, true, true, false},
        {"tracks, saved", 2, false, true, true, false, true, false},
        {"tracks, saved and changed", 2, true, true, true, true, true, true},
    };
    const fs::path project = fWork / "Songs.disc";
    for (const State& state : states) {
        SCOPED_TRACE(state.what);
        fDocument->SetDiscType(kProjectType);
        // AudioDisc never removes tracks, so the disc is emptied here to keep one row's tracks out
        // of the next.
        fDocument->DoClearDisc();
        CDisc* disc = AudioDisc(state.tracks);
        if (state.saved) {
            ASSERT_TRUE(fDocument->DoSaveAs(Spec(project)));
        }
        // Set after saving and after AudioDisc, which marks the disc as changed; set earlier, the
        // row's value would be lost.
        fDocument->GetDisc()->SetChanged(state.changed);
        EXPECT_EQ(Enabled(cmdNew), state.newAndClear);
        EXPECT_EQ(Enabled(cmdClear), state.newAndClear);
        EXPECT_EQ(Enabled(cmdSave), state.save);
        EXPECT_EQ(Enabled(cmdSaveAs), state.saveAs);
        EXPECT_EQ(Enabled(cmdRevert), state.revert);
        // Without a recorder as with one: Write is offered for a job that can be written, from the
        // menu as from the button, and says what is missing when chosen.
        fDocument->UpdateWriteButton();
        const QWidget* const button =
            fDocument->GetWindowWidget()->findChild<QWidget*>(QStringLiteral("6Rec"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(Enabled(25001), button->isEnabled());
        // The expectation asks the disc whether it is ready instead of fixing a value, but without
        // tracks Write must be off whatever the disc says.
        EXPECT_EQ(Enabled(25001), state.tracks > 0 && fDocument->GetDisc()->IsReadyToWrite());
        (void)disc;
    }
    // A format command switches; new on an unchanged disc clears it without a question.
    fDocument->DoCommand(25113);
    // Command 25113 stands for type 12, for which MakeAudioDisc returns null.
    EXPECT_EQ(fDocument->GetDiscType(), kFallbackDiscType) << "a kind this version lacks shows the copy";
    fDocument->DoCommand(25105);
    // AudioDisc leaves the disc changed; without this reset New would have something to ask about.
    AudioDisc(1)->SetChanged(false);
    const size_t asked = fAlerts.fTexts.size();
    fDocument->DoCommand(cmdNew);
    EXPECT_EQ(fAlerts.fTexts.size(), asked);
    EXPECT_EQ(fDocument->GetDisc()->GetNumTracks(), 0);
}

TEST_F(MainDocument, TheQuestionBeforeQuittingNamesADiscNeverSaved)
{
    fAlerts.fAnswer = QStringLiteral("Cancel");
    const struct {
        const char* discName;
        const char* shown;
    } cases[] = {{"Road trip", "\"Road trip\""}, {"", "\"Untitled\""}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.discName);
        fDocument->DoClearDisc();
        AudioDisc(1, each.discName);
        // Alerts add up over the cases, so the count is taken after the disc is set up and only
        // what ConfirmClose says is measured.
        const size_t before = fAlerts.fTexts.size();
        EXPECT_FALSE(fDocument->ConfirmClose(true)) << "Cancel keeps the document";
        ASSERT_EQ(fAlerts.fTexts.size(), before + 1);
        EXPECT_TRUE(fAlerts.fTexts.back().contains(QString::fromUtf8(each.shown))) << fAlerts.fTexts.back();
        EXPECT_TRUE(fAlerts.fTexts.back().contains(QStringLiteral("quitting"))) << fAlerts.fTexts.back();
    }
}

TEST_F(MainDocument, ItemsOpenByTheirKindAndEachDroppedItemIsOpened)
{
    // A project.
    AudioDisc(3, "Road trip");
    const fs::path project = fWork / "Trip.disc";
    ASSERT_TRUE(fDocument->DoSaveAs(Spec(project)));
    // The disc is emptied and another type shown, so the type, tracks and name checked below can
    // only come from the file.
    fDocument->DoClearDisc();
    fDocument->SetDiscType(kFallbackDiscType);
    ASSERT_EQ(ErrorOf([&] { fDocument->OpenFile(Spec(project)); }), 0);
    EXPECT_EQ(fDocument->GetDiscType(), kProjectType);
    EXPECT_EQ(fDocument->GetDisc()->GetNumTracks(), 3);
    EXPECT_EQ(fDocument->GetDisc()->GetDiscName().Ref(), QStringLiteral("Road trip"));
    EXPECT_EQ(fDocument->GetName().Ref(), QStringLiteral("Trip.disc"));

    // A folder holding a VIDEO_TS folder: the folder copy.
    WriteText(fWork / "Film" / "VIDEO_TS" / "VIDEO_TS.IFO", "x");
    ASSERT_EQ(ErrorOf([&] { fDocument->OpenFile(Spec(fWork / "Film")); }), 0);
    EXPECT_EQ(fDocument->GetDiscType(), 24);

    // Another kind of file: refused with a message that names it, and nothing switches.
    WriteText(fWork / "notes.txt", "hello");
    const size_t before = fAlerts.fTexts.size();
    // The error is the quiet cancel: the user has already been told by the alert checked below, so
    // callers need not report it again.
    EXPECT_EQ(ErrorOf([&] { fDocument->OpenFile(Spec(fWork / "notes.txt")); }), kErrQuietCancel);
    EXPECT_EQ(fDocument->GetDiscType(), 24);
    ASSERT_GT(fAlerts.fTexts.size(), before);
    EXPECT_TRUE(fAlerts.fTexts.back().contains(QStringLiteral("notes.txt")));

    // Two dropped folders are each opened, even when the first cannot be.
    WriteText(fWork / "Second" / "VIDEO_TS" / "VIDEO_TS.IFO", "x");
    // The three items opened above are dropped from the list, so that the next one counts as the
    // first and fails.
    fDocument->fOpened.clear();
    fDocument->fFailFirst = true;
    CDropData drop;
    drop.kind = flavors::kFiles;
    drop.files = {Spec(fWork / "Film"), Spec(fWork / "Second")};
    // The first folder's error must stay inside the drop handling; if it escaped, the second
    // folder would not be reached and the test would end here.
    fDocument->ProviderChanged(nullptr, int32_t(FourCharCode("DROP")), &drop);
    ASSERT_EQ(fDocument->fOpened.size(), 2u);
    EXPECT_EQ(fDocument->fOpened[1], (fWork / "Second").string());
    // The source left on show is that of the last item that could be opened.
    EXPECT_EQ(fDocument->GetSource().GetPOSIXPath(), (fWork / "Second").string());
}

TEST_F(MainDocument, RevertReadsTheProjectBeforeItDiscardsAndADamagedOneChangesNothing)
{
    AudioDisc(2, "Kept");
    const fs::path project = fWork / "Kept.disc";
    ASSERT_TRUE(fDocument->DoSaveAs(Spec(project)));
    // A third track, then the project's resources on disk are damaged.
    CDisc* disc = AudioDisc(3, "Changed");
    const fs::path resources = project;  // the project is its resource map
    const std::vector<uint8_t> saved = ReadBytes(resources);
    // The first half of the bytes, so the file exists and begins as it should but ends too early.
    std::vector<uint8_t> damaged(saved.begin(), saved.begin() + long(saved.size() / 2));
    WriteBytes(resources, damaged);

    fAlerts.fAnswer = QStringLiteral("Revert");
    EXPECT_EQ(ErrorOf([&] { fDocument->DoCommand(cmdRevert); }), kErrQuietCancel);
    // The same object and not an equal one: the document must not have thrown its disc away before
    // the file proved readable.
    EXPECT_EQ(fDocument->GetDisc(), disc);
    EXPECT_EQ(disc->GetNumTracks(), 3);
    EXPECT_EQ(disc->GetDiscName().Ref(), QStringLiteral("Changed"));
    EXPECT_TRUE(fAlerts.fTexts.back().contains(QStringLiteral("Kept.disc")));

    // The whole file again: revert brings back what was saved.
    WriteBytes(resources, saved);
    // The answer set above still holds, so the question is again answered with Revert.
    fDocument->DoCommand(cmdRevert);
    EXPECT_EQ(fDocument->GetDisc()->GetNumTracks(), 2);
    EXPECT_EQ(fDocument->GetDisc()->GetDiscName().Ref(), QStringLiteral("Kept"));
    EXPECT_FALSE(fDocument->GetChanged());
}

TEST_F(MainDocument, AFailedSaveKeepsTheOldProjectWhole)
{
    const fs::path small = fWork / "small";
    const SmallFileSystem mounted(small, "64k");
    if (!mounted.Mounted())
        GTEST_SKIP() << "no small file system can be mounted here";

    AudioDisc(2, "First");
    const fs::path project = small / "Full.disc";
    ASSERT_TRUE(fDocument->DoSaveAs(Spec(project)));
    const std::vector<uint8_t> saved = ReadBytes(project);
    {
        // Fill the rest of the file system.
        std::ofstream filler(small / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        // Flushing after each block makes a full file system show up at once instead of staying
        // hidden in the stream's buffer. The loop ends at the first write or flush that fails, and
        // the block around it closes the file before the save.
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }
    AudioDisc(9, "A much longer name that needs more room than there is");
    EXPECT_NE(ErrorOf([&] { fDocument->DoSave(); }), 0);
    EXPECT_EQ(ReadBytes(project), saved);
    // Beside the project and the filler nothing may remain, so a partly written temporary file
    // would be found here.
    for (const fs::directory_entry& entry : fs::directory_iterator(small))
        EXPECT_TRUE(entry.path() == project || entry.path() == small / "filler") << entry.path();
    EXPECT_EQ(fDocument->GetName().Ref(), QStringLiteral("Full.disc"));
}

// A project is its own kind of disc's: another mode on show names itself, and saving there asks for a
// name instead of writing that kind's disc over the project.
TEST_F(MainDocument, AnotherModeIsNotSavedOverTheProjectOfTheFirst)
{
    AudioDisc(2, "Kept");
    const fs::path project = fWork / "Kept.disc";
    ASSERT_TRUE(fDocument->DoSaveAs(Spec(project)));
    const std::vector<uint8_t> saved = ReadBytes(project);
    // Reads the title afresh at each call and takes out "[*]", the mark Qt uses in window titles
    // as the place for its sign of unsaved changes.
    const auto title = [&] {
        return QString(fDocument->GetWindow()->GetTitle().Ref()).remove(QStringLiteral("[*]"));
    };
    EXPECT_EQ(title(), QStringLiteral("Kept.disc"));

    fDocument->SetDiscType(kFallbackDiscType);
    EXPECT_NE(title(), QStringLiteral("Kept.disc"));
    EXPECT_NE(fDocument->GetName().Ref(), QStringLiteral("Kept.disc"));
    ChooserAnswerer chooser;  // cancels
    EXPECT_FALSE(fDocument->DoSave());
    ASSERT_EQ(chooser.titles.size(), 1u) << "Save asks where the copy's project goes";
    EXPECT_EQ(chooser.titles[0], QStringLiteral("Save Copy Project"));
    EXPECT_EQ(ReadBytes(project), saved);

    // The first type's project was only out of sight: showing that type again brings back its name
    // and title.
    fDocument->SetDiscType(kProjectType);
    EXPECT_EQ(title(), QStringLiteral("Kept.disc"));
    EXPECT_EQ(fDocument->GetName().Ref(), QStringLiteral("Kept.disc"));
}

TEST_F(MainDocument, TheFillIndicatorMeasuresAgainstTheChosenDVD)
{
    CDisc* disc = AudioDisc(1);
    const int32_t used = int32_t(SizedDisc::sSectors);
    const bool spanning = UDiscSubType::SubtypeSupportsSpanning(disc->GetDiscSubtype());
    V6FillIndicator* gauge = fDocument->GetFillIndicator();
    ASSERT_NE(gauge, nullptr);
    struct Case {
        int32_t item;  // chosen in the capacity menu
        int32_t capacity;
        int32_t fillType;
        int32_t dvdType;
    };
    const int32_t dvd5 = gPrefs->GetFillIndicatorDVDSectors();
    const int32_t dvd9 = gPrefs->GetFillIndicatorDLSectors();
    // The rows depend on their order. Row 2 sets the preferred DVD to 2, which the Blu-ray rows
    // must still find, and item 0 keeps the Blu-ray chosen by the row before it.
    const Case cases[] = {
        {1, dvd5, 1, 1},
        {2, dvd9, 2, 2},
        // A Blu-ray leaves the preferred DVD as it was.
        {3, gPrefs->GetFillIndicatorBDSectors(), 3, 2},
        {0, gPrefs->GetFillIndicatorBDSectors(), 3, 2},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.item);
        fDocument->DoFillSelectorClicked(each.item);
        int32_t shownUsed = 0, capacity = 0, discs = 0;
        gauge->GetSizes(&shownUsed, &capacity, &discs);
        EXPECT_EQ(shownUsed, used);
        EXPECT_EQ(capacity, each.capacity);
        // Rounds up to whole discs: 3,000,000 sectors on discs of 2,300,000 give 5,299,999 /
        // 2,300,000, which is 2. A subtype that cannot span always shows one disc.
        EXPECT_EQ(discs, spanning ? (used + each.capacity - 1) / each.capacity : 1);
        EXPECT_EQ(gPrefs->GetFillIndicatorType(), each.fillType);
        EXPECT_EQ(gPrefs->GetFillIndicatorDVDType(), each.dvdType);
    }
    EXPECT_GT(dvd9, dvd5);
    EXPECT_NE(gauge->GetCHIView().Get()->toolTip().indexOf(QStringLiteral("%")), -1);
}

// With a blank in the recorder the gauge, and its tool tip, measure against that blank, whatever size is
// chosen in the pop-up; once the drive is empty again the chosen size counts. Cases: a DVD+R and a
// DVD+RW of sizes no pop-up item has, while a dual-layer DVD is chosen.
TEST_F(MainDocument, TheFillIndicatorMeasuresAgainstTheBlankInTheRecorder)
{
    AudioDisc(1);
    V6FillIndicator* gauge = fDocument->GetFillIndicator();
    ASSERT_NE(gauge, nullptr);
    const int32_t dvd9 = gPrefs->GetFillIndicatorDLSectors();
    // Chooses the dual-layer item each time after announcing the recorder, so a result other than
    // dvd9 can only come from the blank in the drive.
    const auto capacity = [&] {
        fDocument->DoRecorderChanged();
        fDocument->DoFillSelectorClicked(2);
        int32_t used = 0, sectors = 0, discs = 0;
        gauge->GetSizes(&used, &sectors, &discs);
        return sectors;
    };
    // The program's recorder is a simulated drive holding the medium last loaded.
    const TempFolder folder;
    const std::string state = (folder / "drive.state").string();
    ::setenv(platform::scsi::kSimulatedDrivesVariable, state.c_str(), 1);
    IDriveRecorders* const savedDrives = URecorder::SetDriveRecorders(&MMCDriveRecorders());
    // Swaps the medium: the current recorder is let go before its state file is rewritten, then
    // the drives are looked up again. With loaded false a line is added to the file that marks the
    // drive as empty. True means that a recorder was found.
    const auto load = [&](platform::scsi::MediumKind kind, int32_t sectors, bool loaded) {
        URecorder::SetCurrentRecorder(nullptr);
        if (platform::scsi::CreateSimulatedMedium(state, kind, uint64_t(sectors)) != kNoErr)
            return false;
        if (!loaded)
            std::ofstream(state, std::ios::app) << "loaded=0\n";
        URecorder::Init();
        URecorder::FindDefaultRecorder();
        return gRecorder != nullptr;
    };
    struct Case {
        platform::scsi::MediumKind kind;
        int32_t sectors;
    };
    for (const Case& each : {Case{platform::scsi::MediumKind::kDvdPlusR, 1'234'567},
                             Case{platform::scsi::MediumKind::kDvdPlusRw, 2'100'000}}) {
        SCOPED_TRACE(each.sectors);
        ASSERT_TRUE(load(each.kind, each.sectors, true));
        EXPECT_EQ(capacity(), each.sectors);
        const QString tip = gauge->GetCHIView().Get()->toolTip();
        // Widened before multiplying: 1,234,567 sectors of 2048 bytes are 2,528,393,216 bytes,
        // more than a signed 32-bit number holds.
        EXPECT_TRUE(tip.contains(BytesToSmartMBString(int64_t(each.sectors) * 2048, true).Ref()))
            << tip.toStdString();
        EXPECT_EQ(gPrefs->GetFillIndicatorType(), 2) << "the chosen size is kept for later";
        // Pictures are saved only when the environment names a folder for them; the checks do not
        // depend on it.
        if (const QString shots = qEnvironmentVariable("QUILVAR_GALLERY_DIR"); !shots.isEmpty())
            fDocument->GetWindow()->GetMacWindow()->grab().save(
                shots + QStringLiteral("/fill-gauge-blank-%1.png").arg(each.sectors));
    }
    load(platform::scsi::MediumKind::kDvdPlusR, 1'234'567, false);
    EXPECT_EQ(capacity(), dvd9) << "no blank: the chosen size";
    // The recorder is let go before the drives it came from are replaced by the earlier ones.
    URecorder::SetCurrentRecorder(nullptr);
    URecorder::SetDriveRecorders(savedDrives);
    ForgetSimulatedDrives();
}

TEST(MainDocumentFill, CapacitiesAndTheToolTipPercentage)
{
    struct Device {
        int32_t sectors;
        const char* image;
        int32_t item;
    };
    // The picture is the smallest size that holds the device: 65,536 sectors of 2048 bytes are
    // exactly 128 MB, and one sector more moves on to 256. Past the largest picture the last one
    // stays, while the sector count remains the device's own.
    const Device devices[] = {
        {65536, "V6Fill128", 1},  {65537, "V6Fill256", 2},  {131072, "V6Fill256", 2},
        {4194304, "V6Fill8G", 7}, {4194305, "V6Fill8G", 7},
    };
    for (const Device& each : devices) {
        const CVeskoDoc::FillCapacity capacity = CVeskoDoc::CapacityForDeviceSectors(each.sectors);
        EXPECT_STREQ(capacity.image, each.image) << each.sectors;
        EXPECT_EQ(capacity.sectors, each.sectors);
        EXPECT_EQ(capacity.item, each.item);
    }
    EXPECT_EQ(CVeskoDoc::CapacityForFillType(0).sectors, 0);
    EXPECT_STREQ(CVeskoDoc::CapacityForFillType(2).image, "V6FillDL");

    struct Tip {
        int32_t used;
        int32_t capacity;
        const char* percent;
    };
    // Anything used shows at least 1%, even 1 of 300,000 sectors, and a capacity of 0 must not be
    // divided by: it gives 0% when nothing is used and 1% otherwise.
    const Tip tips[] = {
        {1, 300000, "(1%)"},
        {0, 0, "(0%)"},
        {5, 0, "(1%)"},
        {1150000, 2300000, "(50%)"},
        // A full dual-layer disc in bytes is beyond 32 bits.
        {4171712, 4171712, "(100%)"},
    };
    for (const Tip& each : tips)
        EXPECT_TRUE(CVeskoDoc::FillToolTip(each.used, each.capacity)
                        .Ref()
                        .endsWith(QString::fromLatin1(each.percent)))
            << CVeskoDoc::FillToolTip(each.used, each.capacity).Ref().toStdString();
}

TEST_F(MainDocument, CommandOptionDeleteClearsTheDiscAndPlainDeleteDoesNot)
{
    AudioDisc(2);
    EventRecord key;
    // A key-down event of the classic Mac event record; in the calls below 8 is the backspace
    // character and 51 the Delete key's code.
    key.what = 3;
    key.modifiers = cmdKey;
    fDocument->DoKeyDown(8, 51, key);
    // Command alone is not enough; the same key clears the disc only once Option is held as well.
    EXPECT_EQ(fDocument->GetDisc()->GetNumTracks(), 2);
    key.modifiers = cmdKey | optionKey;
    fDocument->DoKeyDown(8, 51, key);
    EXPECT_EQ(fDocument->GetDisc()->GetNumTracks(), 0);
    // Clearing empties the disc but stays with its type instead of going back to the fallback.
    EXPECT_EQ(fDocument->GetDiscType(), kProjectType);
}
