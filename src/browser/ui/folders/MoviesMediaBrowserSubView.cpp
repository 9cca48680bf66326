/*
 * Gives the movie folder pane its source, created with a callback so that changes in the source
 * reach this pane, and sets the columns of its folder table and its movie table.
 */
#include "browser/ui/folders/MoviesMediaBrowserSubView.h"

#include "browser/ui/folders/MediaBrowserColumns.h"
#include "browser/ui/sources/MediaBrowserTexts.h"

CMediaBrowserSource* MoviesMediaBrowserSubView::CreateMediaSource()
{
    return CMediaBrowserSource::CreateMediaBrowserSource(kMediaSourceMovieFolders, SourceChangedCB, this);
}

void MoviesMediaBrowserSubView::AddColumnsToTable(TMediaBrowserTable* table, tTableType type)
{
    using namespace mediabrowsertexts;
    constexpr uint32_t kTitle = CMediaBrowserStorage::kColumnTitle;
    constexpr uint32_t kIconAndText = CColumnDescriptor::kKindIconAndText;
    // The title is the elastic column in both tables, so the 75 wide count keeps its width when
    // the folder table is resized.
    if (type == kListOfListsTable)
        AddMediaBrowserColumns(
            table,
            {{kTitle, kIconAndText, 200, kColumnFolder, 80},
             {CMediaBrowserStorage::kColumnCount, CColumnDescriptor::kKindText, 75, kColumnItemCount, 40}},
            true, kTitle);
    else
        AddMediaBrowserColumns(table, {{kTitle, kIconAndText, 200, kColumnName, 80}}, false, kTitle);
}
