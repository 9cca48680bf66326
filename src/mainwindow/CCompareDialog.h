#pragma once

#include "core/threads/LPeriodical.h"
#include "core/types/TFSSpec.h"
#include "views/dialogs/CNibDialog.h"
#include "views/events/ViewEventTarget.h"
#include "views/tables/TCompareTableView.h"

#include <memory>
#include <mutex>
#include <vector>

class CCompareDropTarget;
class CCompareWindowDirector;
class QComboBox;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

// The compare window: the two items, files or folders, the Start/Stop button, progress, the status
// line and the table of differences. Its director decides everything; the window shows state and, at
// each idle pass on the main thread, takes what the compare thread has posted under the window's mutex.
class CCompareDialog : public CNibDialog, public LPeriodical {
public:
    static constexpr uint32_t kSignature = 0x436F6D70;  // 'Comp'
    enum : int32_t {
        kWhatPopup = 1,
        kChooseOriginal = 2,
        kChooseCopy = 3,
        kSelectedFileText = 5,
        kStatusText = 6,
        kCurrentFileText = 7,
        kOriginalLabel = 8,
        kCopyLabel = 9,
        kProgressBar = 10,
        kBusyIndicator = 11,
        kStartButton = 12,
        kOriginalTarget = 13,
        kCopyTarget = 14,
        kIgnoreDSStore = 15,
        kOriginalDisc = 16,
        kCopyDisc = 17,
    };
    static constexpr int16_t kStrings = 8116;
    static constexpr int16_t kCountStrings = 226;
    static constexpr int kMinimumWidth = 450;
    static constexpr int kMinimumHeight = 435;
    static constexpr int kMaximumWidth = 1200;
    static constexpr int kMaximumHeight = 1500;

    explicit CCompareDialog(CCompareWindowDirector* director);
    ~CCompareDialog() override;

    // Finds the controls (throwing when the nib lacks one), makes the table and the drop targets.
    void FindItems();
    void BindItems();

    // 2 for files, 1 for folders.
    int16_t GetCompareWhat() const;
    void SetCompareWhat(int16_t what);
    // Empties each drop target that shows the other kind of item.
    void SetCompareFileOrFolders(int16_t what);
    // A name, when given, is what the side shows in place of the item's path: a disc's own name.
    bool SetComparedItems(int32_t which, const TFSSpec& item, const QString& shownName = QString());
    TFSSpec GetOriginalSpec() const;
    TFSSpec GetCopySpec() const;
    bool GetIgnoreDSStoreSetting() const;
    void SetReadyToCompare(bool ready);
    void SetCompareStatus(int32_t status, bool modal);
    void StartCompare(bool modal);
    void StopCompare(bool modal);
    // A negative maximum shows the busy indicator in place of the bar.
    void SetProgress(int32_t value, int32_t maximum);
    void SetResults(int32_t rows, std::vector<tMismatch>* list);
    // The row (from 0) when exactly one is selected, else -1.
    int32_t GetSelectedItem();
    void SetSelectedFile(const TFSSpec* item);
    void DoCopy();
    void DoSelectAll();

    // From the compare thread: stored only, under the window's mutex.
    void SetTotalToDo(int32_t total);
    void UpdateProgress(int32_t delta);
    void SetCurrentFile(const TFSSpec& file);
    void SetItemsCompleted(int32_t done, int32_t total);

    void SpendTime(const EventRecord& event) override;
    void UpdateStatusString(bool reset);
    void UpdateItemsCompleted(int32_t done, int32_t total);
    void UpdateMismatchCount();
    void UpdateCurrentFile(const TFSSpec& item);
    void UpdatePaths();
    void Activate() override;
    void Close() override;

    TCompareTableView* GetTable() const { return fTable; }
    QPushButton* GetStartButton() const { return fStart; }
    QString GetStatusText() const;

private:
    struct Posted {
        uint32_t flags = 0;
        int32_t done = 0;
        int32_t total = 0;
        TFSSpec currentFile;
        int32_t progress = 0;
        int32_t jobSize = 0;
        bool jobSizePosted = false;
    };
    enum : uint32_t { kCountsPosted = 1, kFilePosted = 4 };

    void TakePosted();
    void StartButtonClicked();
    void ItemChanged(CCompareDropTarget* target);
    void SetItemsEnabled(bool enabled);
    // A disc button's menu lists the discs in the recorders as it opens; one chosen becomes that side.
    void BindDiscMenu(QPushButton* button, int32_t which);
    void FillDiscMenu(QMenu* menu, int32_t which);
    // The table's selection changes climb to its container, where the director hears of them.
    OSStatus HandleTableCommand(views::HICallRef call, TCarbonEvent& event);

    CCompareWindowDirector* fDirector = nullptr;
    std::mutex fMutex;
    Posted fPending;
    Posted fTaken;
    TCFString fCountText;
    TCFString fItemsText;
    TCFString fHintText;  // what the user still has to choose
    uint32_t fButtonCommand = 0;
    QComboBox* fWhat = nullptr;
    QCheckBox* fIgnore = nullptr;
    QPushButton* fChooseOriginal = nullptr;
    QPushButton* fChooseCopy = nullptr;
    QPushButton* fOriginalDisc = nullptr;
    QPushButton* fCopyDisc = nullptr;
    QLabel* fSelectedFile = nullptr;
    QLabel* fStatus = nullptr;
    QLabel* fCurrentFile = nullptr;
    QProgressBar* fProgress = nullptr;
    QProgressBar* fBusy = nullptr;
    QPushButton* fStart = nullptr;
    CCompareDropTarget* fOriginal = nullptr;
    CCompareDropTarget* fCopy = nullptr;
    TCompareTableView* fTable = nullptr;
    std::unique_ptr<views::TViewEventHandler<CCompareDialog>> fTableEvents;
};
