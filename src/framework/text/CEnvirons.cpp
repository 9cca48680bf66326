/*
 * Applies stored pen, colour, pattern and font settings to the painter that GetPort gives, and
 * does nothing when there is none. Each Restore runs its base class's first and then overrides
 * part of what that set, so the order from pen to font to colours matters. The setters only fill
 * fields, and the port changes at the next Restore. Capture goes the other way and reads the port
 * into the same fields. PutBack needs an earlier Restore with saving on, since that is where the
 * port's font is recorded.
 */
#include "framework/text/CEnvirons.h"

#include "framework/text/TextFormats.h"

#include "core/types/TCFString.h"
#include "platform/Resources.h"
#include "platform/windowing/Graphics.h"

#include <QApplication>
#include <QPainter>

namespace {

constexpr int16_t kPatternSize = 8;

QColor ColorOf(const RGBColor& color)
{
    // Keeps the high byte of each 16-bit channel, so 0xFFFF becomes 255 and 0x8080 becomes 128.
    return QColor::fromRgb(color.red >> 8, color.green >> 8, color.blue >> 8);
}

RGBColor ColorOf(const QColor& color)
{
    // Multiplying by 257 repeats the byte in both halves: 255 gives 0xFFFF and 128 gives 0x8080,
    // so a colour survives the trip there and back unchanged.
    return RGBColor{uint16_t(color.red() * 257), uint16_t(color.green() * 257), uint16_t(color.blue() * 257)};
}

// A pattern of our resources: 'PAT ' id, or item `index` of the pattern list id; eight rows of eight
// bits. A missing one paints solid.
QBrush PatternBrush(int16_t id, int16_t index, const QColor& color)
{
    // An index below 1 falls back to the first item.
    const auto text = index < 1 ? platform::GetIndexedString(id, 1) : platform::GetIndexedString(id, index);
    if (!text)
        return QBrush(color);
    bool ok = false;
    // The text must be one hexadecimal number of at most 64 bits; anything else leaves ok false
    // and paints solid.
    const uint64_t bits = QString(*text).trimmed().toULongLong(&ok, 16);
    if (!ok)
        return QBrush(color);
    QImage pattern(kPatternSize, kPatternSize, QImage::Format_ARGB32);
    // Clear bits stay transparent, so what lies beneath the pattern shows through.
    pattern.fill(Qt::transparent);
    // The highest bit is the top left pixel and rows follow from there: x 0, y 0 reads bit 63, and
    // x 0, y 1 reads bit 55.
    for (int y = 0; y < kPatternSize; ++y)
        for (int x = 0; x < kPatternSize; ++x)
            if (bits >> (63 - (y * kPatternSize + x)) & 1)
                pattern.setPixelColor(x, y, color);
    return QBrush(pattern);
}

}  // namespace

void CEnvironment::Restore()
{
    if (QPainter* port = GetPort()) {
        QPen pen(Qt::black);
        pen.setWidth(1);
        port->setPen(pen);
        port->setBrush(Qt::black);
        port->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

// ---- Text --------------------------------------------------------------------------------------------

void CTextEnvirons::ApplyText(QPainter& port) const
{
    TextStyle style;
    style.font = fInfo.font;
    // A size of zero or less stands for the application font's size.
    style.size = fInfo.size > 0 ? fInfo.size : int16_t(QApplication::font().pointSize());
    style.face = uint8_t(fInfo.face);
    port.setFont(FontOf(style));
}

void CTextEnvirons::Restore()
{
    CEnvironment::Restore();
    QPainter* port = GetPort();
    if (port == nullptr)
        return;
    // The port's font has to be read before ApplyText replaces it.
    if (fSave) {
        const QFont font = port->font();
        // The application's own family is recorded as number 0 instead of being looked up by name.
        fSaved.font = font.family() == QApplication::font().family() ? 0 : GetFontNumber(font.family());
        fSaved.size = int16_t(font.pointSize());
        fSaved.face = int16_t((font.bold() ? kFaceBold : 0) | (font.italic() ? kFaceItalic : 0) |
                              (font.underline() ? kFaceUnderline : 0));
        fSaved.mode = fInfo.mode;
        fHaveSaved = true;
    }
    ApplyText(*port);
}

void CTextEnvirons::PutBack()
{
    QPainter* port = GetPort();
    if (!fSave || !fHaveSaved || port == nullptr)
        return;
    // ApplyText reads fInfo, so the saved settings take its place for the one call. The applied
    // ones then return, and a later Restore sets them again.
    TextInfoRec applied = fInfo;
    fInfo = fSaved;
    ApplyText(*port);
    fInfo = applied;
}

// ---- Colour text -------------------------------------------------------------------------------------

void CColorTextEnvirons::IColorTextEnvirons()
{
    fPenHeight = 1;
    fPenWidth = 1;
    fPenMode = kPatCopy;
    fForePattern = fBackPattern = false;
    fForePatID = fBackPatID = fForePatIndex = fBackPatIndex = 0;
    fFore = RGBColor{};
    fBack = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    fChangeFore = fChangeBack = false;
}

void CColorTextEnvirons::Restore()
{
    CTextEnvirons::Restore();
    QPainter* port = GetPort();
    if (port == nullptr)
        return;
    // With its change flag clear a colour counts as black or white, whatever fFore or fBack still
    // holds.
    const QColor fore = fChangeFore ? ColorOf(fFore) : QColor(Qt::black);
    const QColor back = fChangeBack ? ColorOf(fBack) : QColor(Qt::white);
    QPen pen(fore);
    // A QPen has one width for both directions, so the larger wins: width 1 and height 3 draw 3
    // pixels wide.
    pen.setWidth(std::max<int16_t>(fPenWidth, fPenHeight));
    port->setPen(pen);
    port->setBrush(fForePattern ? PatternBrush(fForePatID, fForePatIndex, fore) : QBrush(fore));
    port->setBackground(fBackPattern ? PatternBrush(fBackPatID, fBackPatIndex, back) : QBrush(back));
}

void CColorTextEnvirons::Capture()
{
    QPainter* port = GetPort();
    if (port == nullptr)
        return;
    const QFont font = port->font();
    fInfo.font = font.family() == QApplication::font().family() ? 0 : GetFontNumber(font.family());
    fInfo.size = int16_t(font.pointSize());
    fInfo.face = int16_t((font.bold() ? kFaceBold : 0) | (font.italic() ? kFaceItalic : 0) |
                         (font.underline() ? kFaceUnderline : 0));
    fFore = ColorOf(port->pen().color());
    fBack = ColorOf(port->background().color());
    // The flags match what Restore assumes: black on white needs no change, and any other colour
    // must be marked to be applied again.
    fChangeFore = port->pen().color() != QColor(Qt::black);
    fChangeBack = port->background().color() != QColor(Qt::white);
    // A pen of width 0, which Qt draws one pixel wide, is recorded as 1.
    fPenWidth = fPenHeight = int16_t(std::max(1, port->pen().width()));
    fForePattern = fBackPattern = false;
}

void CColorTextEnvirons::SetColorInfo(const RGBColor* fore, const RGBColor* back)
{
    fChangeFore = fore != nullptr;
    if (fore != nullptr)
        fFore = *fore;
    fChangeBack = back != nullptr;
    if (back != nullptr)
        fBack = *back;
}

// A colour is written only when its flag is set, so the caller's variable otherwise keeps its
// value. The two flag pointers must not be null.
void CColorTextEnvirons::GetColorInfo(bool* changeFore, bool* changeBack, RGBColor* fore,
                                      RGBColor* back) const
{
    *changeFore = fChangeFore;
    *changeBack = fChangeBack;
    if (fChangeFore && fore != nullptr)
        *fore = fFore;
    if (fChangeBack && back != nullptr)
        *back = fBack;
}

void CColorTextEnvirons::SetForePatRes(int16_t id, int16_t index)
{
    fForePatID = id;
    fForePatIndex = index;
    // Both numbers must be nonzero, so either one as 0 switches the pattern off.
    fForePattern = id != 0 && index != 0;
}

void CColorTextEnvirons::SetBackPatRes(int16_t id, int16_t index)
{
    fBackPatID = id;
    fBackPatIndex = index;
    fBackPattern = id != 0 && index != 0;
}

// A pattern that is off reads as zeros, even if an id or index is still stored.
void CColorTextEnvirons::GetPatInfo(int16_t* foreID, int16_t* foreIndex, int16_t* backID,
                                    int16_t* backIndex) const
{
    *foreID = fForePattern ? fForePatID : 0;
    *foreIndex = fForePattern ? fForePatIndex : 0;
    *backID = fBackPattern ? fBackPatID : 0;
    *backIndex = fBackPattern ? fBackPatIndex : 0;
}

void CColorTextEnvirons::SetPenInfo(int16_t mode, int16_t width, int16_t height)
{
    fPenMode = mode;
    fPenWidth = width;
    fPenHeight = height;
}

void CColorTextEnvirons::GetPenInfo(int16_t* mode, int16_t* width, int16_t* height) const
{
    *mode = fPenMode;
    *width = fPenWidth;
    *height = fPenHeight;
}
