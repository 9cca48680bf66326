/*
 * Sets up the divided subviews of the music and photo libraries. Each gets its source from the
 * shared factory, registering SourceChangedCB with itself, and fills a table by the role it is
 * given. AddColumns turns the short column descriptions into descriptors, and FitTitleColumn
 * follows once the title column is there. The music view also turns a double-click in its item
 * table into a play command.
 */
#include "browser/ui/libraries/LibraryMediaBrowserSubViews.h"

#include "browser/ui/frame/CMediaBrowserTestTable.h"
#include "browser/ui/sources/CMediaBrowserSource.h"
#include "views/tables/TTableAutoColumnResizer.h"

#include <initializer_list>

namespace {

// The column heads of the libraries' tables: entries after the first nine of the browser's list 8148.
constexpr int16_t kColumnTitles = 8148;
// A column's title number is added to this base: title 1 is entry 10 of the list, title 8 is entry
// 17.
constexpr int16_t kFirstColumnTitle = 9;

// The tables below fill this by position, so the order of the fields matters: 200, 80, 1 means a
// width of 200, a minimum of 80 and title 1.
struct Column {
    uint32_t id;
    uint32_t kind;
    int32_t width;
    int32_t minimum;
    int16_t title;  // 0: none
};

void AddColumns(TMediaBrowserTable* table, std::initializer_list<Column> columns, bool header)
{
    for (const Column& column : columns)
        table->AddColumn(CColumnDescriptor(
            column.id, column.kind, column.width, true, false,
            column.title > 0 ? TCFString(kColumnTitles, int16_t(kFirstColumnTitle + column.title))
                             : TCFString(),
            column.minimum));
    if (header)
        table->CreateHeader();
}

// Must come after AddColumns, because it works on the title column added there.
void FitTitleColumn(TMediaBrowserTable* table)
{
    (new TTableAutoColumnResizer(table->GetCHIView(), CMediaBrowserStorage::kColumnTitle))
        ->RecalculateWidth();
}

constexpr uint32_t kText = CColumnDescriptor::kKindText;
constexpr uint32_t kIconText = CColumnDescriptor::kKindIconAndText;
constexpr uint32_t kTitle = CMediaBrowserStorage::kColumnTitle;
constexpr uint32_t kArtist = CMediaBrowserStorage::kColumnArtist;
constexpr uint32_t kTime = CMediaBrowserStorage::kColumnTime;
constexpr uint32_t kCount = CMediaBrowserStorage::kColumnCount;

}  // namespace

CMediaBrowserSource* ITunesMediaBrowserSubView::CreateMediaSource()
{
    return CMediaBrowserSource::CreateMediaBrowserSource(kMediaSourceITunes, &SourceChangedCB, this);
}

void ITunesMediaBrowserSubView::AddColumnsToTable(TMediaBrowserTable* table, tTableType type)
{
    table->SetSupportsColumnDragging(true);
    table->SetRowHeight(CMediaBrowserTestTable::kRowHeight);
    switch (type) {
    case kItemTable:
        AddColumns(table,
                   {{kTitle, kIconText, 200, 80, 1}, {kArtist, kText, 75, 40, 2}, {kTime, kText, 40, 30, 3}},
                   true);
        break;
    // Rows are playlists here, so a count takes the place of the artist; the time column shares
    // title 3 with the track table.
    case kListOfListsTable:
        AddColumns(table,
                   {{kTitle, kIconText, 200, 80, 4}, {kCount, kText, 40, 30, 5}, {kTime, kText, 65, 30, 3}},
                   true);
        break;
    // Title 0 leaves the column without a text, and no header is made for it.
    case kListTable: AddColumns(table, {{kTitle, kIconText, 200, 80, 0}}, false); break;
    }
    FitTitleColumn(table);
}

OSStatus ITunesMediaBrowserSubView::ProcessHICommand(HICommandExtended& command, views::HICallRef call,
                                                     TCarbonEvent& event)
{
    // The item table is tested for null before its view is compared. Double-clicks in other
    // tables, and other commands, go on to the base class.
    if (command.commandID == tableevents::kDoubleClicked && GetItemTable() != nullptr &&
        command.control == GetItemTable()->GetView()) {
        // DoStop comes before the play command is sent. Returning noErr ends the handling here, so
        // the base class does not act on the same double-click.
        DoStop();
        SendCommand(mbcommands::kPlay);
        return noErr;
    }
    return TMediaBrowserSubViewDivider::ProcessHICommand(command, call, event);
}

CMediaBrowserSource* IPhotoMediaBrowserSubView::CreateMediaSource()
{
    return CMediaBrowserSource::CreateMediaBrowserSource(kMediaSourceIPhoto, &SourceChangedCB, this);
}

void IPhotoMediaBrowserSubView::AddColumnsToTable(TMediaBrowserTable* table, tTableType type)
{
    // Column dragging is turned on for the two album tables, and just the list of albums gets a
    // header.
    switch (type) {
    case kItemTable: AddColumns(table, {{kTitle, kIconText, 200, 80, 6}}, false); break;
    case kListOfListsTable:
        table->SetSupportsColumnDragging(true);
        AddColumns(table, {{kTitle, kIconText, 200, 80, 7}, {kCount, kText, 75, 40, 8}}, true);
        break;
    case kListTable:
        table->SetSupportsColumnDragging(true);
        AddColumns(table, {{kTitle, kIconText, 200, 80, 0}}, false);
        break;
    }
    FitTitleColumn(table);
}
