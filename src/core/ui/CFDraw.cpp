/*
 * Measures, shortens and draws text in the font, colour and state that a CFDrawContext describes.
 * Drawing goes to the context's own painter or, without one, to the painter that the innermost
 * StCFDrawPort has set for this thread. Measuring and drawing both take their font from
 * CFDraw::FontFor, so that widths match what is drawn. Drawing at a point also moves the thread's
 * pen to the end of the text, so that successive calls continue one line.
 */
#include "core/ui/CFDraw.h"

#include "core/ScopeExit.h"
#include "core/types/Utilities.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>

namespace {

// Kept per thread, so that ports on different threads don't disturb each other. Null while no port
// is open.
thread_local QPainter* tPainter = nullptr;
thread_local int32_t tPenH = 0;
thread_local int32_t tPenV = 0;

constexpr double kDimmedGray = 0.53;

QColor ColorOf(const RGBColor& color)
{
    // The components are taken as 16-bit values without scaling, and the colour is opaque.
    return QColor::fromRgba64(color.red, color.green, color.blue);
}

// The face of a theme font: the application's font, smaller for the small fonts, bold for the
// emphasized ones.
QFont ThemeFont(uint16_t themeFont)
{
    QFont font = QApplication::font();
    // A font set in pixels reports a point size of -1; 10 then stands in, so that the small fonts
    // get 8.5 points and not a negative size.
    const double base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    switch (themeFont) {
    case kThemeSmallSystemFont:
    case kThemeLabelFont: font.setPointSizeF(base * 0.85); break;
    case kThemeSmallEmphasizedSystemFont:
        font.setPointSizeF(base * 0.85);
        font.setBold(true);
        break;
    case kThemeEmphasizedSystemFont: font.setBold(true); break;
    default: break;
    }
    return font;
}

}  // namespace

ControlFontStyleRec& operator|=(ControlFontStyleRec& style, const ControlFontStyleRec& added)
{
    // A new font replaces the old one together with its kind. If the old theme flag stayed, a
    // plain kFont laid over a theme font would still be read as a theme font number. The added
    // flags come back with the last step.
    if (added.flags & (ControlFontStyleRec::kFont | ControlFontStyleRec::kFontIsThemeFont)) {
        style.flags &= int16_t(~(ControlFontStyleRec::kFont | ControlFontStyleRec::kFontIsThemeFont |
                                 ControlFontStyleRec::kAddToThemeFont));
        style.font = added.font;
    }
    if (added.flags & ControlFontStyleRec::kFace)
        style.style = added.style;
    if (added.flags & ControlFontStyleRec::kSize)
        style.size = added.size;
    if (added.flags & ControlFontStyleRec::kForeColor)
        style.foreColor = added.foreColor;
    if (added.flags & ControlFontStyleRec::kBackColor)
        style.backColor = added.backColor;
    if (added.flags & ControlFontStyleRec::kMode)
        style.mode = added.mode;
    if (added.flags & ControlFontStyleRec::kJust)
        style.just = added.just;
    style.flags |= added.flags;
    return style;
}

CFDrawContext::CFDrawContext(uint16_t themeFont, uint32_t drawState, QPainter* painter,
                             const ControlFontStyleRec* style)
    : fDrawState(drawState), fPainter(painter)
{
    // The theme font is the ground and `style` is laid over it, so a style that names no font
    // keeps the theme's.
    fFontStyle.flags = ControlFontStyleRec::kFontIsThemeFont;
    fFontStyle.font = static_cast<int16_t>(themeFont);
    if (style)
        fFontStyle |= *style;
}

// Remembers the painter and pen of the port around it, so ports can be nested. The pen isn't
// reset: drawing starts where the outer port left it. The painter has to outlive the port.
StCFDrawPort::StCFDrawPort(QPainter& painter) : fSavedPainter(tPainter), fSavedH(tPenH), fSavedV(tPenV)
{
    tPainter = &painter;
}

// Ports have to end in the reverse order of their creation, otherwise an inner port puts back a
// painter that is no longer current. Pen moves made inside are undone.
StCFDrawPort::~StCFDrawPort()
{
    tPainter = fSavedPainter;
    tPenH = fSavedH;
    tPenV = fSavedV;
}

QPainter* StCFDrawPort::CurrentPainter()
{
    return tPainter;
}
int32_t StCFDrawPort::PenH()
{
    return tPenH;
}
int32_t StCFDrawPort::PenV()
{
    return tPenV;
}
void StCFDrawPort::MoveTo(int32_t h, int32_t v)
{
    tPenH = h;
    tPenV = v;
}

QFont CFDraw::FontFor(const CFDrawContext& context)
{
    const ControlFontStyleRec& style = context.fFontStyle;
    QFont font;
    // With kFont alone the font number isn't looked up: the painter's present font is used, or the
    // application's without a painter. The theme flag wins when both are set.
    if ((style.flags & ControlFontStyleRec::kFont) &&
        !(style.flags & ControlFontStyleRec::kFontIsThemeFont)) {
        QPainter* const painter = context.fPainter ? context.fPainter : tPainter;
        font = painter ? painter->font() : QApplication::font();
    } else {
        font = ThemeFont(uint16_t(style.flags & ControlFontStyleRec::kFontIsThemeFont ? style.font : 0));
    }
    // Sizes of 0 or less are ignored, so an added size can only enlarge: 2 added to a small font
    // of 8.5 points gives 10.5.
    if ((style.flags & ControlFontStyleRec::kSize) && style.size > 0) {
        if (style.flags & ControlFontStyleRec::kAddToThemeFont)
            font.setPointSizeF(font.pointSizeF() + style.size);
        else
            font.setPointSize(style.size);
    }
    // The face replaces the font's own: a face of 0 takes the bold from an emphasized theme font.
    if (style.flags & ControlFontStyleRec::kFace) {
        font.setBold(style.style & 1);
        font.setItalic(style.style & 2);
        font.setUnderline(style.style & 4);
    }
    return font;
}

uint16_t CFDraw::SetupFontForDrawing(const CFDrawContext& context, QPainter* painter)
{
    const ControlFontStyleRec& style = context.fFontStyle;
    // Font and pen are set without saving the old ones, so the caller has to restore them if they
    // matter. With a null painter only the font number is worked out.
    if (painter) {
        painter->setFont(FontFor(context));
        if (style.flags & ControlFontStyleRec::kForeColor)
            painter->setPen(ColorOf(style.foreColor));
        else
            painter->setPen(QApplication::palette().color(QPalette::WindowText));
    }
    if ((style.flags & ControlFontStyleRec::kFont) && !(style.flags & ControlFontStyleRec::kFontIsThemeFont))
        return kThemeCurrentPortFont;
    if (style.flags & ControlFontStyleRec::kFontIsThemeFont)
        return static_cast<uint16_t>(style.font);
    return kThemeSystemFont;
}

bool CFDraw::IsDimmedState(uint32_t drawState)
{
    return drawState == kThemeStateInactive || drawState == kThemeStateUnavailable ||
           drawState == kThemeStateUnavailableInactive;
}

int16_t CFDraw::StringWidth(const TCFString& text, const CFDrawContext& context, int16_t* ascent,
                            int16_t* height)
{
    const QFontMetrics metrics(FontFor(context));
    if (ascent)
        *ascent = static_cast<int16_t>(metrics.ascent());
    if (height)
        *height = static_cast<int16_t>(metrics.height());
    // Ascent and height are already filled in, so an empty text still gives the measures of its
    // line.
    if (text.IsEmpty())
        return 0;
    // Limited because 40000 would turn negative in 16 bits.
    return static_cast<int16_t>(std::min(metrics.horizontalAdvance(text.Ref()), 32767));
}

TCFString CFDraw::TruncateString(const TCFString& text, const CFDrawContext& context, int16_t place,
                                 int32_t width)
{
    const QFontMetrics metrics(FontFor(context));
    if (metrics.horizontalAdvance(text.Ref()) <= width)
        return text;
    // Any place other than kTruncMiddle cuts at the end, and a negative width counts as 0.
    return TCFString(metrics.elidedText(text.Ref(), place == kTruncMiddle ? Qt::ElideMiddle : Qt::ElideRight,
                                        std::max(width, 0)));
}

void CFDraw::DrawString(const TCFString& text, const CFDrawContext& context, const QRect& box, bool truncate,
                        int16_t place)
{
    QPainter* const painter = context.fPainter ? context.fPainter : tPainter;
    if (!painter)
        return;
    painter->save();
    // Restores on every way out, so the font and pen set below don't leak into the caller's
    // drawing.
    ScopeExit restore([painter] { painter->restore(); });
    const TCFString shown = truncate ? TruncateString(text, context, place, box.width()) : text;
    SetupFontForDrawing(context, painter);
    // Comes after SetupFontForDrawing, which sets the pen too; the gray thus wins over the style's
    // own colour.
    if (IsDimmedState(context.fDrawState))
        painter->setPen(QColor::fromRgbF(kDimmedGray, kDimmedGray, kDimmedGray, 1.0));
    QRect drawn = box;
    int flags = Qt::AlignLeft;
    const ControlFontStyleRec& style = context.fFontStyle;
    if (style.flags & ControlFontStyleRec::kJust) {
        // Right alignment moves the left edge and keeps one pixel spare: in a box from 10 to 109 a
        // text 40 wide starts at 110 - 40 - 1 = 69.
        if (style.just == -1)
            drawn.setLeft(box.right() + 1 - StringWidth(shown, context) - 1);
        else if (style.just == 1)
            flags = Qt::AlignHCenter;
    }
    flags |= Qt::AlignTop | (context.fWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    painter->drawText(drawn, flags, shown.Ref());
}

void CFDraw::DrawString(const TCFString& text, const CFDrawContext& context, int32_t h, int32_t v,
                        int32_t width, int16_t place)
{
    int16_t ascent = 0;
    int16_t height = 0;
    const int32_t textWidth = StringWidth(text, context, &ascent, &height);
    // `v` is the baseline, so the box starts one ascent above it. A width of 0 or less takes the
    // text's own width and turns truncation off.
    QRect box(h, v - ascent, width > 0 ? width : textWidth, height);
    const ControlFontStyleRec& style = context.fFontStyle;
    // Places the box relative to `h`: with 100 and a width of 40 it starts at 60 for -1, at 80 for
    // 1, and at 100 otherwise.
    if (style.flags & ControlFontStyleRec::kJust) {
        if (style.just == -1)
            box.translate(-box.width(), 0);
        else if (style.just == 1)
            box.translate(-box.width() / 2, 0);
    }
    CFDrawContext boxContext = context;
    // The justification is already spent on placing the box and must not act again inside it.
    boxContext.fFontStyle.flags &= int16_t(~ControlFontStyleRec::kJust);
    DrawString(text, boxContext, box, width > 0, place);
    // The pen goes to the right edge of the box, not of a shortened text, and moves even when
    // there is no painter. QRect::right() would be one pixel less.
    StCFDrawPort::MoveTo(box.left() + box.width(), v);
}

void CFDraw::DrawString(const TCFString& text, const CFDrawContext& context)
{
    // Width 0 means that nothing is cut, so the place given has no effect.
    DrawString(text, context, tPenH, tPenV, 0, kTruncMiddle);
}

void SetBoldFace()
{
    if (!tPainter)
        return;
    QFont font = tPainter->font();
    // Where GetBoldFaceValue is 0 this switches bold off rather than leaving the font as it was.
    // The change stays on the painter until its font is set or restored.
    font.setBold(GetBoldFaceValue() & 1);
    tPainter->setFont(font);
}
