/*
 * Measures and draws text with Qt in three layers: a style holds font, size and colour; a draw
 * context pairs a style with a CGContext and an alignment; a layout holds one line of text as it
 * will show. Single-line calls build a layout through SingleLine, then use its metrics or pass it
 * to DrawRun, while multi-line text is broken by QTextLayout and goes to DrawRun line by line.
 * DrawRun reads the painter's current transform to keep glyphs upright, so any flip must be in
 * place before drawing. Layouts point at the style and the CGContext without owning them.
 */
#include "views/text/CATSUDraw.h"

#include "core/LException.h"
#include "core/ui/CFDraw.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr float kFadeSlack = 20;  // above and below a faded line, so ascenders and descenders stay
constexpr char16_t kEllipsis = u'\u2026';

bool KnownThemeFont(uint16_t themeFont)
{
    return themeFont <= kThemeLabelFont;
}

QFont ThemeFace(uint16_t themeFont)
{
    return CFDraw::FontFor(CFDrawContext(themeFont, kThemeStateActive));
}

bool HasFamily(const QString& family)
{
    return !family.isEmpty() && QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

// A face of the family in the style bits, when the family has one.
bool HasFace(const QString& family, int16_t style)
{
    // Both bits must match: a family whose only styled face is bold italic has no face for
    // kStyleBold alone.
    const bool bold = style & kStyleBold;
    const bool italic = style & kStyleItalic;
    for (const QString& face : QFontDatabase::styles(family))
        if (QFontDatabase::bold(family, face) == bold && QFontDatabase::italic(family, face) == italic)
            return true;
    return false;
}

// From 16.16 to points: 786432 / 65536 is 12. The floor of 1 keeps zero and negative sizes away
// from QFont::setPointSizeF, which needs a size above zero.
double Points(Fixed size)
{
    return std::max(1.0, double(size) / 65536.0);
}

// From 2.30 to a fraction: 0x20000000 / 2^30 is 0.5, the factor that centres a line.
double FractValue(Fract value)
{
    return double(value) / double(1 << 30);
}

// Halves round away from zero, so -11.5 becomes -12.
int16_t RoundFixed(double value)
{
    return int16_t(std::lround(value));
}

QPainter* PainterOf(CGContext* context)
{
    return context != nullptr ? &context->Painter() : nullptr;
}

// Whether y grows upward on the device in the painter's user space.
bool YRunsUp(const QPainter& painter)
{
    return painter.combinedTransform().m22() < 0;
}

// One run of text with its baseline's left end at (x, y), upright on the device. The brush paints the
// glyphs; its coordinates are the user space's.
void DrawRun(QPainter& painter, const QFont& font, const QBrush& brush, float x, float y, const QString& text)
{
    painter.save();
    painter.setFont(font);
    // The origin moves to the baseline first, so the flip below mirrors about the baseline and the
    // text keeps its place.
    painter.translate(x, y);
    if (YRunsUp(painter))
        painter.scale(1, -1);
    // The translation carries the brush along by x, so the brush is shifted back: with x at 10, a
    // ramp from 80 to 100 becomes 70 to 90 locally and still shows at 80 to 100. Only x is
    // corrected, which is enough for solid colours and horizontal ramps.
    QBrush local = brush;
    local.setTransform(QTransform::fromTranslate(-x, 0));
    // QPainter::drawText paints glyphs with the pen, so the brush has to go in through it.
    painter.setPen(QPen(local, 1));
    painter.drawText(QPointF(0, 0), text);
    painter.restore();
}

// The part of the free width that goes before the text: width 200, advance 120 and flush
// 0x20000000 give (200 - 120) * 0.5 = 40. Width 0 stands for the text's own width, which leaves
// nothing to share out.
float FlushOffset(const CATSULayout& layout, qreal advance)
{
    if (layout.GetWidth() <= 0 || layout.GetFlush() == 0)
        return 0;
    return float((layout.GetWidth() - advance) * FractValue(layout.GetFlush()));
}

// Measuring and drawing both get their layout here, so they see the same truncated text. A context
// without a style throws.
std::unique_ptr<CATSULayout> SingleLine(const TCFString& text, const CATSUDrawContext& context, int32_t width,
                                        int16_t truncWhere, bool noSquish)
{
    if (context.Style() == nullptr)
        LException::Throw(kErrNilPointer);
    auto layout = CATSULayout::Create(text, *context.Style(), width,
                                      CATSUDraw::TruncationFor(width, truncWhere, noSquish),
                                      context.Alignment(), context.Justification(), context.Context());
    layout->SetTransientFontMatching(context.TransientFontMatching());
    return layout;
}

}  // namespace

// ---- Styles -----------------------------------------------------------------------------------------

std::unique_ptr<CATSUStyle> CATSUStyle::Create(const TCFString& fontName, int16_t style1, int16_t style2,
                                               Fixed size, const TRGBColor& colour)
{
    std::unique_ptr<CATSUStyle> style(new CATSUStyle);
    // The named family first, else the system font's; a face in either style, else the plain face made
    // bold or italic.
    QString family = fontName.Ref();
    if (!HasFamily(family))
        family = ThemeFace(kThemeSystemFont).family();
    QFont font(family);
    // With no real face for either style, the flags record style1 for Font() to apply later, and
    // style2 has no effect. In a family with only a regular face, kStyleBold leaves fFont plain
    // and sets fBold.
    if (HasFamily(family) && !HasFace(family, style1) && !HasFace(family, style2)) {
        style->fBold = style1 & kStyleBold;
        style->fItalic = style1 & kStyleItalic;
    } else {
        // style2 counts only when the family lacks a face for style1 but has one for style2.
        const int16_t face = HasFamily(family) && !HasFace(family, style1) ? style2 : style1;
        font.setBold(face & kStyleBold);
        font.setItalic(face & kStyleItalic);
    }
    if (font.family().isEmpty())
        return nullptr;
    style->fFont = font;
    // SetSize writes into fFont, so it has to follow the assignment.
    style->SetSize(size);
    style->fColor = colour;
    return style;
}

std::unique_ptr<CATSUStyle> CATSUStyle::CreateWithTRGBColor(const TCFString& fontName, int16_t style,
                                                            int16_t sizeInPoints, const TRGBColor& colour)
{
    // The same style twice leaves no second choice, so a missing face goes straight to synthetic
    // bold or italic. Whole points become 16.16: 12 gives 12 * 65536 = 786432.
    return Create(fontName, style, style, FixRatio(sizeInPoints, 1), colour);
}

std::unique_ptr<CATSUStyle> CATSUStyle::CreateWithColorIndex(const TCFString& fontName, int16_t style,
                                                             int16_t sizeInPoints,
                                                             TRGBColor::colorIndex index)
{
    return CreateWithTRGBColor(fontName, style, sizeInPoints, TRGBColor::IndexColor(index, 1.0f));
}

std::unique_ptr<CATSUStyle> CATSUStyle::CreateWithTRGBColor(uint16_t themeFont, const TRGBColor& colour)
{
    // An unknown theme font ends here with null, before SetThemeFont could throw for it.
    if (!KnownThemeFont(themeFont))
        return nullptr;
    const QFont face = ThemeFace(themeFont);
    const int16_t themeStyle = int16_t((face.bold() ? kStyleBold : 0) | (face.italic() ? kStyleItalic : 0));
    // SetThemeFont below replaces the font chosen by Create and clears the synthetic flags, so
    // what lasts from this call is the size and the colour.
    auto style = Create(TCFString(face.family()), 0, themeStyle, Fixed(face.pointSizeF() * 65536), colour);
    if (style)
        style->SetThemeFont(themeFont);
    return style;
}

std::unique_ptr<CATSUStyle> CATSUStyle::CreateWithColorIndex(uint16_t themeFont, TRGBColor::colorIndex index)
{
    return CreateWithTRGBColor(themeFont, TRGBColor::IndexColor(index, 1.0f));
}

OSStatus CATSUStyle::SetThemeFont(uint16_t themeFont)
{
    if (!KnownThemeFont(themeFont))
        LException::Throw(kErrParam);
    fBold = false;
    fItalic = false;
    fFont = ThemeFace(themeFont);
    // ThemeFace brings its own size, so the style's size is put back on the new font.
    SetSize(fSize);
    return noErr;
}

OSStatus CATSUStyle::SetFontSize(int16_t points)
{
    SetSize(FixRatio(points, 1));
    return noErr;
}

OSStatus CATSUStyle::SetColor(const TRGBColor& colour)
{
    fColor = colour;
    return noErr;
}

OSStatus CATSUStyle::AllowHangingPunctuation(bool allow)
{
    fHanging = allow;
    return noErr;
}

// Keeps fSize and the font in step. fSize holds the value as given while the font gets at least 1
// point, so size 0 leaves Size() at 0 and the font at 1.
void CATSUStyle::SetSize(Fixed size)
{
    fSize = size;
    fFont.setPointSizeF(Points(size));
}

// Works on a copy and only switches bold or italic on, so a real bold face picked in Create stays
// bold while fBold is false.
QFont CATSUStyle::Font() const
{
    QFont font = fFont;
    if (fBold)
        font.setBold(true);
    if (fItalic)
        font.setItalic(true);
    return font;
}

// ---- Layouts ----------------------------------------------------------------------------------------

std::unique_ptr<CATSULayout> CATSULayout::Create(const TCFString& text, const CATSUStyle& style,
                                                 int32_t width, uint32_t truncation, Fract flush,
                                                 Fract justification, CGContext* context)
{
    std::unique_ptr<CATSULayout> layout(new CATSULayout);
    if (width == 0)
        truncation = kTruncNone;
    else if (truncation != kTruncNone)
        truncation |= kTruncNoSquishing;
    layout->fText = text;
    // The style is referenced but its font is copied: a later SetColor on the style shows when the
    // layout is drawn, a later SetFontSize does not. The style must outlive the layout.
    layout->fStyle = &style;
    layout->fFont = style.Font();
    layout->fWidth = int16_t(width);
    layout->fTruncation = truncation;
    layout->fFlush = flush;
    layout->fJustification = justification;
    layout->fContext = context;
    const QFontMetricsF metrics(layout->fFont);
    // The mask drops the no-squishing bit: 10 & 7 is 2, the end mode, and 11 & 7 is 3, the middle
    // mode. A bare 8 gives 0, and the text stays whole.
    switch (truncation & 7) {
    case kTruncEndMode:
        layout->fShown = metrics.elidedText(text.Ref(), Qt::ElideRight, layout->fWidth);
        break;
    case kTruncMiddleMode:
        layout->fShown = metrics.elidedText(text.Ref(), Qt::ElideMiddle, layout->fWidth);
        break;
    default: layout->fShown = text.Ref(); break;
    }
    return layout;
}

// ---- Draw contexts ----------------------------------------------------------------------------------

CATSUDrawContext::CATSUDrawContext(uint16_t themeFont, CGContext* context, bool flip,
                                   bool transientFontMatching)
    : fOwned(CATSUStyle::CreateWithColorIndex(themeFont, TRGBColor::kBlack)), fStyle(fOwned.get()),
      fContext(context), fTruncation(kThemeTruncation), fTransientFontMatching(transientFontMatching)
{
    // An unknown theme font has left fStyle null by now; the setters then return kErrNilPointer
    // and SingleLine throws.
    Flip(flip);
}

// Borrows the caller's style: the setters of this context change that very object, and it must
// outlive the context.
CATSUDrawContext::CATSUDrawContext(CATSUStyle& style, CGContext* context, bool flip,
                                   bool transientFontMatching)
    : fStyle(&style), fContext(context), fTransientFontMatching(transientFontMatching)
{
    Flip(flip);
}

CATSUDrawContext::CATSUDrawContext(const TCFString& fontName, int16_t style, CGContext* context, bool flip,
                                   bool transientFontMatching)
    : fOwned(CATSUStyle::CreateWithColorIndex(fontName, style, 12, TRGBColor::kBlack)), fContext(context),
      fTransientFontMatching(transientFontMatching)
{
    if (!fOwned)
        fOwned = CATSUStyle::CreateWithColorIndex(kThemeSystemFont, TRGBColor::kBlack);
    if (!fOwned)
        LException::Throw(kErrNilPointer);
    // Set only now, because the fallback above may have replaced the owned style.
    fStyle = fOwned.get();
    Flip(flip);
}

CATSUDrawContext::~CATSUDrawContext() = default;

// Multiplies onto the painter's current transform, so flipping the same CGContext twice turns it
// back.
void CATSUDrawContext::Flip(bool flip)
{
    if (flip && fContext != nullptr)
        fContext->Painter().scale(1, -1);
}

OSStatus CATSUDrawContext::SetThemeFont(uint16_t themeFont)
{
    return fStyle != nullptr ? fStyle->SetThemeFont(themeFont) : kErrNilPointer;
}

OSStatus CATSUDrawContext::SetFontSize(int16_t points)
{
    return fStyle != nullptr ? fStyle->SetFontSize(points) : kErrNilPointer;
}

OSStatus CATSUDrawContext::SetColor(const TRGBColor& colour)
{
    return fStyle != nullptr ? fStyle->SetColor(colour) : kErrNilPointer;
}

// ---- Measuring and drawing --------------------------------------------------------------------------

uint32_t CATSUDraw::TruncationFor(int32_t width, int16_t truncWhere, bool noSquish)
{
    const uint32_t mode = truncWhere == kTruncEnd      ? kTruncEndMode
                          : truncWhere == kTruncMiddle ? kTruncMiddleMode
                                                       : kTruncNone;
    // Width 100 with kTruncEnd gives 2 | 8 = 10; with an unknown selector it gives 8 if noSquish
    // is set, else 0.
    if (width == 0 || (mode == kTruncNone && !noSquish))
        return kTruncNone;
    return mode | kTruncNoSquishing;
}

Rect CATSUDraw::MeasureString(const TCFString& text, const CATSUDrawContext& context, int16_t width,
                              int16_t truncWhere, bool noSquish)
{
    const auto layout = SingleLine(text, context, width, truncWhere, noSquish);
    const QFontMetricsF metrics(layout->Font());
    // The text is measured after any cut and moved by its alignment: an advance of 120 centred in
    // width 200 gives left 40 and right 160.
    const qreal before = FlushOffset(*layout, metrics.horizontalAdvance(layout->Unicode()));
    const qreal after = before + metrics.horizontalAdvance(layout->Unicode());
    // Around the baseline with y growing downward: the ascent above it, the descent below.
    return Rect{RoundFixed(-metrics.ascent()), RoundFixed(before), RoundFixed(metrics.descent()),
                RoundFixed(after)};
}

int16_t CATSUDraw::StringWidth(const TCFString& text, const CATSUDrawContext& context, int16_t width,
                               int16_t truncWhere, int16_t* height, bool noSquish)
{
    // top is negative, so the height adds ascent and descent: 3 - (-11) = 14. The edges are
    // rounded before they are subtracted, so the width can differ by one from the rounded advance.
    const Rect bounds = MeasureString(text, context, width, truncWhere, noSquish);
    if (height != nullptr)
        *height = int16_t(bounds.bottom - bounds.top);
    return int16_t(bounds.right - bounds.left);
}

void CATSUDraw::Draw(const CATSULayout* layout, float x, float y)
{
    QPainter* painter = layout != nullptr ? PainterOf(layout->GetCGContext()) : nullptr;
    if (painter == nullptr)
        return;
    // Positions pass through 16.16 on their way, as the layout engine takes them.
    const auto fixed = [](float value) { return float(int32_t(value * 65536.0f)) / 65536.0f; };
    const qreal advance = QFontMetricsF(layout->Font()).horizontalAdvance(layout->Unicode());
    DrawRun(*painter, layout->Font(), QBrush(layout->Style().Color().ToQColor()),
            fixed(x) + FlushOffset(*layout, advance), fixed(y), layout->Unicode());
}

void CATSUDraw::DrawString(const TCFString& text, const CATSUDrawContext& context, float x, float y,
                           int32_t width, int16_t truncWhere, bool noSquish)
{
    // The layout is built before the CGContext is looked at, so a missing style throws even when
    // there is nothing to draw on.
    const auto layout = SingleLine(text, context, width, truncWhere, noSquish);
    Draw(layout.get(), x, y);
}

void CATSUDraw::DrawString(const TCFString& text, const CATSUDrawContext& context, const TRect& rect,
                           int16_t truncWhere, bool noSquish)
{
    DrawString(text, context, rect.MinX(), rect.MinY(), int32_t(rect.Width()), truncWhere, noSquish);
}

void CATSUDraw::DrawStringWithFade(const TCFString& text, const CATSUDrawContext& context, const TRect& rect,
                                   int32_t fadeWidth)
{
    // Width 0 measures the whole text. The test below is strict: text 100 wide in a rectangle 100
    // wide is faded.
    const Rect measured = MeasureString(text, context, 0, kTruncMiddle, true);
    if (rect.Width() > float(measured.right - measured.left))
        DrawString(text, context, rect, kTruncMiddle, true);
    else
        DrawStringWithMandatoryFade(text, context, rect, fadeWidth);
}

void CATSUDraw::DrawStringWithMandatoryFade(const TCFString& text, const CATSUDrawContext& context,
                                            const TRect& rect, int32_t fadeWidth)
{
    QPainter* painter = PainterOf(context.Context());
    if (painter == nullptr || context.Style() == nullptr)
        return;
    const float x0 = rect.MinX();
    const float right = x0 + rect.Width();
    // Opaque up to the ramp, then falling to transparent at the right edge.
    QColor colour = context.Style()->Color().ToQColor();
    // For a rectangle from 10 to 100 and fadeWidth 20 the ramp runs from 80 to 100; the gradient's
    // default pad spread keeps the full colour left of 80.
    QLinearGradient ramp(QPointF(right - float(fadeWidth), 0), QPointF(right, 0));
    ramp.setColorAt(0, colour);
    colour.setAlpha(0);
    ramp.setColorAt(1, colour);
    // Width 0 keeps the text whole, without ellipsis or alignment offset: it starts at the left
    // edge, and the ramp and clip do the cutting.
    const auto layout = SingleLine(text, context, 0, kTruncMiddle, true);
    painter->save();
    TRect clip = rect;
    // The baseline lies on the rectangle's minimum y, so without this slack the clip would cut off
    // the glyph parts beyond that edge.
    clip.Outset(0, kFadeSlack);
    painter->setClipRect(clip.ToQRectF(), Qt::IntersectClip);
    DrawRun(*painter, layout->Font(), QBrush(ramp), std::trunc(rect.MinX()), std::trunc(rect.MinY()),
            layout->Unicode());
    painter->restore();
}

void CATSUDraw::DrawMultilineString(const TCFString& text, const CATSUDrawContext& context, const TRect& rect,
                                    float* heightNeeded, bool ellipsis)
{
    // Set first, so a missing style or empty text reports height 0.
    if (heightNeeded != nullptr)
        *heightNeeded = 0;
    CATSUStyle* style = context.Style();
    if (style == nullptr || text.Length() == 0)
        return;
    // This changes the context's style itself and lasts after the call, also on a borrowed style.
    style->AllowHangingPunctuation(false);
    const QFont font = style->Font();
    const qreal lineWidth = std::trunc(rect.Width());

    // Break the text into the lines that fit the width.
    QTextLayout layout(text.Ref(), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    struct Line {
        int start = 0;
        int length = 0;
        qreal advance = 0;
    };
    std::vector<Line> lines;
    qreal ascent = 0;
    qreal descent = 0;
    // Each line needs its width before the next createLine, which carries on where this one ended.
    // The largest ascent and descent are kept, so the lines share one height even if a fallback
    // font makes one of them taller.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(lineWidth, 1));
        lines.push_back({line.textStart(), line.textLength(), line.naturalTextWidth()});
        ascent = std::max(ascent, line.ascent());
        descent = std::max(descent, line.descent());
    }
    layout.endLayout();
    // With ascent 11 and descent 3 a line takes 14, so a rectangle 42 high holds three lines and
    // one 41 high holds two. The 1e-6 added below keeps an exact fit from losing a line to
    // rounding.
    const qreal lineHeight = ascent + descent;
    const size_t count = lines.size();
    // Filled in before the painter is needed, so a context without a CGContext can still be used
    // to measure.
    if (heightNeeded != nullptr)
        *heightNeeded = float(lineHeight * qreal(count));

    // The lines whose bottom stays inside the rectangle fit.
    const size_t fitting =
        lineHeight > 0 ? std::min(count, size_t(std::floor(rect.Height() / lineHeight + 1e-6))) : count;
    QPainter* painter = PainterOf(context.Context());
    if (painter == nullptr || fitting == 0)
        return;
    const bool up = YRunsUp(*painter);
    const QBrush brush(style->Color().ToQColor());
    const QFontMetricsF metrics(font);
    for (size_t i = 0; i < fitting; ++i) {
        const Line& line = lines[i];
        QString shown = text.Ref().mid(line.start, line.length);
        // Applies only when lines are left over. "The quick brown " is searched backwards from
        // index 14, past its closing space, and cut at the space at 9 to give "The quick…". A line
        // without an inner space stays as it is.
        if (ellipsis && fitting < count && i + 1 == fitting) {
            // The last line that fits ends at its last inner space, with an ellipsis.
            for (int p = line.length - 2; p > 0; --p)
                if (shown[p] == u' ') {
                    shown = shown.left(p) + QChar(kEllipsis);
                    break;
                }
        }
        // Spaces at the break would count in the advance and shift centred text to the left, so
        // they go before the offset is computed.
        while (shown.endsWith(u' '))
            shown.chop(1);
        // Distance from the top edge as shown: with ascent 11 and line height 14 the second
        // baseline is 25 down, which in a rectangle from 0 to 100 is y 25, or 75 when y runs up.
        const qreal down = qreal(i) * lineHeight + ascent;
        const float baseline = float(up ? rect.MaxY() - down : rect.MinY() + down);
        const float offset =
            float((lineWidth - metrics.horizontalAdvance(shown)) * FractValue(context.Alignment()));
        DrawRun(*painter, font, brush, std::round(rect.MinX() + offset), std::round(baseline), shown);
    }
}
