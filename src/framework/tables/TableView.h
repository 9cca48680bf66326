#pragma once

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QPointer>

#include "core/threads/EventRecord.h"
#include "core/types/LongRect.h"

class CTable;
class QTimer;

// The cells of a table as an item model: its rows, columns, texts and sizes, read from the table.
class TableModel : public QAbstractTableModel {
public:
    explicit TableModel(CTable* table, QObject* parent);
    void Detach() { fTable = nullptr; }
    // The table's rows or columns changed.
    void Reset();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    CTable* fTable = nullptr;
};

// The widget of a table: an item view whose geometry is the table's, that paints through the table's
// Draw and hands its clicks and drags to the framework, so the table's selection rules apply. Keys go
// on to the window, which sends them to the gopher. The scroll pane around the table scrolls it.
class TableView : public QAbstractItemView {
public:
    TableView(CTable* table, QWidget* parent);
    ~TableView() override;
    void Detach();
    TableModel* Model() const { return fModel; }
    // Mirrors the table's selection in the view's selection model.
    void SyncSelection();
    // While a drag is tracked, the moves that the window receives reach the table too: a press that
    // the window dispatched keeps its moves in the window's widget.
    void FollowDrag(bool follow);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Where the event lies in the table's window.
    bool WindowPoint(QMouseEvent* event, Point* where) const;
    // The record of a left-button event in window coordinates; false, and the event ignored, for others.
    bool LeftButtonRecord(QMouseEvent* event, EventRecord* record) const;

    CTable* fTable = nullptr;
    TableModel* fModel = nullptr;
    // Where the mouse was last seen during a drag, in window coordinates; a drag held still outside the
    // view keeps scrolling towards it.
    void RememberDragPoint(Point where);
    void KeepScrolling();

    QPointer<QWidget> fFollowed;
    QTimer* fScrollTimer = nullptr;
    Point fDragPoint;
};
