/*
 * Shows the lists of a media source in an upper pane and the contents of the chosen list in a
 * lower one. The upper pane has two forms, a pop-up when it is low and a table when it is high,
 * and fPopupMode decides which of them is asked for the selection. A choice in either form ends in
 * PlaylistChanged, which shows the matching lower table, points its storage at the list and, if
 * asked, tells the notify client. Changes in the source come back through SourceChangedCB and
 * rebuild the lists. CreateSubviews has to run before FinishCreate, which hands the source to the
 * storages.
 */
#include "browser/ui/frame/TMediaBrowserSubViewDivider.h"

#include "browser/ui/frame/CMediaBrowserTestTable.h"
#include "browser/ui/storage/CMediaBrowserPlaylistStorage.h"
#include "core/LException.h"
#include "core/prefs/CPreferences.h"
#include "core/threads/COneShot.h"
#include "views/graphics/CGContext.h"
#include "views/nib/UIBCarbonRuntime.h"

#include <QAbstractButton>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {

constexpr const char* kNib = "MediaBrowser";
constexpr const char* kSelectionContainer = "MBSourceSelection";

// Fills its pane and follows its size.
void FitAndBind(const CHIView& view)
{
    view.FitToEnclosure(true, true);
    view.Bind(0, 3, CHIView::Null);
}

// A container that fills its pane; the table made in it follows its size by binding too.
QWidget* MakeContainer(QWidget* pane, THIViewID id)
{
    auto* container = new QWidget(pane);
    CHIView(container).SetHIViewID(id);
    FitAndBind(CHIView(container));
    return container;
}

// Each source has its own preference, named by its four-character key after the fixed text.
// Changing that text would lose the positions users have already saved.
TCFString SplitKey(uint32_t key)
{
    return TCFString("media browser split pos ") + TCFString(platform::FourCharText(int32_t(key)));
}

}  // namespace

// The double click on a list of lists opens it once the click is over, since opening hides the table
// that was clicked. It deletes itself after it ran.
class SwitchLowerTableOneShot : public COneShot {
public:
    SwitchLowerTableOneShot(QWidget* divider, STableIndex row) : fDivider(divider), fRow(row) {}
    // The divider's widget may be deleted between the click and this call; the QPointer is then
    // null and nothing happens.
    void Perform() override
    {
        if (fDivider)
            if (auto* divider =
                    GetTViewFromControl<TMediaBrowserSubViewDivider>(CHIView(fDivider.data()), false))
                divider->DoDoubleClickInListTable(fRow);
    }

private:
    QPointer<QWidget> fDivider;
    STableIndex fRow = 0;
};

TMediaBrowserSubViewDivider::TMediaBrowserSubViewDivider(QWidget* view) : THorizontalDividerView(view) {}

TMediaBrowserSubViewDivider::~TMediaBrowserSubViewDivider()
{
    // Saves fSplit, the height last restored or dragged to, and not the present size of the pane.
    // The fraction is dropped, so 123.7 is stored as 123. This needs the source's key and so comes
    // before the source is released.
    if (fSource != nullptr)
        StoreSplitPosition(fSource->GetThumbnailCreatorKey(), std::trunc(fSplit));
    // The tables' storages read the source: they go first.
    for (QWidget* table : {fListTableView.data(), fItemTableView.data(), fListOfListsTableView.data()})
        if (table != nullptr)
            if (auto* object = GetTViewFromControl<TTableView>(CHIView(table), false))
                object->SetTableStorage(nullptr, true);
    // Done here and not left to the base destructor, because a closing report calls
    // GetItemStorage, which this class still answers at this point.
    StopAndClosePreview();
    fSource.reset();
}

// Without a stored position the subview starts in its compact form, at kPopupHeight.
float TMediaBrowserSubViewDivider::StoredSplitPosition(uint32_t key)
{
    int32_t position = int32_t(kPopupHeight);
    if (!CPreferences::RestoreNamedSInt32(position, SplitKey(key)))
        return kPopupHeight;
    return float(position);
}

void TMediaBrowserSubViewDivider::StoreSplitPosition(uint32_t key, float position)
{
    CPreferences::SaveNamedSInt32(int32_t(position), SplitKey(key));
}

// Keeps a drag from resting between the two forms: below kSnapBelow the pane drops to the pop-up's
// height, from there up to kTableThreshold it rises to the threshold, and larger heights pass
// unchanged. HandleSubview1BoundsChanged switches forms at exactly these two heights.
float TMediaBrowserSubViewDivider::SnappedHeight(float height)
{
    if (height < kSnapBelow)
        return kPopupHeight;
    if (height < kTableThreshold)
        return kTableThreshold;
    return height;
}

void TMediaBrowserSubViewDivider::CreateSubviews()
{
    THorizontalDividerView::CreateSubviews();
    fSource.reset(CreateMediaSource());
}

bool TMediaBrowserSubViewDivider::Restrict(float& size1, float& size2)
{
    bool changed = THorizontalDividerView::Restrict(size1, size2);
    // Snapping applies only while the user drags; sizes set by the program are left to the base
    // class. The total is kept: if 50 and 350 are offered and 50 snaps to 80, the lower pane gets
    // 320.
    if (IsTracking()) {
        const float total = size1 + size2;
        const float snapped = SnappedHeight(size1);
        if (snapped != size1) {
            size1 = snapped;
            size2 = total - snapped;
            changed = true;
        }
    }
    return changed;
}

// Makes one of the two tables that share the lower pane, each in its own container, so that
// PlaylistChanged can swap them by showing one container and hiding the other. The list-of-lists
// table starts hidden.
TMediaBrowserTable* TMediaBrowserSubViewDivider::CreateContentTable(bool listsOfLists)
{
    QWidget* pane = GetSubview2().Get();
    QWidget* container = MakeContainer(pane, listsOfLists ? kListOfListsContainerID : kItemContainerID);
    container->setVisible(!listsOfLists);
    CMediaBrowserTestTable* table =
        CMediaBrowserTestTable::Create(CHIView(container), listsOfLists ? kListOfListsTableID : kItemTableID);
    table->SetRowHeight(listsOfLists ? CMediaBrowserTestTable::kRowHeight
                                     : CMediaBrowserTestTable::kItemRowHeight);
    table->SetSupportsColumnDragging(true);
    AddColumnsToTable(table, listsOfLists ? kListOfListsTable : kItemTable);
    // The storage reads fSource without owning it, and reports changes to SourceChangedCB with
    // this divider as the data. Both must therefore outlive the storage, which the destructor
    // ensures by removing the storages first.
    table->SetTableStorage(new CMediaBrowserStorage(table, fSource.get(), &SourceChangedCB, this, true, -1),
                           true);
    table->SetContextualMenuProvider(this);
    table->UpdateTable();
    table->Show();
    HIViewFocusFixAttachment::FixHIViewFocus(table->GetCHIView());
    (listsOfLists ? fListOfListsTableView : fItemTableView) = table->GetView();
    return table;
}

// Builds both forms of the upper pane whatever the height, so that a later drag only has to show
// one and hide the other. The lower tables come after them, and BuildPlaylistMenu runs last
// because it fills the pop-up and loads the first contents into tables that must exist by then.
void TMediaBrowserSubViewDivider::FinishCreate()
{
    const uint32_t key = fSource != nullptr ? fSource->GetThumbnailCreatorKey() : 0;
    fSplit = StoredSplitPosition(key);
    minSize1 = kPopupHeight;
    maxSize1 = kMaxPaneHeight;
    minSize2 = kMinLowerHeight;
    maxSize2 = kMaxPaneHeight;
    SetSize1(fSplit);
    // Asks BoundsChanged to apply the stored split once more when the real size arrives.
    fSplitPending = true;
    fPopupMode = fSplit < kTableThreshold;

    QWidget* upper = GetSubview1().Get();
    // The compact form: the pop-up of lists and the eject button.
    try {
        CHIView selection = UIBCarbonRuntime::CreateContainerViewFromNib(
            TCFString(kNib), TCFString(kSelectionContainer), nullptr, 0);
        selection.SetHIViewID(kSelectionContainerID);
        selection.Get()->setParent(upper);
        FitAndBind(selection);
        fSelectionContainer = selection.Get();
        fPopup = qobject_cast<QComboBox*>(selection.FindSubview(kListPopupID, false).Get());
        fEject = selection.FindSubview(kEjectButtonID, false).Get();
    } catch (const LException&) {
        // Without the nib's strip the subview keeps to its list table.
    }
    if (fPopup) {
        // QComboBox sends activated only for a choice by the user, not for setCurrentIndex, so
        // code that changes the pop-up itself has to call PlaylistChanged on its own.
        QObject::connect(fPopup.data(), qOverload<int>(&QComboBox::activated), fPopup.data(), [this](int) {
            PlaylistChanged(true);
            ReadPopupIntoCurrentList();
        });
    }
    if (auto* eject = qobject_cast<QAbstractButton*>(fEject.data()))
        QObject::connect(eject, &QAbstractButton::clicked, eject, [this] { DoEject(); });
    if (fSelectionContainer)
        fSelectionContainer->setVisible(fPopupMode);
    if (fEject)
        fEject->setVisible(fPopupMode);

    // The full form: the table of lists.
    fListContainer = MakeContainer(upper, kListTableContainerID);
    fListContainer->setVisible(!fPopupMode);
    CMediaBrowserTestTable* lists =
        CMediaBrowserTestTable::Create(CHIView(fListContainer.data()), kListTableID);
    lists->SetTableStorage(new CMediaBrowserPlaylistStorage(lists, fSource.get(), nullptr, this), true);
    lists->SetSupportsColumnDragging(true);
    lists->SetContextualMenuProvider(this);
    AddColumnsToTable(lists, kListTable);
    lists->UpdateTable();
    lists->Show();
    HIViewFocusFixAttachment::FixHIViewFocus(lists->GetCHIView());
    fListTable = lists;
    // ProcessHICommand recognises this table's selection events by fListTableView, so it is set
    // before the first row is selected.
    fListTableView = lists->GetView();
    if (!fPopupMode && lists->GetNumRows() > 0)
        lists->SelectCell(1, false, false);
    fPopupMode = fSplit < kTableThreshold;

    fItemTable = CreateContentTable(false);
    if (NeedListTable())
        fListOfListsTable = CreateContentTable(true);

    fCurrentList = kMediaBrowserNoList;
    BuildPlaylistMenu(true);
    if (fPopupMode)
        ReadPopupIntoCurrentList();
}

// fCurrentList remembers the pop-up's list so that BuildPlaylistMenu can find it again after a
// refill. In the table form it is set to kMediaBrowserNoList.
void TMediaBrowserSubViewDivider::ReadPopupIntoCurrentList()
{
    Int64 list = kMediaBrowserNoList;
    if (fPopupMode)
        GetSelectedPlaylist(&list, nullptr, false);
    fCurrentList = list;
}

void TMediaBrowserSubViewDivider::BuildPlaylistMenu(bool selectFirst)
{
    // Taken before anything is rebuilt, because SelectedPlaylist below overwrites fCurrentList.
    const Int64 saved = fCurrentList;
    const long count = fSource != nullptr ? fSource->GetNumLists(true) : 0;
    if (fPopup) {
        // Clearing and refilling would otherwise send index changes for each half-built state.
        const QSignalBlocker quiet(fPopup.data());
        fPopup->clear();
        for (long i = 0; i < count; ++i) {
            // Each level of nesting adds three spaces: a list at level 2 gets six, and a negative
            // level counts as 0.
            const Int64 id = fSource->GetListID(i, true);
            // List names are shown as they are.
            const QString indent(int(std::max<long>(0, fSource->GetListIndent(id, true))) * 3,
                                 QLatin1Char(' '));
            QIcon icon = fSource->GetListIcon(id).Icon();
            if (icon.isNull())
                if (const TCGImage image = fSource->GetListImage(id); image)
                    icon = QIcon(QPixmap::fromImage(*image.Get()));
            fPopup->addItem(icon, indent + fSource->GetListTitle(id).Ref());
        }
        if (selectFirst && count > 0)
            fPopup->setCurrentIndex(0);
        fPopup->setEnabled(count > 1);
        fPopup->update();
    }
    if (fListTable != nullptr)
        if (TTableStorage* storage = fListTable->GetTableStorage())
            storage->UpdateTable();
    PlaylistChanged(true);
    // The refilled pop-up stands on its first entry, so the earlier list is looked up again. With
    // lists 10, 20 and 30 and 20 saved, 10 is showing and 20 gets selected without a notice. If 20
    // has gone, the second comparison still differs and the first list is chosen, this time with a
    // notice.
    if (fPopupMode && !selectFirst) {
        Int64 shown = kMediaBrowserNoList;
        GetSelectedPlaylist(&shown, nullptr, false);
        if (shown != saved)
            SelectedPlaylist(saved, false);
        shown = kMediaBrowserNoList;
        GetSelectedPlaylist(&shown, nullptr, false);
        if (shown != saved)
            SelectedPlaylist(kMediaBrowserNoList, true);
    }
}

void TMediaBrowserSubViewDivider::SwitchUpperView(bool popup)
{
    if (fSelectionContainer)
        fSelectionContainer->setVisible(popup);
    // The eject button is only hidden here. Showing it is up to PlaylistChanged, which knows
    // whether the chosen list can be ejected.
    if (fEject && !popup)
        fEject->setVisible(false);
    if (fListContainer)
        fListContainer->setVisible(!popup);
}

// Climbs from the table's widget towards the divider until it meets one of the three container
// IDs; a null table gives null, so callers may pass a table that was not made.
QWidget* TMediaBrowserSubViewDivider::ContainerOf(TMediaBrowserTable* table) const
{
    if (table == nullptr)
        return nullptr;
    // The table sits in a scroll arrangement inside its container.
    QWidget* at = table->GetView();
    const THIViewID ids[] = {kListTableContainerID, kItemContainerID, kListOfListsContainerID};
    for (; at != nullptr && at != GetView(); at = at->parentWidget())
        for (const THIViewID& id : ids)
            if (CHIView(at).GetHIViewID() == id)
                return at;
    return nullptr;
}

bool TMediaBrowserSubViewDivider::TableIsVisible(TMediaBrowserTable* table) const
{
    QWidget* container = ContainerOf(table);
    // isHidden tests the container's own flag. A table in the form now in use thus counts as
    // visible even while the whole subview or its window is not on the screen.
    return container != nullptr && !container->isHidden();
}

CMediaBrowserStorage* TMediaBrowserSubViewDivider::StorageOf(TMediaBrowserTable* table) const
{
    return table != nullptr ? dynamic_cast<CMediaBrowserStorage*>(table->GetTableStorage()) : nullptr;
}

// Brings the lower pane in line with the upper one. With no list selected, or several, the list
// stays kMediaBrowserNoList and the item table is given that. Playing stops first, since the
// playing row belongs to the contents about to be replaced.
void TMediaBrowserSubViewDivider::PlaylistChanged(bool notify)
{
    DoStop();
    Int64 id = kMediaBrowserNoList;
    bool listOfLists = false;
    GetSelectedPlaylist(&id, &listOfLists, false);
    if (QWidget* items = ContainerOf(fItemTable))
        items->setVisible(!listOfLists);
    if (QWidget* lists = ContainerOf(fListOfListsTable))
        lists->setVisible(listOfLists);
    TMediaBrowserTable* table = listOfLists ? fListOfListsTable : fItemTable;
    if (CMediaBrowserStorage* storage = StorageOf(table)) {
        table->PreserveSelection();
        // Setting the same list again would reload the table for nothing, so repeated calls for
        // one list leave its rows alone.
        if (storage->GetCurrentList() != id) {
            storage->SetSourceList(id);
            table->UpdateTable();
        }
    }
    if (fPopupMode && fEject)
        fEject->setVisible(id != kMediaBrowserNoItem && id != kMediaBrowserNoList && fSource != nullptr &&
                           fSource->ListCanBeEjected(id, true));
    // Callers pass false when the list is merely being restored or shown in the other form, which
    // leaves the client and the filter alone.
    if (notify) {
        if (GetNotifyClient() != nullptr)
            GetNotifyClient()->PlaylistHasChanged(id, true);
        DoFilter(TCFString());
    }
}

// Returns early without touching the results when nothing is selected, so callers must set their
// defaults beforehand. With three rows selected in the table, the call yields nothing unless
// firstOfSeveral is set, and then it yields the first. The pop-up has at most one choice and
// ignores that argument.
void TMediaBrowserSubViewDivider::GetSelectedPlaylist(Int64* list, bool* listOfLists, bool firstOfSeveral)
{
    Int64 id = kMediaBrowserNoList;
    if (fPopupMode) {
        if (!fPopup || fSource == nullptr || fPopup->currentIndex() < 0)
            return;
        id = fSource->GetListID(fPopup->currentIndex(), true);
    } else {
        CMediaBrowserStorage* storage = StorageOf(fListTable);
        if (storage == nullptr)
            return;
        const int32_t selected = fListTable->GetNumSelectedCells();
        if (selected != 1 && !firstOfSeveral)
            return;
        if (firstOfSeveral && selected < 1)
            return;
        id = storage->GetItemID(fListTable->GetFirstSelectedIndex());
    }
    if (list != nullptr)
        *list = id;
    if (listOfLists != nullptr && fSource != nullptr)
        *listOfLists = fSource->IsListList(id);
}

void TMediaBrowserSubViewDivider::SelectedPlaylist(Int64 list, bool notify)
{
    if (fPopupMode) {
        if (fSource == nullptr || !fPopup)
            return;
        const long count = fSource->GetNumLists(true);
        long found = -1;
        if (list != kMediaBrowserNoList)
            for (long i = 0; i < count && found < 0; ++i)
                if (fSource->GetListID(i, true) == list)
                    found = i;
        {
            const QSignalBlocker quiet(fPopup.data());
            // A list that is not there falls back to the first entry, or to -1 when there are no
            // lists.
            fPopup->setCurrentIndex(found >= 0 ? int(found) : (count > 0 ? 0 : -1));
        }
        // After a fallback the client is told even if the caller asked for silence, because the
        // list shown is not the one requested.
        PlaylistChanged(found >= 0 ? notify : true);
        ReadPopupIntoCurrentList();
        return;
    }
    CMediaBrowserStorage* storage = StorageOf(fListTable);
    if (storage == nullptr)
        return;
    fListTable->DeselectAll(false);
    if (list == kMediaBrowserNoList) {
        PlaylistChanged(true);
        return;
    }
    for (STableIndex row = 1; row <= storage->GetNumItems(); ++row)
        if (storage->GetItemID(row) == list) {
            // With notify, the table's selection event is what leads to PlaylistChanged, through
            // ProcessHICommand. Without it, PlaylistChanged is called directly so that the lower
            // pane still follows.
            fListTable->SelectCell(row, false, notify);
            if (!notify)
                PlaylistChanged(false);
            return;
        }
}

void TMediaBrowserSubViewDivider::DoDoubleClickInListTable(STableIndex row)
{
    // This runs some time after the click, so it checks again that a list of lists is still
    // selected.
    bool listOfLists = false;
    GetSelectedPlaylist(nullptr, &listOfLists, false);
    CMediaBrowserStorage* storage = StorageOf(fListOfListsTable);
    if (storage == nullptr || !listOfLists)
        return;
    const Int64 id = storage->GetItemID(row);
    // A change of list preserves and restores the item table's selection. Clearing it before and
    // after the switch makes the opened list start with nothing selected.
    if (fItemTable != nullptr)
        fItemTable->DeselectAll(false);
    SelectedPlaylist(id, true);
    if (fItemTable != nullptr)
        fItemTable->DeselectAll(false);
}

void TMediaBrowserSubViewDivider::DoDoubleClickInItemTable(STableIndex row)
{
    bool listOfLists = false;
    GetSelectedPlaylist(nullptr, &listOfLists, false);
    CMediaBrowserStorage* storage = StorageOf(fItemTable);
    if (storage == nullptr || listOfLists)
        return;
    OpenPlaylistItem(storage->GetItemID(row));
}

void TMediaBrowserSubViewDivider::OpenPlaylistItem(Int64)
{
    // DoPlay works as a toggle, so a Play command that reached it while another item was playing
    // would only stop that one.
    DoStop();
    SendCommand(mbcommands::kPlay);
}

void TMediaBrowserSubViewDivider::DoEject()
{
    if (!fPopupMode || fSource == nullptr)
        return;
    Int64 id = kMediaBrowserNoList;
    GetSelectedPlaylist(&id, nullptr, false);
    if (id != kMediaBrowserNoList && id != kMediaBrowserNoItem)
        fSource->DoEjectList(id);
}

// Registered with the storages in CreateContentTable, where data is the divider. Passing false
// keeps the user's list where it still exists.
void TMediaBrowserSubViewDivider::SourceChangedCB(Int64, void* data)
{
    if (auto* divider = static_cast<TMediaBrowserSubViewDivider*>(data))
        divider->BuildPlaylistMenu(false);
}

void TMediaBrowserSubViewDivider::DoFilter(const TCFString& text)
{
    bool listOfLists = false;
    GetSelectedPlaylist(nullptr, &listOfLists, false);
    TMediaBrowserTable* table = listOfLists ? fListOfListsTable : fItemTable;
    if (CMediaBrowserStorage* storage = StorageOf(table)) {
        // Filtering changes which rows exist and their numbers, so the selection is saved before
        // it and restored only after the table has been rebuilt.
        table->PreserveSelection();
        storage->Filter(text);
        table->UpdateTable();
        table->RestoreSelection();
    }
}

void TMediaBrowserSubViewDivider::DoCheckForUpdates()
{
    if (fSource != nullptr)
        fSource->CheckForUpdate();
}

void TMediaBrowserSubViewDivider::DoShowHide(bool show)
{
    TMediaBrowserSubView::DoShowHide(show);
    GetView()->setVisible(show);
}

std::unique_ptr<CMediaBrowserDropData> TMediaBrowserSubViewDivider::CreateDropDataFromSelection()
{
    // The lower tables are asked before the upper one, so the list table supplies the data only
    // when neither lower table is visible. The first visible table decides, even if its answer is
    // null.
    for (TMediaBrowserTable* table : {fItemTable, fListOfListsTable, fListTable})
        if (table != nullptr && TableIsVisible(table))
            return table->CreateDropDataFromSelection();
    return nullptr;
}

std::unique_ptr<CMediaBrowserDropData> TMediaBrowserSubViewDivider::CreateDropDataFromPlaylistSelection()
{
    if (fListTable != nullptr && TableIsVisible(fListTable))
        return fListTable->CreateDropDataFromSelection();
    return nullptr;
}

bool TMediaBrowserSubViewDivider::CanPlaySelection()
{
    return fItemTable != nullptr && TableIsVisible(fItemTable) && fItemTable->GetNumSelectedCells() == 1;
}

bool TMediaBrowserSubViewDivider::HasSelection()
{
    if (fItemTable != nullptr && TableIsVisible(fItemTable))
        return fItemTable->HaveSelection();
    if (fListOfListsTable != nullptr && TableIsVisible(fListOfListsTable))
        return fListOfListsTable->HaveSelection();
    return false;
}

QMenu* TMediaBrowserSubViewDivider::CopyContextualMenuForView(CGPoint where, TViewPlus* view, bool)
{
    // The caller's flag is ignored: any view other than the item table gets the menu for lists.
    return TMediaBrowserSubView::CopyContextualMenuForView(where, view, view != fItemTable);
}

STableIndex TMediaBrowserSubViewDivider::GetFirstSelectedIndex()
{
    // Answers only for the visible item table, as GetItemStorage does, so that a row and the
    // storage it is looked up in belong together. A 0 makes DoPlay and DoRevealInFinder do
    // nothing.
    if (fItemTable != nullptr && TableIsVisible(fItemTable))
        return fItemTable->GetFirstSelectedIndex();
    return 0;
}

CMediaBrowserStorage* TMediaBrowserSubViewDivider::GetItemStorage()
{
    return TableIsVisible(fItemTable) ? StorageOf(fItemTable) : nullptr;
}

void TMediaBrowserSubViewDivider::GetPreviewStartRect(QRect* rect)
{
    if (rect == nullptr)
        return;
    *rect = QRect();
    auto* table =
        dynamic_cast<CMediaBrowserTestTable*>(TableIsVisible(fItemTable) ? fItemTable : fListOfListsTable);
    // Rounds outwards to whole pixels: an extent from 10.3 to 20.6 becomes 10 to 21. If the
    // rectangle stays empty, DoPlayFile starts from the front window's instead.
    if (table != nullptr)
        *rect = table->GetRepresentativeGlobalRectForSelectedCell().ToQRectF().toAlignedRect();
}

void TMediaBrowserSubViewDivider::Draw(const QRegion& region, CGContext* context)
{
    THorizontalDividerView::Draw(region, context);
    if (context == nullptr || !GetView()->isActiveWindow())
        return;
    // The focus ring goes around the pane whose visible table has the keyboard.
    const auto focused = [this](TMediaBrowserTable* table) {
        return table != nullptr && TableIsVisible(table) && table->GetView()->hasFocus();
    };
    CHIView pane;
    if (focused(fListTable))
        pane = GetSubview1();
    else if (focused(fItemTable) || focused(fListOfListsTable))
        pane = GetSubview2();
    if (!pane)
        return;
    QPainter& painter = context->Painter();
    painter.save();
    QPen ring(GetView()->palette().color(QPalette::Highlight), 2);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    // The rectangle lies 1 outside the pane and the pen is 2 wide, so the ring covers the strip
    // from 0 to 2 outside the edge and stays off the pane's contents.
    painter.drawRect(pane.Frame().ToQRectF().adjusted(-1, -1, 1, 1));
    painter.restore();
}

void TMediaBrowserSubViewDivider::BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after)
{
    THorizontalDividerView::BoundsChanged(attributes, before, after);
    if (IsTracking() || !fSplitPending)
        return;
    // The panes were laid out for a provisional size first: once the sizes have settled, the stored
    // split comes back and the panes' contents fill them again.
    QPointer<QWidget> view = GetView();
    QTimer::singleShot(0, view, [this, view] {
        // Several size changes can each queue this call. The first to run clears fSplitPending and
        // the rest return here; a drag in the meantime clears it too, so the user's height is not
        // overridden.
        if (!view || !fSplitPending || IsTracking())
            return;
        fSplitPending = false;
        SetSize1(fSplit);
        // The lower pane starts one bar below the upper one and keeps its far edge.
        const TRect upper = GetSubview1().Frame();
        const TRect lower = GetSubview2().Frame();
        const float start = upper.MaxY() + kGap + 2 * kPaneInset;
        // A lower pane from 100 to 400 with a start of 130 becomes 130 to 400, 270 high. If the
        // start lies at or beyond the far edge, the frame is left alone, as the height would not
        // be positive.
        if (lower.MaxY() > start)
            GetSubview2().SetFrame(TRect(lower.MinX(), start, lower.Width(), lower.MaxY() - start));
        for (QWidget* container : {fSelectionContainer.data(), fListContainer.data(), ContainerOf(fItemTable),
                                   ContainerOf(fListOfListsTable)})
            if (container != nullptr)
                CHIView(container).FitToEnclosure(true, true);
    });
}

OSStatus TMediaBrowserSubViewDivider::GetRegion(int16_t part, QRegion& region)
{
    if (part != -1)
        return eventNotHandledErr;
    // Room for the focus rings around the panes.
    region = QRegion(Frame().ToQRectF().toAlignedRect().adjusted(-int(kFocusRingRoom), -int(kFocusRingRoom),
                                                                 int(kFocusRingRoom), int(kFocusRingRoom)));
    return noErr;
}

// Changes the form of the upper pane while the user drags. In both directions the selection is
// read before fPopupMode changes and set after it, because GetSelectedPlaylist and
// SelectedPlaylist use whichever form that flag names. Heights between kPopupHeight and
// kTableThreshold keep the present form.
OSStatus TMediaBrowserSubViewDivider::HandleSubview1BoundsChanged(views::HICallRef call, TCarbonEvent& event)
{
    const OSStatus status = THorizontalDividerView::HandleSubview1BoundsChanged(call, event);
    if (!IsTracking())
        return status;
    const float height = GetSubview1().Frame().Height();
    if (fPopupMode && height >= kTableThreshold) {
        Int64 id = kMediaBrowserNoList;
        bool listOfLists = false;
        GetSelectedPlaylist(&id, &listOfLists, true);
        fPopupMode = false;
        SwitchUpperView(false);
        if (listOfLists)
            id = kMediaBrowserNoList;
        SelectedPlaylist(id, listOfLists);
    } else if (!fPopupMode && height <= kPopupHeight) {
        Int64 id = kMediaBrowserNoList;
        // With exactly one row selected the pop-up shows the same list, so the client needs no
        // notice. With none or several selected, the contents change and it must be told.
        const bool notify = !(fListTable != nullptr && fListTable->GetNumSelectedCells() == 1);
        GetSelectedPlaylist(&id, nullptr, true);
        fPopupMode = true;
        SwitchUpperView(true);
        SelectedPlaylist(id, notify);
    }
    fSplit = height;
    // The user's height replaces the stored split, so a restore still waiting in BoundsChanged is
    // called off.
    fSplitPending = false;
    return status;
}

bool TMediaBrowserSubViewDivider::ValidateHICommand(const HICommandExtended& command)
{
    // Decided here and not passed on, so that the command is enabled only while the table of lists
    // has a selection.
    if (command.commandID == mbcommands::kAddListToDefault)
        return fListTable != nullptr && fListTable->HaveSelection();
    return TMediaBrowserSubView::ValidateHICommand(command) ||
           THorizontalDividerView::ValidateHICommand(command);
}

OSStatus TMediaBrowserSubViewDivider::ProcessHICommand(HICommandExtended& command, views::HICallRef call,
                                                       TCarbonEvent& event)
{
    switch (command.commandID) {
    case mbcommands::kAddItemsTo:
    case mbcommands::kAddListTo:
        if (GetNotifyClient() != nullptr)
            GetNotifyClient()->DropSelectedItemsOnDestination(TakeDestinationOfCommand(command),
                                                              command.commandID == mbcommands::kAddListTo);
        return noErr;
    case mbcommands::kAddListToDefault:
        if (GetNotifyClient() != nullptr)
            GetNotifyClient()->DropSelectedItemsOnDestination(0, true);
        return noErr;
    case mbcommands::kEjectList: DoEject(); return noErr;
    case mbcommands::kListPopup:
        PlaylistChanged(true);
        ReadPopupIntoCurrentList();
        return noErr;
    case tableevents::kSelectionChanged:
        // Only the table of lists drives the lower pane; selection changes in the other tables are
        // reported as not handled.
        if (fListTableView && command.control == fListTableView) {
            PlaylistChanged(true);
            return noErr;
        }
        return eventNotHandledErr;
    case tableevents::kDoubleClicked: {
        int32_t row = 0;
        EventParamValue value;
        if (event.GetParameter(tableevents::kParamRow, tableevents::kTypeRow, value) == noErr)
            if (const auto* number = std::get_if<int32_t>(&value))
                row = *number;
        // Opening a list hides the very table that is still handling this click, so the work is
        // deferred. A double click in the item table hides nothing and is handled at once.
        if (fListOfListsTableView && command.control == fListOfListsTableView) {
            (new SwitchLowerTableOneShot(GetView(), row))->Run();
            return noErr;
        }
        if (fItemTableView && command.control == fItemTableView) {
            DoDoubleClickInItemTable(row);
            return noErr;
        }
        return eventNotHandledErr;
    }
    default: return THorizontalDividerView::ProcessHICommand(command, call, event);
    }
}
