#pragma once

#include "framework/tables/CTable.h"

class CArray;

// A table that shows a CArray, one item per row (row r shows item r + 1), and follows the array's
// broadcasts. Subclasses draw an item by overriding GetCellText or DrawCell. The array must outlive the
// pane or be replaced first.
class CArrayPane : public CTable {
public:
    CArrayPane();
    ~CArrayPane() override;

    // The table with one column.
    void IArrayPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                    int16_t vEncl, SizingOption hSizing, SizingOption vSizing);
    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;

    // One row per item. The pane deletes an array it owns when it is replaced or the pane goes. Fails
    // with -50 for a null array.
    virtual void SetArray(CArray* array, bool owns);
    virtual CArray* GetArray() const { return fArray; }
    virtual void ShowHideBorders() {}
    virtual void PaintBorders() {}

    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;
    // A single column follows the pane's width.
    void ChangeSize(Rect* delta, bool redraw) override;
    void CreateTextEnvironment() override;

private:
    void ReleaseArray();

    CArray* fArray = nullptr;
    bool fOwnsArray = false;
};
