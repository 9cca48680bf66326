// The question after a write: which settings answer without asking, and what the dialog offers when
// it does ask.
#include "mainwindow/CDiscWrittenDLOG.h"

#include "framework/app/CApplication.h"
#include "recording/CRecorder.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <gmock/gmock.h>

#include <functional>

namespace {

// Filled by the polling lambda while RunDialog is still running and read by the test after it
// returns. If shown stays false, no dialog ever came up and the other fields mean nothing.
struct Seen {
    bool shown = false;
    bool verifyVisible = false;
    bool mountEnabled = false;
    QString message;
};

// Answers the dialog with `command` once it is up (0: leaves it alone), noting what it showed.
void AnswerWhenUp(Seen& seen, uint32_t command, const char* shot)
{
    // The function lives on the heap because it has to schedule itself again after AnswerWhenUp
    // has returned. QTimer takes a copy of it, so the delete at the end destroys the original and
    // not the copy that is running.
    std::function<void()>* poll = new std::function<void()>;
    *poll = [&seen, command, shot, poll] {
        CDiscWrittenDLOG* dialog = CDiscWrittenDLOG::GetCurrent();
        if (dialog == nullptr) {
            QTimer::singleShot(20, *poll);
            return;
        }
        CNibDialog* window = dialog->GetNibDialog();
        QWidget* widget = window->GetMacWindow();
        seen.shown = true;
        // isVisibleTo asks whether the button would show inside its window, so the answer doesn't
        // depend on the state of the window itself.
        seen.verifyVisible = window->FindHIView(CDiscWrittenDLOG::kVerifyID, true)->isVisibleTo(widget);
        seen.mountEnabled = window->FindHIView(CDiscWrittenDLOG::kMountID, true)->isEnabled();
        if (auto* label = qobject_cast<QLabel*>(window->FindHIView(CDiscWrittenDLOG::kMessageID, true).Get()))
            seen.message = label->text();
        if (const QString shots = qEnvironmentVariable("QUILVAR_GALLERY_DIR"); !shots.isEmpty())
            widget->grab().save(shots + "/" + shot);
        if (command != 0)
            dialog->ProcessHICommand(command);
        delete poll;
    };
    QTimer::singleShot(20, *poll);
}

}  // namespace

TEST(DiscWrittenDialog, WithoutVerificationOnlyAskShowsTheDialog)
{
    CApplication app;
    app.InitializeApp();
    const TCFString message(QStringLiteral("The disc \u201cHoliday\u201d was written."));
    EXPECT_EQ(CDiscWrittenDLOG::RunDialog(kAfterWritingMount, message, false, {}, {}), kDiscWrittenMount);
    EXPECT_EQ(CDiscWrittenDLOG::RunDialog(kAfterWritingEject, message, false, {}, {}), kDiscWrittenEject);
    EXPECT_EQ(CDiscWrittenDLOG::GetCurrent(), nullptr) << "no dialog for those";

    Seen seen;
    // The poll has to be set up before RunDialog, which doesn't return until the dialog is
    // answered; its timers fire while the dialog runs.
    AnswerWhenUp(seen, CDiscWrittenDLOG::kCmdMount, "disc-written-ask.png");
    EXPECT_EQ(CDiscWrittenDLOG::RunDialog(kAfterWritingAsk, message, false, {}, {}), kDiscWrittenMount);
    EXPECT_TRUE(seen.shown);
    EXPECT_FALSE(seen.verifyVisible);
    EXPECT_TRUE(seen.mountEnabled);
    EXPECT_EQ(seen.message, message.Ref());
}

TEST(DiscWrittenDialog, VerifyIsOfferedTakenByItselfWhenLeftAloneAndATestBurnCannotBeMounted)
{
    CApplication app;
    app.InitializeApp();
    const TCFString message(QStringLiteral("The disc was written."));
    Seen seen;
    AnswerWhenUp(seen, CDiscWrittenDLOG::kCmdVerify, "disc-written-verify.png");
    // The same eject setting answered without a dialog when the third argument was false. With
    // true the question appears, and Verify comes back instead of Eject.
    EXPECT_EQ(CDiscWrittenDLOG::RunDialog(kAfterWritingEject, message, true, {}, {}), kDiscWrittenVerify);
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.verifyVisible);

    // Simulation mode is set on the class, not on an object, so it would carry over into later
    // tests. It is switched off again before the results are judged.
    CRecorder::SetSimulationMode(true);
    Seen simulated;
    AnswerWhenUp(simulated, 0, "disc-written-simulated.png");
    EXPECT_EQ(CDiscWrittenDLOG::RunDialog(kAfterWritingAsk, message, true, {}, {}), kDiscWrittenVerify)
        << "left alone, it verifies by itself";
    CRecorder::SetSimulationMode(false);
    EXPECT_TRUE(simulated.shown);
    EXPECT_FALSE(simulated.mountEnabled);
}
