#pragma once

#include "framework/views/CPane.h"

#include <cstdint>

// A disclosure triangle. A click released inside broadcasts 'TRIA' with the state it asks for (a
// bool*); the pane keeps its state until its dependent sets it.
class CTrianglePane : public CPane {
public:
    static constexpr int32_t kTriangleClicked = int32_t(0x54524941);  // 'TRIA'

    CTrianglePane();
    ~CTrianglePane() override;

    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;
    bool IsOpen() const { return fOpen; }
    void SetOpen(bool open);

    void DoClick(Point hitPt, int16_t modifiers, int32_t when) override;
    void Draw(Rect* area) override;

protected:
    QWidget* MakeWidget(QWidget* parent) override;

private:
    bool fOpen = false;
};
