/*
 * Asks what to do with a disc after writing and turns the answer into an EDiscWrittenResult.
 * RunDialog first settles the cases that need no question, then fills the nib window, starts a
 * periodical and blocks in the modal run. During that run ProcessHICommand ends the dialog with
 * the code of the button's command, while SpendTime plays the sound and counts down to verifying
 * unasked. RunDialog translates the ending code once the dialog is gone. The sound is one static
 * function pointer shared by all dialogs.
 */
#include "mainwindow/CDiscWrittenDLOG.h"

#include "core/threads/EventRecord.h"
#include "core/ui/UMessenger.h"
#include "framework/app/CApplication.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "recording/CRecorder.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {

constexpr const char* kNib = "RecorderSettings";
constexpr const char* kWindow = "DoneWriting";
// The deadline is looked at once per period, so the automatic verify can come up to about a second
// after it has passed.
constexpr double kCheckSeconds = 1.0;
constexpr int32_t kNoTimeout = -2;
// At the rate where 600 ticks are ten seconds, this is five seconds.
constexpr int32_t kVerifyAskTicks = 300;
constexpr int kIconSize = 48;
constexpr int kWidestVerifyButton = 100;

void Beep()
{
    QApplication::beep();
}

// Never null: it starts as the beep, and SetCompletionSound swaps null for the beep, so it is
// called without a check.
CDiscWrittenDLOG::CompletionSound sSound = &Beep;

template <class Widget>
Widget* As(const CHIView& view)
{
    return qobject_cast<Widget*>(view.Get());
}

}  // namespace

// Hands back the sound it replaces, so a caller can install that one again later.
CDiscWrittenDLOG::CompletionSound CDiscWrittenDLOG::SetCompletionSound(CompletionSound sound)
{
    const CompletionSound previous = sSound;
    sSound = sound ? sound : &Beep;
    return previous;
}

void CDiscWrittenDLOG::PlayCompletionSound()
{
    sSound();
}

CDiscWrittenDLOG::CDiscWrittenDLOG(bool bingAtFirstIdle) : fBingAtFirstIdle(bingAtFirstIdle) {}

CDiscWrittenDLOG::~CDiscWrittenDLOG()
{
    // Another dialog may be the current one, so the pointer is cleared only when it is this one.
    if (sCurrent == this)
        sCurrent = nullptr;
}

EDiscWrittenResult CDiscWrittenDLOG::RunDialog(int32_t afterWriteAction, const TCFString& message,
                                               bool canVerify, const TCFString& /*label1*/,
                                               const TCFString& /*label2*/)
{
    // In the background the sound is the only thing that reaches the user at once.
    const bool background = gInBackground;
    if (background)
        sSound();
    // Without verification the preset action decides: kAfterWritingMount answers mount, and
    // whatever else is not "ask" answers eject.
    if (!canVerify) {
        if (afterWriteAction != kAfterWritingAsk)
            return afterWriteAction == kAfterWritingMount ? kDiscWrittenMount : kDiscWrittenEject;
        // The answer is ignored here: with nothing to verify there is no automatic choice, so the
        // dialog opens regardless.
        UMessenger::RequestInteraction(false, kNoTimeout);
    } else if (!UMessenger::RequestInteraction(false, kVerifyAskTicks)) {
        return kDiscWrittenVerify;
    }

    // Uses the state read at the top, not the present one: if the sound already played in the
    // background, the dialog must not play it again, even if the program has come to the front
    // since.
    auto dialog = std::make_unique<CDiscWrittenDLOG>(!background);
    CNibDialog* window = dialog->INibDialogDirector(TCFString(kNib), TCFString(kWindow), gApplication);
    // The window may already be the top one, and it must not become its own sheet parent.
    if (gDesktop != nullptr && gDesktop->GetTopWindow() != window)
        window->SetSheetWindowParent(gDesktop->GetTopWindow());

    if (auto* icon = As<QLabel>(window->FindHIView(kIconID, true))) {
        const QIcon picture = QApplication::windowIcon();
        icon->setPixmap(picture.pixmap(kIconSize, kIconSize));
        icon->setVisible(!picture.isNull());  // no empty square beside the message
    }
    if (auto* text = As<QLabel>(window->FindHIView(kMessageID, true)))
        text->setText(message.Ref());
    const CHIView verify = window->FindHIView(kVerifyID, true);
    // The limit grows with the label: a hint of 80 gives a maximum of 100, a hint of 130 gives
    // 130, so the text is not cut.
    if (auto* button = As<QPushButton>(verify))
        button->setMaximumWidth(std::max(button->sizeHint().width(), kWidestVerifyButton));
    verify->setVisible(canVerify);
    // The explanation names only the buttons that show.
    if (!canVerify)
        if (auto* explanation =
                As<QLabel>(window->FindHIView(THIViewID{uint32_t(platform::FourCharCode("Expl")), 0}, false)))
            explanation->setText(QObject::tr("Keep in Drive leaves the disc in the recorder to open it; "
                                             "Eject takes it out."));
    if (QWidget* frame = window->GetMacWindow())
        frame->adjustSize();  // a longer message keeps all its lines
    const CHIView mount = window->FindHIView(kMountID, true);
    // A test burn leaves nothing on the medium to mount.
    mount.SetEnabled(!CRecorder::GetSimulationMode());
    // Verify is hidden when it is not offered, so the default moves to the mount button.
    window->SetDefaultHIButton(canVerify ? kVerifyID : kMountID);

    // Set once the window is filled. The destructor clears it, also when the modal run throws and
    // the unique_ptr unwinds.
    sCurrent = dialog.get();
    dialog->StartRepeating(kCheckSeconds);
    const int32_t ending = dialog->DoModalDialog(cmdOK);
    dialog->StopRepeating();
    dialog.reset();
    // The ending is a command code given to EndDialog. Anything but the two codes tested here
    // counts as eject.
    if (ending == int32_t(kCmdVerify))
        return kDiscWrittenVerify;
    if (ending == int32_t(kCmdMount))
        return kDiscWrittenMount;
    return kDiscWrittenEject;
}

int32_t CDiscWrittenDLOG::ProcessHICommand(uint32_t command)
{
    // These two end the dialog with their own code, which is what RunDialog compares afterwards.
    // Other commands keep the base class's handling.
    if (command == kCmdVerify || command == kCmdMount) {
        EndDialog(int32_t(command), false);
        return 0;
    }
    return CNibDialogDirector::ProcessHICommand(command);
}

void CDiscWrittenDLOG::SpendTime(const EventRecord& /*event*/)
{
    // Idle calls outside the modal run must not use up the first idle, which rings and starts the
    // countdown.
    if (!IsInModal())
        return;
    if (fFirstIdle) {
        if (fBingAtFirstIdle)
            sSound();
        fFirstIdle = false;
        // Counted from the first idle, so the time spent building the window is not taken from the
        // user. A tick count of 1000 gives a deadline of 1600.
        fDeadline = TickCount() + kAutoVerifyTicks;
        return;
    }
    // Unsigned: the tick count may wrap between the two readings.
    if (fDeadline == 0 || int32_t(TickCount() - fDeadline) < 0)
        return;
    // Zero means no countdown, so the automatic verify is tried once, whether or not the button
    // turns out to be visible.
    fDeadline = 0;
    CNibDialog* window = GetNibDialog();
    const CHIView verify = window ? window->FindHIView(kVerifyID, false) : CHIView();
    if (!verify || !verify.IsVisible())
        return;
    // Both ways aim at the same result: in the background the dialog is ended directly with the
    // verify code, in front the button itself is clicked.
    if (gInBackground)
        EndDialog(int32_t(kCmdVerify), false);
    else
        verify.SimulateClick(0);
}
