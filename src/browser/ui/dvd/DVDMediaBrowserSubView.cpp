/*
 * Creates the DVD pane's media source and lays out its tables' columns by table type, with the
 * pane itself passed along as the context for SourceChangedCB.
 */
#include "browser/ui/dvd/DVDMediaBrowserSubView.h"

#include "browser/ui/frame/CMediaBrowserTestTable.h"
#include "browser/ui/sources/CMediaBrowserSource.h"
#include "browser/ui/storage/CMediaBrowserStorage.h"
#include "views/tables/TTableAutoColumnResizer.h"

namespace {

constexpr int32_t kTitleWidth = 200;
constexpr int32_t kTitleMinimum = 80;
constexpr int32_t kCountWidth = 60;
constexpr int32_t kCountMinimum = 30;

}  // namespace

CMediaBrowserSource* DVDMediaBrowserSubView::CreateMediaSource()
{
    return CMediaBrowserSource::CreateMediaBrowserSource(kMediaSourceDVDVideo, SourceChangedCB, this);
}

void DVDMediaBrowserSubView::AddColumnsToTable(TMediaBrowserTable* table, tTableType type)
{
    // Set ahead of the switch, so it holds for whichever table type comes in.
    table->SetSupportsColumnDragging(true);
    switch (type) {
    case kListTable:
    case kItemTable:
        // Lists and items share one column layout and one heading text; only the storage column
        // differs, kColumnTitle for a list table and kColumnTitle2 for an item table.
        table->AddColumn(CColumnDescriptor(type == kListTable ? CMediaBrowserStorage::kColumnTitle
                                                              : CMediaBrowserStorage::kColumnTitle2,
                                           CColumnDescriptor::kKindIconAndText, kTitleWidth, true, false,
                                           TCFString(kColumnTitlesList, kNameColumnTitle), kTitleMinimum));
        break;
    case kListOfListsTable:
        table->AddColumn(CColumnDescriptor(CMediaBrowserStorage::kColumnTitle,
                                           CColumnDescriptor::kKindIconAndText, kTitleWidth, true, false,
                                           TCFString(kColumnTitlesList, kListsColumnTitle), kTitleMinimum));
        // The count is plain text with no icon, and may shrink to 30 where the title stops at 80.
        table->AddColumn(CColumnDescriptor(CMediaBrowserStorage::kColumnCount, CColumnDescriptor::kKindText,
                                           kCountWidth, true, false,
                                           TCFString(kColumnTitlesList, kCountColumnTitle), kCountMinimum));
        // Of the three table types only this one creates a header here, once both of its columns
        // have been added.
        table->CreateHeader();
        break;
    }
    // The title column takes the room the others leave, whenever the table's width changes.
    (new TTableAutoColumnResizer(table->GetCHIView(), CMediaBrowserStorage::kColumnTitle))
        ->RecalculateWidth();
}
