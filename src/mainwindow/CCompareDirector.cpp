/*
 * Runs a compare from the user's command to the listed result. The director checks the two items
 * and starts a CCompareThread, whose comparer calls back with mismatches and progress; the
 * mismatches go into fList under fMutex, the progress on to the window. A running compare moves
 * from kStatusRunning to stopped or finished in ThreadEnded, on the worker, and to kStatusHanded
 * in Cleanup, on the main thread, which joins the thread and tells the outcome. fStopRequested
 * asks the worker to end, fClosing keeps late calls away from the window.
 */
#include "mainwindow/CCompareDirector.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/prefs/CPreferences.h"
#include "core/types/CNavigationFilter.h"
#include "core/ui/UVeskoGUI.h"
#include "framework/app/CApplication.h"
#include "framework/app/Globals.h"
#include "mainwindow/CCompareDialog.h"
#include "platform/windowing/Choosers.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QThread>

#include <chrono>
#include <string>

namespace {

const TCFString kNibName("Vesko");
const TCFString kWindowName("Compare");
const TCFString kTooManyWindowName("Too Many Mismatches");
const TCFString kPositionKey("compare dialog position");
const TCFString kSizeKey("compare dialog size");

// A window that has no place of its own yet comes up over the main window, else in the middle of the
// screen, never at the screen's corner.
void PlaceOverMainWindow(QWidget* window)
{
    UVeskoGUI::MainDocument* document = UVeskoGUI::GetMainDocument();
    QWidget* main = document != nullptr ? document->GetWindowWidget() : nullptr;
    QScreen* screen = main != nullptr ? main->screen() : QGuiApplication::primaryScreen();
    if (window == nullptr || screen == nullptr)
        return;
    const QRect over =
        main != nullptr && main->isVisible() ? main->frameGeometry() : screen->availableGeometry();
    const QSize size = window->size().expandedTo(window->minimumSize());
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(over.center());
    // Wholly on the screen, its title bar first.
    const QRect room = screen->availableGeometry();
    // The upper bound is raised to the lower one when the window is wider than the screen, as
    // std::clamp needs them in order. On a screen from 0 to 1023 a window of 1200 would give 1023
    // - 1200 = -177, so the bound becomes 0 and the left edge stays visible.
    placed.moveLeft(
        std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() - size.width())));
    placed.moveTop(std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() - size.height())));
    window->move(placed.topLeft());
}
// Must stay equal to the number CCompareDialog::ItemChanged sends, or changes to a drop target go
// unnoticed.
constexpr uint32_t kDropTargetEvent = 0x46536963;  // 'FSic'
constexpr int32_t kEventNotHandled = -9874;
constexpr int32_t kCmdOK = 100;
constexpr int32_t kCmdCancel = 101;
constexpr int16_t kChooseFilePrompt = 13;
constexpr int16_t kChooseFolderPrompt = 14;
constexpr uint32_t kNavFlags = 0x1047;
constexpr uint32_t kNavFlagsWithInvisibles = 0x3147;

bool OptionKeyDown()
{
    return (QApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0;
}

// Files only, or folders only; invisible items only while the option key was down.
class CCompareFilter : public CNavigationFilter {
public:
    CCompareFilter(bool folders, bool invisibles) : fFolders(folders), fInvisibles(invisibles) {}
    bool FileAccepted(const TFSSpec&, const FInfo&) override { return !fFolders; }
    bool AcceptDirectories() override { return fFolders; }
    bool AcceptInvisibles() override { return fInvisibles; }

private:
    bool fFolders = false;
    bool fInvisibles = false;
};

// A missing or extra item says all in its kind; the file-system code behind it would only be a
// number to the reader.
tMismatch ToMismatch(const tCompareRecord& record)
{
    // Relies on the missing and extra kinds being numbered in one run from kMissingFile to
    // kExtraFolder; a kind inserted between them would lose its code too.
    const bool missingOrExtra =
        record.fKind >= tCompareRecord::kMissingFile && record.fKind <= tCompareRecord::kExtraFolder;
    return tMismatch{record.fKind, missingOrExtra ? int16_t(0) : int16_t(record.fCode), record.fItem,
                     record.fFork};
}

}  // namespace

// The director.

CCompareWindowDirector* CCompareWindowDirector::RunCompareDialog()
{
    // The unique_ptr destroys the director if a step of the setup throws; once the dialog has
    // begun, it lets go and the caller gets a plain pointer.
    auto director = std::make_unique<CCompareWindowDirector>();
    director->ICompareDirector(gApplication);
    // A dialog's window blocks the others by default; this one stands beside them, so that the main
    // window, and another compare from its menu, stay in reach.
    director->fWindow->GetMacWindow()->setWindowModality(Qt::NonModal);
    director->BeginDialog(kCmdOK);
    return director.release();
}

bool CCompareWindowDirector::RunCompareDialogModally(const TFSSpec& original, const TFSSpec& copy)
{
    if (original == copy)
        return true;
    auto director = std::make_unique<CCompareWindowDirector>();
    director->ICompareDirector(gApplication);
    director->fWindow->SetComparedItems(kWhichOriginal, original);
    director->fWindow->SetComparedItems(kWhichCopy, copy);
    director->StartCompare(true);
    const int32_t result = director->DoModalDialog(kCmdOK);
    if (result == kCmdCancel)
        director->DoStopCompare();
    // The worker holds a reference to the director, which is destroyed on return, so it has to be
    // over by then however the dialog ended.
    director->fStopRequested = true;
    director->WaitForThreadToComplete();
    return result == kCmdOK;
}

CCompareWindowDirector::CCompareWindowDirector() : CNibDialogDirector(nullptr) {}

CCompareWindowDirector::~CCompareWindowDirector()
{
    ReleaseWindowNumber();
    // Both flags come before the join: one holds off calls to the window, the other asks the
    // worker to give up early, so that the join need not last for the whole compare.
    fClosing = true;
    fStopRequested = true;
    JoinThread();
}

void CCompareWindowDirector::ICompareDirector(CDirectorOwner* owner)
{
    IDialogDirector(owner);
    auto window = std::make_unique<CCompareDialog>(this);
    window->INibDialog(kNibName, kWindowName, this);
    fWindow = window.release();
    SetWindow(fWindow);
    fWindow->FindItems();
    fWindow->BindItems();
    fWindow->SetWindowPositionPrefsPropertyName(kPositionKey);
    fWindow->SetWindowSizePrefsPropertyName(kSizeKey);
    fWindow->RestoreWindowStateFromPreferences(false);
    if (Point saved; !CPreferences::RestoreNamedPoint(saved, kPositionKey))
        PlaceOverMainWindow(fWindow->GetMacWindow());
    fCompareWhat = kCompareFolders;
    fWindow->SetCompareFileOrFolders(fCompareWhat);
    fHasResults = false;
    // Creates the first list. AddMismatch and UpdateMismatches use fList without a null test, so
    // this has to come before a compare can start.
    ClearResults();
    UpdateWindowTitle();
}

uint32_t CCompareWindowDirector::NextWindowNumber()
{
    // Takes the lowest free number: with 1 and 3 open the next window is 2.
    uint32_t number = 1;
    while (sWindowNumbers.count(number) != 0)
        ++number;
    return number;
}

void CCompareWindowDirector::ReleaseWindowNumber()
{
    // Harmless when repeated, as Close and the destructor both come here: the second time erases
    // 0, a number that is not handed out.
    sWindowNumbers.erase(fWindowNumber);
    fWindowNumber = 0;
}

void CCompareWindowDirector::UpdateWindowTitle()
{
    if (fWindowNumber == 0) {
        fWindowNumber = NextWindowNumber();
        sWindowNumbers.insert(fWindowNumber);
    }
    // The first window keeps its bare title. The number is added to the present title, so a second
    // call would add it twice.
    if (fWindowNumber > 1 && fWindow != nullptr)
        fWindow->SetTitle(TCFString(fWindow->GetTitle().Ref() + ' ' + QString::number(fWindowNumber)));
}

// From the comparer.

void CCompareWindowDirector::AddMismatch(const tCompareRecord& record)
{
    if (fClosing || fWindow == nullptr)
        return;
    size_t size = 0;
    {
        const std::lock_guard lock(fMutex);
        fList->push_back(ToMismatch(record));
        size = fList->size();
        fNewRecords = true;
    }
    if (size >= kMismatchLimit) {
        // The sheet is shown by the main thread when it takes the end; the records stay.
        fLimitReached = true;
        LException::Throw(kErrTooManyMismatches);
    }
}

void CCompareWindowDirector::SetTotalToDo(int32_t total)
{
    if (!fClosing && fWindow != nullptr)
        fWindow->SetTotalToDo(total);
}

void CCompareWindowDirector::UpdateProgress(int32_t delta)
{
    if (!fClosing && fWindow != nullptr)
        fWindow->UpdateProgress(delta);
}

void CCompareWindowDirector::SetCurrentFile(const TFSSpec& file)
{
    if (!fClosing && fWindow != nullptr)
        fWindow->SetCurrentFile(file);
}

void CCompareWindowDirector::SetItemsCompleted(int32_t done, int32_t total)
{
    if (!fClosing && fWindow != nullptr)
        fWindow->SetItemsCompleted(done, total);
}

// The window's side.

bool CCompareWindowDirector::UpdateMismatches()
{
    if (fClosing || fWindow == nullptr)
        return false;
    const std::lock_guard lock(fMutex);
    if (!fNewRecords)
        return false;
    // Fixes how many rows the table may show. If the worker adds 10 records after 120 were taken,
    // GetRowCount still says 120 until the next pass.
    fRows = int32_t(fList->size());
    fNewRecords = false;
    return true;
}

int32_t CCompareWindowDirector::GetRowCount()
{
    const std::lock_guard lock(fMutex);
    return fRows;
}

bool CCompareWindowDirector::NoDifferences()
{
    const std::lock_guard lock(fMutex);
    // An empty list alone proves nothing: it is empty before a compare and may be after a stop.
    // Cleanup sets fHasResults only for a compare that was not stopped.
    return fHasResults && fList != nullptr && fList->empty();
}

int32_t CCompareWindowDirector::GetMismatchCount()
{
    const std::lock_guard lock(fMutex);
    return fList != nullptr ? int32_t(fList->size()) : 0;
}

// The table lets go of the old list, the list is replaced, then the table gets the new one; in
// another order it would point to a freed vector. The window is called outside fMutex, because a
// refresh of the table can ask GetRowCount, which takes that lock.
void CCompareWindowDirector::ClearResults()
{
    if (fWindow != nullptr)
        fWindow->SetResults(0, nullptr);
    {
        const std::lock_guard lock(fMutex);
        fHasResults = false;
        fLastFailure.reset();
        fList = std::make_unique<std::vector<tMismatch>>();
        fRows = 0;
        fNewRecords = false;
    }
    if (fWindow != nullptr)
        fWindow->SetResults(0, fList.get());
}

void CCompareWindowDirector::ThreadEnded(bool stopped, int32_t error, std::optional<GivenUpFailure> failure)
{
    {
        const std::lock_guard lock(fMutex);
        fLastFailure = std::move(failure);
    }
    fLastError = error;
    // Set after the failure and the error, because the idle pass acts as soon as it sees an ended
    // status. When the window is closing, the status is left as it was.
    if (!fClosing && fWindow != nullptr)
        fCompareStatus = stopped ? kStatusStopped : kStatusFinished;
    fThreadRunning = false;
}

void CCompareWindowDirector::Cleanup()
{
    if (fClosing || fWindow == nullptr)
        return;
    const int32_t status = fCompareStatus;
    // Cleanup is reached from the idle pass and from DoStopCompare; the first to come sets
    // kStatusHanded, and the other returns here.
    if (status != kStatusStopped && status != kStatusFinished)
        return;
    JoinThread();
    // A stop asked for just as the comparer finished still counts as stopped, even if the worker
    // reported a normal end.
    const bool stopped = fStopRequested || status == kStatusStopped;
    fCompareStatus = stopped ? kStatusStopped : kStatusFinished;
    const int32_t error = fLastError;
    // What was found before a stop or a failure stays listed: it is true, only not complete, and the
    // status line says so.
    fWasStopped = stopped;
    {
        const std::lock_guard lock(fMutex);
        fNewRecords = true;
        fHasResults = !stopped;
    }
    // Comes before the call to the window, whose status line adds the failure only when it finds
    // kStatusHanded here.
    fCompareStatus = kStatusHanded;
    fWindow->SetCompareStatus(stopped ? kStatusHanded : kStatusEndedWell, fModal);
    // Logged once the window shows the end, so that what waits for the line finds the list whole.
    platform::Log("compare ended: " + std::string(stopped ? "stopped, " : "") +
                  std::to_string(GetMismatchCount()) + " differences" +
                  (error != kNoErr && error != kErrStopped ? ", error " + std::to_string(error) : ""));
    // Told after the window has its end, so that the alert stands over a window at rest; with the
    // failure's own words (the file and the place of a read error) when it had them.
    if (error != kNoErr && error != kErrStopped && error != kErrTooManyMismatches) {
        std::optional<GivenUpFailure> failure;
        {
            // Copied so that the lock is free while the alert is up; the table takes the same
            // mutex for its rows.
            const std::lock_guard lock(fMutex);
            failure = fLastFailure;
        }
        if (failure && !failure->message.IsEmpty())
            ErrorAlert(*failure);
        else
            ErrorAlert(error, nullptr);
    }
    // The exchange clears the mark as it reads it, so the sheet comes up once per compare.
    if (fLimitReached.exchange(false))
        ShowTooManyMismatches();
}

TCFString CCompareWindowDirector::GetFailureText()
{
    const std::lock_guard lock(fMutex);
    return fLastFailure ? fLastFailure->message : TCFString();
}

void CCompareWindowDirector::ShowTooManyMismatches()
{
    auto sheet = std::make_unique<CNibDialogDirector>();
    CNibDialog* dialog = sheet->INibDialogDirector(kNibName, kTooManyWindowName, gApplication);
    if (CHIView text = dialog->FindHIView({0x6D736D74 /* 'msmt' */, 0}, false)) {
        auto* label = qobject_cast<QLabel*>(text.Get());
        if (label != nullptr)
            label->setText(label->text().replace("^0", QString::number(int(kMismatchLimit))));
    }
    sheet->SetAutoDisposeDialog(true);
    dialog->SetSheetWindowParent(fWindow);
    sheet->BeginDialog(kCmdOK);
    // The sheet disposes of itself, as set above; deleting it here as well would take it away
    // while it is showing.
    sheet.release();
}

void CCompareWindowDirector::JoinThread()
{
    if (fThread != nullptr) {
        fThread->Join();
        fThread.reset();
    }
}

void CCompareWindowDirector::WaitForThreadToComplete()
{
    // The event loop keeps running meanwhile, so the window repaints while the worker notices the stop.
    while (GetThreadCount() > 0) {
        // Serving events lets the window's idle pass run inside this loop, so Cleanup may already
        // have joined the thread when the loop ends. JoinThread allows for that.
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    JoinThread();
}

void CCompareWindowDirector::DoStopCompare()
{
    fStopRequested = true;
    WaitForThreadToComplete();
    Cleanup();
}

bool CCompareWindowDirector::CheckIfReadyToCompare(bool clearResults)
{
    if (clearResults)
        ClearResults();
    if (fWindow == nullptr)
        return false;
    const TFSSpec original = fWindow->GetOriginalSpec();
    const TFSSpec copy = fWindow->GetCopySpec();
    const bool originalValid = original.IsValid();
    const bool copyValid = copy.IsValid();
    const bool same = originalValid && copyValid && original == copy;
    // Both must exist and be of one kind. A file against a folder, or an item gone from the disk,
    // keeps the button off with kStatusIdle, which has no hint text.
    const bool ready = originalValid && copyValid && !same && original.Exists() && copy.Exists() &&
                       original.IsFolder() == copy.IsFolder();
    fWindow->SetReadyToCompare(ready && GetThreadCount() == 0);
    int32_t status = kStatusIdle;
    if (!ready) {
        if (!originalValid && !copyValid)
            status = kStatusNoItems;
        else if (!originalValid)
            status = kStatusNoOriginal;
        else if (!copyValid)
            status = kStatusNoCopy;
        else if (same)
            status = kStatusSameItem;
    }
    fWindow->SetCompareStatus(status, fModal);
    return ready;
}

void CCompareWindowDirector::StartCompare(bool modal)
{
    if (GetThreadCount() > 0 || fWindow == nullptr)
        return;
    // Nothing to compare: the status line says what is missing.
    if (!fWindow->GetOriginalSpec().IsValid() || !fWindow->GetCopySpec().IsValid()) {
        CheckIfReadyToCompare(false);
        return;
    }
    JoinThread();
    // What the last run left is reset before the thread starts; a stop request left standing would
    // end the new compare at once.
    fStopRequested = false;
    fModal = modal;
    fHasResults = false;
    fLastError = 0;
    fLimitReached = false;
    fWasStopped = false;
    ClearResults();
    fWindow->StartCompare(modal);
    platform::Log("compare: " + fWindow->GetOriginalSpec().GetFullPath().UTF8() + " with " +
                  fWindow->GetCopySpec().GetFullPath().UTF8());
    const uint32_t options = fWindow->GetIgnoreDSStoreSetting() ? CFolderComparer::kSkipDSStore : 0;
    CCompareThread::DoCompare(*this, fWindow->GetOriginalSpec(), fWindow->GetCopySpec(), options);
}

bool CCompareWindowDirector::ChooseOriginalOrSource(int32_t which)
{
    if (fWindow == nullptr)
        return false;
    const bool invisibles = OptionKeyDown();
    const uint32_t flags = invisibles ? kNavFlagsWithInvisibles : kNavFlags;
    TFSSpec chosen;
    bool picked = false;
    if (fCompareWhat == kCompareFiles) {
        CCompareFilter filter(false, invisibles);
        const TCFString prompt(CCompareDialog::kStrings, kChooseFilePrompt);
        picked = UNavigation::AskChooseAnyFile(chosen, nullptr, flags, &prompt, &filter, nullptr, false);
    } else {
        CCompareFilter filter(true, invisibles);
        const TCFString prompt(CCompareDialog::kStrings, kChooseFolderPrompt);
        picked = UNavigation::AskChooseObject(chosen, flags, &prompt, &filter, nullptr, false);
    }
    // True only for a new item. Choosing the present one again keeps the results, as the caller
    // clears them on true.
    return picked && fWindow->SetComparedItems(which, chosen);
}

std::vector<ICompareDiscs::Disc> CCompareWindowDirector::DiscsInRecorders()
{
    ICompareDiscs* const discs = ICompareDiscs::Installed();
    return discs != nullptr ? discs->Discs() : std::vector<ICompareDiscs::Disc>();
}

bool CCompareWindowDirector::ChooseDisc(int32_t which, const ICompareDiscs::Disc& disc)
{
    ICompareDiscs* const discs = ICompareDiscs::Installed();
    // The choice arrives queued, so a compare may have begun since the menu closed; it is refused
    // then.
    if (fWindow == nullptr || discs == nullptr || GetThreadCount() > 0)
        return false;
    TFSSpec root;
    TCFString why;
    if (const int32_t result = discs->OpenDisc(disc, root, why); result != kNoErr) {
        ErrorAlert(result, &why);
        return false;
    }
    platform::Log("compare: the disc " + disc.name.UTF8() + " is read at " + root.GetPOSIXPath());
    // The window hears of the new item and switches to folders itself.
    return fWindow->SetComparedItems(which, root, disc.volumeName.Ref());
}

void CCompareWindowDirector::ReleaseDiscsIfLast()
{
    // The set of numbers stands for the open windows, so a closing window has to give up its own
    // number first.
    if (ICompareDiscs* const discs = ICompareDiscs::Installed(); discs != nullptr && sWindowNumbers.empty())
        discs->ReleaseDiscs();
}

void CCompareWindowDirector::DoTableSelectionChanged()
{
    if (fWindow == nullptr)
        return;
    const int32_t row = fWindow->GetSelectedItem();
    if (row < 0) {
        fWindow->SetSelectedFile(nullptr);
        return;
    }
    TFSSpec item;
    {
        const std::lock_guard lock(fMutex);
        // The list may have been replaced since the row was read, so the row is checked against it
        // under the lock.
        if (size_t(row) >= fList->size()) {
            fWindow->SetSelectedFile(nullptr);
            return;
        }
        item = (*fList)[size_t(row)].item;
    }
    fWindow->SetSelectedFile(&item);
}

bool CCompareWindowDirector::Close(bool quitting)
{
    // First the number, so that ReleaseDiscsIfLast sees whether this was the last window; then
    // fClosing, so that Cleanup returns at once and no alert comes up over a closing window.
    ReleaseWindowNumber();
    fClosing = true;
    DoStopCompare();
    ReleaseDiscsIfLast();
    return CNibDialogDirector::Close(quitting);
}

void CCompareWindowDirector::DoCommand(int32_t command)
{
    CNibDialogDirector::DoCommand(command);
}

int32_t CCompareWindowDirector::ProcessHICommand(uint32_t command)
{
    switch (command) {
    case kCmdChooseOriginal:
    case kCmdChooseCopy: {
        const bool changed =
            ChooseOriginalOrSource(command == kCmdChooseOriginal ? kWhichOriginal : kWhichCopy);
        CheckIfReadyToCompare(changed);
        return 0;
    }
    case kCmdCompareWhat: {
        const int16_t what = fWindow != nullptr ? fWindow->GetCompareWhat() : fCompareWhat;
        const bool changed = what != fCompareWhat;
        fCompareWhat = what;
        if (fWindow != nullptr)
            fWindow->SetCompareFileOrFolders(what);
        CheckIfReadyToCompare(changed);
        return 0;
    }
    case kCmdStart: StartCompare(false); return 0;
    case kCmdStop: DoStopCompare(); return 0;
    case kHICommandCancel:
        // Cancel in a modal run: the compare stops and its records go with it.
        fStopRequested = true;
        WaitForThreadToComplete();
        // After the wait, since a worker still running could add records to the new, empty list.
        ClearResults();
        DoCommand(kCmdCancel);
        return 0;
    case kCmdCopy:
        if (fWindow != nullptr)
            fWindow->DoCopy();
        return 0;
    case kCmdSelectAll:
        if (fWindow != nullptr)
            fWindow->DoSelectAll();
        DoTableSelectionChanged();
        return 0;
    case kCmdSelectionChanged: DoTableSelectionChanged(); return 0;
    default: return CNibDialogDirector::ProcessHICommand(command);
    }
}

int32_t CCompareWindowDirector::HandleUserEventSelf(uint32_t eventKind)
{
    if (eventKind != kDropTargetEvent)
        return kEventNotHandled;
    try {
        // ItemChanged calls this from a widget's handler, and an exception must not run on into
        // Qt's event loop, so it is logged here.
        CheckIfReadyToCompare(true);
    } catch (...) {
        LogCaught();
        return kEventNotHandled;
    }
    return 0;
}

// The worker.

void CCompareThread::DoCompare(CCompareWindowDirector& director, const TFSSpec& original, const TFSSpec& copy,
                               uint32_t options)
{
    // The thread starts inside the constructor, so the worker may already be calling the director
    // before fThread is set; what it calls must not rely on fThread.
    director.fThread = std::make_unique<CCompareThread>(director, original, copy, options);
}

CCompareThread::CCompareThread(CCompareWindowDirector& director, const TFSSpec& original, const TFSSpec& copy,
                               uint32_t options)
    : fDirector(director), fOriginal(original), fCopy(copy), fOptions(options)
{
    // Both are set before the thread starts. A very short compare could otherwise reach
    // ThreadEnded first, and its end would be overwritten with kStatusRunning.
    fDirector.fCompareStatus = CCompareWindowDirector::kStatusRunning;
    fDirector.fThreadRunning = true;
    fThread = std::thread([this] { RunExceptionSafe(); });
}

CCompareThread::~CCompareThread()
{
    // A std::thread destroyed while joinable ends the program.
    Join();
}

void CCompareThread::Join()
{
    if (fThread.joinable())
        fThread.join();
}

void CCompareThread::RunExceptionSafe()
{
    int32_t error = kNoErr;
    std::optional<GivenUpFailure> kept;
    try {
        if (fOriginal.IsFolder())
            fComparer = std::make_unique<CFolderComparer>(fDirector, fOriginal, fCopy, fOptions);
        else
            fComparer = std::make_unique<CFileComparer>(fDirector, fOriginal, fCopy);
        fComparer->GetJobDone();
    } catch (const LException& failure) {
        error = failure.GetErrorCode();
        kept = GivenUpFailure{error, failure.GetErrorString(), failure.GetWhere()};
    } catch (...) {
        LogCaught();
        // Any other exception is logged and reported under this code; one that left the thread's
        // function would end the program.
        error = kErrNotEnoughMemory;
    }
    // Reaching the limit is an end, not a failure: unless the user also asked to stop, the compare
    // counts as finished, and Cleanup shows its results together with the sheet.
    const bool failed = error != kNoErr && error != CCompareWindowDirector::kErrTooManyMismatches;
    fDirector.ThreadEnded(fDirector.UserRequestedStop() || failed, error, std::move(kept));
}
