#include "browser/ui/folders/MediaBrowserColumns.h"

#include "browser/ui/sources/MediaBrowserTexts.h"
#include "views/tables/TTableAutoColumnResizer.h"

void AddMediaBrowserColumns(TMediaBrowserTable* table, std::initializer_list<SMediaBrowserColumn> columns,
                            bool header, uint32_t elastic)
{
    for (const SMediaBrowserColumn& column : columns)
        table->AddColumn(CColumnDescriptor(column.id, column.kind, column.width, true, false,
                                           TCFString::Res(mediabrowsertexts::kColumnTitles, column.title),
                                           column.minimumWidth));
    if (header)
        table->CreateHeader();
    // The elastic column takes every change of the table's width, owned by the table: a subview made
    // before its window is laid out (the content type the browser opens on) gets its final width only
    // later, and widths fitted once then left the folders' item counts beyond the table's edge.
    (new TTableAutoColumnResizer(table->GetCHIView(), elastic))->RecalculateWidth();
}
