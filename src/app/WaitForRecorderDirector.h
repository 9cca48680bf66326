#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <functional>
#include <memory>

class CDisc;
class CRecorder;
#include <QDialog>

class QLabel;
class QPushButton;
class QProgressBar;
class QTimer;

// The sheet that asks for a suitable medium and waits: once a second it tests the recorder, shows what
// it sees, ejects a medium that does not suit, offers Eject or Close Tray, and ends by itself when a
// suitable medium is ready. Its decisions live in the status machine below so that they can be driven
// without a window.
class WaitForRecorderDirector {
public:
    enum ExpectedDiscType : long {
        kAnyMedium = 0,
        kWritable = 1,
        kWritable2 = 2,
        kBlank = 3,
        kBlankThatFits = 4
    };
    enum Kind : long { kOrdinary = 0, kSharing = 1, kOrdinaryShared = 2, kSpanning = 3 };
    enum Action { kNone, kEjectCommand, kEjectRecorder, kCloseTray };

    // Runs the sheet until a suitable medium is ready: 0, or -503 when the recorder vanished right
    // after. Throws LException 1 when the user cancels or the recorder goes away.
    static int32_t RunWaitForRecorderDialog(long expected, CDisc* disc, long kind,
                                            const TCFString& callerText, const TCFString& description1,
                                            const TCFString& description2, const TCFString& statusText,
                                            const TCFString& replacementText);
    // As above; for the next disc of a spanned set a cancel asks first and, unless confirmed, waits on.
    static int32_t
    RunWaitForRecorderDialogWarnCancel(long expected, CDisc* disc, long kind, const TCFString& callerText,
                                       const TCFString& description1, const TCFString& description2,
                                       const TCFString& statusText, const TCFString& replacementText);
    // The notice after the last disc of a spanned set.
    static void RunDoneSpanningDialog(const TCFString& line1, const TCFString& line2);
    // The same notice after a disc whose catalog went to the catalog application: its name and when it
    // was written, for its label.
    static void RunLabelReminderDialog(const TCFString& name, const TCFString& written);

    WaitForRecorderDirector(long expected, CDisc* disc, long kind, bool tapeDrive, bool hasStatusText);

    // One status from TestUnitReady; true when the wait is to end (accepted, or no recorder). `now` is in
    // ticks of 1/60 s. `action` tells what the caller must do with the medium.
    bool UpdateStatus(CRecorder* recorder, long status, uint64_t now, Action& action);
    bool Accepted() const { return fAccepted; }
    // Entry of the wait messages (1..5) shown now, 0 for none; whether the busy indicator shows.
    int Message() const { return fMessage; }
    bool Busy() const { return fBusy; }
    // Which of Eject and Close Tray shows (neither once hidden for good).
    bool ShowsEject() const { return !fButtonsHidden && !fNoMedium; }
    bool ShowsCloseTray() const { return !fButtonsHidden && fNoMedium; }
    void CheckTray(CRecorder* recorder, long status);
    void ForgetLastStatus() { fLastStatus = -1; }
    static TCFString MessageText(int message);

private:
    static void RunNotice(const QString& title, const TCFString& line1, const TCFString& line2);

    long fLastStatus = -1;
    uint64_t fNotReadySince = 0;
    uint64_t fGrace = 120;
    bool fTapeDrive = false;
    long fExpected = 0;
    CDisc* fDisc = nullptr;
    bool fNoMedium = false;
    bool fRecorderPresent = true;
    bool fButtonsHidden = false;
    long fKind = 0;
    bool fAccepted = false;
    bool fStatusText = false;
    int fMessage = 0;
    bool fBusy = false;
};

// The window of the wait: the recorder, the caller's texts, what the recorder says, Eject or Close Tray
// and Cancel. It polls once a second and closes accepted as soon as the director accepts a medium.
class CWaitForRecorderSheet : public QDialog {
public:
    CWaitForRecorderSheet(long expected, CDisc* disc, long kind, const TCFString& callerText,
                          const TCFString& description1, const TCFString& description2,
                          const TCFString& statusText, const TCFString& replacementText,
                          QWidget* parent = nullptr);
    ~CWaitForRecorderSheet() override;

    // One idle pass.
    void SpendTime();
    bool Accepted() const { return fDirector->Accepted(); }
    QLabel* WaitText() const { return fWait; }
    QPushButton* EjectButton() const { return fEject; }
    QPushButton* CloseTrayButton() const { return fCloseTray; }
    QPushButton* CancelButton() const { return fCancel; }

protected:
    // The keyboard's eject key: out with the medium, or the tray closed when it is empty.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Apply(WaitForRecorderDirector::Action action);
    void AdjustButtons();
    void Eject();
    void CloseTray();

    std::unique_ptr<WaitForRecorderDirector> fDirector;
    long fKind = 0;
    QLabel* fWait = nullptr;
    QProgressBar* fBusy = nullptr;
    QPushButton* fEject = nullptr;
    QPushButton* fCloseTray = nullptr;
    QPushButton* fCancel = nullptr;
    QTimer* fTimer = nullptr;
};
