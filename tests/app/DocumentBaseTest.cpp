/*
 * Tests what CZivaCommonDoc does for every burn document, through BareDoc, a subclass that opens
 * no window and records the calls it gets. It covers the choice of the main document, acquiring
 * and releasing the recorder, the look for recorders at the first idle moment, and the stopping of
 * a burn. SimulatedRecorder stands in for hardware: it writes a state file and names it in an
 * environment variable, so it must exist before InitRecorders looks for drives. The current
 * recorder is global, so tests clear it where they need a known start.
 */
#include "AppFixture.h"

#include "app/CZivaCommonDoc.h"

#include "core/CProgressIndicator.h"
#include "disc/CDisc.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/scsi/SimulatedDrive.h"
#include "recording/CRecorder.h"
#include "recording/URecorder.h"
#include "recording/devices/UDevices.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A burn document without a window of its own, as the registry and the recorder see it.
class BareDoc : public CZivaCommonDoc {
public:
    // As the write flow leaves it while it writes `disc` with `progress`.
    void StartWriting(CDisc* disc, CProgressIndicator* progress)
    {
        // Sets the state directly, so that the cancel path can be tested without writing anything.
        // The disc and the progress are only pointed at and stay the caller's.
        fWriting = true;
        fDiscToWrite = disc;
        fCurrentProgress = progress;
    }
    // The busy flag marks a phase before the write, in which DoCancelZiva stops at once and does
    // not ask.
    void SetBusy(bool busy) { fBusyFlag = busy; }
    void DoCancelQuilvarExport() override { ++fExportCancels; }
    int fExportCancels = 0;
    void DoCommand(int32_t command) override
    {
        // Recorded first and then passed on, so that the base class still handles the command.
        fCommands.push_back(command);
        CZivaCommonDoc::DoCommand(command);
    }
    CV5UIController* GetCurrentUIController() override { return nullptr; }
    std::vector<int32_t> fCommands;
};

class CountingProgress : public CProgressIndicator {
public:
    // Only counts, so a test can tell a stop through the progress from one through the recorder.
    void Cancel() override { ++fCancels; }
    int fCancels = 0;
};

// Gives the code of a thrown LException, or 0 when the call returns; other exceptions pass through
// and fail the test.
int32_t ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
    return 0;
}

// A simulated recorder with a blank DVD, found as the program finds its drives.
class SimulatedRecorder {
public:
    SimulatedRecorder()
    {
        const std::string state = (fFolder / "drive.state").string();
        // A constructor cannot use the ASSERT macros, which return from the function, so a failure
        // here is only noted and the test goes on.
        EXPECT_EQ(platform::scsi::CreateSimulatedMedium(state, platform::scsi::MediumKind::kDvdMinusRw, 4096),
                  kNoErr);
        ::setenv(platform::scsi::kSimulatedDrivesVariable, state.c_str(), 1);
    }
    ~SimulatedRecorder()
    {
        // The recorder is let go before the drive behind it is forgotten. The folder with the
        // state file is a member and goes only after this body.
        URecorder::SetCurrentRecorder(nullptr);
        ForgetSimulatedDrives();
    }

private:
    TempFolder fFolder;
};

}  // namespace

TEST(DocumentBase, TheLastActivatedDocumentIsTheMainOneAndEachGetsTheCommands)
{
    StartedApp<CZivaCommonApp> app;
    EXPECT_EQ(CZivaCommonDoc::GetMain(false), nullptr);
    EXPECT_EQ(ErrorOf([] { CZivaCommonDoc::GetMain(true); }), kErrNilPointer);
    EXPECT_EQ(ErrorOf([] { CZivaCommonDoc::GetMainWindow(true); }), kErrNilPointer);
    EXPECT_FALSE(CZivaCommonDoc::MainIsWriting());

    auto* first = new BareDoc;
    first->InitializeDoc(app.Get(), false);
    auto* second = new BareDoc;
    second->InitializeDoc(app.Get(), false);
    // The document initialised last is the main one until another is activated.
    EXPECT_EQ(CZivaCommonDoc::GetMain(true), second);
    EXPECT_EQ(first->GetDocumentSuffix().Ref(), QStringLiteral(".disc"));
    first->Activate();
    EXPECT_EQ(CZivaCommonDoc::GetMain(true), first);
    EXPECT_EQ(CZivaCommonDoc::GetMain<BareDoc>(true), first);

    CZivaCommonDoc::SendCommandToEachZivaCommonDoc(cmdUpdateRecorderPane);
    // Comparing the whole list shows that the command came exactly once to each document, main or
    // not.
    EXPECT_EQ(first->fCommands, std::vector<int32_t>{cmdUpdateRecorderPane});
    EXPECT_EQ(second->fCommands, std::vector<int32_t>{cmdUpdateRecorderPane});

    delete first;
    EXPECT_EQ(CZivaCommonDoc::GetMain(true), second) << "closing the main document makes the other main";
    delete second;
    EXPECT_EQ(CZivaCommonDoc::GetMain(false), nullptr);
}

TEST(DocumentBase, AcquiresTheSimulatedRecorderAloneAndReleasesIt)
{
    // Declared before the application, so it is destroyed after it and the drive outlasts
    // everything that uses it.
    const SimulatedRecorder drive;
    StartedApp<CZivaCommonApp> app;
    auto* document = new BareDoc;
    document->InitializeDoc(app.Get(), false);

    // Clears the recorder first, so that the refusal is certain to come from having none.
    URecorder::SetCurrentRecorder(nullptr);
    EXPECT_EQ(ErrorOf([&] { document->AcquireRecorder(false); }), kErrParam) << "no recorder to acquire";
    EXPECT_FALSE(document->IsReadyToWrite());

    app->InitRecorders();
    ASSERT_NE(gRecorder, nullptr);
    EXPECT_FALSE(gRecorder->IsVirtual());
    const DeviceRef device = gRecorder->GetDeviceRef();
    EXPECT_FALSE(UDevices::IsAcquired(device));
    EXPECT_EQ(document->AcquireRecorder(true), kNoErr);
    EXPECT_TRUE(document->IsRecorderAcquired());
    EXPECT_TRUE(UDevices::IsAcquired(device));

    document->ReleaseRecorder();
    EXPECT_FALSE(document->IsRecorderAcquired());
    EXPECT_FALSE(UDevices::IsAcquired(device));
    // A second release has nothing more to give back.
    document->ReleaseRecorder();
    EXPECT_FALSE(UDevices::IsAcquired(device));

    // A document that goes away while holding the recorder gives it back.
    EXPECT_EQ(document->AcquireRecorder(false), kNoErr);
    // Deleted without a release, so the destructor has to give the device back.
    delete document;
    EXPECT_FALSE(UDevices::IsAcquired(device));
}

TEST(DocumentBase, TheFirstIdleMomentLooksForRecordersOnceUnlessShiftIsHeld)
{
    const SimulatedRecorder drive;
    StartedApp<CZivaCommonApp> app;
    app->InitRecorders();
    for (const bool shift : {true, false}) {
        SCOPED_TRACE(shift);
        // Cleared in each round after InitRecorders found one, so a recorder seen below can only
        // come from the idle step.
        URecorder::SetCurrentRecorder(nullptr);
        auto* document = new BareDoc;
        document->InitializeDoc(app.Get(), false);
        EXPECT_TRUE(document->IsRescanPending());
        EventRecord idle;
        idle.modifiers = shift ? 0x0200 : 0;
        document->SpendTime(idle);
        // Holding shift drops the look altogether and does not put it off: nothing is pending in
        // either case.
        EXPECT_FALSE(document->IsRescanPending());
        EXPECT_EQ(gRecorder != nullptr, !shift);
        EXPECT_FALSE(document->IsRecorderPaneScanning());
        delete document;
    }
}

TEST(DocumentBase, StoppingABurnAsksFirstAndOnlyTheStopAnswerStopsIt)
{
    const SimulatedRecorder drive;
    StartedApp<CZivaCommonApp> app;
    app->InitRecorders();
    ASSERT_NE(gRecorder, nullptr);
    auto* document = new BareDoc;
    document->InitializeDoc(app.Get(), false);
    CDisc disc(kTOCTypeData, 22, true);
    CountingProgress progress;
    AlertsSeen alerts;

    // Nothing is written: the device export's cancel is asked instead, and nobody is asked.
    EXPECT_EQ(document->DoCancelZiva(), 0);
    EXPECT_EQ(document->fExportCancels, 1);
    EXPECT_TRUE(alerts.fTexts.empty());

    document->StartWriting(&disc, &progress);
    // The result is the number of the answer less one, so "Stop" gives 0, the same as when there
    // was nothing to ask.
    EXPECT_EQ(document->DoCancelZiva(), kStopAlertContinue - 1) << "Return keeps the burn going";
    ASSERT_EQ(alerts.fTexts.size(), 1u);
    EXPECT_EQ(alerts.fTexts.back(), TCFString(kStopQuestionsList, 7).Ref());
    EXPECT_FALSE(document->WasCancelled());

    // The alerts are answered by the title of the button; until now the default answer was taken.
    alerts.fAnswer = QStringLiteral("Stop");
    EXPECT_EQ(document->DoCancelZiva(), 0);
    EXPECT_TRUE(document->WasCancelled());
    EXPECT_EQ(progress.fCancels, 0) << "a burn is stopped by its recorder";

    // A phase before the write stops at once, through its progress.
    auto* busy = new BareDoc;
    busy->InitializeDoc(app.Get(), false);
    busy->StartWriting(&disc, &progress);
    busy->SetBusy(true);
    const size_t asked = alerts.fTexts.size();
    EXPECT_EQ(busy->DoCancelZiva(), 0);
    // Both documents share this progress, and its count was still 0 above, so the one cancel comes
    // from the busy document.
    EXPECT_EQ(progress.fCancels, 1);
    EXPECT_TRUE(busy->WasCancelled());
    EXPECT_EQ(alerts.fTexts.size(), asked);
    delete busy;
    delete document;
}
