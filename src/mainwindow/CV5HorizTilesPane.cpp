/*
 * Draws a bar of any width from two end caps and a repeated middle picture. IV5HorizTilesPane
 * loads the pictures, and Draw passes the pane's width to DrawTiles, which clips each part to its
 * own stretch.
 */
#include "mainwindow/CV5HorizTilesPane.h"

#include <QPainter>

#include <algorithm>

CV5HorizTilesPane::CV5HorizTilesPane() = default;

CV5HorizTilesPane::~CV5HorizTilesPane() = default;

void CV5HorizTilesPane::IV5HorizTilesPane(CView* enclosure, CBureaucrat* supervisor, int16_t width,
                                          int16_t height, int16_t hEncl, int16_t vEncl, SizingOption hSizing,
                                          SizingOption vSizing, int16_t leftID, int16_t middleID,
                                          int16_t rightID)
{
    // The pictures are loaded into locals first, so a failed load leaves the pane and its members
    // untouched.
    auto left = std::make_unique<StPICTResource>(leftID, true);
    auto middle = std::make_unique<StPICTResource>(middleID, true);
    auto right = std::make_unique<StPICTResource>(rightID, true);
    IPane(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
    fLeft = std::move(left);
    fMiddle = std::move(middle);
    fRight = std::move(right);
}

void CV5HorizTilesPane::DrawTiles(QPainter& painter, int32_t width) const
{
    // The three pictures are set together, so testing one is enough.
    if (!fLeft || width <= 0)
        return;
    const int leftWidth = fLeft->Picture().width();
    const int rightWidth = fRight->Picture().width();
    const int middleWidth = fMiddle->Picture().width();
    // Too narrow for both caps: the left cap gives up its right part first.
    const int rightStart = std::max(0, width - rightWidth);
    // With caps of 20 and 30 and a width of 40, both values are 10: half the left cap shows, then
    // the whole right one.
    const int leftEnd = std::min(leftWidth, rightStart);
    painter.save();
    painter.setClipRect(QRect(0, 0, leftEnd, fHeight));
    painter.drawPixmap(0, 0, fLeft->Picture());
    // A middle picture of width 0 would keep the loop from ending. The clip cuts off the last tile
    // at the right cap.
    if (middleWidth > 0 && rightStart > leftEnd) {
        painter.setClipRect(QRect(leftEnd, 0, rightStart - leftEnd, fHeight));
        for (int x = leftEnd; x < rightStart; x += middleWidth)
            painter.drawPixmap(x, 0, fMiddle->Picture());
    }
    painter.setClipRect(QRect(rightStart, 0, width - rightStart, fHeight));
    painter.drawPixmap(width - rightWidth, 0, fRight->Picture());
    painter.restore();
}

void CV5HorizTilesPane::Draw(Rect*)
{
    if (QPainter* painter = CurrentPainter())
        DrawTiles(*painter, fWidth);
}
