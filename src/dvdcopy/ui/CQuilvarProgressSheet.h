#pragma once

#include "core/CProgressIndicator.h"

#include <QProgressDialog>

#include <functional>

// The sheet's dialog. Stop, Escape and the window's close box all ask to stop; the dialog stays on
// show until the copy ends, whatever the answer.
class CQuilvarStopDialog : public QProgressDialog {
public:
    CQuilvarStopDialog(const QString& text, const QString& stop, QWidget* parent);

    // Asked before a stop takes effect; without it a stop is taken at once.
    std::function<bool()> confirmStop;
    bool StopRequested() const { return fStopRequested; }
    void RequestStop();

protected:
    void reject() override { RequestStop(); }
    void closeEvent(QCloseEvent* event) override;

private:
    bool fStopRequested = false;
    bool fAsking = false;
};

// The progress of a copy in a window-modal sheet over its window, with a Stop button. Used on the
// main thread only: a worker reaches it through the thread-safe relay of the write.
class CQuilvarProgressSheet : public CProgressIndicator {
public:
    // Without a parent the sheet stands alone.
    CQuilvarProgressSheet(QWidget* parent, const QString& text);

    // Throws kErrUserCanceled once Stop was pressed or Cancel was called.
    void CheckCancelCondition() override;
    void Cancel() override { fCancelled = true; }
    void SetTotalToDo(int64_t total) override;
    void SetProgress(int64_t done) override;
    void UpdateProgress(int64_t delta) override { SetProgress(fDone + delta); }
    void SetString(const TCFString& text, bool writing) override;
    void SetIndString(int16_t list, int16_t index) override;
    bool IsCancelled() const { return fCancelled || fDialog.StopRequested(); }
    // Asks the user before a Stop takes effect; `confirm` answers whether to stop.
    void SetStopConfirmation(std::function<bool()> confirm) { fDialog.confirmStop = std::move(confirm); }
    QProgressDialog& GetDialog() { return fDialog; }

private:
    void Show();

    CQuilvarStopDialog fDialog;
    int64_t fTotal = 0;
    int64_t fDone = 0;
    bool fCancelled = false;
};
