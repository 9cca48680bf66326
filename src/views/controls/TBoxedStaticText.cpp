#include "views/controls/TBoxedStaticText.h"

#include "views/controls/UControlSkins.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr OSStatus kErrControlPropertyNotFound = -5603;
constexpr uint32_t kAllEdges = TBoxedStaticText::kExtendDown | TBoxedStaticText::kExtendUp |
                               TBoxedStaticText::kExtendLeft | TBoxedStaticText::kExtendRight;
constexpr float kBoxMarginX = 10;
constexpr float kBoxMarginY = 6;
constexpr float kEdgeExtension = 6;

// Theme fonts.
constexpr uint16_t kSystemFont = 0;
constexpr uint16_t kSmallSystemFont = 1;
constexpr uint16_t kSmallEmphasizedSystemFont = 2;
constexpr uint16_t kEmphasizedSystemFont = 4;
constexpr uint16_t kMiniSystemFont = 109;

std::optional<TRGBColor> ColourOf(const QVariant& value)
{
    if (value.canConvert<QColor>() && value.metaType().id() == QMetaType::QColor) {
        const QColor colour = value.value<QColor>();
        return TRGBColor(float(colour.redF()), float(colour.greenF()), float(colour.blueF()),
                         float(colour.alphaF()));
    }
    const QStringList parts = value.toString().split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    float components[4] = {};
    for (int index = 0; index < 4; ++index) {
        bool ok = false;
        components[index] = parts[index].trimmed().toFloat(&ok);
        if (!ok)
            return std::nullopt;
    }
    return TRGBColor(components[0], components[1], components[2], components[3]);
}

// Text drawn with its baseline's left end at `origin`; `fadeFrom` > 0 fades the text out from there to
// `fadeTo`.
void DrawLine(QPainter& painter, const QString& text, QPointF origin, const QColor& colour,
              double fadeFrom = 0, double fadeTo = 0)
{
    if (fadeTo > fadeFrom) {
        QLinearGradient fade(fadeFrom, 0, fadeTo, 0);
        fade.setColorAt(0, colour);
        QColor clear = colour;
        clear.setAlpha(0);
        fade.setColorAt(1, clear);
        painter.setPen(QPen(QBrush(fade), 1));
    } else {
        painter.setPen(colour);
    }
    painter.drawText(origin, text);
}

// Wraps the text to the rectangle's width from its top down; the last line that fits ends at its last
// inner space with an ellipsis when more text follows.
void DrawWrapped(QPainter& painter, const QString& text, const QRectF& area, const QColor& colour)
{
    QTextLayout layout(text, painter.font());
    layout.beginLayout();
    std::vector<std::pair<int, int>> lines;  // start, length
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        lines.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    const QFontMetricsF metrics(painter.font());
    const double lineHeight = metrics.ascent() + metrics.descent();
    const size_t fitting =
        std::min(lines.size(), size_t(std::max(0.0, std::floor(area.height() / lineHeight))));
    for (size_t index = 0; index < fitting; ++index) {
        QString line = text.mid(lines[index].first, lines[index].second);
        if (index + 1 == fitting && fitting < lines.size()) {
            QString trimmed = line;
            while (trimmed.endsWith(QLatin1Char(' ')))
                trimmed.chop(1);
            const int space = trimmed.lastIndexOf(QLatin1Char(' '), trimmed.size() - 2);
            if (space > 0)
                line = trimmed.left(space) + QChar(0x2026);
        }
        const QPointF origin(std::round(area.left()),
                             std::round(area.top() + double(index) * lineHeight + metrics.ascent()));
        DrawLine(painter, line, origin, colour);
    }
}

}  // namespace

OSStatus TBoxedStaticText::Initialize(TCarbonEvent& event)
{
    const OSStatus status = TViewPlus::Initialize(event);
    ChangeAutoInvalidateFlags(kRedrawOnActivation | kRedrawOnEnable | kRedrawOnTitle, 0);
    return status;
}

OSStatus TBoxedStaticText::AwakeFromNib()
{
    QWidget* view = GetView();
    if (const auto text = GetControlProperty(view, "Marv", "FCOL"))
        if (const auto colour = ColourOf(*text))
            fTextColor = *colour;
    if (const auto box = GetControlProperty(view, "Marv", "BCOL"))
        if (const auto colour = ColourOf(*box))
            fBoxColor = *colour;
    const auto setValue = [&](uint32_t value) {
        if (GetMaximum() < int32_t(value))
            SetMaximum(int32_t(value));
        SetValue(int32_t(value));
    };
    if (const auto whole = GetControlProperty(view, "Marv", "BGBX")) {
        uint32_t value = uint32_t(GetValue());
        if (whole->toBool())
            value |= kWholeBounds;
        setValue(value);
    }
    const auto alignment = GetControlProperty(view, "Marv", "ALIG");
    if (!alignment)
        return kErrControlPropertyNotFound;
    uint32_t value = uint32_t(GetValue()) & kAlignmentClearMask;
    const QString code = alignment->toString();
    if (code == QLatin1String("LEFT"))
        value |= kAlignLeft;
    else if (code == QLatin1String("RITE"))
        value |= kAlignRight;
    setValue(value);
    return noErr;
}

uint16_t TBoxedStaticText::ThemeFontOfOptions(uint32_t options)
{
    if ((options & kFontGroup) != 0)
        return (options & kEmphasized) != 0 ? kSystemFont : kSmallSystemFont;
    if ((options & kEmphasized) != 0)
        return kEmphasizedSystemFont;
    return (options & kMiniFont) != 0 ? kMiniSystemFont : kSmallEmphasizedSystemFont;
}

QFont TBoxedStaticText::FontOfThemeFont(uint16_t themeFont)
{
    QFont font = QApplication::font();
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    switch (themeFont) {
    case kSmallSystemFont: font.setPointSizeF(size * 0.85); break;
    case kSmallEmphasizedSystemFont:
        font.setPointSizeF(size * 0.85);
        font.setBold(true);
        break;
    case kEmphasizedSystemFont: font.setBold(true); break;
    case kMiniSystemFont: font.setPointSizeF(size * 0.72); break;
    default: break;
    }
    return font;
}

TRect TBoxedStaticText::BoxRect(uint32_t options, const TRect& bounds, const TRect& text)
{
    // In a space where y grows upwards and the view's y of Y lies at -Y.
    const float boundsHeight = bounds.Height();
    float x = text.MinX() - kBoxMarginX;
    float width = text.Width() + 2 * kBoxMarginX;
    float y = -text.MaxY() - kBoxMarginY;
    float height = text.Height() + 2 * kBoxMarginY;
    if (height > boundsHeight) {
        y = -bounds.MaxY();
        height = boundsHeight;
    }
    if (width > bounds.Width()) {
        x = bounds.MinX();
        width = bounds.Width();
    }
    if ((options & kWholeBounds) != 0) {
        x = bounds.MinX();
        y = -bounds.MaxY();
        width = bounds.Width();
        height = boundsHeight;
    }
    if ((options & kExtendDown) != 0) {
        y -= kEdgeExtension;
        height += kEdgeExtension;
    }
    if ((options & kExtendUp) != 0)
        height += kEdgeExtension;
    if ((options & kExtendLeft) != 0) {
        x -= kEdgeExtension;
        width += kEdgeExtension;
    }
    if ((options & kExtendRight) != 0)
        width += kEdgeExtension;
    return TRect(x, -(y + height), width, height);
}

void TBoxedStaticText::Draw(const QRegion&, CGContext* context)
{
    if (context == nullptr)
        return;
    QPainter& painter = context->Painter();
    painter.save();
    const TRect bounds = Bounds();
    const uint32_t options = uint32_t(GetValue());
    const double lineHeight = [] {
        const QFontMetricsF metrics(FontOfThemeFont(kEmphasizedSystemFont));
        return metrics.ascent() + metrics.descent();
    }();
    const QFont font = FontOfThemeFont(ThemeFontOfOptions(options));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QString title = GetCHIView().GetTitle().Ref();
    const float textWidth = float(metrics.horizontalAdvance(title));
    const float ascent = float(metrics.ascent());
    const float descent = float(metrics.descent());

    // The text's box, centred vertically, placed across by the alignment bits.
    float x = bounds.MinX() + (bounds.Width() - textWidth) * 0.5f;
    if ((options & kAlignRight) != 0)
        x = bounds.MinX() + (bounds.Width() - textWidth);
    else if ((options & kAlignLeft) != 0)
        x = bounds.MinX();
    const TRect text(x, bounds.MinY() + (bounds.Height() - ascent) * 0.5f, textWidth, ascent);
    float baseline = text.MaxY() - (descent - std::trunc(descent * 0.5f));

    const TRect box = BoxRect(options, bounds, text);
    if ((options & kNoBox) == 0) {
        QPainterPath path;
        if ((options & kAllEdges) == kAllEdges)
            path.addRect(box.ToQRectF());
        else
            path.addRoundedRect(box.ToQRectF(), kBoxCornerRadius, kBoxCornerRadius);
        painter.fillPath(path, fBoxColor.ToQColor());
    }
    std::optional<StDrawWithShadow> shadow;
    if ((options & kShadow) != 0)
        shadow.emplace(context, CGSize{0, 1}, 2.0f, TCGColor(TRGBColor(0.0f, 0.0f, 0.0f, 0.7f)));
    const QColor colour = fTextColor.ToQColor();
    if (textWidth > bounds.Width()) {
        if (2 * lineHeight >= bounds.Height())
            DrawLine(painter, title,
                     QPointF(std::trunc(text.MinX() < bounds.MinX() ? bounds.MinX() : text.MinX()),
                             std::trunc(baseline)),
                     colour, bounds.MaxX() - kFadeWidth, bounds.MaxX());
        else
            DrawWrapped(painter, title, bounds.ToQRectF(), colour);
    } else {
        if ((options & kTextOnBoxTop) != 0)
            baseline = box.MinY();
        DrawLine(painter, title, QPointF(text.MinX(), baseline), colour);
    }
    shadow.reset();
    painter.restore();
}
