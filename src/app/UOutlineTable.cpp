/*
 * Turns the selection of an outline table into tab-separated text and delivers it to the clipboard
 * or to a drag. The caller supplies the cell texts through a callback, so nothing here depends on
 * what a table shows.
 */
#include "app/UOutlineTable.h"

#include "framework/app/Globals.h"
#include "framework/views/CClipboard.h"
#include "views/tables/CDragTask.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

namespace {

constexpr uint32_t kFirstDragItem = 1;

}  // namespace

namespace UOutlineTable {

QString SelectedRowsText(TMultiColumnTableView& table,
                         const std::function<QString(STableIndex row, uint32_t column)>& text)
{
    QStringList lines;
    // Row 0 serves as both start and end: asking after 0 finds the first selected row, and an
    // answer of 0 ends the loop.
    for (STableIndex row = table.GetNextSelectedIndex(0); row > 0; row = table.GetNextSelectedIndex(row)) {
        QStringList cells;
        for (const CColumnDescriptor& column : table.Columns())
            cells << text(row, column.id);
        lines << cells.join(u'\t');
    }
    return lines.join(u'\n');
}

void PutOnClipboard(const QString& text)
{
    if (text.isEmpty())
        return;
    // Without the program's clipboard (a window shown on its own) the text goes to the system's.
    if (gClipboard == nullptr) {
        QGuiApplication::clipboard()->setText(text);
        return;
    }
    gClipboard->EmptyScrap();
    gClipboard->PutString(TCFString(text));
}

void AddTextFlavors(CDragTask& task, const QWidget* view, const QString& text)
{
    // Without a view the title stays empty, but the text is still added.
    const QString title =
        view != nullptr && view->window() != nullptr ? view->window()->windowTitle() : QString();
    task.AddTextFlavors(kFirstDragItem, title, text);
}

}  // namespace UOutlineTable
