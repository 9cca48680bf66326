#pragma once

#include "framework/controls/CPopupPane.h"

// A pop-up pane drawn as a small arrow with an inactive border and a shadow; its menu pops up at the
// pane's top-left.
class CArrowPopupPane : public CPopupPane {
public:
    // Panes at least this wide draw the large arrow at (4, 7); narrower ones the small one at (0, 0).
    static constexpr int16_t kLargeArrowWidth = 20;

    CArrowPopupPane();
    ~CArrowPopupPane() override;

    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;
    void IArrowPopupPaneX();
    // The arrow's small icon and where it is drawn, for the pane's width.
    void ArrowPlacement(int16_t* listID, int16_t* index, Point* at) const;

    void Activate() override;
    void Deactivate() override;
    void Draw(Rect* area) override;
    QPoint CalcPopupPoint(Point where, int16_t modifiers, int32_t when) override;
};
