/*
 * Shows a volume builder's tree as a sortable list and lets the user rename, remove, inspect and
 * flag its items. Rows map to node numbers, and nodes map through the manager to a directory and
 * index in the builder, which holds the real data. An edit changes the builder first, then tells
 * the owner, then rebuilds or repaints the rows. Node numbers can shift with a rebuild, so an item
 * being edited is remembered by its unique ID in fEditUniqueID. Key, menu and mouse handlers run
 * most edits inside ReportFailures, which turns an LException into an alert.
 */
#include "mainwindow/CISOBuilderPane.h"

#include "mainwindow/CInfoSheet.h"

#include "builders/CHFSBuilder.h"
#include "builders/ISONames.h"
#include "builders/UISOBuilder.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/Formatting.h"
#include "core/ui/UCarbon.h"
#include "core/ui/UMessenger.h"
#include "platform/windowing/Events.h"
#include "platform/windowing/MenuUtils.h"
#include "views/dnd/CDropArea.h"
#include "views/skins/UAlertSound.h"
#include "views/tables/TTableViewCell.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace {

// Items of the kEmptyTableStrings list; GetEmptyTableText picks one by the kind of disc.
constexpr int16_t kEmptyTextItem = 1;
constexpr int16_t kEmptyMP3Item = 5;
constexpr int16_t kEmptyVideoTSItem = 6;
constexpr int16_t kEmptyPhotoItem = 8;
constexpr int16_t kColumnTitles = 8149;
constexpr int32_t kNameWidth = 320;
constexpr int32_t kCheckWidth = 44;
constexpr int32_t kSizeWidth = 96;
// A hidden hybrid column stays in the table at this width, so showing it is just a change of
// width.
constexpr int32_t kHiddenWidth = 1;
// Taken from 1 to give the alpha of the empty-list text, so 0.4 draws it at 0.6.
constexpr float kEmptyTextGrey = 0.4f;
constexpr int32_t kIconAndGap = 22;
// Items 3 to 6 of this string list are the titles of the contextual menu.
constexpr int16_t kOwnStrings = 8204;
constexpr int16_t kNewFolderMenuItem = 3;
constexpr int16_t kRenameMenuItem = 4;
constexpr int16_t kRemoveMenuItem = 5;
constexpr int16_t kInfoMenuItem = 6;

// The folder that holds a record's item and the item's index there.
std::pair<CISODir*, int32_t> Position(const tISOManagerNode& r)
{
    // A nonzero index already names an entry of the directory, and a record without a directory
    // has no place to look up, so both go back unchanged.
    if (r.index != 0 || r.directory == nullptr)
        return {r.directory, r.index};
    // Index 0 stands for the directory itself, so its place is found in its parent: (folder, 0)
    // becomes (parent, the folder's index there).
    return {r.directory->GetParent(), r.directory->GetIndexInParent()};
}

// Ends an edit with Escape (dropping the typing) or Return (committing it).
class EditKeys : public QObject {
public:
    // Parented to the pane's view because installEventFilter does not take ownership of the
    // filter.
    explicit EditKeys(CISOBuilderPane* pane) : QObject(pane->GetView()), fPane(pane) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // False lets the event go on to the field, so ordinary typing still works.
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape)
            fPane->StopInlineEdit(true);
        else if (key == Qt::Key_Return || key == Qt::Key_Enter)
            fPane->ReportFailures([this] { fPane->StopInlineEdit(false); });
        else
            return false;
        // The key is used up here; passing it on would let the field handle it after its edit has
        // ended.
        return true;
    }

private:
    CISOBuilderPane* fPane;
};

}  // namespace

CISOBuilderPane::CISOBuilderPane(QWidget* view, bool dragAndDrop) : CFileListPane(view, dragAndDrop) {}

CISOBuilderPane::~CISOBuilderPane()
{
    // The field is a child of the view, so Qt may have destroyed it already; the guarded pointer
    // then reads null and nothing is deleted twice.
    if (fEditField)
        delete fEditField.data();
}

// Builds the pane in a fixed order: the columns, then the manager and its rows, then the header
// over those columns.
CISOBuilderPane* CISOBuilderPane::Create(QWidget* host, CISOBuilder* builder, IDataDiscOwner* owner)
{
    auto* pane = TScrollingView::CreateScrollingView<CISOBuilderPane>(
        CHIView(host), THIViewID{uint32_t(platform::FourCharCode("ISOp")), 1}, false);
    const auto title = [](int16_t item) { return TCFString::Res(kColumnTitles, item); };
    pane->AddColumn(CColumnDescriptor(kNameColumn, CColumnDescriptor::kKindIconAndText, kNameWidth, true,
                                      true, title(1), 120));
    // Both hybrid columns start at the hidden width; SetShowHybridFileSystemControls widens them.
    pane->AddColumn(
        CColumnDescriptor(kMacColumn, CColumnDescriptor::kKindText, kHiddenWidth, false, false, title(2), 1));
    pane->AddColumn(
        CColumnDescriptor(kPCColumn, CColumnDescriptor::kKindText, kHiddenWidth, false, false, title(3), 1));
    pane->AddColumn(
        CColumnDescriptor(kSizeColumn, CColumnDescriptor::kKindText, kSizeWidth, true, false, title(4), 60));
    pane->IISOBuilderPane(builder, owner);
    pane->CreateHeader();
    return pane;
}

// Prepares the manager completely before SetManager hands it to the pane. The hidden-files
// preference is applied before the top node is opened, so the rows opened here already follow it.
void CISOBuilderPane::IISOBuilderPane(CISOBuilder* builder, IDataDiscOwner* owner)
{
    fOwner = owner;
    AcceptFlavors({TTableViewCell::kCellFlavor, flavors::kFiles, flavors::kMediaBrowserItems});
    auto manager = std::make_unique<CISOBuilderManager>(this, builder);
    manager->ShowRoot();
    if (gPrefs != nullptr)
        manager->SetShowHiddenFiles(gPrefs->GetShowHiddenFiles());
    // Node 0 exists only when ShowRoot produced a row; an empty list has nothing to open.
    if (manager->GetNumVisibleNodes() > 0)
        manager->OpenNode(0, false, false);
    SetManager(std::move(manager));
}

CISOBuilderManager* CISOBuilderPane::GetISOManager() const
{
    // The unchecked cast relies on the pane holding a CISOBuilderManager, as IISOBuilderPane
    // installs. A null manager stays null, which is why callers test the result.
    return static_cast<CISOBuilderManager*>(GetManager());
}

CISOBuilder* CISOBuilderPane::GetBuilder() const
{
    return GetISOManager() != nullptr ? GetISOManager()->GetISOBuilder() : nullptr;
}

void CISOBuilderPane::MarkChanged()
{
    // A pane may have no owner, in which case a change is not passed on.
    if (fOwner != nullptr)
        fOwner->DataDiscChanged();
}

// ---- columns

void CISOBuilderPane::SetShowHybridFileSystemControls(bool show)
{
    if (show == fShowHybrid)
        return;
    fShowHybrid = show;
    SetColumnWidth(kMacColumn, show ? kCheckWidth : kHiddenWidth);
    SetColumnWidth(kPCColumn, show ? kCheckWidth : kHiddenWidth);
    InformHeaderOfResize();
    // The header draws the titles where the columns now are.
    if (const CHIView header = GetHostView().FindSubview(kHeaderID, false))
        header.Get()->update();
    // The rows are rebuilt as well, since their cells were laid out for the former column widths.
    InvalidateSortedList();
}

void CISOBuilderPane::RefreshSizeColumn()
{
    // Repainting is enough: GetColumnText asks the manager for the size each time, so no stored
    // text has to be updated.
    for (TTableViewCell* cell = GetFirstCell(); cell != nullptr; cell = GetNextCell(cell))
        cell->Invalidate();
}

bool CISOBuilderPane::GetIsPhotoDisc()
{
    // A builder of another class, or no builder, counts as not being a photo disc.
    auto* hfs = dynamic_cast<CHFSBuilder*>(GetBuilder());
    return hfs != nullptr && hfs->GetIsPhotoDisc();
}

TCFString CISOBuilderPane::GetEmptyTableText()
{
    CISOBuilder* builder = GetBuilder();
    auto* hfs = dynamic_cast<CHFSBuilder*>(builder);
    // The plain text is the fallback, also without a builder. The tests run in order, so a disc
    // made from VIDEO_TS gets its own text even if it is an MP3 or photo disc too.
    int16_t item = kEmptyTextItem;
    if (builder != nullptr && builder->GetIsDVDFromVideoTS())
        item = kEmptyVideoTSItem;
    else if (hfs != nullptr && hfs->GetIsMP3Disc())
        item = kEmptyMP3Item;
    else if (hfs != nullptr && hfs->GetIsPhotoDisc())
        item = kEmptyPhotoItem;
    return TCFString::Res(kEmptyTableStrings, item);
}

TCFString CISOBuilderPane::GetColumnText(int32_t node, uint32_t column)
{
    CISOBuilderManager* manager = GetISOManager();
    if (manager == nullptr)
        return TCFString();
    if (column == kNameColumn) {
        const TCFString shown = manager->GetNodeName(node);
        const uint8_t naming = GetBuilder()->GetNaming();
        // Short ISO names show the item's own name after them when it differs.
        if (naming != kISONamingLong && naming != kISONamingJoliet) {
            // For example, a shown name NOTES.TXT with the own name "My notes.txt" gives
            // "NOTES.TXT  →  My notes.txt"; when SameName finds them equal, the shown name stands
            // alone.
            const TCFString own = manager->GetNodeMacName(node);
            if (!manager->SameName(shown, own))
                return shown + TCFString(QStringLiteral("  \u2192  ")) + own;
        }
        return shown;
    }
    if (column == kSizeColumn)
        return BytesToSmartMBString(manager->GetNodeSize(node), true);
    // The hybrid columns have no text; DrawColumnOfNode paints their check boxes.
    return TCFString();
}

bool CISOBuilderPane::IsDimmed(int32_t node)
{
    return GetISOManager() != nullptr && GetISOManager()->IsInvisible(node);
}

void CISOBuilderPane::ToggleHybridFileSystem(int32_t node, bool mac)
{
    CISOBuilderManager* manager = GetISOManager();
    // Node 0, the disc's own row, cannot be switched, and a negative node means there is no row.
    if (manager == nullptr || node <= 0 || !fShowHybrid)
        return;
    // Both states are read because they are set together: clicking the Mac box of an item on both
    // systems turns (true, true) into (false, true).
    bool onMac = true;
    bool onPC = true;
    if (manager->GetHybridFileSystems(node, onMac, onPC) != 0)
        return;
    (mac ? onMac : onPC) = !(mac ? onMac : onPC);
    // A nonzero result means the change was not made, so the owner is not told of one.
    if (manager->SetHybridFileSystems(node, onMac, onPC) != 0)
        return;
    MarkChanged();
    RefreshSizeColumn();
}

namespace {

// The check box of a hybrid column, centred in the column.
QRect CheckBoxRect(const TRect& area, QWidget* view)
{
    // Drawing and hit testing both use this rectangle, so a click counts exactly where the box
    // appears. With a centre at x 22 and a side of 14, the box starts at 22 - 7 = 15.
    const int side = view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view);
    const QRectF column = area.ToQRectF();
    return QRect(int(column.center().x()) - side / 2, int(column.center().y()) - side / 2, side, side);
}

}  // namespace

bool CISOBuilderPane::DrawColumnOfNode(int32_t node, const CColumnDescriptor& column, QPainter& painter,
                                       const TRect& area, bool)
{
    // False leaves the name and size columns to the caller's own drawing.
    if (column.id != kMacColumn && column.id != kPCColumn)
        return false;
    // True with nothing painted keeps a hidden column blank.
    if (!fShowHybrid)
        return true;
    // These values stand for node 0, which is not looked up and so shows both boxes checked.
    bool mac = true;
    bool pc = true;
    if (node != 0)
        GetISOManager()->GetHybridFileSystems(node, mac, pc);
    QStyleOptionButton box;
    box.rect = CheckBoxRect(area, GetView());
    box.palette = GetView()->palette();
    box.state = ((column.id == kMacColumn ? mac : pc) ? QStyle::State_On : QStyle::State_Off);
    // The disc's own row is on both file systems, always.
    if (node != 0)
        box.state |= QStyle::State_Enabled;
    GetView()->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, GetView());
    return true;
}

// Returns which check box lies under the point, or 0 for none. RowPartClicked receives such a part
// and does the switching.
int16_t CISOBuilderPane::HitTestRow(int32_t row, const CGPoint& where)
{
    if (!fShowHybrid || GetNodeIDAt(row) <= 0)
        return 0;
    // Rows count from 0 but cells from 1.
    TTableViewCell* cell = GetCell(row + 1);
    for (const uint32_t id : {kMacColumn, kPCColumn}) {
        // A placeholder that GetColumnDescriptor overwrites with the column's current offset and
        // width.
        CColumnDescriptor column(id, CColumnDescriptor::kKindText, 1, false, false, TCFString(), 1);
        if (cell == nullptr || !GetColumnDescriptor(id, column))
            continue;
        const TRect bounds = cell->Bounds();
        // The column's offset is relative to the cell, so the point must be in the same
        // coordinates as the cell's bounds.
        const TRect area(bounds.MinX() + float(column.offset), bounds.MinY(), float(column.width),
                         bounds.Height());
        if (CheckBoxRect(area, GetView()).contains(ToQPointF(where).toPoint()))
            return id == kMacColumn ? kMacCheckPart : kPCCheckPart;
    }
    return 0;
}

void CISOBuilderPane::RowPartClicked(int32_t row, int16_t part)
{
    if (part == kMacCheckPart || part == kPCCheckPart)
        ReportFailures([&] { ToggleHybridFileSystem(GetNodeIDAt(row), part == kMacCheckPart); });
}

void CISOBuilderPane::ToggleDisclosureAtIndex(STableIndex row, uint32_t modifiers)
{
    // The inherited work runs inside ReportFailures so that a failure while opening or closing a
    // folder ends in an alert.
    ReportFailures([&] { CFileListPane::ToggleDisclosureAtIndex(row, modifiers); });
}

// ---- commands

void CISOBuilderPane::DoClearSelection()
{
    // Without a selection nothing is removed, so the owner must not be told of a change.
    if (GetSelectedRows().empty())
        return;
    // The typing is dropped rather than committed, because the item being renamed may be among
    // those about to go.
    StopInlineEdit(true);
    DoClear();
    MarkChanged();
    GetBroadcaster().BroadcastChange(kMsgTableChanged, nullptr);
}

void CISOBuilderPane::AdjustNaming()
{
    // Shown names depend on the builder's naming, so the nodes are read again after it changes.
    RefreshHierarchy();
}

void CISOBuilderPane::DoInfo(int32_t node)
{
    CISOBuilderManager* manager = GetISOManager();
    if (manager == nullptr)
        return;
    // A node that is negative or not shown gives row -1. The record then stays empty and the sheet
    // runs with no folder and index 0.
    const int32_t row = node >= 0 ? GetIndexForNodeID(node, true) : -1;
    tISOManagerNode record;
    if (row >= 0) {
        SelectNodes({node});
        record = manager->Record(node);
    }
    CISODir* folder = record.directory;
    int32_t index = record.index;
    const uint32_t uniqueID = folder != nullptr ? GetBuilder()->GetUniqueID(folder, index) : 0;
    CWindow* window = CWindow::FromWidget(GetView()->window());
    // When the sheet returns false, neither the owner nor the list is touched.
    if (!CInfoSheet::RunInfoSheet(window, GetBuilder(), this, folder, index))
        return;
    MarkChanged();
    // Must be set before the refresh, which finds the row to select by this ID and not by the
    // record.
    fEditUniqueID = int32_t(folder != nullptr ? GetBuilder()->GetUniqueID(folder, index) : uniqueID);
    RefreshAfterNodeNameChange(record);
    GetBroadcaster().BroadcastChange(kMsgTableChanged, nullptr);
}

bool CISOBuilderPane::CanRevealInFinder(int32_t node)
{
    TFSSpec spec;
    // The tests run from left to right, so the manager is asked for the file only once the node is
    // known to be shown.
    return node >= 0 && GetIndexForNodeID(node, true) >= 0 && GetISOManager()->GetNodeFSSpec(node, spec) &&
           spec.Exists();
}

void CISOBuilderPane::DoRevealInFinder(int32_t node)
{
    TFSSpec spec;
    // The file is fetched again because CanRevealInFinder keeps its result to itself. A failure at
    // each of the three steps ends in the beep.
    if (!CanRevealInFinder(node) || !GetISOManager()->GetNodeFSSpec(node, spec) ||
        UCarbon::RevealFileInFinder(spec) != 0)
        SysBeep(10);
}

void CISOBuilderPane::SelectDirectory(CISODir* directory)
{
    CISOBuilderManager* manager = GetISOManager();
    // Searches the shown nodes only; a directory inside a closed folder is not found and the
    // selection stays as it is.
    for (int32_t node = 0; manager != nullptr && node < manager->GetNumVisibleNodes(); ++node) {
        const tISOManagerNode r = manager->Record(node);
        // Files carry their parent's directory with an index from 1, so index 0 is what singles
        // out the folder's own row.
        if (r.directory == directory && r.index == 0) {
            SelectNodes({node});
            return;
        }
    }
}

void CISOBuilderPane::DoSetRTF(bool rtf, bool form2)
{
    std::vector<int32_t> rows = GetSelectedRows();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        GetISOManager()->SetIsRTF(GetNodeIDAt(*row), rtf, form2);
    RefreshSizeColumn();
    MarkChanged();
}

void CISOBuilderPane::DoCopy()
{
    if (GetBuilder() == nullptr || GetNumNodeRows() == 0)
        return;
    std::vector<uint8_t> text;
    // Exports the whole builder as UTF-8 text, whatever is selected.
    UISOBuilder::ExportText(text, *GetBuilder());
    QApplication::clipboard()->setText(
        QString::fromUtf8(reinterpret_cast<const char*>(text.data()), qsizetype(text.size())));
}

void CISOBuilderPane::DoDblClick(int32_t row)
{
    StopInlineEdit(false);
    const int32_t node = GetNodeIDAt(row);
    if (node >= 0)
        DoInfo(node);
}

// ---- the contextual menu

QMenu* CISOBuilderPane::CopyContextualMenu(CGPoint)
{
    auto* menu = new QMenu(GetView());
    const std::pair<int16_t, uint32_t> items[] = {{kNewFolderMenuItem, uint32_t(kNewFolderCommand)},
                                                  {kRenameMenuItem, kRenameCommand},
                                                  {kRemoveMenuItem, uint32_t(kRemoveCommand)},
                                                  {kInfoMenuItem, uint32_t(kInfoCommand)}};
    // Each item carries its command number, the same numbers that ValidateHICommand and
    // ProcessHICommand switch on.
    for (const auto& [item, command] : items)
        SetActionCommand(menu->addAction(TCFString::Res(kOwnStrings, item).Ref()), int32_t(command));
    return menu;
}

bool CISOBuilderPane::ValidateHICommand(const HICommandExtended& command)
{
    const size_t selected = GetSelectedRows().size();
    switch (command.commandID) {
    case uint32_t(kNewFolderCommand): return GetISOManager() != nullptr;
    case kRenameCommand: return selected == 1;
    // The top row cannot be removed by itself: a selection of {0} disables the command, while {2}
    // or {0, 3} enables it.
    case uint32_t(kRemoveCommand): return selected > 0 && !(selected == 1 && GetSelectedRows().front() == 0);
    case uint32_t(kInfoCommand): return selected == 1;
    default: return CFileListPane::ValidateHICommand(command);
    }
}

OSStatus CISOBuilderPane::ProcessHICommand(HICommandExtended& command, views::HICallRef call,
                                           TCarbonEvent& event)
{
    switch (command.commandID) {
    case uint32_t(kNewFolderCommand):
        ReportFailures([this] {
            // A refused rename keeps its field open and no folder is made. A negative result from
            // NewFolder starts no new edit.
            if (StopInlineEdit(false) && NewFolder() >= 0)
                ToggleInlineEdit();
        });
        return noErr;
    case kRenameCommand: ToggleInlineEdit(); return noErr;
    case uint32_t(kRemoveCommand): ReportFailures([this] { DoClearSelection(); }); return noErr;
    case uint32_t(kInfoCommand):
        if (!GetSelectedRows().empty())
            DoInfo(GetNodeIDAt(GetSelectedRows().front()));
        return noErr;
    default: return CFileListPane::ProcessHICommand(command, call, event);
    }
}

// ---- renaming in place

void CISOBuilderPane::ToggleInlineEdit()
{
    // A second call ends the edit by committing it, which is how Command-Return both starts and
    // finishes a rename.
    if (IsInlineEditing()) {
        StopInlineEdit(false);
        return;
    }
    const std::vector<int32_t> rows = GetSelectedRows();
    if (rows.size() != 1 || GetISOManager() == nullptr)
        return;
    const int32_t node = GetNodeIDAt(rows.front());
    if (node < 0)
        return;
    // The ID is kept instead of the row or node, since a rebuild may move the item while it is
    // being edited.
    fEditUniqueID = GetISOManager()->GetUniqueID(node);
    auto* field = new QLineEdit(GetView());
    field->setObjectName(QStringLiteral("renameField"));
    field->setText(GetISOManager()->GetNodeName(node).Ref());
    field->installEventFilter(new EditKeys(this));
    // Set before PlaceEditField, which returns at once while there is no field.
    fEditField = field;
    PlaceEditField();
    field->show();
    field->setFocus();
    field->selectAll();
}

void CISOBuilderPane::PlaceEditField()
{
    if (!fEditField)
        return;
    // The row is looked up by ID each time, so the field follows its item after sorting or opening
    // folders.
    int32_t row = -1;
    for (int32_t r = 0; r < GetNumNodeRows(); ++r)
        if (GetISOManager()->GetUniqueID(GetNodeIDAt(r, false)) == fEditUniqueID)
            row = r;
    TTableViewCell* cell = row >= 0 ? GetCell(row + 1) : nullptr;
    // With no cell for the item the field keeps its present position.
    if (cell == nullptr)
        return;
    const TRect frame = cell->Frame();
    CColumnDescriptor name(kNameColumn, CColumnDescriptor::kKindText, 1, false, false, TCFString(), 1);
    GetColumnDescriptor(kNameColumn, name);
    // The field starts where the name text does. With offset 0, indent 16 and a disclosure width
    // of 20, left is 58, and a column of 320 leaves 262. Deep in the tree the width stops at 80,
    // even if that passes the column's edge.
    const int32_t left = name.offset + GetContentIndent(row + 1) + GetDisclosureWidth() + kIconAndGap;
    const int32_t width = std::max(80, name.offset + name.width - left);
    fEditField->setGeometry(int(frame.MinX()) + left, int(frame.MinY()), width, int(frame.Height()));
    fEditField->raise();
}

bool CISOBuilderPane::StopInlineEdit(bool discard)
{
    // Having no edit counts as success, so callers can use the result as leave to go on.
    if (!fEditField)
        return true;
    // A guarded copy, because the field could be destroyed during the rename; it is tested again
    // before each later use.
    QPointer<QLineEdit> field = fEditField;
    if (!discard) {
        int32_t row = -1;
        for (int32_t r = 0; r < GetNumNodeRows(); ++r)
            if (GetISOManager()->GetUniqueID(GetNodeIDAt(r, false)) == fEditUniqueID)
                row = r;
        // A refused name returns false with the field still open and focused. If the item is no
        // longer listed, row is -1 and the typing is dropped.
        if (row >= 0 && !SetIEItemTitle(row, TCFString(field->text()))) {
            if (field)
                field->setFocus();
            return false;
        }
    }
    // Cleared first, so that a call back into this method while the field is hidden or focus moves
    // finds no edit to end.
    fEditField.clear();
    if (field) {
        field->hide();
        // Deletion is deferred because this can run from EditKeys, while Qt is still delivering a
        // key event to the field.
        field->deleteLater();
    }
    GetView()->setFocus();
    return true;
}

bool CISOBuilderPane::SetIEItemTitle(int32_t row, const TCFString& newName)
{
    CISOBuilderManager* manager = GetISOManager();
    const int32_t node = GetNodeIDAt(row);
    if (manager == nullptr || node < 0)
        return false;
    const tISOManagerNode record = manager->Record(node);
    // An unchanged name succeeds without a rename, so the disc is not marked as changed.
    if (manager->GetNodeName(node) == newName)
        return true;
    TCFString name = newName;
    // Quiet applies to a call made while another rename is inside CheckName: the outer call sees a
    // count of 0 and is not quiet, the nested one sees 1 and is.
    const bool quiet = fRenaming > 0;
    ++fRenaming;
    const bool renamed = GetBuilder()->CheckName(record.directory, record.index, name, quiet);
    --fRenaming;
    if (!renamed)
        return false;
    // The builder keeps each folder sorted by name, and the shown names follow the naming.
    if (CISODir* parent = Position(record).first) {
        // parent is the folder listing the item; for a folder record, record.directory would be
        // the renamed folder itself. An item without a parent skips both steps.
        GetBuilder()->SortByMacNames(parent, false);
        GetBuilder()->UpdateNames(parent, false);
    }
    MarkChanged();
    // Sorting may have changed the item's index, so the record may be stale; the refresh goes by
    // fEditUniqueID, set when the edit began.
    RefreshAfterNodeNameChange(record);
    return true;
}

void CISOBuilderPane::RefreshAfterNodeNameChange(const tISOManagerNode&)
{
    const int32_t uniqueID = fEditUniqueID;
    // The nodes are rebuilt from the top before the search, as the item may have a new number
    // afterwards.
    GetISOManager()->RefreshHierarchy(0);
    InvalidateSortedList();
    for (int32_t node = 0; node < GetISOManager()->GetNumVisibleNodes(); ++node)
        if (GetISOManager()->GetUniqueID(node) == uniqueID) {
            SelectNodes({node});
            break;
        }
}

int CISOBuilderPane::CompareMacColumn(const CSortedFileListEntry& a, const CSortedFileListEntry& b,
                                      FileListManager& model)
{
    return CompareHybridColumn(a, b, model, true);
}

int CISOBuilderPane::ComparePCColumn(const CSortedFileListEntry& a, const CSortedFileListEntry& b,
                                     FileListManager& model)
{
    return CompareHybridColumn(a, b, model, false);
}

int CISOBuilderPane::CompareHybridColumn(const CSortedFileListEntry& a, const CSortedFileListEntry& b,
                                         FileListManager& model, bool mac)
{
    // The comparators are valid only with this pane's kind of manager, as the cast is unchecked.
    auto& manager = static_cast<CISOBuilderManager&>(model);
    bool aMac = true, aPC = true, bMac = true, bPC = true;
    manager.GetHybridFileSystems(a.node, aMac, aPC);
    manager.GetHybridFileSystems(b.node, bMac, bPC);
    const bool aOn = mac ? aMac : aPC;
    const bool bOn = mac ? bMac : bPC;
    // What is not on the file system comes first.
    if (aOn != bOn)
        return aOn ? 1 : -1;
    // Items with the same state are ordered by name.
    return CFileListSortedView::CompareNames(a, b, model);
}

int CISOBuilderPane::CompareSizes(const CSortedFileListEntry& a, const CSortedFileListEntry& b,
                                  FileListManager& model)
{
    auto& manager = static_cast<CISOBuilderManager&>(model);
    const int64_t sa = manager.GetNodeSize(a.node);
    const int64_t sb = manager.GetNodeSize(b.node);
    // Compared rather than subtracted, since a 64-bit difference may not fit the int result. Equal
    // sizes give 0.
    return sa < sb ? -1 : sa > sb ? 1 : 0;
}

void CISOBuilderPane::RebuildTable(bool)
{
    const uint32_t column = SortColumnID();
    // Names are the order for the name column and also when no column is chosen.
    SortFunction compare = &CFileListSortedView::CompareNames;
    if (column == kMacColumn)
        compare = &CompareMacColumn;
    else if (column == kPCColumn)
        compare = &ComparePCColumn;
    else if (column == kSizeColumn)
        compare = &CompareSizes;
    if (GetManager() == nullptr)
        return;
    SetSortFunction(compare);
    // Column 0 means no sort column, so its order is not reversed.
    SetSortOrderReversed(column != 0 && !SortDirectionAscending());
}

void CISOBuilderPane::RowsRebuilt()
{
    // The edit field is a separate widget above the rows and has to be moved to its item's new
    // place.
    PlaceEditField();
}

// ---- keys and events

OSStatus CISOBuilderPane::TextInput(TCarbonEvent& event)
{
    // If HandleKey throws, this value stands, so the key is reported as not handled after the
    // alert.
    OSStatus status = eventNotHandledErr;
    ReportFailures([&] { status = HandleKey(event); });
    return status;
}

void CISOBuilderPane::ReportFailures(const std::function<void()>& work)
{
    // No exception crosses the event loop: a failure of an edit is told here, and the list shows what
    // the builder holds.
    try {
        work();
    } catch (const LException& failure) {
        ErrorAlert(failure);
        InvalidateSortedList();
    }
}

OSStatus CISOBuilderPane::HandleKey(TCarbonEvent& event)
{
    if (event.GetClass() != ev::kClassText || event.GetKind() != ev::kTextUnicodeForKeyEvent)
        return CFileListPane::TextInput(event);
    uint32_t key = 0;
    uint32_t modifiers = 0;
    event.GetParameter(ev::kParamDataTag, key);
    event.GetParameter(ev::kParamModifiers, modifiers);
    const bool command = (modifiers & cmdKey) != 0;
    const bool option = (modifiers & optionKey) != 0;
    const bool shift = (modifiers & shiftKey) != 0;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Without Command and without an open edit, Return falls through to the inherited
        // handling.
        if (command || IsInlineEditing()) {
            ToggleInlineEdit();
            return noErr;
        }
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // When the typed name is refused, the user stays in the field and nothing is removed.
        if (!StopInlineEdit(false))
            return noErr;
        DoClearSelection();
        return noErr;
    case Qt::Key_Left: CloseSelection(option); return noErr;
    case Qt::Key_Right: OpenSelection(option, false); return noErr;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        if (!StopInlineEdit(false))
            return noErr;
        // Read after the edit has ended, because a committed rename can reorder the rows and
        // select anew.
        const std::vector<int32_t> rows = GetSelectedRows();
        const int32_t count = GetNumNodeRows();
        // Also keeps the modulo below from dividing by zero.
        if (count == 0)
            return noErr;
        const bool back = shift || key == Qt::Key_Backtab;
        // Without a selection the start is chosen so that the step lands on the first row, or on
        // the last when going back. With 5 rows, forward from 4 gives (4 + 1) % 5 = 0, and back
        // from 0 gives (0 + 4) % 5 = 4.
        const int32_t from = rows.empty() ? (back ? 0 : count - 1) : rows.front();
        SelectNodes({GetNodeIDAt((from + (back ? count - 1 : 1)) % count)});
        return noErr;
    }
    case Qt::Key_I:
        if (command && !GetSelectedRows().empty()) {
            DoInfo(GetNodeIDAt(GetSelectedRows().front()));
            return noErr;
        }
        break;
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
        if (command) {
            // Command-1 passes (false, false), Command-2 (true, false) and Command-3 (true, true).
            DoSetRTF(key != Qt::Key_1, key == Qt::Key_3);
            return noErr;
        }
        break;
    case Qt::Key_C:
        if (command) {
            DoCopy();
            return noErr;
        }
        break;
    default: break;
    }
    return CFileListPane::TextInput(event);
}

OSStatus CISOBuilderPane::SendTableEvent(uint32_t code, STableIndex row)
{
    // Selection changes send the same message as edits, so a listener cannot tell from it which of
    // the two happened.
    if (code == tableevents::kSelectionChanged)
        fBroadcaster.BroadcastChange(kMsgTableChanged, nullptr);
    return CFileListPane::SendTableEvent(code, row);
}

void CISOBuilderPane::DrawEmptyTable(const QRegion&, CGContext* context, const TRect& rect)
{
    if (context == nullptr || GetNumNodeRows() > 0)
        return;
    QPainter& painter = context->Painter();
    QColor grey = GetView()->palette().color(QPalette::Text);
    grey.setAlphaF(1.0 - kEmptyTextGrey);
    painter.setPen(grey);
    // The text keeps 16 free at each side and starts a quarter of the way down: a 400 by 200 list
    // gives an area of 368 by 100, 50 below the top.
    const QRectF area(rect.MinX() + 16, rect.MinY() + rect.Height() / 4, rect.Width() - 32,
                      rect.Height() / 2);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, GetEmptyTableText().Ref());
}
