#pragma once

#include "core/types/LongRect.h"

#include <cstdint>

class CTable;

// Tracks one click in a table's cells under the table's selection rules, from the button going down
// to it coming up.
class CTableDragger {
public:
    CTableDragger(CTable* table, int16_t modifiers, int32_t selectionFlags);
    virtual ~CTableDragger();
    CTableDragger(const CTableDragger&) = delete;
    CTableDragger& operator=(const CTableDragger&) = delete;

    // Points are in the table's frame coordinates.
    virtual void BeginTracking(const LongPt* start);
    virtual void KeepTracking(const LongPt* current, const LongPt* previous, const LongPt* start);
    virtual void EndTracking(const LongPt* current, const LongPt* previous, const LongPt* start);

protected:
    // With Shift over a selection, the corner of the selection's box away from the clicked cell.
    virtual Point CalcAnchorCell(const LongPt* point, Point cell) const;

    CTable* fTable = nullptr;
    Point fAnchorCell;
    Point fLastCell;
    int32_t fSelectionFlags = 0;
    int16_t fModifiers = 0;
    bool fExtend = false;
    bool fRectMode = false;
    bool fCommandKey = false;
    bool fFirstWasSelected = false;
};
