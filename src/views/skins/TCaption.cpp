/*
 * Draws a one-line title and places a companion icon beside it. Changes to the title, bounds,
 * truncation or icon all lead to RepositionTruncatedTextIcon, which measures the text from
 * ShownText and moves the icon's frame.
 */
#include "views/skins/TCaption.h"

#include <QPalette>

namespace {

constexpr int16_t kNoTruncation = -1;

}  // namespace

OSStatus TCaption::SetData(uint32_t tag, int16_t part, const ControlDataValue& data)
{
    if (tag != cd::kTruncation)
        return TViewPlus::SetData(tag, part, data);
    const auto* where = std::get_if<int16_t>(&data);
    // A value of another type is refused before anything changes.
    if (where == nullptr)
        return cd::kErrDataSizeMismatch;
    if (*where != fTruncWhere) {
        fTruncWhere = *where;
        // Truncation alters the width of the shown text, so the icon has to move as well as the
        // text being redrawn.
        RepositionTruncatedTextIcon();
        Invalidate();
    }
    return noErr;
}

void TCaption::TitleChanged()
{
    Invalidate();
    RepositionTruncatedTextIcon();
}

void TCaption::BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after)
{
    RepositionTruncatedTextIcon();
    TViewPlus::BoundsChanged(attributes, before, after);
}

void TCaption::SetTruncatedTextIcon(const CHIView& icon)
{
    fTruncatedTextIcon = icon;
    RepositionTruncatedTextIcon();
}

TCFString TCaption::ShownText() const
{
    const TCFString title = GetCHIView().GetDescriptor();
    if (fTruncWhere == kNoTruncation)
        return title;
    const CFDrawContext context(kThemeSystemFont, IsActive() ? kThemeStateActive : kThemeStateInactive,
                                nullptr, &FontStyle());
    return CFDraw::TruncateString(title, context, fTruncWhere, int32_t(Bounds().Width()));
}

void TCaption::RepositionTruncatedTextIcon()
{
    if (!fTruncatedTextIcon)
        return;
    const CFDrawContext context(kThemeSystemFont, IsActive() ? kThemeStateActive : kThemeStateInactive,
                                nullptr, &FontStyle());
    const float width = CFDraw::StringWidth(ShownText(), context);
    const TRect caption = Frame();
    TRect icon = fTruncatedTextIcon.Frame();
    // Computed from the caption's right edge: with MaxX 200, text 60 wide and an icon 16 wide, the
    // icon starts at 200 - 60 - 4 - 16 = 120 and ends 4 short of the text. Its vertical place and
    // size stay as they were.
    icon.Set(caption.MaxX() - width - kIconGap - icon.Width(), icon.MinY(), icon.Width(), icon.Height());
    fTruncatedTextIcon.SetFrame(icon);
}

void TCaption::Draw(const QRegion&, CGContext* context)
{
    if (context == nullptr)
        return;
    QPainter& painter = context->Painter();
    painter.save();
    // Without a colour of its own the text takes the view's palette, as the window around it does.
    ControlFontStyleRec style = FontStyle();
    if ((style.flags & ControlFontStyleRec::kForeColor) == 0) {
        const QColor text = GetView()->palette().color(QPalette::WindowText);
        // Only the local copy is changed, so the palette is asked again at the next draw and a new
        // theme takes effect.
        style.flags |= ControlFontStyleRec::kForeColor;
        // Multiplying by 257 spreads 8 bits over the full 16: 0 stays 0 and 255 becomes 65535.
        style.foreColor =
            RGBColor{uint16_t(text.red() * 257), uint16_t(text.green() * 257), uint16_t(text.blue() * 257)};
    }
    // Dimmed only when it is switched off: text in a window in the background reads as text, as the
    // desktop's own windows draw it.
    const CFDrawContext draw(kThemeSystemFont,
                             GetView()->isEnabled() ? kThemeStateActive : kThemeStateUnavailable, &painter,
                             &style);
    // The full title is passed, as the drawing call does the truncating itself.
    CFDraw::DrawString(GetCHIView().GetDescriptor(), draw, Bounds().ToQRectF().toRect(),
                       fTruncWhere != kNoTruncation, fTruncWhere);
    painter.restore();
}
