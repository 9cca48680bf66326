#include "framework/controls/TIconRef.h"

#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Plots a resource icon over its whole area, as a view does in its drawing.
class IconWidget : public QWidget {
public:
    TIconRef icon{TCFString("128.svg"), TCFString("icons")};

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        icon.Plot(painter, rect());
    }
};

// A window rendered into a picture of twice the density draws the painting redirected: the icon must
// be made at the picture's density, not the widget's, or it comes out soft.
TEST(TIconRef, APlotRenderedIntoADenserPictureIsMadeAtThatDensity)
{
    IconWidget widget;
    ASSERT_FALSE(widget.icon.IsNull());
    widget.resize(48, 48);
    QImage picture(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::transparent);
    widget.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);

    QImage sharp(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    sharp.setDevicePixelRatio(2);
    sharp.fill(Qt::transparent);
    {
        QPainter painter(&sharp);
        painter.drawPixmap(0, 0, widget.icon.Icon().pixmap(widget.size(), 2.0));
    }
    int differing = 0;
    for (int y = 0; y < sharp.height(); ++y)
        for (int x = 0; x < sharp.width(); ++x)
            differing += picture.pixel(x, y) != sharp.pixel(x, y);
    EXPECT_LT(differing, sharp.width() * sharp.height() / 100);
}

TEST(TIconRef, ANullIconOrAnEmptyRectPlotsNothing)
{
    QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    TIconRef().Plot(painter, QRect(0, 0, 16, 16));
    TIconRef(TCFString("128.svg"), TCFString("icons")).Plot(painter, QRect());
    painter.end();
    EXPECT_EQ(picture.pixel(8, 8), 0u);
}

}  // namespace
