#pragma once

#include "core/types/TCFString.h"
#include "views/graphics/CGContext.h"

// The column header of the list panes drawn with our skin pictures instead of the desktop's header
// buttons: a filler behind the columns (highlighted behind the sort column and a pressed one), a
// separator line at each column's right edge and the sort arrow of the sort column.
class CThemedListCaption {
public:
    static constexpr int kSortArrowInset = 12;  // from the column's right edge
    static constexpr int kTitleInset = 6;

    CThemedListCaption();
    virtual ~CThemedListCaption() = default;

    void SetSortAscending(bool ascending) { fAscending = ascending; }
    bool SortsAscending() const { return fAscending; }

    virtual void DrawListHeaderBackground(CGContext* context, const Rect& rect, bool isSortColumn,
                                          bool isPressed);
    virtual void DrawListHeaderButton(CGContext* context, const TCFString& title, const Rect& rect,
                                      bool isSortColumn, bool isPressed);
    // A column being dragged: its own background under the button.
    virtual void DrawFilledListHeaderButton(CGContext* context, const TCFString& title, const Rect& rect,
                                            bool isSortColumn, bool isPressed);

protected:
    // The title left in the column, clear of the sort arrow, elided when it does not fit.
    virtual void DrawListHeaderButtonTitle(CGContext* context, const TCFString& title, const Rect& rect,
                                           bool isSortColumn);

private:
    TCGImage fLineImage;
    TCGImage fFillerImage;
    TCGImage fFillerHighlightedImage;
    TCGImage fSortAscendingImage;
    TCGImage fSortDescendingImage;
    bool fAscending = true;
};
