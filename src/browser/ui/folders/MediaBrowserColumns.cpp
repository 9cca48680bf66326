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
    // Fits the widths once; the table keeps them from then on.
    TTableAutoColumnResizer resizer(table->GetCHIView(), elastic);
    resizer.RecalculateWidth();
}
