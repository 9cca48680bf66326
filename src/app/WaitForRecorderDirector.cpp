/*
 * Runs a modal wait in two layers: the sheet owns the widgets and a one-second timer, while the
 * director, which has no widgets, turns a drive status into a message number, a busy flag and an
 * action. A pass tests the unit, then calls CheckTray, AdjustButtons, UpdateStatus and Apply in
 * that order; Apply shows the result and carries out an eject. The recorder is read from the
 * global gRecorder at each use, so it can be gone from one pass to the next. The static functions
 * build the sheet and report a cancel or a lost recorder as LException 1; two closing notices
 * share the label helper.
 */
#include "app/WaitForRecorderDirector.h"

#include "core/LException.h"
#include "core/ui/UMessenger.h"
#include "disc/CDisc.h"
#include "platform/Errors.h"
#include "recording/CRecorder.h"
#include "recording/CRecorderSettings.h"
#include "sharing/CTindrelwaveHub.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// What the sheet says while it waits (entries 1 to 5), and its other texts.
constexpr int16_t kMessageStrings = 8200;
constexpr int kLastMessage = 5;
constexpr int16_t kStrings = 8197;
enum : int16_t {
    kStrNextDiscTitle = 1,
    kStrDiscTitle = 2,
    kStrNoRecorder = 3,
    kStrEject = 4,
    kStrCloseTray = 5,
    kStrCancel = 6,
    kStrEjectedUnusable = 7,
    kStrSetComplete = 8,
    kStrOK = 9,
    kStrRemoteMedium = 10,
    kStrLabelReminder = 11,
};
// Asked before a set of discs is left unfinished; its second button stops.
constexpr int16_t kStopSetAlert = 658;
constexpr int16_t kStopSetAnswer = 2;

QString Text(int16_t index)
{
    return TCFString(kStrings, index).Ref();
}

uint64_t Ticks()
{
    // Multiplying before dividing keeps the fraction: 50 ms gives 3 ticks, and 2000 ms gives the
    // 120 that fGrace holds.
    return uint64_t(QDateTime::currentMSecsSinceEpoch()) * 60 / 1000;
}

QLabel* AddLabel(QVBoxLayout* layout, const TCFString& text, bool centred, bool bold = false)
{
    auto* label = new QLabel(text.Ref());
    label->setWordWrap(true);
    if (centred)
        label->setAlignment(Qt::AlignHCenter);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    // An empty text hides its label, so an unused line takes no room. A label that is filled in
    // later must be shown by its caller.
    label->setVisible(!text.Ref().isEmpty());
    layout->addWidget(label);
    return label;
}

}  // namespace

WaitForRecorderDirector::WaitForRecorderDirector(long expected, CDisc* disc, long kind, bool tapeDrive,
                                                 bool hasStatusText)
    : fTapeDrive(tapeDrive), fExpected(expected), fDisc(disc), fButtonsHidden(kind == kSharing), fKind(kind),
      fStatusText(hasStatusText)
{
}

TCFString WaitForRecorderDirector::MessageText(int message)
{
    // Message 0 means none and yields an empty text, which clears the wait line.
    return message >= 1 && message <= kLastMessage ? TCFString(kMessageStrings, int16_t(message))
                                                   : TCFString();
}

bool WaitForRecorderDirector::UpdateStatus(CRecorder* recorder, long status, uint64_t now, Action& action)
{
    // Cleared before the check for a repeated status, so a refused medium that stays ready is not
    // ejected again at each pass.
    action = kNone;
    if (status == fLastStatus)
        return false;
    fLastStatus = status;
    // Ends the wait with fAccepted still false, which tells the caller that no medium was found.
    if (!recorder)
        return true;
    if (status == kUnitReady) {
        fBusy = false;
        fMessage = 0;
        const CRecorderMediaInfo medium = recorder->GetMediaInfo();
        // The expected values rise in strictness: above 0 the medium must be writable, above 2 it
        // must also be blank. A writable disc with data on it therefore passes for 2 and is
        // refused for 3.
        bool refused =
            (fExpected > kAnyMedium && !medium.fIsWritable) || (fExpected > kWritable2 && !medium.fIsBlank);
        // The size counts only for value 4, and only when a disc was given and the medium passed
        // the tests above; an answer of 0 refuses it.
        if (!refused && fExpected == kBlankThatFits && fDisc)
            refused = fDisc->CheckDiscSize(true) == 0;
        if (refused) {
            if (fKind != kSharing)
                action = kEjectCommand;
            // fLastStatus now holds ready, so this medium is not judged again until the status
            // changes or ForgetLastStatus is called.
            return false;
        }
        fAccepted = true;
        return true;
    }
    // A busy, empty or changed drive ends the not-ready stretch, so the next one gets its full
    // grace.
    if (status != kUnitNotReady)
        fNotReadySince = 0;
    int message = 0;
    bool ejectAfterGrace = false;
    switch (status) {
    case kUnitBusy:
        message = fTapeDrive ? 2 : 1;
        fBusy = true;
        break;
    case kUnitNotReady:
        if (fNotReadySince == 0)
            fNotReadySince = now ? now : 1;
        // With a stretch begun at tick 6000, a pass at 6060 has used 60 of the 120 ticks and still
        // shows as busy; a pass at 6120 has used them up and asks for an eject.
        if (now - fNotReadySince < fGrace) {
            message = fTapeDrive ? 2 : 1;
            fLastStatus = kUnitBusy;  // so that the next pass looks again
            fBusy = true;
        } else {
            message = fTapeDrive ? 4 : 3;
            fBusy = false;
            ejectAfterGrace = true;
        }
        break;
    case kUnitNoMedium:
        message = fTapeDrive ? 4 : 3;
        fBusy = false;
        break;
    case kUnitMediumChanged: fBusy = true; break;
    default: fBusy = false; break;
    }
    // A wait for a blank medium shows entry 5 in place of 3; the tape entries 2 and 4 are not
    // touched.
    if (message == 3 && (fExpected == kBlank || fExpected == kBlankThatFits))
        message = 5;
    // The caller's status text already stands in the sheet, so entries 3 and 5 are dropped; the
    // busy entries still show.
    if ((message == 3 || message == 5) && fStatusText)
        message = 0;
    fMessage = message;
    // Ejects as kEjectCommand does, but Apply then leaves the wait text as it is.
    if (ejectAfterGrace && fKind != kSharing)
        action = kEjectRecorder;
    return false;
}

void WaitForRecorderDirector::CheckTray(CRecorder* recorder, long status)
{
    // False without a recorder, so Eject is the button that shows then, and AdjustButtons disables
    // it.
    fNoMedium = recorder && status == kUnitNoMedium;
    fRecorderPresent = recorder != nullptr;
}

CWaitForRecorderSheet::CWaitForRecorderSheet(long expected, CDisc* disc, long kind,
                                             const TCFString& callerText, const TCFString& description1,
                                             const TCFString& description2, const TCFString& statusText,
                                             const TCFString& replacementText, QWidget* parent)
    : QDialog(parent), fKind(kind)
{
    const bool tape = false;  // no tape recorders in this build
    fDirector =
        std::make_unique<WaitForRecorderDirector>(expected, disc, kind, tape, !statusText.Ref().isEmpty());
    setWindowTitle(kind == WaitForRecorderDirector::kSpanning ? Text(kStrNextDiscTitle)
                                                              : Text(kStrDiscTitle));
    setObjectName(kind == WaitForRecorderDirector::kSpanning ? "WaitForRecorderForSpanning"
                                                             : "WaitForRecorder");
    setWindowModality(Qt::WindowModal);

    auto* layout = new QVBoxLayout(this);
    AddLabel(layout, gRecorder ? gRecorder->GetName() : TCFString(kStrings, kStrNoRecorder), true, true)
        ->setObjectName("Rnam");
    AddLabel(layout, callerText, true)->setObjectName("Rcpy");
    // A replacement text takes the place of both descriptions, whose labels get empty texts and so
    // stay hidden.
    const bool replaced = !replacementText.Ref().isEmpty();
    AddLabel(layout, replaced ? TCFString() : description1, true)->setObjectName("Dsc1");
    AddLabel(layout, replaced ? TCFString() : description2, true)->setObjectName("Dsc2");
    AddLabel(layout, replacementText, false)->setObjectName("Stxt");
    AddLabel(layout, statusText, true)->setObjectName("dSta");
    fWait = AddLabel(layout, TCFString(), true);
    fWait->setObjectName("Wtxt");
    // AddLabel has just hidden this label for its empty text, and Apply changes only the text, so
    // without this line no message would be seen.
    fWait->setVisible(true);
    fWait->setMinimumWidth(fontMetrics().horizontalAdvance(QString(48, QLatin1Char('x'))));
    fBusy = new QProgressBar;
    // A range of 0 to 0 makes Qt draw a moving busy bar instead of a percentage.
    fBusy->setRange(0, 0);
    fBusy->setTextVisible(false);
    fBusy->setObjectName("RBsy");
    fBusy->hide();
    layout->addWidget(fBusy);

    auto* buttons = new QHBoxLayout;
    fEject = new QPushButton(Text(kStrEject));
    fEject->setObjectName("Ejec");
    fCloseTray = new QPushButton(Text(kStrCloseTray));
    fCloseTray->setObjectName("TCls");
    // The two buttons replace each other as the tray fills and empties; one common width keeps the
    // row from shifting.
    const int width = std::max(fEject->sizeHint().width(), fCloseTray->sizeHint().width());
    fEject->setMinimumWidth(width);
    fCloseTray->setMinimumWidth(width);
    fCancel = new QPushButton(Text(kStrCancel));
    fCancel->setObjectName("not!");
    // Keeps Qt from making Cancel the default button, where Enter would end the wait.
    fCancel->setAutoDefault(false);
    buttons->addWidget(fEject);
    buttons->addWidget(fCloseTray);
    buttons->addStretch(1);
    buttons->addWidget(fCancel);
    layout->addLayout(buttons);
    connect(fEject, &QPushButton::clicked, this, [this] { Eject(); });
    connect(fCloseTray, &QPushButton::clicked, this, [this] { CloseTray(); });
    connect(fCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The first test comes before the window shows, so it opens with the right button and message.
    // The -1 reaches only CheckTray, which ignores it without a recorder.
    long status = gRecorder ? gRecorder->TestUnitReady() : -1;
    fDirector->CheckTray(gRecorder, status);
    AdjustButtons();
    if (gRecorder) {
        WaitForRecorderDirector::Action action;
        // The result is not used, as exec() has yet to start. After an acceptance the last status
        // must be forgotten, or the first timer pass would take the same ready status for a repeat
        // and leave the sheet open.
        fDirector->UpdateStatus(gRecorder, status, Ticks(), action);
        Apply(action);
        // A medium accepted at once ends the sheet at the first idle pass.
        if (fDirector->Accepted())
            fDirector->ForgetLastStatus();
    }
    fTimer = new QTimer(this);
    fTimer->setInterval(1000);
    connect(fTimer, &QTimer::timeout, this, [this] { SpendTime(); });
    fTimer->start();
}

CWaitForRecorderSheet::~CWaitForRecorderSheet() = default;

void CWaitForRecorderSheet::SpendTime()
{
    // A remote medium is reported by the session of the burn: once it ends, nothing more will come.
    if (!gRecorder ||
        (fKind == WaitForRecorderDirector::kSharing && CTindrelwaveHub::Get().WaitInsideMediaDialog())) {
        // Ends as a cancel does, so the caller of the dialog gets LException 1.
        reject();
        return;
    }
    const long status = gRecorder->TestUnitReady();
    // Must come before AdjustButtons, which reads the flag set here.
    fDirector->CheckTray(gRecorder, status);
    AdjustButtons();
    // The other computer's reports may change the medium without changing its state: look each time.
    if (fKind == WaitForRecorderDirector::kSharing)
        fDirector->ForgetLastStatus();
    WaitForRecorderDirector::Action action;
    const bool done = fDirector->UpdateStatus(gRecorder, status, Ticks(), action);
    Apply(action);
    if (done) {
        // Stopped before closing, so that no further pass tests the drive or closes the sheet
        // twice.
        fTimer->stop();
        if (fDirector->Accepted())
            accept();
        else
            reject();
    }
}

void CWaitForRecorderSheet::Apply(WaitForRecorderDirector::Action action)
{
    fWait->setText(WaitForRecorderDirector::MessageText(fDirector->Message()).Ref());
    fBusy->setVisible(fDirector->Busy());
    if (action == WaitForRecorderDirector::kEjectCommand ||
        action == WaitForRecorderDirector::kEjectRecorder) {
        Eject();
        // Set after the eject and after the text above, which is empty for a refused medium
        // because its message is 0.
        if (action == WaitForRecorderDirector::kEjectCommand)
            fWait->setText(Text(kStrEjectedUnusable));
    }
}

void CWaitForRecorderSheet::AdjustButtons()
{
    fEject->setVisible(fDirector->ShowsEject());
    fCloseTray->setVisible(fDirector->ShowsCloseTray());
    fEject->setEnabled(gRecorder && gRecorder->HasTray());
    fCloseTray->setEnabled(gRecorder && gRecorder->HasTray());
    if (fKind == WaitForRecorderDirector::kSpanning) {
        // The default moves with the visible button, so Enter works on the tray whether it is full
        // or empty.
        QPushButton* visible = fDirector->ShowsEject() ? fEject : fCloseTray;
        visible->setDefault(true);
    }
}

void CWaitForRecorderSheet::keyPressEvent(QKeyEvent* event)
{
    // Other keys go on to QDialog, so Escape still cancels.
    if (event->key() != Qt::Key_Eject) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!gRecorder)
        return;
    // Tests the drive afresh, since the flag from the last pass can be out of date by now.
    if (gRecorder->TestUnitReady() == kUnitNoMedium)
        CloseTray();
    else
        Eject();
}

void CWaitForRecorderSheet::Eject()
{
    // Hiding the buttons does not stop the eject key, so the sharing case is also held off here.
    if (gRecorder && fKind != WaitForRecorderDirector::kSharing)
        gRecorder->Eject();
}

void CWaitForRecorderSheet::CloseTray()
{
    if (gRecorder && fKind != WaitForRecorderDirector::kSharing)
        gRecorder->CloseTray();
}

int32_t WaitForRecorderDirector::RunWaitForRecorderDialog(
    long expected, CDisc* disc, long kind, const TCFString& callerText, const TCFString& description1,
    const TCFString& description2, const TCFString& statusText, const TCFString& replacementText)
{
    // The other computer's medium is told with its own words when the caller has none.
    const TCFString caller =
        kind == kSharing && callerText.Ref().isEmpty() ? TCFString(kStrings, kStrRemoteMedium) : callerText;
    CWaitForRecorderSheet sheet(expected, disc, kind, caller, description1, description2, statusText,
                                replacementText, QApplication::activeWindow());
    QApplication::alert(&sheet);
    const int result = sheet.exec();
    // Both are asked: the dialog must have closed as accepted and the director must have accepted
    // a medium.
    if (result != QDialog::Accepted || !sheet.Accepted())
        throw LException(1);
    // The recorder can vanish between the acceptance and this line, hence the second look.
    return gRecorder ? 0 : -503;
}

int32_t WaitForRecorderDirector::RunWaitForRecorderDialogWarnCancel(
    long expected, CDisc* disc, long kind, const TCFString& callerText, const TCFString& description1,
    const TCFString& description2, const TCFString& statusText, const TCFString& replacementText)
{
    // Each round builds a new sheet, so a cancel that is taken back starts with a fresh status and
    // grace.
    for (;;) {
        try {
            return RunWaitForRecorderDialog(expected, disc, kind, callerText, description1, description2,
                                            statusText, replacementText);
        } catch (const LException& e) {
            // Without a recorder a new sheet would reject itself at its first pass, so the
            // question is skipped and the error goes on.
            if (kind != kSpanning || e.GetErrorCode() != 1 || !gRecorder)
                throw;
            // The alert's second button lets the cancel stand; any other shows the sheet again.
            if (UMessenger::PresentAlert(kStopSetAlert, kStopSetAnswer) == kStopSetAnswer)
                throw;
        }
    }
}

void WaitForRecorderDirector::RunDoneSpanningDialog(const TCFString& line1, const TCFString& line2)
{
    RunNotice(Text(kStrSetComplete), line1, line2);
}

void WaitForRecorderDirector::RunLabelReminderDialog(const TCFString& name, const TCFString& written)
{
    RunNotice(Text(kStrLabelReminder), name, written);
}

void WaitForRecorderDirector::RunNotice(const QString& title, const TCFString& line1, const TCFString& line2)
{
    // The notice lives on the stack; its layout makes the widgets its children, so they are
    // deleted with it on return.
    QDialog notice(QApplication::activeWindow());
    notice.setObjectName("DoneSpanning");
    notice.setWindowTitle(title);
    notice.setMinimumWidth(notice.fontMetrics().horizontalAdvance(QString(52, QLatin1Char('x'))));
    auto* layout = new QVBoxLayout(&notice);
    AddLabel(layout, line1, true, true)->setObjectName("Dsc1");
    AddLabel(layout, line2, true)->setObjectName("Dsc2");
    auto* ok = new QPushButton(Text(kStrOK));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &notice, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    QApplication::alert(&notice);
    notice.exec();
}
