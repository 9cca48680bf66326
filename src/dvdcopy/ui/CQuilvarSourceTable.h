#pragma once

#include "core/types/TCFString.h"
#include "views/tables/TTableStorage.h"
#include "views/tables/TTableView.h"
#include "views/tables/TTableViewCell.h"

#include <cstdint>

class CVUIControllerQuilvar;

// A row of the source list of the batch and compilation modes. The table hands it its controller
// before `Init`, which builds the row's views.
class CQuilvarSourceCell : public TTableViewCell {
public:
    explicit CQuilvarSourceCell(QWidget* view) : TTableViewCell(view) {}
    virtual void Init() = 0;
    void SetController(CVUIControllerQuilvar* controller) { fController = controller; }
    CVUIControllerQuilvar* GetController() const { return fController; }
    // The row, counted from 0.
    int32_t GetRow() { return GetCellIndex() - 1; }

private:
    CVUIControllerQuilvar* fController = nullptr;
};

// The list of sources of a mode that takes several. It counts its rows itself: rows come and go only
// through AddSourceCell and RemoveSourceCell, and the controller makes each row's cell. While empty it
// shows what to do.
class CQuilvarSourceTable : public TTableView {
public:
    CQuilvarSourceTable(QWidget* view, bool dragAndDrop) : TTableView(view, dragAndDrop) {}
    // The place of a source list in a mode's drop view: it takes the room the page can give.
    static QWidget* NewListArea(QWidget* drop, const char* name);

    void SetController(CVUIControllerQuilvar* controller) { fController = controller; }
    CVUIControllerQuilvar* GetController() const { return fController; }
    virtual int32_t GetNumItems() { return fRowCount; }
    virtual void SetEmptyTableDescriptor(const TCFString& text);
    virtual void SetEmptyTableExplanation(const TCFString& text);
    const TCFString& GetEmptyTableDescriptor() const { return fEmptyDescriptor; }
    const TCFString& GetEmptyTableExplanation() const { return fEmptyExplanation; }

    // The new row's 0-based index, or -1 when the controller made no source cell.
    int32_t AddSourceCell();
    // Rows outside the table are ignored. With `selectNeighbour`, removing the first selected row
    // selects the row that takes its place, or the new last row.
    void RemoveSourceCell(int32_t row, bool selectNeighbour);
    CQuilvarSourceCell* GetSourceCell(int32_t row);
    template <class Cell>
    Cell* TGetSourceCell(int32_t row)
    {
        return dynamic_cast<Cell*>(GetSourceCell(row));
    }

    CHIView CreateNewCellForData(STableIndex row) override;
    void DrawTableBackground(const QRegion& region, CGContext* context, const TRect& rect) override;
    void DrawEmptyTable(const QRegion& region, CGContext* context, const TRect& rect) override;

private:
    CVUIControllerQuilvar* fController = nullptr;
    int32_t fRowCount = 0;
    TCFString fEmptyDescriptor;
    TCFString fEmptyExplanation;
};

// The table's storage: the table itself is the authority for the number of rows.
class CQuilvarSourceTableStorage : public TTableStorage {
public:
    explicit CQuilvarSourceTableStorage(CQuilvarSourceTable* table)
        : TTableStorage(table), fSourceTable(table)
    {
    }
    int32_t GetNumItems() override { return fSourceTable->GetNumItems(); }
    // Rows move and go only through the table's own operations.
    void MoveItemToIndex(STableIndex, STableIndex) override {}
    void RemoveItem(STableIndex) override {}

private:
    CQuilvarSourceTable* fSourceTable;
};
