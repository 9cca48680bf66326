#pragma once

#include "core/CProgressIndicator.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// The sheet's dialog: a stop is asked for, and taken only once confirmed; the dialog stays on show until
// the copy ends, whatever the answer.
class CQuilvarStopDialog : public QDialog {
public:
    explicit CQuilvarStopDialog(QWidget* parent) : QDialog(parent) {}

    // Asked before a stop takes effect; without it a stop is taken at once.
    std::function<bool()> confirmStop;
    // Told once, when a stop is taken.
    std::function<void()> stopTaken;
    bool StopRequested() const { return fStopRequested; }
    void RequestStop();

protected:
    void reject() override { RequestStop(); }
    void closeEvent(QCloseEvent* event) override;

private:
    bool fStopRequested = false;
    bool fAsking = false;
};

// The progress of a copy in a window-modal sheet over its window: what is being done, the bar, the time
// left once the copy can tell it, and Pause and Stop buttons. Pause holds the encoding (the one
// process-wide pause switch) until Resume; while pausing is disabled, as it is once the image is being
// written, the button is too. Stop, Escape and the window's close box all ask before the copy stops.
// Used on the main thread only: a worker reaches it through the thread-safe relay of the write.
class CQuilvarProgressSheet : public CProgressIndicator {
public:
    // Without a parent the sheet stands alone.
    CQuilvarProgressSheet(QWidget* parent, const QString& text);
    // Never leaves the process paused.
    ~CQuilvarProgressSheet() override;
    CQuilvarProgressSheet(const CQuilvarProgressSheet&) = delete;
    CQuilvarProgressSheet& operator=(const CQuilvarProgressSheet&) = delete;

    // Throws kErrUserCanceled once Stop was pressed or Cancel was called.
    void CheckCancelCondition() override;
    void Cancel() override { fCancelled = true; }
    void SetTotalToDo(int64_t total) override;
    void SetProgress(int64_t done) override;
    void UpdateProgress(int64_t delta) override { SetProgress(fDone + delta); }
    // A text of a stage that counts sectors (`writing`: a write or its verification) shows its speed.
    void SetString(const TCFString& text, bool writing) override;
    void SetIndString(int16_t list, int16_t index) override;
    // The rate of the work in units of the total per second, from which the time left is shown.
    void SetTimer(double unitsPerSecond) override;
    bool IsCancelled() const { return fCancelled; }
    // Asks the user before a Stop takes effect; `confirm` answers whether to stop.
    void SetStopConfirmation(std::function<bool()> confirm) { fDialog.confirmStop = std::move(confirm); }

    QDialog& Dialog() { return fDialog; }
    QString TimeLeftText() const;
    QString SpeedText() const;
    QString StageText() const;
    QPushButton* PauseButton() const { return fPause; }
    QPushButton* StopButton() const { return fStop; }

private:
    void Show();
    void TogglePause();
    // Shows the pause button as the switch stands: a pause that no longer holds is shown as none.
    void ShowPauseState();

    CQuilvarStopDialog fDialog;
    QLabel* fText = nullptr;
    QLabel* fTimeLeft = nullptr;
    QLabel* fSpeed = nullptr;
    QProgressBar* fBar = nullptr;
    QPushButton* fPause = nullptr;
    QPushButton* fStop = nullptr;
    int64_t fTotal = 0;
    int64_t fDone = 0;
    double fRate = 0;
    bool fCountsSectors = false;
    bool fPaused = false;
    bool fCancelled = false;
};
