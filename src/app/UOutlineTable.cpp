#include "app/UOutlineTable.h"

#include "framework/app/Globals.h"
#include "framework/views/CClipboard.h"
#include "views/tables/CDragTask.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

namespace {

constexpr uint32_t kClippingNameFlavor = 0x75636C6E;  // 'ucln'
constexpr uint32_t kUnicodeTextFlavor = 0x75747874;   // 'utxt'
constexpr uint32_t kTextFlavor = 0x54455854;          // 'TEXT'
constexpr uint32_t kFirstDragItem = 1;

QByteArray UTF16Bytes(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
}

}  // namespace

namespace UOutlineTable {

QString SelectedRowsText(TMultiColumnTableView& table,
                         const std::function<QString(STableIndex row, uint32_t column)>& text)
{
    QStringList lines;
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
    const QString title =
        view != nullptr && view->window() != nullptr ? view->window()->windowTitle() : QString();
    task.AddFlavor(kFirstDragItem, kClippingNameFlavor, UTF16Bytes(title), 0);
    if (text.isEmpty())
        return;
    task.AddFlavor(kFirstDragItem, kUnicodeTextFlavor, UTF16Bytes(text), 0);
    // The program's default encoding is UTF-8.
    task.AddFlavor(kFirstDragItem, kTextFlavor, text.toUtf8(), 0);
}

}  // namespace UOutlineTable
