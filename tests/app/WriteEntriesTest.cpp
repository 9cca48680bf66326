// The main document's write entries on a simulated drive: a write asked for by a script runs after the
// request and reports its result, the burn progress area takes the place of the contents and goes
// again, the entries of recorders this version lacks say so, and a spanned set's image names never
// take the place of a file the user did not choose.
#include "BurnDocument.h"
#include "app/CDeferredWriteChore.h"
#include "app/CDiscAE.h"
#include "app/SpannedImageNames.h"
#include "app/WriteFlowDialogs.h"
#include "core/LException.h"
#include "disc/CDisc.h"
#include "mainwindow/CThermometerPane.h"
#include "platform/Errors.h"
#include "recording/CRecorder.h"
#include "support/TestFiles.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <gmock/gmock.h>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;
using platform::scsi::DiscStatus;
using platform::scsi::MediumKind;

namespace {

// Runs document writes against a simulated drive and reads the outcome from the reporter or the
// disc's script object, from the alerts shown and from the drive's state. The tests that write
// load a medium and then put ConfirmingDialogs in place, so that no dialog waits for a person. A
// scripted write is queued by its asynchronous option and run by the event loop, or a chore is
// built and performed directly. The last tests need no document and check the simulation switch
// and the image names as plain functions.
constexpr THIViewID kContentsView{uint32_t(platform::FourCharCode("8Div")), 0};
constexpr THIViewID kPlainCancel{uint32_t(platform::FourCharCode("6Abo")), 0};
constexpr THIViewID kAddButton{uint32_t(platform::FourCharCode("6Add")), 0};

// The user confirms the settings and never has a second blank at hand.
class ConfirmingDialogs : public IWriteFlowDialogs {
public:
    // Installs itself for the whole program and keeps the handler it replaced, which the
    // destructor puts back. It must therefore be a local that ends before anything installed
    // earlier does.
    ConfirmingDialogs() { fPrevious = SetWriteFlowDialogs(this); }
    ~ConfirmingDialogs() override { SetWriteFlowDialogs(fPrevious); }
    // A copy's destructor would put the previous handler back while the original is still in use.
    ConfirmingDialogs(const ConfirmingDialogs&) = delete;
    ConfirmingDialogs& operator=(const ConfirmingDialogs&) = delete;
    bool RunRecorderSettings(CDisc*) override { return true; }
    // A request for another disc ends the write by exception, so a write that asks unexpectedly
    // fails with kErrQuietCancel instead of waiting.
    EWaitAnswer WaitForRecorder(EWaitKind, const WaitTexts&) override { LException::Throw(kErrQuietCancel); }
    void DoneSpanning(const TCFString&, const TCFString&) override {}
    void LabelReminder(const TCFString&, const TCFString&) override {}

private:
    IWriteFlowDialogs* fPrevious = nullptr;
};

class WriteEntries : public BurnDocument {
public:
    // Without verification the result of a write depends on the writing alone.
    WriteEntries() { gPrefs->SetVerifyData(false); }
    void Load(const std::string& extra = "") { BurnDocument::Load(MediumKind::kDvdPlusR, 0, extra); }
    DiscStatus Status() const { return State().status; }
    QWidget* View(const THIViewID& id) const { return fDocument->GetHIView(id, true).Get(); }
};

}  // namespace

TEST_F(WriteEntries, AScriptedWriteAnswersAtOnceThenWritesAndReportsItsResult)
{
    Load();
    ConfirmingDialogs dialogs;
    // Empty means nothing was reported yet; a plain integer could not tell that from a reported
    // kNoErr.
    std::optional<int32_t> reported;
    fDocument->SetAsyncWriteReporter([&](int32_t code) { reported = code; });
    tWriteOptions options;
    options.fAsynchronous = true;
    // kNoErr here says only that the request was accepted; the result of the write comes through
    // the reporter.
    EXPECT_EQ(fDocument->WriteCD(&options), kNoErr);
    EXPECT_FALSE(reported.has_value()) << "the request is answered before anything is written";
    EXPECT_EQ(Status(), DiscStatus::kBlank);
    // The queued write runs at the application's next urgent-chore time.
    fApp->Process1Event();
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(*reported, kNoErr);
    EXPECT_EQ(Status(), DiscStatus::kComplete);
    EXPECT_FALSE(fDocument->IsWriting());
}

TEST_F(WriteEntries, AQueuedWriteEndsOnTheDiscsScriptObjectAndOneForAClosedDocumentDoesNothing)
{
    // The drive is told to fail the write, so the result checked below cannot be mistaken for a
    // success value that was there from the start.
    Load("write-error=300\n");
    ConfirmingDialogs dialogs;
    AlertsSeen alerts;
    tWriteOptions options;
    options.fAsynchronous = true;
    {
        // Without another listener the disc's scripting object hears the end of the request.
        CDeferredWriteChore chore(*fDocument, options);
        int32_t sleep = 0;
        // Performing the chore by hand runs the write here, without the event loop.
        chore.Perform(&sleep);
        ASSERT_NE(fDocument->GetDiscAE(), nullptr);
        EXPECT_FALSE(fDocument->GetDiscAE()->IsWriteRequestPending());
        EXPECT_NE(fDocument->GetDiscAE()->GetLastWriteResult(), kNoErr);
    }
    // A document closed before the chore's turn: nothing is written and nothing is touched.
    auto* other = new CQuilvarDoc;
    other->InitializeDoc(fApp.Get(), false);
    // The chore is built from a reference while the document is alive and performed after the
    // document is deleted, so it has to notice the deletion before using that reference.
    CDeferredWriteChore orphan(*other, options);
    delete other;
    // The failed write above shares this list of alerts, so the count is compared with its value
    // now and not with zero.
    const size_t told = alerts.fTexts.size();
    int32_t sleep = 0;
    orphan.Perform(&sleep);
    EXPECT_EQ(alerts.fTexts.size(), told);
}

TEST_F(WriteEntries, AFailedWriteReturnsItsErrorToTheCallerAndToTheScript)
{
    Load("write-error=300\n");
    ConfirmingDialogs dialogs;
    AlertsSeen alerts;
    std::optional<int32_t> reported;
    fDocument->SetAsyncWriteReporter([&](int32_t code) { reported = code; });
    tWriteOptions options;
    options.fAsynchronous = true;
    CDeferredWriteChore chore(*fDocument, options);
    int32_t sleep = 0;
    chore.Perform(&sleep);
    ASSERT_TRUE(reported.has_value());
    EXPECT_NE(*reported, kNoErr);
    EXPECT_NE(*reported, kErrQuietCancel) << "the script learns what failed, not only that it did";
    ASSERT_EQ(alerts.fTexts.size(), 1u) << "the user is told once";
    EXPECT_THAT(alerts.fTexts.front().toStdString(), testing::HasSubstr("could not write"));
    EXPECT_FALSE(fDocument->IsWriting());
    EXPECT_EQ(fDocument->GetProgressContainer(), nullptr) << "the window is back";
}

TEST_F(WriteEntries, TheProgressAreaTakesThePlaceOfTheContentsUntilWritingEnds)
{
    // No write runs here: the test makes the calls a write would make, in their order, from
    // disabling the controls through the progress area to DoneWriting.
    fDocument->DisableUIForWriting();
    EXPECT_TRUE(View(kAddButton)->isHidden()) << "the bottom buttons go while writing";
    CProgressIndicator* pane = fDocument->CreateV5ThermometerPane(false);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane, static_cast<CProgressIndicator*>(fDocument->GetThermometerPane()));
    QWidget* container = fDocument->GetProgressContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_FALSE(container->isHidden());
    EXPECT_TRUE(View(kContentsView)->isHidden());
    // Asked again during the same write, the same area serves.
    EXPECT_EQ(fDocument->CreateV5ThermometerPane(false), pane);
    EXPECT_EQ(fDocument->GetProgressContainer(), container);

    fDocument->DeactivateCancelZivaButton();
    QWidget* cancel = CHIView(container).FindSubview(kPlainCancel, true).Get();
    // A hidden Cancel button is accepted as it is; one that still shows must be disabled.
    if (!cancel->isHidden()) {
        EXPECT_FALSE(cancel->isEnabled());
    }

    fDocument->DoneWriting();
    EXPECT_EQ(fDocument->GetProgressContainer(), nullptr);
    EXPECT_FALSE(View(kContentsView)->isHidden());
}

TEST_F(WriteEntries, RecordersAndReceivedJobsThisVersionLacksSaySoAndWriteNothing)
{
    AlertsSeen alerts;
    tWriteOptions options;
    // The entries take different arguments, so each is wrapped in a call without any and one loop
    // can check them all.
    const std::function<void()> entries[] = {
        [&] { fDocument->DoWriteToTape(DeviceRef{}, 0); },
        [&] { fDocument->DoWriteToSCSIDisk(DeviceRef{}, 0); },
        [&] { fDocument->DoStartVeskoAnywhereServerZiva(TCFString("a job")); },
        [&] { (void)fDocument->DoReceiveVeskoAnywhereDisc(options); },
    };
    for (const auto& entry : entries) {
        try {
            entry();
            ADD_FAILURE() << "an entry this version lacks went on";
        } catch (const LException& e) {
            // The entry has shown its own alert by now, and the quiet code stops the caller
            // without carrying a second error.
            EXPECT_EQ(e.GetErrorCode(), kErrQuietCancel);
        }
    }
    // One alert for each of the four entries: a silent entry or one that speaks twice changes the
    // count.
    ASSERT_EQ(alerts.fTexts.size(), 4u);
    for (const QString& text : alerts.fTexts)
        EXPECT_THAT(text.toStdString(), testing::HasSubstr("not part of this version"));
    EXPECT_FALSE(fDocument->IsWriting());
}

TEST(WriteEntriesSimulation, AReceivedJobsTestBurnStaysATestWhateverTheModeWas)
{
    // Both starting modes are tried because the result must come from the job and not from what
    // was set before. A version that toggled would pass from false, then fail from true or on the
    // second request. The last call leaves the mode off for later tests.
    for (const bool before : {false, true}) {
        CRecorder::SetSimulationMode(before);
        CVeskoDoc::ApplyReceivedSimulation(true);
        EXPECT_TRUE(CRecorder::GetSimulationMode());
        CVeskoDoc::ApplyReceivedSimulation(true);
        EXPECT_TRUE(CRecorder::GetSimulationMode()) << "asked twice, still a test";
        CVeskoDoc::ApplyReceivedSimulation(false);
        EXPECT_FALSE(CRecorder::GetSimulationMode());
    }
}

TEST(SpannedImageNames, TheNextImageTakesTheNextNumberInItsFolder)
{
    // ^0 stands for the image's number and ^1 for the count.
    const QString part = "(^0 of ^1)";
    struct Case {
        const char* path;
        // Counts from zero and names the current image, so the next one is numbered i + 2: with i
        // = 1 and count = 3, "(2 of 3)" becomes "(3 of 3)". A name without a numbering gets one
        // before its extension, or at its end if it has none.
        int32_t i;
        int32_t count;
        const char* next;
    };
    const Case cases[] = {
        {"/out/Backup (1 of 3).iso", 0, 3, "/out/Backup (2 of 3).iso"},
        {"/out/Backup (2 of 3).iso", 1, 3, "/out/Backup (3 of 3).iso"},
        {"/out/Backup.iso", 0, 3, "/out/Backup (2 of 3).iso"},
        {"/out/Backup", 0, 2, "/out/Backup (2 of 2)"},
        // A folder that looks like a numbering is never renamed.
        {"/out/(1 of 3)/Backup.iso", 0, 3, "/out/(1 of 3)/Backup (2 of 3).iso"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextSpannedImageName(c.path, part, c.i, c.count).toStdString(), c.next) << c.path;
}

TEST(SpannedImageNames, AFileThatIsThereIsNeverTaken)
{
    TempFolder folder;
    const QString wanted = QString::fromStdString((folder / "Backup (2 of 3).iso").string());
    // With nothing at that path the name comes back unchanged.
    EXPECT_EQ(FreeImagePath(wanted), wanted);
    // Both the wanted name and its first alternative are taken, so the search has to go on to 3.
    // The number goes before the extension.
    for (const QString& name :
         {wanted, QString::fromStdString((folder / "Backup (2 of 3) 2.iso").string())}) {
        // The file closes at the end of each pass, which puts its text on disk before it is read
        // back below.
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own file");
    }
    EXPECT_EQ(FreeImagePath(wanted).toStdString(), (folder / "Backup (2 of 3) 3.iso").string());
    // Reading the text back shows that the search for a free name neither emptied nor replaced the
    // existing file.
    QFile kept(wanted);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the user's own file");
}
