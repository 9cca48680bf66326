// A DVD-Video folder larger than the blank disc in the recorder, written by the write flow as a set of
// discs on a simulated drive: every disc is written whole, and the set read back gives every file.
#include "AppFixture.h"
#include "ScriptedDialogs.h"
#include "app/CZivaCommonDoc.h"
#include "disc/CDVDDisc.h"
#include "disc/DiscTypes.h"
#include "platform/scsi/SimulatedDrive.h"
#include "platform/windowing/Desktop.h"
#include "recording/CRecorder.h"
#include "recording/URecorder.h"
#include "recording/devices/UMMC.h"
#include "support/RecordedArguments.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <filesystem>

#include <unistd.h>

namespace fs = std::filesystem;
using platform::scsi::MediumKind;
using testing::HasSubstr;

namespace {

// A burn document whose disc is a VIDEO_TS folder laid out for DVD players.
class FolderBurnDoc : public CZivaCommonDoc {
public:
    // The disc is filled before SetDisc hands it over. The pointer given there is to a member, so
    // it stays valid as long as this document does.
    explicit FolderBurnDoc(const fs::path& folder)
    {
        fFolderDisc.AddTrack(fFolderDisc.CreateNewDataTrack(), 1);
        const TFSSpec spec = TFSSpec::FromPOSIXPath(folder.string());
        fFolderDisc.ChooseData(&spec, nullptr);
        fFolderDisc.SetDiscName("Holiday");
        SetDisc(&fFolderDisc);
    }
    CV5UIController* GetCurrentUIController() override { return nullptr; }
    // The size comes from the disc's own calculation, in sectors. The fixture derives the capacity
    // of its blanks from it, so that a set is needed whatever size the test folder has.
    int64_t Sectors() { return fFolderDisc.CalcDiscSize(true, true); }

private:
    CDVDDisc fFolderDisc{kDiscTypeDVDFromVideoTS};
};

class SpannedWrite : public testing::Test {
public:
    // The order matters: the document must hold the folder before Sectors() can set the capacity,
    // and the capacity must be set before Load() makes the first blank.
    SpannedWrite()
    {
        TestDiscOptions options;
        options.titles = 2;
        options.seconds = 6;
        fs::copy(TestDisc(options), fSource, fs::copy_options::recursive);
        // The wait belongs to UMMC and not to this fixture, so the old value is kept here and put
        // back by the destructor.
        fSavedWait = UMMC::GetBusyWait();
        UMMC::SetBusyWait({5000, 1});
        gPrefs->SetVerifyData(true);
        gPrefs->SetAfterWriteOption(kAfterWritingEject);
        fDocument = new FolderBurnDoc(fSource);
        fDocument->InitializeDoc(fApp.Get(), false);
        // Room for less than half of the folder and the volume structures of each disc.
        fCapacity = uint64_t(fDocument->Sectors() * 2 / 5);
        // Load() calls InitRecorders only while gRecorder is null, so a recorder left from
        // elsewhere would keep the simulated drive from being picked up.
        URecorder::SetCurrentRecorder(nullptr);  // the drive is this test's own
        Load();
        // Each blank that the flow asks for goes in after the written disc is put aside.
        fDialogs.fOnWait = [this] {
            // Keep() must come first: Load() creates the next blank under the same state path,
            // where the image of the disc just written still lies.
            Keep();
            Load();
            return true;
        };
    }
    // The document is deleted by hand because it must go while fApp and the other members still
    // exist; they are destroyed after this body. The recorder is let go before the simulated
    // drives are forgotten.
    ~SpannedWrite() override
    {
        delete fDocument;
        URecorder::SetCurrentRecorder(nullptr);
        ForgetSimulatedDrives();
        UMMC::SetBusyWait(fSavedWait);
    }

    // Puts a new blank of fCapacity sectors under the one state path. The first call also points
    // the environment variable at that path and looks for recorders; later calls find gRecorder
    // set and change just the medium.
    void Load()
    {
        ASSERT_EQ(platform::scsi::CreateSimulatedMedium(fState.string(), MediumKind::kDvdPlusR, fCapacity),
                  kNoErr);
        ::setenv(platform::scsi::kSimulatedDrivesVariable, fState.string().c_str(), 1);
        if (gRecorder == nullptr)
            fApp->InitRecorders();
        ASSERT_NE(gRecorder, nullptr);
    }
    // Copies the medium's image out of the drive and numbers it from the count so far: with two
    // discs kept, the next is disc3.iso. fWritten thus holds the discs in the order of writing,
    // which ReadBack() relies on.
    void Keep()
    {
        const fs::path kept = fWork / ("disc" + std::to_string(fWritten.size() + 1) + ".iso");
        fs::copy_file(fState.string() + platform::scsi::kMediumSuffix, kept);
        fWritten.push_back(kept);
    }
    // The set's files, each disc read by 7-Zip and the parts of a cut file joined in their order.
    fs::path ReadBack() const
    {
        const fs::path joined = fWork / "joined";
        for (size_t i = 0; i < fWritten.size(); ++i) {
            const fs::path out = fWork / ("out" + std::to_string(i));
            const ShellResult x =
                Shell("7z x -y -o" + Quoted(out.string()) + " " + Quoted(fWritten[i].string()) + " 2>&1");
            // A function that returns a value cannot use the ASSERT macros, so a failure is
            // recorded here and the loop goes on.
            EXPECT_EQ(x.status, 0) << x.output;
            // Directories are made first so that the copies have somewhere to land. Whole files
            // are copied; names ending in a dot and three digits are parts, sorted and appended to
            // the name without that ending, so VTS_01_1.VOB.001 and then .002 grow VTS_01_1.VOB.
            // Parts on a later disc follow because the discs are taken in order. Appending also
            // means that a second call in one test would double the cut files.
            const std::string to = Quoted(joined.string());
            const ShellResult join =
                Shell("cd " + Quoted(out.string()) + " && find . -type d -exec mkdir -p " + to +
                      "/{} \\; && find . -type f ! -regex '.*\\.[0-9][0-9][0-9]$' -exec cp {} " + to +
                      "/{} \\; && find . -type f -regex '.*\\.[0-9][0-9][0-9]$' | sort | while read -r p; do "
                      "cat \"$p\" >> " +
                      to + "/\"${p%.*}\"; done 2>&1");
            EXPECT_EQ(join.status, 0) << join.output;
        }
        return joined;
    }

    // Must stay the first member: fSource and fState are built from it, and being destroyed last
    // it keeps the folder until the application is gone.
    TempFolder fWork;
    fs::path fSource = fWork / "Holiday";
    fs::path fState = fWork / "drive.state";
    StartedApp<CZivaCommonApp> fApp;
    FolderBurnDoc* fDocument = nullptr;
    ScriptedDialogs fDialogs;
    // Counted in sectors of 2048 bytes; 0 asks for a blank of the nominal size. For a folder of
    // 1000 sectors the constructor sets 1000 * 2 / 5 = 400, so two discs hold at most 800 and a
    // third is needed.
    uint64_t fCapacity = 0;
    std::vector<fs::path> fWritten;
    UMMC::tBusyWait fSavedWait;
};

}  // namespace

TEST_F(SpannedWrite, EveryDiscOfTheSetIsWrittenAndTheSetReadsBackFileByFile)
{
    AlertsSeen alerts;
    ASSERT_EQ(fDocument->DoWrite(nullptr, false, TCFString()), kNoErr);
    // The wait handler runs between discs, so the last one has no wait after it and is kept here.
    Keep();
    const size_t discs = fWritten.size();
    EXPECT_GE(discs, 3u);
    ASSERT_EQ(alerts.fTexts.size(), 1u) << alerts.fTexts.back().toStdString();
    EXPECT_THAT(alerts.fTexts.front().toStdString(),
                HasSubstr("Write it as a set of " + std::to_string(discs) + " discs?"));
    // The first blank is already in the drive. A set of three gives two waits, "Disc 2 of 3" and
    // "Disc 3 of 3".
    ASSERT_EQ(fDialogs.fWaits.size(), discs - 1);
    for (size_t i = 0; i + 1 < discs; ++i) {
        EXPECT_EQ(fDialogs.fWaits[i].stage, "Disc " + std::to_string(i + 2) + " of " + std::to_string(discs));
        EXPECT_TRUE(fDialogs.fWaits[i].spanning) << "giving up asks first: the set would be unfinished";
    }
    EXPECT_TRUE(fDialogs.fLabelReminders.empty()) << "a split set has no label reminder";
    EXPECT_EQ(fDialogs.fDoneSpanning, 1);
    for (const fs::path& disc : fWritten)
        EXPECT_LE(fs::file_size(disc), fCapacity * 2048) << disc;
    const fs::path joined = ReadBack();
    // A recursive diff fails on missing and extra files as well as on changed bytes, so it also
    // catches parts joined in the wrong order.
    const ShellResult diff =
        Shell("diff -r " + Quoted(fSource.string()) + " " + Quoted(joined.string()) + " 2>&1");
    EXPECT_EQ(diff.status, 0) << diff.output;
    EXPECT_FALSE(fDocument->IsWriting());
    EXPECT_FALSE(fDocument->IsRecorderAcquired());
}

TEST_F(SpannedWrite, ASetThatLosesItsRecorderStopsAndSaysItIsIncomplete)
{
    // Replaces the fixture's handler: the first disc is kept, but then the recorder is gone and no
    // blank is loaded.
    fDialogs.fOnWait = [this] {
        Keep();
        URecorder::SetCurrentRecorder(nullptr);
        return false;
    };
    AlertsSeen alerts;
    EXPECT_EQ(fDocument->DoWrite(nullptr, false, TCFString()), kErrNoRecorder);
    EXPECT_EQ(fDialogs.fWaits.size(), 1u) << "nothing is asked for after the recorder is gone";
    EXPECT_EQ(fDialogs.fDoneSpanning, 0);
    // The first alert is the question whether to write a set, the second the report that it was
    // broken off.
    ASSERT_EQ(alerts.fTexts.size(), 2u);
    EXPECT_THAT(alerts.fTexts.back().toStdString(), HasSubstr("The set of discs is incomplete"));
    EXPECT_THAT(alerts.fTexts.back().toStdString(), HasSubstr("before disc 2 of"));
    EXPECT_EQ(fWritten.size(), 1u);
    EXPECT_FALSE(fDocument->IsWriting());
}

// A disc that fits is written whole; its catalog goes to the application the desktop names for
// catalogs, which is followed by the reminder to label the disc. Without such an application nothing is
// handed over and no reminder shows.
TEST_F(SpannedWrite, TheCatalogOfAWrittenDiscGoesToTheCatalogApplicationThenTheLabelReminder)
{
    fCapacity = 0;  // a blank of the nominal size
    Load();
    // The space in the name makes the launch depend on the quotes in the Exec line below.
    const fs::path script = fWork / "catalog app";
    WriteText(script, ArgumentRecorder("\"$0.out\""));
    fs::permissions(script, fs::perms::owner_all);
    const fs::path applications = fs::path(getenv("XDG_DATA_HOME")) / "applications";
    fs::create_directories(applications);
    WriteText(applications / "catalog.desktop",
              "[Desktop Entry]\nType=Application\nName=Catalog\nExec=\"" + script.string() + "\" %f\n");
    gPrefs->SetCatalogRecorderSettings(true);
    gPrefs->SetShowLabelReminder(true);

    for (const bool registered : {true, false}) {
        SCOPED_TRACE(registered ? "an application for catalogs" : "none");
        const fs::path mimeList = fs::path(getenv("XDG_CONFIG_HOME")) / "mimeapps.list";
        if (registered) {
            ASSERT_TRUE(platform::SetDefaultHandler("application/x-quilvar-catalog", "catalog.desktop"));
        } else {
            // Takes away the default that the first round registered, so this round must come
            // second.
            fs::remove(mimeList);
        }
        // Clears the record of an earlier round, so that a file found later can only come from
        // this write.
        fs::remove(script.string() + ".out");
        fDialogs.fLabelReminders.clear();
        Load();
        AlertsSeen alerts;
        ASSERT_EQ(fDocument->DoWrite(nullptr, false, TCFString()), kNoErr);
        EXPECT_TRUE(fDialogs.fWaits.empty());
        if (!registered) {
            EXPECT_TRUE(fDialogs.fLabelReminders.empty());
            // A handed-over catalog would be recorded by a separate process, so it gets 300 ms to
            // show up before its absence counts.
            usleep(300000);
            EXPECT_FALSE(fs::exists(script.string() + ".out"));
            continue;
        }
        ASSERT_EQ(fDialogs.fLabelReminders.size(), 1u);
        EXPECT_THAT(fDialogs.fLabelReminders[0], testing::StartsWith("Holiday\n"));
        const std::string handed = WaitForRecord(script.string() + ".out");
        ASSERT_FALSE(handed.empty());
        // The record has one more character after the path, which is cut off. The check for an
        // empty record must come before, since size() - 1 would wrap around at zero.
        const fs::path catalog = handed.substr(0, handed.size() - 1);
        EXPECT_EQ(catalog.filename(), "Holiday.veskocat");
        // Python's own reader judges the file: a gzipped property list of the disc's files, for a
        // disc that was not split.
        const std::string judge = R"(
import gzip, plistlib, sys
top = plistlib.loads(gzip.open(sys.argv[1]).read())
print(sorted(top.keys()))
print(top["Volumes"])
print(top["Media Type"])
print(top["Contents"][0]["Kind"], sorted(item["Name"] for item in top["Contents"][0]["Contents"]))
)";
        const std::string out = ShellOutput("python3 -c " + Quoted(judge) + " " + Quoted(catalog.string()));
        EXPECT_THAT(out, HasSubstr("'Contents'"));
        EXPECT_THAT(out, testing::Not(HasSubstr("PC Volumes")));
        // The list of volumes is printed on a line of its own, and it is empty for a disc that is
        // not part of a set.
        EXPECT_THAT(out, HasSubstr("\n[]\n"));
        EXPECT_THAT(out, HasSubstr("\nDVD+R\n"));
        EXPECT_THAT(out, HasSubstr("Folder ['AUDIO_TS', 'VIDEO_TS']"));
        // The script above prints just the top folder's entries, so a file inside VIDEO_TS is
        // looked for in the unpacked bytes.
        EXPECT_THAT(
            ShellOutput("python3 -c " +
                        Quoted("import gzip,sys;print(b'VTS_01_1.VOB' in gzip.open(sys.argv[1]).read())") +
                        " " + Quoted(catalog.string())),
            HasSubstr("True"));
        fs::remove(catalog);
    }
    gPrefs->SetCatalogRecorderSettings(true);
}
