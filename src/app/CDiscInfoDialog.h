#pragma once

#include "app/CDiscInfoStore.h"

#include <QDialog>

#include <cstdint>

#include <memory>

class CDiscInfoTable;
class CMMCDrive;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

// Asked before an erase: false when the user declines; `kind` 0 erases all, 1 quickly.
using EraseQuestion = std::function<bool(QWidget* parent, uint8_t& kind)>;

// The Disc Info window: one table of the medium, its content and its sessions and tracks, gathered
// while it is up, with the units of its sizes. Its texts are string list 8194. Closing stops the
// gathering first; Erase (rewritable media only) stops it, erases and gathers anew.
class CDiscInfoDialog : public QDialog {
public:
    static constexpr const char* kPositionPref = "disc info position";
    static constexpr const char* kSizePref = "disc info size";
    static constexpr int16_t kStrings = 8194;
    static constexpr int16_t kEraseAlert = 8194;

    CDiscInfoDialog(CMMCDrive& drive, QWidget* parent = nullptr);
    ~CDiscInfoDialog() override;

    // Reads the medium and starts the gathering; false (with an alert shown) when the drive cannot tell.
    bool Begin();
    void Refresh();
    void Erase();
    // Told on the window's thread when a gathering ends.
    void SetFinishedListener(std::function<void()> listener) { fFinished = std::move(listener); }
    void SetEraseQuestion(EraseQuestion question) { fAsk = std::move(question); }
    CDiscInfoStore& Store() { return *fStore; }
    CDiscInfoTable& Table() { return *fTable; }

    // Runs the window modally for the drive.
    static void RunDiscInfoDialog(CMMCDrive& drive, QWidget* parent = nullptr);
    // The Disc Information command: the window for the current recorder, or a message without one.
    static void RunForCurrentRecorder(QWidget* parent = nullptr);
    // Asks with the erase alert how to erase (kind 1 quickly, 0 completely); false on Cancel. The Disc
    // menu's Erase Disc… asks the same question.
    static bool AskEraseKind(uint8_t& kind);

protected:
    void done(int result) override;

private:
    void OnChanges(uint32_t changes);
    void ShowFacts();
    void SavePlace();
    void RestorePlace();

    std::unique_ptr<CDiscInfoStore> fStore;
    CDiscInfoTable* fTable = nullptr;
    QWidget* fTableHost = nullptr;
    QLabel* fStatus = nullptr;
    QProgressBar* fProgress = nullptr;
    QComboBox* fUnits = nullptr;
    QPushButton* fErase = nullptr;
    QPushButton* fRefresh = nullptr;
    EraseQuestion fAsk;
    bool fErasing = false;
    std::function<void()> fFinished;
};
