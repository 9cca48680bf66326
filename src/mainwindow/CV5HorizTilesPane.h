#pragma once

#include "core/ui/UCarbon.h"
#include "framework/views/CPane.h"

#include <cstdint>
#include <memory>

// A bar drawn from three pictures: a left cap, a middle piece repeated across the pane's width, and a
// right cap. A pane narrower than its two caps shows as much of the left cap as fits and then the
// right cap's last columns, so both ends keep their look.
class CV5HorizTilesPane : public CPane {
public:
    // The bar the main window's panes stand on.
    static constexpr int16_t kLeftPicture = 8243;
    static constexpr int16_t kMiddlePicture = 8244;
    static constexpr int16_t kRightPicture = 8245;

    CV5HorizTilesPane();
    ~CV5HorizTilesPane() override;

    // Missing pictures fail with -192.
    void IV5HorizTilesPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                           int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing,
                           int16_t leftID = kLeftPicture, int16_t middleID = kMiddlePicture,
                           int16_t rightID = kRightPicture);

    void Draw(Rect* area) override;
    // The tiles as they stand at `width` pixels, the pane's own height high.
    void DrawTiles(QPainter& painter, int32_t width) const;

    const StPICTResource& GetLeft() const { return *fLeft; }
    const StPICTResource& GetMiddle() const { return *fMiddle; }
    const StPICTResource& GetRight() const { return *fRight; }

private:
    // Declared in the order they are loaded, so that they go in the reverse order.
    std::unique_ptr<StPICTResource> fLeft;
    std::unique_ptr<StPICTResource> fMiddle;
    std::unique_ptr<StPICTResource> fRight;
};
