/*
 * Shows the recordings of a CMBTiVoSource as a one-column table inside nested, parent-filling
 * widgets. FinishCreate builds the widgets, then the source, then the table whose storage reads
 * that source; the destructor takes the links apart before the source goes. The source and the
 * storage are both given SourceChangedCB, which refreshes the table. The selection, filter and
 * play methods check the table view before they use the table.
 */
#include "browser/ui/tivo/TiVoMBSubView.h"

#include "browser/ui/folders/MediaBrowserColumns.h"
#include "browser/ui/frame/CMediaBrowserTestTable.h"
#include "browser/ui/sources/MediaBrowserTexts.h"
#include "browser/ui/storage/CMediaBrowserStorage.h"
#include "core/Log.h"

#include <QFrame>
#include <QVBoxLayout>

namespace {

// A child of `parent` that fills it, with an empty layout of its own.
QWidget* FillingChild(QWidget* parent, THIViewID id, QWidget* child = nullptr)
{
    // The parent gets a layout only if it has none. Each child leaves here with its own, so it can
    // be the parent in the next call, as panel, content and table container are in turn. A child
    // passed in must therefore come without a layout.
    if (parent->layout() == nullptr) {
        auto* fill = new QVBoxLayout(parent);
        fill->setContentsMargins(0, 0, 0, 0);
    }
    if (child == nullptr)
        child = new QWidget(parent);
    CHIView(child).SetHIViewID(id);
    auto* inner = new QVBoxLayout(child);
    inner->setContentsMargins(0, 0, 0, 0);
    parent->layout()->addWidget(child);
    return child;
}

}  // namespace

TiVoMBSubView::TiVoMBSubView(QWidget* view) : TContainerView(view) {}

TiVoMBSubView::~TiVoMBSubView()
{
    // The storage holds the source and this view as plain pointers, so it is taken from the table
    // while both still exist.
    if (fTableView)
        fTable->SetTableStorage(nullptr, true);
    StopAndClosePreview();
    // The source was given this object as callback data, so the callbacks are removed before it
    // becomes invalid.
    if (fSource != nullptr)
        fSource->RemoveCallbacks(this);
}

bool TiVoMBSubView::IsTiVoInstalled()
{
    try {
        return CMBTiVoSource::GetTiVoFolder().IsValid();
    } catch (...) {
        LogCaught();
        return false;
    }
}

// The data pointer must be the TiVoMBSubView given at registration, as it is cast back unchecked.
// A change that arrives without a table view is ignored.
void TiVoMBSubView::SourceChangedCB(Int64, void* subview)
{
    auto* self = static_cast<TiVoMBSubView*>(subview);
    if (self->fTableView)
        self->fTable->UpdateTable();
}

void TiVoMBSubView::FinishCreate()
{
    // The panel: a framed content view that fills the subview.
    QWidget* panel = FillingChild(GetView(), kPanelID);
    auto* content = new QFrame(panel);
    content->setFrameShape(QFrame::StyledPanel);
    FillingChild(panel, kContentID, content);
    panel->show();

    // The source is made even when no folder is found, with an invalid spec, so the later code has
    // one to work with. It must come before CreateTable, which hands its pointer to the storage.
    fSource = std::make_unique<CMBTiVoSource>(CMBTiVoSource::GetTiVoFolder());
    fSource->AddCallback(SourceChangedCB, this);
    CreateTable(CHIView(content));
}

void TiVoMBSubView::CreateTable(const CHIView& content)
{
    QWidget* container = FillingChild(content.Get(), kTableContainerID);
    container->resize(200, 200);
    container->show();
    fTable = CMediaBrowserTestTable::Create(CHIView(container), kTableID);
    fTable->SetRowHeight(CMediaBrowserTestTable::kItemRowHeight);
    fTable->SetSupportsColumnDragging(true);
    AddColumnsToTable(fTable);
    fTable->SetContextualMenuProvider(this);
    fTable->SetTableStorage(new CMediaBrowserStorage(fTable, fSource.get(), &SourceChangedCB, this, true, -1),
                            true);
    fTable->UpdateTable();
    fTable->Show();
    // Set last: the other methods take it as the sign that the table can be used.
    fTableView = fTable->GetView();
}

void TiVoMBSubView::AddColumnsToTable(TMediaBrowserTable* table)
{
    // One column, whose header is not shown.
    AddMediaBrowserColumns(table,
                           {{CMediaBrowserStorage::kColumnTitle, CColumnDescriptor::kKindIconAndText, 200,
                             mediabrowsertexts::kColumnName, 80}},
                           false, CMediaBrowserStorage::kColumnTitle);
}

bool TiVoMBSubView::TableIsVisible() const
{
    // Visibility is judged relative to the window, so a hidden window alone does not make the
    // table count as hidden, while a hidden parent between them does.
    return fTableView && !fTableView->isHidden() && GetView()->isVisibleTo(GetView()->window());
}

void TiVoMBSubView::DoFilter(const TCFString& text)
{
    if (!fTableView)
        return;
    // Filtering changes which rows exist, so the selection is saved before it and restored only
    // after the table has been updated.
    if (auto* storage = dynamic_cast<CMediaBrowserStorage*>(fTable->GetTableStorage())) {
        fTable->PreserveSelection();
        storage->Filter(text);
        fTable->UpdateTable();
        fTable->RestoreSelection();
    }
}

void TiVoMBSubView::DoCheckForUpdates()
{
    if (fSource != nullptr)
        fSource->CheckForUpdate();
}

void TiVoMBSubView::DoShowHide(bool show)
{
    TMediaBrowserSubView::DoShowHide(show);
    // Hiding the view itself also makes TableIsVisible false, so the methods that ask it then
    // report no selection or storage.
    GetView()->setVisible(show);
}

std::unique_ptr<CMediaBrowserDropData> TiVoMBSubView::CreateDropDataFromSelection()
{
    return TableIsVisible() ? fTable->CreateDropDataFromSelection() : nullptr;
}

bool TiVoMBSubView::HasSelection()
{
    // Looks at the table even while it is hidden, unlike CreateDropDataFromSelection and
    // GetFirstSelectedIndex.
    return fTableView && fTable->HaveSelection();
}

STableIndex TiVoMBSubView::GetFirstSelectedIndex()
{
    return TableIsVisible() ? fTable->GetFirstSelectedIndex() : STableIndex(0);
}

CMediaBrowserStorage* TiVoMBSubView::GetItemStorage()
{
    return TableIsVisible() ? dynamic_cast<CMediaBrowserStorage*>(fTable->GetTableStorage()) : nullptr;
}

bool TiVoMBSubView::CanPlaySelection()
{
    // The table has one column, so one selected cell means one selected row; none or several
    // cannot be played.
    if (!fTableView || fTable->GetNumSelectedCells() != 1)
        return false;
    auto* storage = dynamic_cast<CMediaBrowserStorage*>(fTable->GetTableStorage());
    if (storage == nullptr)
        return false;
    const TFSSpec file = fSource->GetItemFSSpec(storage->GetItemID(fTable->GetFirstSelectedIndex()));
    // A bundle is played; a plain folder is not.
    if (!file.IsValid() || (file.IsFolder() && !file.IsBundle()))
        return false;
    return CMediaPreview::CanPreviewFile(file);
}

// The rectangle is widened to whole pixels: a left edge of 10.4 becomes 10 and a right edge of
// 50.2 becomes 51. Without a table it is empty, and a null pointer is ignored.
void TiVoMBSubView::GetPreviewStartRect(QRect* rect)
{
    if (rect == nullptr)
        return;
    *rect = fTableView ? fTable->GetRepresentativeGlobalRectForSelectedCell().ToQRectF().toAlignedRect()
                       : QRect();
}

QMenu* TiVoMBSubView::CopyContextualMenu(CGPoint where)
{
    return CopyContextualMenuForView(where, this, false);
}

OSStatus TiVoMBSubView::ProcessHICommand(HICommandExtended& command, views::HICallRef call,
                                         TCarbonEvent& event)
{
    if (command.commandID == tableevents::kDoubleClicked) {
        EventParamValue row;
        // The row's value is not used; its presence shows that the click hit a row, and DoPlay
        // works from the selection. The command counts as handled even when nothing is played, so
        // it does not go on to the base class.
        if (event.GetParameter(tableevents::kParamRow, tableevents::kTypeRow, row) == noErr && fTableView &&
            command.control == fTableView)
            DoPlay();
        return noErr;
    }
    return TContainerView::ProcessHICommand(command, call, event);
}
