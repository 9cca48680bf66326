#pragma once

#include "views/tables/TMultiColumnTableView.h"

#include <QString>

#include <functional>

class CDragTask;
class QWidget;

// What the outline tables of the application (Disc Info, recorder information) share: their rows as
// text, on the clipboard and in a drag.
namespace UOutlineTable {

// The selected rows, one line each, the columns in their order separated by tabs; lines are separated
// by a line feed, with none after the last.
QString SelectedRowsText(TMultiColumnTableView& table,
                         const std::function<QString(STableIndex row, uint32_t column)>& text);
// Replaces the clipboard's content with the text; nothing happens for an empty text.
void PutOnClipboard(const QString& text);
// The window's title as the clipping name, then the text as Unicode and as plain text.
void AddTextFlavors(CDragTask& task, const QWidget* view, const QString& text);

}  // namespace UOutlineTable
