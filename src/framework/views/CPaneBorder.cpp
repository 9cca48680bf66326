/*
 * Works out and paints the line around a pane, as a full frame, an oval, a rounded rectangle or
 * single sides, with an optional shadow on the full frame. The settings come from the setters or
 * are loaded together from a compiled-in record. DrawBorder hands the current painter to
 * DrawBorderWith, which grows a copy of the pane's frame through CalcBorderRect and paints along
 * the edges of the result, so the two must agree on how much room a shape takes. Two derived
 * borders vary this: one uses the palette and marks focus, the other turns grey while its pane is
 * inactive.
 */
#include "framework/views/CPaneBorder.h"

#include "core/LException.h"
#include "framework/views/CPane.h"
#include "platform/ByteStream.h"
#include "platform/Resources.h"

#include <QBitmap>
#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QWidget>

#include <string>

CPaneBorder::CPaneBorder(int32_t flags)
{
    IPaneBorder(flags);
}

void CPaneBorder::IPaneBorder(int32_t flags)
{
    SetBorderFlags(flags);
}

namespace {

// Compiled-in resources by type and id: "<folder>/<id>.bin" holds the record's bytes, big-endian.
std::optional<std::vector<uint8_t>> LoadRecord(const char* folder, int16_t id)
{
    return platform::GetCompiledFile(std::string(folder) + "/" + std::to_string(id) + ".bin");
}

}  // namespace

// Fails with -192 for a missing record and with -50 for a short one. The record stores vertical
// before horizontal, as Point does, while the setters take horizontal first, so the values change
// places in the SetShadow call.
void CPaneBorder::IResPaneBorder(int16_t id)
{
    const auto record = LoadRecord("borders", id);
    if (!record)
        throw LException(-192);
    platform::BigEndianReader reader(*record);
    // One 32-bit value and thirteen 16-bit ones make 4 + 26 = 30 bytes. A longer record is
    // accepted and its tail ignored.
    if (reader.Size() < 30)
        throw LException(-50);
    const int32_t flags = reader.S32();
    const int16_t penV = reader.S16();
    const int16_t penH = reader.S16();
    const int16_t shadowOffsetV = reader.S16();
    const int16_t shadowOffsetH = reader.S16();
    const int16_t shadowV = reader.S16();
    const int16_t shadowH = reader.S16();
    const int16_t roundV = reader.S16();
    const int16_t roundH = reader.S16();
    const int16_t patternId = reader.S16();
    Rect margin;
    margin.top = reader.S16();
    margin.left = reader.S16();
    margin.bottom = reader.S16();
    margin.right = reader.S16();
    Pattern pattern;
    // An id of zero or less keeps the default pattern, whose bits are all set, so the line is
    // solid.
    if (patternId > 0)
        pattern = LoadPatternResource(patternId);
    // Everything was read: the border changes only now.
    fHasShadow = false;
    fPattern = pattern;
    // The flags go in before the shadow and the rounding: SetShadow replaces them with the
    // four-sided frame, and the rounding test below looks at what is left.
    SetBorderFlags(flags);
    fPenSize = Point{penV, penH};
    // Both sizes must be positive; a shadow of 2 by 0 counts as none.
    if (shadowV > 0 && shadowH > 0)
        SetShadow(shadowOffsetH, shadowOffsetV, shadowH, shadowV);
    // The field is set directly because SetRounding would also replace the flags read from the
    // record.
    if (fFlags & kBorderRoundRect)
        fRounding = Point{roundV, roundH};
    fMargin = margin;
}

// A shadow goes only with the four-sided frame, so other flags drop it. Setting the frame flags
// keeps a shadow that is there but does not add one.
void CPaneBorder::SetBorderFlags(int32_t flags)
{
    fFlags = flags;
    if (flags != kBorderFrame)
        fHasShadow = false;
}

void CPaneBorder::SetPenSize(int16_t h, int16_t v)
{
    fPenSize = Point{v, h};
}

void CPaneBorder::GetPenSize(int16_t* h, int16_t* v) const
{
    *h = fPenSize.h;
    *v = fPenSize.v;
}

// Asking for a shadow also fixes the shape: oval, rounded or partial-side flags are replaced by
// the full frame. Call it after SetBorderFlags, which may clear the shadow again.
void CPaneBorder::SetShadow(int16_t offsetH, int16_t offsetV, int16_t sizeH, int16_t sizeV)
{
    fFlags = kBorderFrame;
    fHasShadow = true;
    fShadowOffset = Point{offsetV, offsetH};
    fShadowSize = Point{sizeV, sizeH};
}

void CPaneBorder::GetShadow(int16_t* offsetH, int16_t* offsetV, int16_t* sizeH, int16_t* sizeV) const
{
    *offsetH = fShadowOffset.h;
    *offsetV = fShadowOffset.v;
    *sizeH = fShadowSize.h;
    *sizeV = fShadowSize.v;
}

// Replaces the flags and drops the shadow. The values are the full width and height of the corner
// ovals; drawing halves them into radii.
void CPaneBorder::SetRounding(int16_t h, int16_t v)
{
    fFlags = kBorderRoundRect;
    fHasShadow = false;
    fRounding = Point{v, h};
}

void CPaneBorder::GetRounding(int16_t* h, int16_t* v) const
{
    *h = fRounding.h;
    *v = fRounding.v;
}

void CPaneBorder::CalcBorderRect(Rect* r) const
{
    // The margin is added to each edge as it stands, so a negative top or left moves outwards
    // while a negative bottom or right moves inwards.
    r->top = static_cast<int16_t>(r->top + fMargin.top);
    r->left = static_cast<int16_t>(r->left + fMargin.left);
    r->bottom = static_cast<int16_t>(r->bottom + fMargin.bottom);
    r->right = static_cast<int16_t>(r->right + fMargin.right);
    // Closed shapes grow by the pen on all four sides. With no margin and a 1 by 1 pen, a frame
    // with top 10, left 10, bottom 50, right 90 becomes 9, 9, 51, 91.
    if (fFlags == kBorderFrame || fFlags == kBorderOval || fFlags == kBorderRoundRect) {
        r->top = static_cast<int16_t>(r->top - fPenSize.v);
        r->left = static_cast<int16_t>(r->left - fPenSize.h);
        r->bottom = static_cast<int16_t>(r->bottom + fPenSize.v);
        r->right = static_cast<int16_t>(r->right + fPenSize.h);
        // The shadow takes room below and to the right only: with size 2 by 2 the same example
        // ends at bottom 53, right 93.
        if (fHasShadow) {
            r->bottom = static_cast<int16_t>(r->bottom + fShadowSize.v);
            r->right = static_cast<int16_t>(r->right + fShadowSize.h);
        }
        return;
    }
    // Single sides grow only where a line is drawn, so the other edges stay on the pane's own
    // frame.
    if (fFlags & kBorderLeft)
        r->left = static_cast<int16_t>(r->left - fPenSize.h);
    if (fFlags & kBorderRight)
        r->right = static_cast<int16_t>(r->right + fPenSize.h);
    if (fFlags & kBorderTop)
        r->top = static_cast<int16_t>(r->top - fPenSize.v);
    if (fFlags & kBorderBottom)
        r->bottom = static_cast<int16_t>(r->bottom + fPenSize.v);
}

// Outside a paint event or print page there is no current painter, and the call does nothing.
void CPaneBorder::DrawBorder(Rect* frame)
{
    if (QPainter* painter = CPane::CurrentPainter())
        DrawBorderWith(*painter, frame);
}

Pattern LoadPatternResource(int16_t id)
{
    const auto bytes = LoadRecord("patterns", id);
    // A pattern shorter than its 8 rows is treated like a missing one; bytes after the eighth are
    // ignored.
    if (!bytes || bytes->size() < 8)
        throw LException(-192);
    Pattern pattern;
    std::copy_n(bytes->begin(), 8, pattern.pat.begin());
    return pattern;
}

QBrush PatternBrush(const Pattern& pattern, const QColor& color)
{
    // A full pattern needs no texture, so it becomes a plain solid brush.
    if (std::all_of(pattern.pat.begin(), pattern.pat.end(), [](uint8_t row) { return row == 0xFF; }))
        return QBrush(color);
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The high bit is the leftmost pixel: a row of 0xAA colours x = 0, 2, 4 and 6 and
            // leaves the rest transparent.
            if (pattern.pat[y] & (0x80 >> x))
                image.setPixelColor(x, y, color);
        }
    }
    return QBrush(image);
}

namespace {

// A pen-sized stroke from (h1, v1) to (h2, v2): the pen hangs below and to the right of the line, as the
// classic drawing calls do.
void Stroke(QPainter& painter, const QBrush& brush, Point pen, int h1, int v1, int h2, int v2)
{
    // Taking the minimum and maximum lets the ends come in either order. A 1 by 1 pen from (10, 5)
    // to (20, 5) fills 11 pixels, x from 10 up to but not including 21.
    const int left = std::min(h1, h2);
    const int top = std::min(v1, v2);
    const int right = std::max(h1, h2) + pen.h;
    const int bottom = std::max(v1, v2) + pen.v;
    painter.fillRect(QRect(left, top, right - left, bottom - top), brush);
}

}  // namespace

void CPaneBorder::DrawBorderWith(QPainter& painter, Rect* frame)
{
    // Works on a copy, so the caller's frame keeps its values.
    Rect r = *frame;
    CalcBorderRect(&r);
    const QColor color = DrawsDimmed() ? QColor(0x80, 0x80, 0x80) : QColor(Qt::black);
    const QBrush brush = PatternBrush(fPattern, color);
    painter.save();
    if (fFlags == kBorderFrame) {
        Rect box = r;
        // CalcBorderRect included the shadow, so its size comes off again to find the box that the
        // four edges belong to.
        if (fHasShadow) {
            box.right = static_cast<int16_t>(box.right - fShadowSize.h);
            box.bottom = static_cast<int16_t>(box.bottom - fShadowSize.v);
        }
        const int w = box.right - box.left;
        const int h = box.bottom - box.top;
        painter.fillRect(QRect(box.left, box.top, w, fPenSize.v), brush);
        painter.fillRect(QRect(box.left, box.bottom - fPenSize.v, w, fPenSize.v), brush);
        painter.fillRect(QRect(box.left, box.top, fPenSize.h, h), brush);
        painter.fillRect(QRect(box.right - fPenSize.h, box.top, fPenSize.h, h), brush);
        if (fHasShadow) {
            // The bottom stroke starts at the shadow offset and hangs below the box; its pen width
            // carries it past the right edge to fill the corner. For a box from 9 to 91 across,
            // with offset and size 2, it covers x from 11 to 93.
            Stroke(painter, brush, fShadowSize, box.left + fShadowOffset.h, box.bottom, box.right,
                   box.bottom);
            Stroke(painter, brush, fShadowSize, box.right, box.top + fShadowOffset.v, box.right, box.bottom);
        }
    } else if (fFlags & kBorderRoundRect) {
        // The horizontal pen size serves for the whole outline. At least 1 is used, since Qt takes
        // a width of 0 as a cosmetic pen.
        QPen pen(brush, std::max<int>(fPenSize.h, 1));
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Qt centres the pen on the path, so moving the path in by half the pen keeps the outer
        // edge of the line on the border rectangle.
        const qreal inset = pen.widthF() / 2;
        painter.drawRoundedRect(
            QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top).adjusted(inset, inset, -inset, -inset),
            fRounding.h / 2.0, fRounding.v / 2.0);
    } else if (fFlags & kBorderOval) {
        QPen pen(brush, std::max<int>(fPenSize.h, 1));
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const qreal inset = pen.widthF() / 2;
        painter.drawEllipse(
            QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top).adjusted(inset, inset, -inset, -inset));
    } else {
        // Strokes hang right and down, so the far lines start one pen size before the far edges.
        // For the top side alone, over a frame from 0 to 100 with a 1-pixel pen, right is 99 and
        // the stroke ends exactly at 100.
        const int left = r.left;
        const int top = r.top;
        const int right = r.right - fPenSize.h;
        const int bottom = r.bottom - fPenSize.v;
        if (fFlags & kBorderTop)
            Stroke(painter, brush, fPenSize, left, top, right, top);
        if (fFlags & kBorderLeft)
            Stroke(painter, brush, fPenSize, left, top, left, bottom);
        if (fFlags & kBorderRight)
            Stroke(painter, brush, fPenSize, right, top, right, bottom);
        if (fFlags & kBorderBottom)
            Stroke(painter, brush, fPenSize, left, bottom, right, bottom);
    }
    painter.restore();
}

// ---- Platform-style border ---------------------------------------------------------------------------

CPaneBorderAppearance::CPaneBorderAppearance(CPane* pane, bool flag)
    : CPaneBorder(kBorderFrame), fPane(pane), fFlag(flag)
{
}

// Without a pane, or with the plain kind, the base drawing is used, including its pattern and
// shadow. The other kinds share one look here: a thin line in the palette's Mid colour.
void CPaneBorderAppearance::DrawBorderWith(QPainter& painter, Rect* frame)
{
    if (fPane == nullptr || fKind == Kind::kPlain)
        return CPaneBorder::DrawBorderWith(painter, frame);
    Rect r = *frame;
    CalcBorderRect(&r);
    const QWidget* widget = fPane->GetWidget();
    const QPalette palette = widget != nullptr ? widget->palette() : QPalette();
    const bool active = fPane->IsActive();
    painter.save();
    painter.setPen(palette.color(active ? QPalette::Active : QPalette::Inactive, QPalette::Mid));
    painter.setBrush(Qt::NoBrush);
    // With a one-pixel pen, drawRect covers one pixel more than the given width and height, hence
    // the 1 taken off each.
    painter.drawRect(QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1));
    // The focus mark needs the flag, an active pane and a widget holding the keyboard focus; it is
    // drawn over the thin line.
    if (fFlag && active && widget != nullptr && widget->hasFocus()) {
        painter.setPen(QPen(palette.color(QPalette::Highlight), 2));
        painter.drawRect(QRect(r.left + 1, r.top + 1, r.right - r.left - 3, r.bottom - r.top - 3));
    }
    painter.restore();
}

// ---- Inactive border ---------------------------------------------------------------------------------

CInactiveBorder::CInactiveBorder(CPane* pane, int32_t borderFlags) : CPaneBorder(borderFlags), fPane(pane) {}

// DrawBorderWith asks this on each drawing to choose grey or black, so a change of activation
// shows at the next redraw. Without a pane the border stays black.
bool CInactiveBorder::DrawsDimmed() const
{
    return fPane != nullptr && !fPane->IsActive();
}

// The pen stays changed after the call; a caller that needs the old one must save and restore the
// painter.
bool CInactiveBorder::SetGray(QPainter& painter)
{
    painter.setPen(QColor(0x80, 0x80, 0x80));
    return true;
}

void CInactiveBorder::RedrawBorder(CPane* pane)
{
    if (pane == nullptr)
        return;
    pane->RefreshBorder();
    // The border is painted by the enclosure's widget, so that is the one to repaint. Qt's repaint
    // paints at once instead of waiting for the event loop; without an enclosure only the refresh
    // request is made.
    if (pane->GetEnclosure() != nullptr) {
        if (QWidget* parent = pane->GetEnclosure()->GetWidget())
            parent->repaint();
    }
}
