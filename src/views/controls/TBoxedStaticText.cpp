/*
 * Draws a title over a filled box, with a look taken from colours and from option bits held in the
 * control's value. AwakeFromNib reads the properties and writes bits into that value; Draw reads
 * the bits back at each drawing, so a change of value needs no other state. Draw measures the
 * title first, derives the box from the measure and fills it, and then draws the text on top. Box
 * geometry is handed over in top-left coordinates, while drawing happens in a space where y grows
 * upwards.
 */
#include "views/controls/TBoxedStaticText.h"

#include "views/controls/UControlProperties.h"
#include "views/text/CATSUDraw.h"

#include <algorithm>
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

// Accepts a real colour or four comma-separated numbers in the order red, green, blue, alpha: "1,
// 0.5, 0, 1" is read, while "1, 0, 0" or a part that is no number gives nothing.
std::optional<TRGBColor> ColourOf(const QVariant& value)
{
    // The type is checked as well because a string also counts as convertible to QColor, and
    // "r,g,b,a" text must reach the parser below.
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

}  // namespace

OSStatus TBoxedStaticText::Initialize(TCarbonEvent& event)
{
    const OSStatus status = TViewPlus::Initialize(event);
    ChangeAutoInvalidateFlags(kRedrawOnActivation | kRedrawOnEnable | kRedrawOnTitle, 0);
    return status;
}

// A colour that is absent or unreadable leaves its default in place. Both colours are read before
// the alignment, so they apply even when the error is returned.
OSStatus TBoxedStaticText::AwakeFromNib()
{
    QWidget* view = GetView();
    if (const auto text = GetControlProperty(view, "Marv", "FCOL"))
        if (const auto colour = ColourOf(*text))
            fTextColor = *colour;
    if (const auto box = GetControlProperty(view, "Marv", "BCOL"))
        if (const auto colour = ColourOf(*box))
            fBoxColor = *colour;
    // Raises the control's maximum first when the new bits exceed it, so that the value lies
    // within the range.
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

// The bits are ranked: kFontGroup decides first and ignores kMiniFont, and kEmphasized outranks
// kMiniFont. So 0x880 gives font 4, 0x800 gives 109 and 0 gives 2.
uint16_t TBoxedStaticText::ThemeFontOfOptions(uint32_t options)
{
    if ((options & kFontGroup) != 0)
        return (options & kEmphasized) != 0 ? kSystemFont : kSmallSystemFont;
    if ((options & kEmphasized) != 0)
        return kEmphasizedSystemFont;
    return (options & kMiniFont) != 0 ? kMiniSystemFont : kSmallEmphasizedSystemFont;
}

// Pads the text, limits the box to the bounds and then applies the options. In bounds 200 by 50 at
// 0, 0, a text at 50, 20 of 100 by 14 gives x 40, width 120, y -40 and height 26, returned as a
// box from 14 to 40 down the view.
TRect TBoxedStaticText::BoxRect(uint32_t options, const TRect& bounds, const TRect& text)
{
    // In a space where y grows upwards and the view's y of Y lies at -Y.
    const float boundsHeight = bounds.Height();
    float x = text.MinX() - kBoxMarginX;
    float width = text.Width() + 2 * kBoxMarginX;
    float y = -text.MaxY() - kBoxMarginY;
    float height = text.Height() + 2 * kBoxMarginY;
    // Height and width are limited independently, so a long title can fill the width and still
    // have a box of its own height.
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
    // y is the box's lower edge here, so growing downwards moves it as well as the height; growing
    // upwards needs the height alone. The extensions come after the limits and may therefore reach
    // 6 beyond the bounds.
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
    context->SaveGState();
    const TRect bounds = Bounds();
    const uint32_t options = uint32_t(GetValue());
    // From here y grows upwards: a view y of Y lies at -Y.
    CATSUDrawContext text(kEmphasizedSystemFont, context, true, true);
    // Measured before the font is switched, so the line height comes from the emphasized system
    // font whatever the options choose.
    const Rect xj = CATSUDraw::MeasureString(TCFString("Xj"), text, 0, kTruncMiddle, true);
    // The measure has the ascent above the baseline (top, negative) and the descent below it (bottom).
    const float lineHeight = float(xj.bottom - xj.top);
    text.SetThemeFont(ThemeFontOfOptions(options));
    const TCFString title = GetCHIView().GetTitle();
    // Measured whole: a title cut to the view's width could never be found too wide for it.
    const Rect measured = CATSUDraw::MeasureString(title, text, 0, kTruncEnd, true);
    const float textWidth = float(measured.right - measured.left);
    const float ascent = float(-measured.top);
    const float descent = float(measured.bottom);

    float x = bounds.MinX() + (bounds.Width() - textWidth) * 0.5f;
    if ((options & kAlignRight) != 0)
        x = bounds.MinX() + (bounds.Width() - textWidth);
    else if ((options & kAlignLeft) != 0)
        x = bounds.MinX();
    // The baseline that centres the ascent alone: with a height of 50 and an ascent of 12 it is
    // -31, which leaves 19 above the text and 19 below.
    const float y = -bounds.MinY() - (bounds.Height() + ascent) * 0.5f;
    // The text rectangle is raised by the descent less its truncated half: a descent of 3 lifts it
    // by 2.
    TRect textRect(x, y + descent - std::trunc(descent * 0.5f), textWidth, ascent);

    const TRect box = BoxRect(options, bounds, TRect(x, -(y + ascent), textWidth, ascent));
    // Back to y upwards: the origin becomes the lower edge, which is the negated MaxY.
    const TRect flippedBox(box.MinX(), -box.MaxY(), box.Width(), box.Height());
    if ((options & kNoBox) == 0) {
        QPainterPath path;
        // A box extended on all four sides gets square corners.
        if ((options & kAllEdges) == kAllEdges)
            path.addRect(flippedBox.ToQRectF());
        else
            path.addRoundedRect(flippedBox.ToQRectF(), kBoxCornerRadius, kBoxCornerRadius);
        context->Painter().fillPath(path, fBoxColor.ToQColor());
    }
    {
        // The shadow object lives until the end of this block, so it covers the text but not the
        // box filled before, and ends before the graphics state is restored.
        std::optional<StDrawWithShadow> shadow;
        if ((options & kShadow) != 0)
            shadow.emplace(context, CGSize{0, 1}, 2.0f, TCGColor(TRGBColor(0.0f, 0.0f, 0.0f, 0.7f)));
        text.SetColor(fTextColor);
        if (textWidth > bounds.Width()) {
            // A title that fills the view keeps clear of the box's edges and rounded corners.
            const float insetX = (options & kNoBox) == 0 ? kBoxCornerRadius : 0;
            const float insetY = (options & kNoBox) == 0 ? kBoxMarginY * 0.5f : 0;
            const float width = std::max(bounds.Width() - 2 * insetX, 1.0f);
            // In a view 30 high a line height of 15 still means one fading line; wrapping starts
            // when the view is higher than two lines.
            if (2 * lineHeight >= bounds.Height()) {
                // Too wide for one line: fading out before the view's right edge.
                CATSUDraw::DrawStringWithFade(
                    title, text, TRect(bounds.MinX() + insetX, textRect.MinY(), width, textRect.Height()),
                    int32_t(kFadeWidth));
            } else {
                // At least 1, as the insets could otherwise leave a very low view with a height of
                // zero or less.
                const float height = std::max(bounds.Height() - 2 * insetY, 1.0f);
                CATSUDraw::DrawMultilineString(
                    title, text,
                    TRect(bounds.MinX() + insetX, -bounds.MinY() - bounds.Height() + insetY, width, height),
                    nullptr, true);
            }
        } else {
            if ((options & kTextOnBoxTop) != 0)
                textRect = TRect(textRect.MinX(), flippedBox.MaxY(), textRect.Width(), textRect.Height());
            // The title is known to fit, so the generous width keeps this call from truncating it
            // through rounding.
            CATSUDraw::DrawString(title, text,
                                  TRect(textRect.MinX(), textRect.MinY(), 10000, textRect.Height()),
                                  kTruncMiddle, true);
        }
    }
    context->RestoreGState();
}
