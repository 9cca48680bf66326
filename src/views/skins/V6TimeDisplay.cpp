/*
 * Keeps a track number and a ready-made time text, and paints both at fixed distances from the
 * left edge. UpdateDisplay does the conversion and asks for a redraw; Draw merely picks the
 * colours and places the kept values.
 */
#include "views/skins/V6TimeDisplay.h"

#include "core/types/Formatting.h"

#include <QFontMetricsF>
#include <QPalette>

#include <cstdlib>

namespace {

constexpr float kTrackX = 26;
constexpr float kTimeX = 68;
constexpr float kBaseline = 14;
constexpr int kFontSize = 14;
constexpr float kActiveGrey = 0.45f;
constexpr float kInactiveGrey = 0.6f;
// On a dark window the greys are mirrored, so that they keep their distance from the ground.
constexpr float kDarkActiveGrey = 0.75f;
constexpr float kDarkInactiveGrey = 0.5f;
const QString kMinus = QStringLiteral("-");

QColor Grey(float level)
{
    return QColor::fromRgbF(level, level, level, 1.0f);
}

}  // namespace

V6TimeDisplay::V6TimeDisplay(QWidget* view) : TViewPlus(view, false)
{
    fFont = QFont(QStringLiteral("Helvetica"));
    fFont.setBold(true);
    fFont.setPixelSize(kFontSize);
    fActiveColour = Grey(kActiveGrey);
    fInactiveColour = Grey(kInactiveGrey);
}

OSStatus V6TimeDisplay::UpdateDisplay(int16_t track, int32_t sectors)
{
    const bool negative = sectors < 0;
    // The text is made from the size alone and the sign kept beside it, so -150 and 150 sectors
    // share one text and Draw can set the minus apart.
    const TCFString text = SectorsToTime(negative ? -sectors : sectors, false);
    // The texts are compared, not the sectors, so counts that read the same cause no redraw.
    if (track == fTrackNumber && text == fTimeText && negative == fIsNegative)
        return noErr;
    fTrackNumber = track;
    fTimeText = text;
    fIsNegative = negative;
    Invalidate();
    return noErr;
}

float V6TimeDisplay::TimeDigitsX() const
{
    return kTimeX;
}

void V6TimeDisplay::Draw(const QRegion&, CGContext* context)
{
    if (context == nullptr)
        return;
    QPainter& painter = context->Painter();
    // The window's own colour decides, looked up at each paint, so a change of palette needs no
    // other handling.
    const bool dark = GetView()->palette().color(QPalette::Window).lightnessF() < 0.5;
    const bool active = IsActive();
    const QColor colour = dark ? Grey(active ? kDarkActiveGrey : kDarkInactiveGrey)
                               : (active ? fActiveColour : fInactiveColour);
    const TRect bounds = Bounds();
    const QFontMetricsF metrics(fFont);
    const auto drawAt = [&](const QString& text, float x) {
        // Text is shortened to the room left up to the right edge, and dropped when its start lies
        // beyond it.
        const float width = bounds.Width() - x;
        if (width <= 0)
            return;
        painter.drawText(QPointF(bounds.MinX() + x, bounds.MinY() + kBaseline),
                         metrics.elidedText(text, Qt::ElideMiddle, width));
    };
    painter.save();
    painter.setFont(fFont);
    painter.setPen(colour);
    // Padded to two digits, so 7 shows as "07"; longer numbers stay whole.
    drawAt(QStringLiteral("%1").arg(int(fTrackNumber), 2, 10, QLatin1Char('0')), kTrackX);
    // The minus stands in front of the digits' usual place.
    const float x0 = fIsNegative ? kTimeX - float(metrics.horizontalAdvance(kMinus)) : kTimeX;
    drawAt((fIsNegative ? kMinus : QString()) + fTimeText.Ref(), x0);
    painter.restore();
}
