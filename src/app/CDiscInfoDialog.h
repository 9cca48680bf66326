#pragma once

#include "app/CDiscInfoStore.h"
#include "views/events/ViewEventTarget.h"

#include <QDialog>

#include <cstdint>

#include <memory>
#include <vector>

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
// gathering first; Erase (rewritable media only) stops it, erases and gathers anew. Extract copies the
// MPEG streams of the selected tracks of a Video CD to files.
class CDiscInfoDialog : public QDialog {
public:
    static constexpr const char* kPositionPref = "disc info position";
    static constexpr const char* kSizePref = "disc info size";
    static constexpr int16_t kStrings = 8194;
    static constexpr int16_t kEraseAlert = 8194;
    static constexpr int16_t kTrackNames = 8109;      // entry 6 begins the name of a track's file
    static constexpr int16_t kExtractStrings = 8114;  // prompts, messages and titles of Extract
    // A track's stream ends this many sectors before the track does.
    static constexpr long kMPEGTrackTail = 152;

    CDiscInfoDialog(CMMCDrive& drive, QWidget* parent = nullptr);
    ~CDiscInfoDialog() override;

    // Reads the medium and starts the gathering; false (with an alert shown) when the drive cannot tell.
    bool Begin();
    void Refresh();
    void Erase();
    // Asks where the streams of the selected MPEG tracks go (a file for one, a folder for several),
    // checks the room there and copies them with a progress window. A cancelled choice writes nothing;
    // a failure is shown and keeps the files of the tracks already done.
    void DoExtractTracks();
    // The number of every selected track row, in row order.
    void GetSelectedTracks(std::vector<long>& tracks) const;
    // Extract is enabled exactly when a selected track row is an MPEG track.
    void TableSelectionChanged();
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
    // menu's Erase Disc… asks the same question. The question names the disc: its volume name and
    // medium when they are known, and the recorder it is in.
    static bool AskEraseKind(uint8_t& kind, const QString& discName);
    static QString NameDiscToErase(const std::string& volumeName, const std::string& mediumName,
                                   const QString& recorderName);
    // The disc this window shows, named as the erase question names it.
    QString DiscName() const;

protected:
    void done(int result) override;

private:
    void OnChanges(uint32_t changes);
    void ExtractTracks();
    // The table's selection changes climb to its host.
    OSStatus HandleTableCommand(views::HICallRef call, TCarbonEvent& event);
    void ShowFacts();
    void SavePlace();
    void RestorePlace();

    CMMCDrive& fDrive;
    std::unique_ptr<CDiscInfoStore> fStore;
    CDiscInfoTable* fTable = nullptr;
    QWidget* fTableHost = nullptr;
    QLabel* fStatus = nullptr;
    QProgressBar* fProgress = nullptr;
    QComboBox* fUnits = nullptr;
    QPushButton* fErase = nullptr;
    QPushButton* fExtract = nullptr;
    QPushButton* fRefresh = nullptr;
    std::unique_ptr<views::TViewEventHandler<CDiscInfoDialog>> fTableEvents;
    EraseQuestion fAsk;
    bool fErasing = false;
    bool fErased = false;  // the last erase succeeded, and the disc was not read again since
    std::function<void()> fFinished;
};
