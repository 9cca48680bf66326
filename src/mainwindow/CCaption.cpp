/*
 * Draws one line of text in a pane and turns clicks on it into commands. The setters store text,
 * colors, truncation and font style, then ask for a redraw through Changed; the font setters all
 * go through UpdateFontStyle, which merges into fStyle. Font derives the real font from fStyle,
 * and measuring, truncating and drawing all use it, so they agree on widths. A click sends the
 * fixed command if there is one, and otherwise opens the popup menu.
 */
#include "mainwindow/CCaption.h"

#include "framework/app/CBartender.h"
#include "framework/app/Globals.h"
#include "framework/controls/CPopupMenu.h"
#include "platform/windowing/Graphics.h"
#include "views/hiview/ControlData.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int kTextMargin = 2;
constexpr int kPopupRoom = 10;
constexpr int kTriangleGap = 3;
constexpr int kTriangleSize = 6;
constexpr int16_t kBulletMark = int16_t(0xA5);

}  // namespace

CCaption::CCaption() = default;

CCaption::~CCaption() = default;

void CCaption::ICaption(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                        int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing)
{
    IPane(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
    // Clicks stay off until SetClickCmd or AddPopupMenu gives the caption something to do with
    // them.
    SetWantsClicks(false);
    fTruncCode = kTruncEnd;
}

void CCaption::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    CPane::IViewTemp(enclosure, supervisor, data, length);
    SetWantsClicks(false);
}

// With immediate update the widget is painted before this returns; otherwise Qt may combine
// several changes into one later paint. Without a widget nothing is drawn, but the stored values
// remain.
void CCaption::Changed()
{
    if (QWidget* widget = GetWidget()) {
        if (fImmediateUpdate)
            widget->repaint();
        else
            widget->update();
    }
}

int64_t CCaption::GetValue() const
{
    bool ok = false;
    // The whole text must be a number: " 42 " gives 42, while "42 kB" gives 0.
    const qlonglong value = fText.Ref().trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

void CCaption::SetValue(int64_t value)
{
    SetDescriptor(TCFString(QString::number(value)));
}

void CCaption::SetTruncCode(int16_t code)
{
    fTruncCode = code;
    Changed();
}

void CCaption::SetDescriptor(const TCFString& text)
{
    fText = text;
    // The tooltip carries the full text, so it can still be read when the pane shows it truncated.
    if (QWidget* widget = GetWidget())
        widget->setToolTip(text.Ref());
    Changed();
}

void CCaption::SetTextInfo(int16_t font, int16_t size, int16_t style, int16_t mode, bool theme)
{
    ControlFontStyleRec added;
    // With theme set, font is taken as a theme font number and kFont is left out; otherwise it is
    // a plain font number.
    added.flags =
        theme ? int16_t(ControlFontStyleRec::kFace | ControlFontStyleRec::kSize | ControlFontStyleRec::kMode |
                        ControlFontStyleRec::kFontIsThemeFont | ControlFontStyleRec::kAddToThemeFont)
              : int16_t(ControlFontStyleRec::kFont | ControlFontStyleRec::kFace | ControlFontStyleRec::kSize |
                        ControlFontStyleRec::kMode | ControlFontStyleRec::kAddToThemeFont);
    added.font = font;
    added.size = size;
    added.style = style;
    added.mode = mode;
    UpdateFontStyle(added);
}

void CCaption::SetThemeFont(uint16_t themeFont)
{
    ControlFontStyleRec added;
    added.flags = ControlFontStyleRec::kFontIsThemeFont;
    added.font = int16_t(themeFont);
    UpdateFontStyle(added);
}

void CCaption::SetJustification(int16_t justification)
{
    ControlFontStyleRec added;
    added.flags = ControlFontStyleRec::kJust;
    added.just = justification;
    UpdateFontStyle(added);
}

void CCaption::UpdateFontStyle(const ControlFontStyleRec& style)
{
    ControlFontStyleRec merged = fStyle;
    constexpr int16_t kFontFlags = ControlFontStyleRec::kFont | ControlFontStyleRec::kFontIsThemeFont;
    // A new font choice first clears the flags of the old one, so a plain font and a theme font
    // are not both marked after the merge. A style that sets only the justification leaves the
    // font choice alone.
    if ((style.flags & kFontFlags) != 0)
        merged.flags &= ~int16_t(kFontFlags | ControlFontStyleRec::kAddToThemeFont);
    merged |= style;
    // An unchanged style causes no redraw.
    if (SameFontStyle(merged, fStyle))
        return;
    fStyle = merged;
    Changed();
}

void CCaption::SetPmTextColor(int16_t active, int16_t inactive)
{
    fActiveColor = active;
    fInactiveColor = inactive;
    Changed();
}

void CCaption::SetClickCmd(int32_t command)
{
    fClickCmd = command;
    // Either a command or a menu is reason enough to take clicks, so removing one must not switch
    // off the other.
    SetWantsClicks(command != 0 || fPopup != nullptr);
}

CPopupMenu* CCaption::AddPopupMenu(int16_t menuID)
{
    // The old menu is destroyed before the new one is made, so a pointer from an earlier call is
    // no longer valid. For menuID 0 the result is null.
    fPopup.reset();
    if (menuID != 0) {
        fPopup = std::make_unique<CPopupMenu>(menuID, this, false, true, false);
        if (gBartender != nullptr) {
            gBartender->SetDimOption(menuID, kDimNone);
            gBartender->SetUnchecking(menuID, true);
        }
        fPopup->SetMarkChar(kBulletMark);
    }
    SetWantsClicks(fClickCmd != 0 || fPopup != nullptr);
    return fPopup.get();
}

QFont CCaption::Font() const
{
    QFont font = GetWidget() != nullptr ? GetWidget()->font() : QApplication::font();
    // The order of the steps decides which wins. A small theme font takes 90 percent of the base
    // size but at least 7 points: 10 becomes 9, and 7.5 becomes 7 rather than 6.75. An explicit
    // size then replaces that. The emphasized font sets bold last, so a face without the bold bit
    // cannot undo it.
    if ((fStyle.flags & ControlFontStyleRec::kFontIsThemeFont) != 0 &&
        (fStyle.font == kThemeSmallSystemFont || fStyle.font == kThemeSmallEmphasizedSystemFont))
        font.setPointSizeF(std::max(font.pointSizeF() * 0.9, 7.0));
    if ((fStyle.flags & ControlFontStyleRec::kSize) != 0 && fStyle.size > 0)
        font.setPointSize(fStyle.size);
    if ((fStyle.flags & ControlFontStyleRec::kFace) != 0) {
        font.setBold((fStyle.style & 1) != 0);
        font.setItalic((fStyle.style & 2) != 0);
        font.setUnderline((fStyle.style & 4) != 0);
    }
    if ((fStyle.flags & ControlFontStyleRec::kFontIsThemeFont) != 0 &&
        fStyle.font == kThemeSmallEmphasizedSystemFont)
        font.setBold(true);
    return font;
}

QString CCaption::DisplayedText(int width) const
{
    if (fTruncCode == kNoTruncation)
        return fText.Ref();
    const QFontMetrics metrics(Font());
    // Every code other than kTruncMiddle and kNoTruncation cuts at the end. A negative width,
    // possible in a very narrow pane, counts as 0.
    const Qt::TextElideMode mode = fTruncCode == kTruncMiddle ? Qt::ElideMiddle : Qt::ElideRight;
    return metrics.elidedText(fText.Ref(), mode, std::max(width, 0));
}

void CCaption::AdjustWidth(int16_t maximum)
{
    const QFontMetrics metrics(Font());
    // Without a menu, a text 100 pixels wide needs 102. With a maximum of 80 it is shortened to
    // fit 78 and the pane becomes 80 wide. The shortened text replaces fText, so GetDescriptor
    // returns it from then on.
    int needed = metrics.horizontalAdvance(fText.Ref()) + kTextMargin + (fPopup != nullptr ? kPopupRoom : 0);
    if (maximum != 0 && maximum < needed) {
        fText = TCFString(metrics.elidedText(fText.Ref(), Qt::ElideRight, maximum - kTextMargin));
        needed = maximum;
    }
    if (needed == fWidth)
        return;
    // Refresh is called with the old width and again with the new one, so that both the area given
    // up and the area gained are covered.
    Refresh();
    fWidth = int16_t(needed);
    CalcAperture();
    SyncWidget();
    Refresh();
}

void CCaption::Activate()
{
    // The active state selects the colors in Draw, so a redraw is needed only when the base class
    // really changed it.
    const bool was = IsActive();
    CPane::Activate();
    if (was != IsActive())
        Refresh();
}

void CCaption::Deactivate()
{
    const bool was = IsActive();
    CPane::Deactivate();
    if (was != IsActive())
        Refresh();
}

void CCaption::DoClick(Point, int16_t, int32_t)
{
    // The fixed command comes first: while it is set, the popup menu does not open on a click.
    if (fClickCmd != 0) {
        DoCommand(fClickCmd);
        return;
    }
    QWidget* widget = GetWidget();
    if (fPopup == nullptr || widget == nullptr)
        return;
    const QFontMetrics metrics(Font());
    // The menu opens at the lower end of the text: 40 pixels of text give x 42, and a text longer
    // than the pane stops at the pane's right edge. A result of 0 from the menu sends nothing.
    const QPoint below(std::min(metrics.horizontalAdvance(fText.Ref()) + kTextMargin, int(fWidth)), fHeight);
    if (const int32_t command = fPopup->PopupSelect(widget->mapToGlobal(below), 0); command != 0)
        DoCommand(command);
}

void CCaption::AdjustCursor(Point where)
{
    CPane::AdjustCursor(where);
}

void CCaption::Draw(Rect*)
{
    QPainter* painter = GetPort();
    QWidget* widget = GetWidget();
    if (painter == nullptr || widget == nullptr)
        return;
    const QRect frame(0, 0, fWidth, fHeight);
    if (fImmediateUpdate)
        painter->fillRect(frame, widget->palette().window());
    QPalette::ColorGroup group = IsActive() ? QPalette::Active : QPalette::Inactive;
    QColor color = widget->palette().color(group, QPalette::WindowText);
    // An inactive color of -1 falls back to the active one, and a role outside the palette leaves
    // the normal window text color.
    const int16_t role = !IsActive() && fInactiveColor >= 0 ? fInactiveColor : fActiveColor;
    if (role >= 0 && role < QPalette::NColorRoles)
        color = widget->palette().color(group, QPalette::ColorRole(role));
    painter->setPen(color);
    painter->setFont(Font());
    int alignment = Qt::AlignVCenter | Qt::TextSingleLine;
    const int16_t just = (fStyle.flags & ControlFontStyleRec::kJust) != 0 ? fStyle.just : 0;
    alignment |= just < 0 ? Qt::AlignRight : just > 0 ? Qt::AlignHCenter : Qt::AlignLeft;
    // In a pane 100 wide with a menu, 90 pixels remain for the text, which is truncated to 88 and
    // drawn from x 1.
    const int textRoom = fWidth - (fPopup != nullptr ? kPopupRoom : 0);
    const QString shown = DisplayedText(textRoom - kTextMargin);
    painter->drawText(QRect(1, 0, textRoom - kTextMargin, fHeight), alignment, shown);
    if (fPopup != nullptr) {
        // The triangle follows the text as drawn: 40 pixels of text put its left corner at 43 and
        // its tip at 46, 7. Capped at textRoom, its right corner stays 4 pixels inside the frame.
        const int x = std::min(painter->fontMetrics().horizontalAdvance(shown) + kTriangleGap, textRoom);
        const QPointF triangle[] = {{double(x), double(kTriangleGap)},
                                    {double(x + kTriangleSize), double(kTriangleGap)},
                                    {x + kTriangleSize / 2.0, double(kTriangleGap + kTriangleSize / 2 + 1)}};
        painter->setBrush(color);
        painter->drawPolygon(triangle, 3);
    }
}
