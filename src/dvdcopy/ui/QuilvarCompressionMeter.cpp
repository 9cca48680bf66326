/*
 * Draws the empty picture over the whole widget, then the full picture on top through a clip whose
 * width follows the level.
 */
#include "dvdcopy/ui/QuilvarCompressionMeter.h"

#include <QPainter>

#include <algorithm>

namespace {
constexpr int kFrame = 1;
}

QuilvarCompressionMeter::QuilvarCompressionMeter(QWidget* parent)
    : QWidget(parent), fFull(QStringLiteral(":/pictures/Quilvar2CompressionFull.png")),
      fEmpty(QStringLiteral(":/pictures/Quilvar2CompressionEmpty.png"))
{
    setObjectName(QStringLiteral("QlCM"));
}

void QuilvarCompressionMeter::SetLevel(double level)
{
    fLevel = std::clamp(level, 0.0, 1.0);
    update();
}

QRectF QuilvarCompressionMeter::FullPart() const
{
    // The frame pixel on each side is not scaled: at a width of 202 and a level of 0.5 the part
    // starts at 1 and is 100 wide.
    QRectF part = QRectF(rect()).adjusted(kFrame, kFrame, -kFrame, -kFrame);
    part.setWidth(float(part.width() * fLevel));
    return part;
}

QSize QuilvarCompressionMeter::sizeHint() const
{
    // A fixed size stands in when the empty picture did not load.
    return fEmpty.isNull() ? QSize(202, 16) : fEmpty.size();
}

void QuilvarCompressionMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), fEmpty);
    painter.setClipRect(FullPart());
    // The full picture is laid over the whole bounds; the clip shows its left part only.
    painter.drawImage(QRectF(rect()), fFull);
}
