/*
 * Builds a one-column table under an optional nib panel and answers questions about the selection
 * from that table. A subclass calls LoadPanel first and then MakeTable with its own source, and
 * calls ReleaseTable before that source goes. fTable is a plain pointer, so the methods here go by
 * fTableView, which turns null when the table's widget is destroyed. A double-click arrives as a
 * command in ProcessHICommand and goes on to the virtual DoDoubleClickRow.
 */
#include "browser/ui/files/TMBNameTableSubView.h"

#include "browser/ui/frame/CMediaBrowserTestTable.h"
#include "core/LException.h"
#include "views/nib/UIBCarbonRuntime.h"
#include "views/tables/TTableAutoColumnResizer.h"

#include <QVBoxLayout>

namespace {

constexpr const char* kNib = "MediaBrowser";
constexpr int16_t kNameColumnList = 8148;
constexpr int16_t kNameColumnTitle = 9;
constexpr int32_t kNameColumnWidth = 200;
constexpr int32_t kNameColumnMinimum = 80;

// A widget keeps its first layout, so one is made only when there is none. A second child
// therefore goes below the first, as the table does under the panel when both are put in the same
// view.
void FillWith(QWidget* parent, QWidget* child)
{
    if (parent->layout() == nullptr) {
        auto* fill = new QVBoxLayout(parent);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->setSpacing(0);
    }
    child->setParent(parent);
    parent->layout()->addWidget(child);
}

}  // namespace

TMBNameTableSubView::TMBNameTableSubView(QWidget* view) : TContainerView(view) {}

TMBNameTableSubView::~TMBNameTableSubView()
{
    ReleaseTable();
    StopAndClosePreview();
}

CHIView TMBNameTableSubView::LoadPanel(const char* name, THIViewID id)
{
    // Only an LException leads to the fallback; any other exception goes on to the caller.
    try {
        CHIView panel =
            UIBCarbonRuntime::CreateContainerViewFromNib(TCFString(kNib), TCFString(name), nullptr, 0);
        panel.SetHIViewID(id);
        FillWith(GetView(), panel.Get());
        return panel;
    } catch (const LException&) {
        // Without the nib's panel the subview keeps to its table.
        return CHIView();
    }
}

void TMBNameTableSubView::MakeTable(QWidget* content, THIViewID containerID, THIViewID tableID,
                                    CMediaBrowserSource* source, CMediaBrowserStorage::OwnerCallback callback,
                                    void* data, bool local)
{
    auto* container = new QWidget;
    CHIView(container).SetHIViewID(containerID);
    container->resize(kNameColumnWidth, kNameColumnWidth);
    FillWith(content, container);
    fTable = CMediaBrowserTestTable::Create(CHIView(container), tableID);
    fTable->SetRowHeight(CMediaBrowserTestTable::kRowHeight);
    fTable->SetSupportsColumnDragging(true);
    fTable->AddColumn(CColumnDescriptor(CMediaBrowserStorage::kColumnTitle,
                                        CColumnDescriptor::kKindIconAndText, kNameColumnWidth, true, false,
                                        TCFString(kNameColumnList, kNameColumnTitle), kNameColumnMinimum));
    new TTableAutoColumnResizer(fTable->GetCHIView(), CMediaBrowserStorage::kColumnTitle);
    fTable->SetContextualMenuProvider(this);
    fTable->SetTableStorage(new CMediaBrowserStorage(fTable, source, callback, data, local, -1), true);
    fTable->UpdateTable();
    fTable->Show();
    // Set last, so if a step above throws, the other methods still see no table.
    fTableView = fTable->GetView();
}

void TMBNameTableSubView::ReleaseTable()
{
    if (fTableView)
        fTable->SetTableStorage(nullptr, true);
}

void TMBNameTableSubView::FilterTable(const TCFString& text)
{
    if (!fTableView || !fTable->GetStorage())
        return;
    // Filtering renumbers the rows: when rows 0, 1 and 2 drop out, the item of row 5 moves to row
    // 2, so the selection is saved before and restored after the update.
    fTable->PreserveSelection();
    fTable->GetStorage()->Filter(text);
    fTable->UpdateTable();
    fTable->RestoreSelection();
}

bool TMBNameTableSubView::TableIsVisible() const
{
    // isVisibleTo looks only at the widgets from the table up to this view, so hiding the whole
    // panel does not change the answer.
    return fTableView && fTableView->isVisibleTo(GetView());
}

TFSSpec TMBNameTableSubView::FileOfRow(CMediaBrowserSource* source, STableIndex row)
{
    // A row counts the items of the storage, which can filter and sort them, so it is turned into
    // an item id before the source is asked.
    CMediaBrowserStorage* storage = fTableView ? fTable->GetStorage() : nullptr;
    return storage && source ? source->GetItemFSSpec(storage->GetItemID(row)) : TFSSpec();
}

void TMBNameTableSubView::DoShowHide(bool show)
{
    TMediaBrowserSubView::DoShowHide(show);
    GetView()->setVisible(show);
}

std::unique_ptr<CMediaBrowserDropData> TMBNameTableSubView::CreateDropDataFromSelection()
{
    return TableIsVisible() ? fTable->CreateDropDataFromSelection() : nullptr;
}

bool TMBNameTableSubView::HasSelection()
{
    return fTableView && fTable->HaveSelection();
}

STableIndex TMBNameTableSubView::GetFirstSelectedIndex()
{
    return TableIsVisible() ? fTable->GetFirstSelectedIndex() : STableIndex(0);
}

CMediaBrowserStorage* TMBNameTableSubView::GetItemStorage()
{
    return TableIsVisible() ? fTable->GetStorage() : nullptr;
}

// Without a visible table the result is an empty rectangle. Otherwise toAlignedRect rounds
// outward: a span from 10.4 to 30.6 becomes 10 to 31.
void TMBNameTableSubView::GetPreviewStartRect(QRect* rect)
{
    if (rect == nullptr)
        return;
    *rect = TableIsVisible() ? fTable->GetRepresentativeGlobalRectForSelectedCell().ToQRectF().toAlignedRect()
                             : QRect();
}

QMenu* TMBNameTableSubView::CopyContextualMenu(CGPoint where)
{
    return CopyContextualMenuForView(where, this, false);
}

bool TMBNameTableSubView::ValidateHICommand(const HICommandExtended& command)
{
    return TMediaBrowserSubView::ValidateHICommand(command) || TContainerView::ValidateHICommand(command);
}

OSStatus TMBNameTableSubView::ProcessHICommand(HICommandExtended& command, views::HICallRef call,
                                               TCarbonEvent& event)
{
    if (command.commandID != tableevents::kDoubleClicked)
        return TContainerView::ProcessHICommand(command, call, event);
    if (!fTableView || command.control != fTableView)
        return eventNotHandledErr;
    EventParamValue value;
    // A missing row, or one that is not an int32_t, opens nothing, yet the double-click still
    // counts as handled.
    if (event.GetParameter(tableevents::kParamRow, tableevents::kTypeRow, value) == noErr)
        if (const auto* row = std::get_if<int32_t>(&value))
            DoDoubleClickRow(*row);
    return noErr;
}
