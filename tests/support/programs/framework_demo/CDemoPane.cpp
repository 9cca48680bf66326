/*
 * Shows a document's clicks, typed characters and stamps, and keeps them in lists that Draw paints
 * afresh at every call. AddStamp, ClearMarks, DoClick and DoKeyDown change those lists and then
 * call Refresh; none of them paints by itself. Clicks and accepted keys also mark the pane as
 * changed and go to the log.
 */
#include "CDemoPane.h"

#include "DemoLog.h"

#include <QPainter>

namespace {

constexpr int16_t kMarkRadius = 6;
constexpr int kLineHeight = 22;
constexpr int kMargin = 16;

}  // namespace

CDemoPane::CDemoPane(CView* enclosure, CBureaucrat* supervisor)
    : CPane(enclosure, supervisor, 0, 0, 0, 0, kSizingStretch, kSizingStretch)
{
    FitToEnclFrame(true, true);
    SetWantsClicks(true);
    SetCanBeGopher(true);
}

void CDemoPane::AddStamp()
{
    // Numbered from the count before the insertion, so the first is "Stamp 1"; ClearMarks leaves
    // stamps alone, so numbers keep rising.
    fStamps.push_back(QStringLiteral("Stamp %1").arg(fStamps.size() + 1));
    Refresh();
}

void CDemoPane::ClearMarks()
{
    fMarks.clear();
    Refresh();
}

void CDemoPane::Draw(Rect*)
{
    QPainter* painter = CurrentPainter();
    if (painter == nullptr)
        return;
    const QRect frame(fFrame.left, fFrame.top, fWidth, fHeight);
    painter->fillRect(frame, Qt::white);
    painter->setPen(Qt::black);
    // With the frame's top at 0 the title's baseline is 16 + 11 = 27, the typed line's 49 and the
    // first stamp's 71.
    int y = frame.top() + kMargin + kLineHeight / 2;
    painter->drawText(frame.left() + kMargin, y, QStringLiteral("Demo document"));
    y += kLineHeight;
    painter->drawText(frame.left() + kMargin, y, QStringLiteral("Typed: %1").arg(fTyped));
    for (const QString& stamp : fStamps) {
        y += kLineHeight;
        painter->drawText(frame.left() + kMargin, y, stamp);
    }
    painter->setBrush(QColor(0x30, 0x60, 0xC0));
    for (const QPoint& mark : fMarks)
        painter->drawEllipse(mark, kMarkRadius, kMarkRadius);
}

void CDemoPane::DoClick(Point hitPt, int16_t, int32_t)
{
    // hitPt is in this pane's drawing coordinates; the log tells the window's.
    const QPoint at(hitPt.h, hitPt.v);
    Log(QStringLiteral("click %1 %2 clicks=%3").arg(at.x() - fHOrigin).arg(at.y() - fVOrigin).arg(gClicks));
    fMarks.push_back(at);
    SetChanged(true);
    Refresh();
}

void CDemoPane::DoKeyDown(char character, uint8_t keyCode, const EventRecord& event)
{
    // Printable ASCII is kept as text; control characters and bytes beyond it go to the inherited
    // handling, neither logged nor marked as a change.
    if (character < ' ' || character > '~') {
        CPane::DoKeyDown(character, keyCode, event);
        return;
    }
    Log(QStringLiteral("key %1").arg(QChar::fromLatin1(character)));
    fTyped += QChar::fromLatin1(character);
    SetChanged(true);
    Refresh();
}
