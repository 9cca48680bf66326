#pragma once

#include "core/GivenUpFailure.h"
#include "core/types/TFSSpec.h"
#include "mainwindow/ICompareDiscs.h"
#include "recording/CFolderComparer.h"
#include "views/dialogs/CNibDialog.h"
#include "views/tables/TCompareTableView.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

class CCompareDialog;
class CCompareThread;

// The compare of a copy against its original: two files, or two folder trees. The director owns the
// compare window, the worker thread and the list of differences; the comparer runs on the worker and
// reports here. The window takes what the worker has posted at each idle pass, so the event loop never
// waits for the disk.
class CCompareWindowDirector : public CNibDialogDirector, public CCompareDirector {
public:
    // The director's compare status, and what the window's status line is told before a compare.
    enum : int32_t {
        kStatusSameItem = 1,
        kStatusNoItems = 2,
        kStatusNoOriginal = 3,
        kStatusNoCopy = 4,
        kStatusIdle = 5,
        kStatusRunning = 6,
        kStatusHanded = 7,
        kStatusEndedWell = 8,  // said to the window only
        kStatusStopped = 9,
        kStatusFinished = 10,
    };
    enum : int16_t { kCompareFolders = 1, kCompareFiles = 2 };
    enum : int32_t { kWhichOriginal = 0, kWhichCopy = 1 };
    static constexpr size_t kMismatchLimit = 10000;
    static constexpr int32_t kErrTooManyMismatches = -1097;
    static constexpr int32_t kErrStopped = 1;

    static constexpr uint32_t kCmdChooseOriginal = 0x434F7267;    // 'COrg'
    static constexpr uint32_t kCmdChooseCopy = 0x43437079;        // 'CCpy'
    static constexpr uint32_t kCmdCompareWhat = 0x436F6D70;       // 'Comp'
    static constexpr uint32_t kCmdStart = 0x53746172;             // 'Star'
    static constexpr uint32_t kCmdStop = 0x53746F70;              // 'Stop'
    static constexpr uint32_t kCmdCopy = 0x636F7079;              // 'copy'
    static constexpr uint32_t kCmdSelectAll = 0x73616C6C;         // 'sall'
    static constexpr uint32_t kCmdSelectionChanged = 0x54625630;  // 'TbV0'

    // A modeless compare window that lives until the user closes it.
    static CCompareWindowDirector* RunCompareDialog();
    // One compare of the two items in a modal window: true when the user ended it with OK, and at once,
    // with no window, when the two are the same item.
    static bool RunCompareDialogModally(const TFSSpec& original, const TFSSpec& copy);
    // The number a new compare window takes: the least that no open compare window holds, from 1.
    static uint32_t NextWindowNumber();

    CCompareWindowDirector();
    ~CCompareWindowDirector() override;

    void ICompareDirector(CDirectorOwner* owner);
    // Takes the window's number; only a second or later open window says it in its title.
    void UpdateWindowTitle();
    uint32_t GetWindowNumber() const { return fWindowNumber; }
    CCompareDialog* GetCompareDialog() const { return fWindow; }

    // From the comparer, on the compare thread.
    void AddMismatch(const tCompareRecord& record) override;
    bool UserRequestedStop() override { return fStopRequested.load(); }
    void SetTotalToDo(int32_t total) override;
    void UpdateProgress(int32_t delta) override;
    void SetCurrentFile(const TFSSpec& file) override;
    void SetItemsCompleted(int32_t done, int32_t total) override;

    // From the window, on the main thread.
    int32_t GetCompareStatus() const { return fCompareStatus.load(); }
    // Takes the records posted since the last call into the table's rows; true when there were any.
    bool UpdateMismatches();
    // Hands the end of a compare to the window.
    void Cleanup();
    bool NoDifferences();
    int32_t GetMismatchCount();
    // The records the table shows, and the mutex the thread appends under.
    std::vector<tMismatch>* GetMismatchList() { return fList.get(); }
    std::mutex& GetListMutex() { return fMutex; }
    int32_t GetRowCount();
    // A closing window gives its number back at once, before the director itself goes.
    void WillClose()
    {
        fClosing = true;
        ReleaseWindowNumber();
    }
    void ReleaseWindowNumber();
    void DoStopCompare();
    bool CheckIfReadyToCompare(bool clearResults);

    void StartCompare(bool modal);
    void ClearResults();
    // which: kWhichOriginal or kWhichCopy; true when the item changed.
    bool ChooseOriginalOrSource(int32_t which);
    // The discs in the recorders that can be compared, for the disc buttons' menus.
    std::vector<ICompareDiscs::Disc> DiscsInRecorders();
    // Puts the disc's folders in as that side, by the disc's name; an alert says why a disc cannot be
    // read. True when the item changed.
    bool ChooseDisc(int32_t which, const ICompareDiscs::Disc& disc);
    // Once the last compare window has stopped: the mounts made for its discs go.
    void ReleaseDiscsIfLast();
    void DoTableSelectionChanged();
    int32_t GetThreadCount() const { return fThreadRunning.load() ? 1 : 0; }
    void WaitForThreadToComplete();
    // The error that ended the last compare (0 when none).
    int32_t GetLastError() const { return fLastError.load(); }
    // Whether the last compare ended before it had seen everything (a stop or a failure).
    bool WasStopped() const { return fWasStopped; }
    // The words of the failure that ended the last compare (a read error with its file and place);
    // empty when it had none, or when nothing failed.
    TCFString GetFailureText();

    bool Close(bool quitting) override;
    void DoCommand(int32_t command) override;
    int32_t ProcessHICommand(uint32_t command) override;
    int32_t HandleUserEventSelf(uint32_t eventKind) override;

private:
    friend class CCompareThread;
    void ThreadEnded(bool stopped, int32_t error, std::optional<GivenUpFailure> failure);
    void ShowTooManyMismatches();
    void JoinThread();

    std::unique_ptr<CCompareThread> fThread;
    int16_t fCompareWhat = kCompareFolders;
    std::unique_ptr<std::vector<tMismatch>> fList;
    int32_t fRows = 0;  // records already shown as rows; row n shows record n
    std::atomic<bool> fStopRequested = false;
    bool fModal = false;
    bool fHasResults = false;
    bool fWasStopped = false;
    std::atomic<bool> fClosing = false;
    std::atomic<int32_t> fCompareStatus = kStatusIdle;
    std::atomic<bool> fThreadRunning = false;
    std::atomic<int32_t> fLastError = 0;
    std::optional<GivenUpFailure> fLastFailure;  // under fMutex
    std::atomic<bool> fLimitReached = false;
    std::mutex fMutex;
    bool fNewRecords = false;
    CCompareDialog* fWindow = nullptr;
    uint32_t fWindowNumber = 0;  // 0 until the window has one

    // The numbers the open compare windows hold; only the main thread makes and ends windows.
    static inline std::set<uint32_t> sWindowNumbers;
};

// The worker of one compare: a folder comparer for two folders, a file comparer for two files.
class CCompareThread {
public:
    // Option bit 0: leave out files named exactly ".DS_Store".
    static void DoCompare(CCompareWindowDirector& director, const TFSSpec& original, const TFSSpec& copy,
                          uint32_t options);

    CCompareThread(CCompareWindowDirector& director, const TFSSpec& original, const TFSSpec& copy,
                   uint32_t options);
    ~CCompareThread();
    CCompareThread(const CCompareThread&) = delete;
    CCompareThread& operator=(const CCompareThread&) = delete;

    void Join();

private:
    void RunExceptionSafe();

    CCompareWindowDirector& fDirector;
    TFSSpec fOriginal;
    TFSSpec fCopy;
    uint32_t fOptions = 0;
    std::unique_ptr<CFileComparer> fComparer;
    std::thread fThread;
};
