#pragma once

#include "core/CProgressIndicator.h"

#include <QProgressDialog>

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
    bool IsCancelled() const { return fCancelled || fDialog.wasCanceled(); }

private:
    void Show();

    QProgressDialog fDialog;
    int64_t fTotal = 0;
    int64_t fDone = 0;
    bool fCancelled = false;
};
