/*
 * Drives the controls of the compare window and carries the worker's news onto them. The compare
 * thread stores counts, sizes and the current file in fPending under fMutex; SpendTime, on the
 * main thread, moves them to fTaken and only then touches widgets. User actions go the other way,
 * as commands to the director, which answers through SetCompareStatus, StartCompare and
 * SetResults. One button serves as Start, Stop, Cancel and OK, and fButtonCommand holds its
 * present meaning. FindItems has to run before BindItems, since the wiring uses the control
 * pointers it stores.
 */
#include "mainwindow/CCompareDialog.h"

#include "core/LException.h"
#include "mainwindow/CCompareDirector.h"
#include "mainwindow/CCompareDropTarget.h"
#include "views/dialogs/CEscapeCloser.h"
#include "views/scroll/TScrollingView.h"
#include "views/tables/TTableAutoColumnResizer.h"
#include "views/tables/TTableStorage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

namespace {

constexpr uint32_t kWrapSignature = 0x57726170;   // 'Wrap'
constexpr uint32_t kTableSignature = 0x4D69736D;  // 'Mism'
constexpr double kIdleSeconds = 0.05;
constexpr int kFilesItem = 0;    // the pop-up's first item
constexpr int kFoldersItem = 1;  // and its second

// Indexes into two string lists. The value 9 occurs twice: kStrModalTitle is looked up in
// kStrings, kStrCountMany in kCountStrings, so an index means nothing without its list.
enum : int16_t {
    kStrFound = 1,
    kStrComparingFile = 2,
    kStrComparingFiles = 3,
    kStrFilesDone = 4,
    kStrStopped = 5,
    kStrStart = 6,
    kStrStop = 7,
    kStrCancel = 8,
    kStrModalTitle = 9,
    kStrOK = 21,
    kStrFilesSame = 11,
    kStrFoldersSame = 12,
    kStrNameTitle = 15,
    kStrDifferenceTitle = 16,
    kStrPartTitle = 22,
    kStrNoDisc = 23,
    kStrFirstHint = 17,  // 17 to 20: what the statuses 1 to 4 lack
    kStrCountMany = 9,
    kStrCountOne = 10,
};

// The table's rows: as many as the director has handed over.
class CCompareRowsStorage : public TTableStorage {
public:
    CCompareRowsStorage(TTableView* table, CCompareWindowDirector* director)
        : TTableStorage(table), fDirector(director)
    {
    }
    // The director answers with the rows taken over at the last UpdateMismatches, not the length
    // of the list the worker is still adding to, so the table's row count stays put between idle
    // passes.
    int32_t GetNumItems() override { return fDirector->GetRowCount(); }
    void MoveItemToIndex(STableIndex, STableIndex) override {}
    void RemoveItem(STableIndex) override {}

private:
    CCompareWindowDirector* fDirector = nullptr;
};

template <class T>
T* Required(CNibDialog& dialog, int32_t id)
{
    auto* widget = qobject_cast<T*>(dialog.FindHIView({CCompareDialog::kSignature, id}, true).Get());
    if (widget == nullptr)
        LException::Throw(-50);  // the nib has the id on a control of another kind
    return widget;
}

CCompareDropTarget* MakeDropTarget(CNibDialog& dialog, int32_t id)
{
    auto* place = Required<QWidget>(dialog, id);
    auto* layout = place->layout() != nullptr ? place->layout() : new QHBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* target = new CCompareDropTarget(place);
    layout->addWidget(target);
    return target;
}

}  // namespace

CCompareDialog::CCompareDialog(CCompareWindowDirector* director) : fDirector(director) {}

CCompareDialog::~CCompareDialog()
{
    // The idle pass goes first, so that SpendTime cannot run on a window half torn down; then the
    // table handler, which calls back into this object.
    StopRepeating();
    if (fTableEvents)
        fTableEvents->Remove();
    // The table's widgets may outlive this window by a turn of the event loop (a posted refresh, a
    // late paint); from here on they must not reach the director's list or its lock.
    if (fTable != nullptr) {
        fTable->SetListOwner(nullptr);
        fTable->SetTableStorage(nullptr, true);
    }
}

void CCompareDialog::FindItems()
{
    fWhat = Required<QComboBox>(*this, kWhatPopup);
    fChooseOriginal = Required<QPushButton>(*this, kChooseOriginal);
    fChooseCopy = Required<QPushButton>(*this, kChooseCopy);
    fSelectedFile = Required<QLabel>(*this, kSelectedFileText);
    fStatus = Required<QLabel>(*this, kStatusText);
    fCurrentFile = Required<QLabel>(*this, kCurrentFileText);
    Required<QLabel>(*this, kOriginalLabel);
    Required<QLabel>(*this, kCopyLabel);
    fProgress = Required<QProgressBar>(*this, kProgressBar);
    fBusy = Required<QProgressBar>(*this, kBusyIndicator);
    fStart = Required<QPushButton>(*this, kStartButton);
    fIgnore = Required<QCheckBox>(*this, kIgnoreDSStore);
    fOriginalDisc = Required<QPushButton>(*this, kOriginalDisc);
    fCopyDisc = Required<QPushButton>(*this, kCopyDisc);
    fOriginal = MakeDropTarget(*this, kOriginalTarget);
    fCopy = MakeDropTarget(*this, kCopyTarget);
    for (QLabel* label : {fSelectedFile, fCurrentFile}) {
        // An ignored width lets a long path be cut off at the label's edge; with its natural width
        // the path would push the window wider.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    const CHIView wrap = FindHIView({kWrapSignature, 0}, true);
    fTable =
        TScrollingView::CreateScrollingView<TCompareTableView>(wrap, THIViewID{kTableSignature, 0}, false);
    const int32_t sideWidth = fTable->SideColumnWidth();
    fTable->AddColumn(CColumnDescriptor(TCompareTableView::kSideColumn, CColumnDescriptor::kKindText,
                                        sideWidth, false, false, TCFString(kStrings, kStrPartTitle),
                                        sideWidth));
    fTable->AddColumn(CColumnDescriptor(TCompareTableView::kNameColumn, CColumnDescriptor::kKindText, 200,
                                        true, false, TCFString(kStrings, kStrNameTitle), 40));
    fTable->AddColumn(CColumnDescriptor(TCompareTableView::kKindColumn, CColumnDescriptor::kKindText, 200,
                                        true, false, TCFString(kStrings, kStrDifferenceTitle), 40));
    fTable->CreateHeader();
    // The table shares the director's mutex, the one held while the worker appends to the list.
    // This window's own fMutex guards the posted values and is a different lock.
    fTable->SetListOwner(&fDirector->GetListMutex());
    new TTableAutoColumnResizer(fTable->GetCHIView(), TCompareTableView::kNameColumn);
    fTableEvents =
        std::make_unique<views::TViewEventHandler<CCompareDialog>>(this, &CCompareDialog::HandleTableCommand);
    fTableEvents->Install(wrap.Get(), {{ev::kClassCommand, kEventCommandProcess}});

    QWidget* window = GetMacWindow();
    window->setMinimumSize(kMinimumWidth, kMinimumHeight);
    window->setMaximumSize(kMaximumWidth, kMaximumHeight);
    fProgress->hide();
    fBusy->hide();
    fCurrentFile->hide();
    // The director has no result list at this point, as it makes the first one after FindItems.
    // GetMismatchCount and NoDifferences, which are called from here, must therefore keep testing
    // for a null list.
    SetCompareStatus(CCompareWindowDirector::kStatusNoItems, false);
    SetSelectedFile(nullptr);
    SetCompareWhat(CCompareWindowDirector::kCompareFolders);
    fTaken = Posted();
}

void CCompareDialog::BindItems()
{
    // The layout of the nib keeps the views at their edges as the window resizes; what is left is
    // wiring the controls that do not send a fixed command.
    fStart->setEnabled(false);
    fStart->setText(TCFString(kStrings, kStrStart).Ref());
    // Must agree with the button's text and start as kCmdStart: SetReadyToCompare leaves the
    // button alone under any other command, and it would stay disabled.
    fButtonCommand = CCompareWindowDirector::kCmdStart;
    QObject::connect(fStart, &QPushButton::clicked, fStart, [this] { StartButtonClicked(); });
    // The activated signal comes from the user's choice, not from setCurrentIndex. SetCompareWhat
    // can therefore set the pop-up without sending the command, and ItemChanged has to send it
    // itself.
    QObject::connect(fWhat, qOverload<int>(&QComboBox::activated), fWhat,
                     [this] { fDirector->ProcessHICommand(CCompareWindowDirector::kCmdCompareWhat); });
    for (CCompareDropTarget* target : {fOriginal, fCopy})
        target->SetChangeHandler([this, target] { ItemChanged(target); });
    BindDiscMenu(fOriginalDisc, CCompareWindowDirector::kWhichOriginal);
    BindDiscMenu(fCopyDisc, CCompareWindowDirector::kWhichCopy);
    QWidget* window = GetMacWindow();
    auto* copy = new QShortcut(QKeySequence::Copy, window);
    QObject::connect(copy, &QShortcut::activated, window,
                     [this] { fDirector->ProcessHICommand(CCompareWindowDirector::kCmdCopy); });
    auto* all = new QShortcut(QKeySequence::SelectAll, window);
    QObject::connect(all, &QShortcut::activated, window,
                     [this] { fDirector->ProcessHICommand(CCompareWindowDirector::kCmdSelectAll); });
    // Escape and Ctrl+W do what the close box does; a modal compare has no close box and its Cancel
    // button takes Escape. The window closes once the key's handler has returned.
    const auto closeUnlessModal = [this, window] {
        // The button's command doubles as the test for a modal run in progress. Once StopCompare
        // has turned Cancel into OK, the keys close the window again.
        if (fButtonCommand != CDialogDirector::kHICommandCancel)
            window->close();
    };
    auto* close = new QShortcut(QKeySequence(QKeySequence::Close), window);
    QObject::connect(close, &QShortcut::activated, window, [window, closeUnlessModal] {
        QMetaObject::invokeMethod(window, closeUnlessModal, Qt::QueuedConnection);
    });
    new CEscapeCloser(window, closeUnlessModal);
}

void CCompareDialog::BindDiscMenu(QPushButton* button, int32_t which)
{
    auto* menu = new QMenu(button);
    button->setMenu(menu);
    // The recorders are asked each time the menu opens: a disc may have come or gone since.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu, which] { FillDiscMenu(menu, which); });
}

void CCompareDialog::FillDiscMenu(QMenu* menu, int32_t which)
{
    menu->clear();
    const std::vector<ICompareDiscs::Disc> discs = fDirector->DiscsInRecorders();
    if (discs.empty())
        menu->addAction(TCFString(kStrings, kStrNoDisc).Ref())->setEnabled(false);
    // The lambda below keeps its own copy of the disc, since this list is gone by the time an item
    // is chosen.
    for (const ICompareDiscs::Disc& disc : discs) {
        QAction* item = menu->addAction(disc.name.Ref());
        // Once the menu has closed: the choice may put up an alert.
        QObject::connect(item, &QAction::triggered, menu, [this, which, disc] {
            // Queued with the window as its context, so the call is dropped if the window is
            // destroyed before its turn comes.
            QMetaObject::invokeMethod(
                GetMacWindow(), [this, which, disc] { fDirector->ChooseDisc(which, disc); },
                Qt::QueuedConnection);
        });
    }
}

OSStatus CCompareDialog::HandleTableCommand(views::HICallRef call, TCarbonEvent& event)
{
    HICommandExtended command;
    event.GetParameter(ev::kParamDirectObject, command);
    if (command.commandID == tableevents::kSelectionChanged) {
        fDirector->ProcessHICommand(CCompareWindowDirector::kCmdSelectionChanged);
        return noErr;
    }
    return views::CallNextEventHandler(call, event);
}

void CCompareDialog::StartButtonClicked()
{
    fDirector->ProcessHICommand(fButtonCommand);
}

// Example: a folder is dropped while files are compared. The pop-up is set to folders first, then
// kCmdCompareWhat makes the director read it, empty the other side if that still shows a file, and
// check readiness. An item of the kind already chosen skips this and goes straight to the event at
// the end.
void CCompareDialog::ItemChanged(CCompareDropTarget* target)
{
    // A dropped item decides what is compared: a folder switches to folders, a file to files.
    const TFSSpec item = target->GetItem();
    if (item.IsValid() && item.Exists()) {
        const int16_t what =
            item.IsFolder() ? CCompareWindowDirector::kCompareFolders : CCompareWindowDirector::kCompareFiles;
        if (what != GetCompareWhat()) {
            SetCompareWhat(what);
            fDirector->ProcessHICommand(CCompareWindowDirector::kCmdCompareWhat);
        }
    }
    fDirector->HandleUserEventSelf(0x46536963);  // 'FSic'
}

int16_t CCompareDialog::GetCompareWhat() const
{
    return fWhat->currentIndex() == kFilesItem ? CCompareWindowDirector::kCompareFiles
                                               : CCompareWindowDirector::kCompareFolders;
}

void CCompareDialog::SetCompareWhat(int16_t what)
{
    fWhat->setCurrentIndex(what == CCompareWindowDirector::kCompareFiles ? kFilesItem : kFoldersItem);
}

void CCompareDialog::SetCompareFileOrFolders(int16_t what)
{
    const bool folders = what != CCompareWindowDirector::kCompareFiles;
    for (CCompareDropTarget* target : {fOriginal, fCopy}) {
        const TFSSpec& item = target->GetItem();
        if (!item.IsValid())
            continue;
        // An item that no longer exists counts as no folder. With folders chosen a vanished path
        // is cleared; with files chosen it stays, and the readiness check turns it down.
        const bool isFolder = item.Exists() && item.IsFolder();
        if (isFolder != folders) {
            // Quietly: the caller checks readiness next.
            auto handler = [] {};
            // ItemChanged would otherwise run for the clearing, and drop results and check
            // readiness while the other side is still unsorted. The handler put back has to match
            // the one BindItems sets.
            target->SetChangeHandler(handler);
            target->Clear();
            target->SetChangeHandler([this, target] { ItemChanged(target); });
        }
    }
}

bool CCompareDialog::SetComparedItems(int32_t which, const TFSSpec& item, const QString& shownName)
{
    CCompareDropTarget* target = which == CCompareWindowDirector::kWhichOriginal ? fOriginal
                                 : which == CCompareWindowDirector::kWhichCopy   ? fCopy
                                                                                 : nullptr;
    if (target == nullptr)
        return false;
    // A given name counts as a change even when the path is the same, so another disc opened at
    // the same place still shows its own name.
    const bool changed = !(target->GetItem() == item) || !shownName.isEmpty();
    if (changed)
        target->SetItem(item, shownName);
    return changed;
}

TFSSpec CCompareDialog::GetOriginalSpec() const
{
    return fOriginal->GetItem();
}

TFSSpec CCompareDialog::GetCopySpec() const
{
    return fCopy->GetItem();
}

bool CCompareDialog::GetIgnoreDSStoreSetting() const
{
    return fIgnore->isChecked();
}

// Ignored while the button means Stop, Cancel or OK, so a readiness check cannot grey out the way
// to end a compare.
void CCompareDialog::SetReadyToCompare(bool ready)
{
    if (fButtonCommand == CCompareWindowDirector::kCmdStart)
        fStart->setEnabled(ready);
}

void CCompareDialog::SetCompareStatus(int32_t status, bool modal)
{
    // The hints lie in the order of their statuses: kStatusSameItem gives string 17, the status
    // two above it 17 + 2 = 19. Other statuses clear the hint.
    fHintText =
        status >= CCompareWindowDirector::kStatusSameItem && status <= CCompareWindowDirector::kStatusNoCopy
            ? TCFString(kStrings, int16_t(kStrFirstHint + status - CCompareWindowDirector::kStatusSameItem))
            : TCFString();
    if (status == CCompareWindowDirector::kStatusHanded || status == CCompareWindowDirector::kStatusEndedWell)
        StopCompare(modal);
    else
        UpdateStatusString(true);
    // A ready check while results are shown keeps their count on the status line.
    if (fDirector->GetMismatchCount() > 0)
        UpdateMismatchCount();
    UpdateStatusString(false);
}

void CCompareDialog::SetItemsEnabled(bool enabled)
{
    for (QWidget* widget : std::initializer_list<QWidget*>{fWhat, fChooseOriginal, fChooseCopy, fOriginalDisc,
                                                           fCopyDisc, fIgnore, fOriginal, fCopy})
        widget->setEnabled(enabled);
}

void CCompareDialog::StartCompare(bool modal)
{
    {
        // The director calls this before it creates the thread, so the reset cannot wipe out
        // anything the new compare has posted.
        const std::lock_guard lock(fMutex);
        fPending = Posted();
    }
    fTaken = Posted();
    SetItemsEnabled(false);
    fSelectedFile->hide();
    SetProgress(-1, -1);
    fCurrentFile->clear();
    fCurrentFile->show();
    UpdateStatusString(true);
    if (modal) {
        ChangeWindowAttributes(0, kCloseBoxAttribute);
        fButtonCommand = CDialogDirector::kHICommandCancel;
        fStart->setText(TCFString(kStrings, kStrCancel).Ref());
        SetCancelHIButton(CHIView(fStart));
        SetTitle(TCFString(kStrings, kStrModalTitle));
    } else {
        fButtonCommand = CCompareWindowDirector::kCmdStop;
        fStart->setText(TCFString(kStrings, kStrStop).Ref());
    }
    fStart->setEnabled(true);
    fBusy->show();
    StartRepeating(kIdleSeconds);
}

// Copies the posts in one short lock, so the widgets are updated without holding up the worker.
// Flags are added to those not yet handled, while the numbers are plain replacements.
void CCompareDialog::TakePosted()
{
    const std::lock_guard lock(fMutex);
    fTaken.flags |= fPending.flags;
    fTaken.done = fPending.done;
    fTaken.total = fPending.total;
    fTaken.progress = fPending.progress;
    fTaken.jobSize = fPending.jobSize;
    fTaken.jobSizePosted = fPending.jobSizePosted;
    if (!(fPending.currentFile == fTaken.currentFile)) {
        fTaken.currentFile = fPending.currentFile;
        fTaken.flags |= kFilePosted;
    }
    // Only the flags are reset. The progress goes on summing, so deltas of 10 and 5 in different
    // passes show as 15, and jobSizePosted stays set, which keeps the bar up to date on each pass.
    fPending.flags = 0;
}

void CCompareDialog::StopCompare(bool modal)
{
    StopRepeating();
    TakePosted();
    // Forces the last count onto the status line even if an earlier pass has already used up the
    // flag.
    fTaken.flags |= kCountsPosted;
    // Cleanup marks the records as new before it calls here, so the table is refreshed at the end
    // even when nothing was added since the last pass.
    if (fDirector->UpdateMismatches())
        fTable->UpdateTable();
    UpdateMismatchCount();
    if (fTaken.flags & kCountsPosted)
        UpdateItemsCompleted(fTaken.done, fTaken.total);
    fTaken.flags = 0;
    if (modal) {
        // The results stay in view; the one button now confirms them.
        fButtonCommand = CDialogDirector::kHICommandOK;
        fStart->setText(TCFString(kStrings, kStrOK).Ref());
        SetDefaultHIButton(CHIView(fStart));
        return;
    }
    fSelectedFile->show();
    SetItemsEnabled(true);
    fProgress->hide();
    fBusy->hide();
    fCurrentFile->hide();
    fButtonCommand = CCompareWindowDirector::kCmdStart;
    fStart->setText(TCFString(kStrings, kStrStart).Ref());
    fStart->update();
}

void CCompareDialog::SetProgress(int32_t value, int32_t maximum)
{
    if (maximum < 0) {
        fProgress->hide();
        fBusy->show();
        return;
    }
    fBusy->hide();
    // A maximum of 0 becomes 1, because a Qt bar with the range 0 to 0 turns into a busy
    // indicator. The value is clamped since setValue ignores one out of range: 120 of 100 shows as
    // full.
    fProgress->setRange(0, std::max(maximum, 1));
    fProgress->setValue(std::clamp(value, 0, std::max(maximum, 1)));
    fProgress->show();
}

// The row count passed in is not used, as the table asks its storage. The list stays the
// director's; null takes both list and storage away from the table.
void CCompareDialog::SetResults(int32_t, std::vector<tMismatch>* list)
{
    {
        const std::lock_guard lock(fMutex);
        fTable->SetMismatchListing(list);
        fTable->SetTableStorage(list != nullptr ? new CCompareRowsStorage(fTable, fDirector) : nullptr, true);
    }
    fTable->UpdateTable();
    SetSelectedFile(nullptr);
}

int32_t CCompareDialog::GetSelectedItem()
{
    const std::lock_guard lock(fMutex);
    if (fTable->GetNumSelectedCells() != 1)
        return -1;
    return fTable->GetFirstSelectedIndex() - 1;
}

void CCompareDialog::SetSelectedFile(const TFSSpec* item)
{
    fSelectedFile->setText(item != nullptr ? item->GetFullPath().Ref() : QString());
}

void CCompareDialog::DoCopy()
{
    fTable->CopySelectionToScrap();
}

// Table rows count from 1, so five rows are the range 1 to 5. An empty table is skipped, as its
// range would run from 1 to 0.
void CCompareDialog::DoSelectAll()
{
    // Through the cells, so that the rows show their selection at once and the buttons hear of it.
    if (const int32_t rows = fTable->GetNumRows(); rows > 0)
        fTable->SelectCells(1, rows, false, true);
}

// Called on the compare thread, where widgets must not be touched. The first post makes SpendTime
// swap the busy indicator for the bar.
void CCompareDialog::SetTotalToDo(int32_t total)
{
    const std::lock_guard lock(fMutex);
    fPending.jobSize = total;
    fPending.jobSizePosted = true;
}

void CCompareDialog::UpdateProgress(int32_t delta)
{
    const std::lock_guard lock(fMutex);
    fPending.progress += delta;
}

void CCompareDialog::SetCurrentFile(const TFSSpec& file)
{
    const std::lock_guard lock(fMutex);
    fPending.currentFile = file;
    fPending.flags |= kFilePosted;
}

void CCompareDialog::SetItemsCompleted(int32_t done, int32_t total)
{
    const std::lock_guard lock(fMutex);
    fPending.done = done;
    fPending.total = total;
    fPending.flags |= kCountsPosted;
}

void CCompareDialog::SpendTime(const EventRecord&)
{
    TakePosted();
    if (fTaken.jobSizePosted)
        SetProgress(fTaken.progress, fTaken.jobSize);
    if (fDirector->UpdateMismatches()) {
        fTable->UpdateTable();
        UpdateMismatchCount();
    }
    if (fTaken.flags & kCountsPosted)
        UpdateItemsCompleted(fTaken.done, fTaken.total);
    if (fTaken.flags & kFilePosted)
        UpdateCurrentFile(fTaken.currentFile);
    fTaken.flags = 0;
    // Looked at after the posts are shown. Repeating stops before Cleanup, which may put up an
    // alert, so that no further pass comes in while it is open.
    const int32_t status = fDirector->GetCompareStatus();
    if (status == CCompareWindowDirector::kStatusStopped ||
        status == CCompareWindowDirector::kStatusFinished) {
        StopRepeating();
        fDirector->Cleanup();
    }
}

// Joins the hint, the count, the files done and the reason for an early end, leaving out what is
// empty. A complete compare without differences replaces them all with one sentence.
void CCompareDialog::UpdateStatusString(bool reset)
{
    if (reset) {
        fCountText = TCFString();
        fItemsText = TCFString();
    }
    if (fDirector->NoDifferences()) {
        fStatus->setText(TCFString(kStrings, GetCompareWhat() == CCompareWindowDirector::kCompareFiles
                                                 ? kStrFilesSame
                                                 : kStrFoldersSame)
                             .Ref());
        return;
    }
    QStringList parts;
    if (!fHintText.Ref().isEmpty())
        parts << fHintText.Ref();
    if (!fCountText.Ref().isEmpty())
        parts << fCountText.Ref() + ' ' + TCFString(kStrings, kStrFound).Ref();
    if (!fItemsText.Ref().isEmpty())
        parts << fItemsText.Ref();
    // A compare that a failure ended says what failed (a read error, where), not that it was stopped.
    if (fDirector->WasStopped() && fDirector->GetCompareStatus() == CCompareWindowDirector::kStatusHanded) {
        const TCFString failure = fDirector->GetFailureText();
        parts << (failure.IsEmpty() ? TCFString(kStrings, kStrStopped).Ref() : failure.Ref());
    }
    fStatus->setText(parts.join(' '));
}

void CCompareDialog::UpdateItemsCompleted(int32_t done, int32_t total)
{
    if (total != 0)
        fItemsText = TCFString(QString(TCFString(kStrings, kStrFilesDone).Ref())
                                   .replace("^1", QString::number(done))
                                   .replace("^2", QString::number(total)));
    else
        fItemsText = TCFString();
    UpdateStatusString(false);
}

void CCompareDialog::UpdateMismatchCount()
{
    const int32_t count = fDirector->GetMismatchCount();
    if (count == 1)
        fCountText = TCFString(kCountStrings, kStrCountOne);
    else if (count == 0)
        fCountText = TCFString();
    else
        fCountText = TCFString(
            QString(TCFString(kCountStrings, kStrCountMany).Ref()).replace("^0", QString::number(count)));
    UpdateStatusString(false);
}

void CCompareDialog::UpdateCurrentFile(const TFSSpec& item)
{
    const QString text = GetCompareWhat() == CCompareWindowDirector::kCompareFiles
                             ? TCFString(kStrings, kStrComparingFiles).Ref()
                             : TCFString(kStrings, kStrComparingFile).Ref() + item.GetName().Ref();
    // The 80 pixel floor keeps some text when the label has not been laid out yet: a width of 30
    // is taken as 80. Cutting in the middle keeps the start and the end of the name.
    fCurrentFile->setText(
        fCurrentFile->fontMetrics().elidedText(text, Qt::ElideMiddle, std::max(80, fCurrentFile->width())));
}

QString CCompareDialog::GetStatusText() const
{
    return fStatus->text();
}

void CCompareDialog::UpdatePaths()
{
    fOriginal->update();
    fCopy->update();
}

// An item may have been deleted or moved while another window was in front, so readiness is
// checked anew. Results stay, and a running compare is left alone.
void CCompareDialog::Activate()
{
    CNibDialog::Activate();
    if (fDirector->GetCompareStatus() != CCompareWindowDirector::kStatusRunning)
        fDirector->CheckIfReadyToCompare(false);
}

// The compare thread has to be finished before the discs go, as it may be reading one, and before
// the base closes the window it posts to.
void CCompareDialog::Close()
{
    StopRepeating();
    fDirector->WillClose();
    fDirector->DoStopCompare();
    fDirector->ReleaseDiscsIfLast();
    CNibDialog::Close();
}
