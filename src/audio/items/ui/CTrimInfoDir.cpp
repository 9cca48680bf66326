/*
 * Runs a popup over a track that shows its trimmed start, end and length, and lets a release on
 * the bottom band lead on to the trim dialog. The director builds the pane, places the window by
 * the click and hands control to the pane's own mouse loop, whose answer decides whether the
 * dialog opens. That loop and the drawing code share the band's lit flag. The end trim counts back
 * from the sound's end, while the dialog takes a position from its start, so it is converted both
 * ways.
 */
#include "audio/items/ui/CTrimInfoDir.h"

#include "audio/items/ui/CTimeDialogTextAttachment.h"
#include "audio/items/ui/CTrimDialogDir.h"
#include "core/threads/LXThread.h"
#include "core/ui/CFDraw.h"
#include "framework/views/CWindow.h"
#include "framework/views/PaneTracking.h"
#include "platform/windowing/Graphics.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QThread>
#include <QWidget>

namespace {

constexpr int16_t kLabelsList = 9103;
constexpr int16_t kStartLabel = 1;
constexpr int16_t kEndLabel = 2;
constexpr int16_t kLengthLabel = 28;
constexpr int16_t kBandLabel = 30;
constexpr int16_t kTextColour = 33;
constexpr int16_t kLeftColumn = 34;
constexpr int16_t kRightColumn = 102;
// Halfway between the two columns: (34 + 102) / 2.
constexpr int16_t kMiddle = 68;
constexpr int16_t kBlinkTicks = 3;
constexpr int16_t kBlinks = 4;
constexpr int16_t kLengthBaseline = 64;
constexpr int16_t kLineDepth = 32;

// Ticks are sixtieths of a second, so 3 ticks sleep 50 ms. The thread handles no events meanwhile.
void DelayTicks(int ticks)
{
    QThread::msleep(ulong(ticks) * 1000 / 60);
}

}  // namespace

// ---- The pane --------------------------------------------------------------------------------------

CTrimInfoPane::CTrimInfoPane(CView* enclosure, CBureaucrat* supervisor, int16_t scale, const KDuration& total,
                             const KDuration& startTrim, const KDuration& endTrim)
    : CPane(enclosure, supervisor, kWidth, kHeight, 0, 0, kSizingKeepLeft, kSizingKeepTop), fTimeScale(scale),
      fTotal(total), fStartTrim(startTrim), fEndTrim(endTrim)
{
}

// Bottom and right are exclusive: rows 72 to 88, columns 0 to 135. Hit testing and the highlight
// both use this.
Rect CTrimInfoPane::GetBand() const
{
    return Rect{kBandTop, 0, kHeight, kWidth + 1};
}

void CTrimInfoPane::Draw(Rect*)
{
    const KDuration start = fStartTrim;
    // With a total of 1000, a start trim of 100 and an end trim of 200, the end reads 800 and the
    // length 700.
    const KDuration end{fTotal.ticks - fEndTrim.ticks};
    const KDuration length{end.ticks - start.ticks};
    const CFDrawContext labels(kThemeSmallEmphasizedSystemFont, kThemeStateActive);
    const CFDrawContext times(kThemeSmallSystemFont, kThemeStateActive);
    DrawMyString(TCFString(kLabelsList, kStartLabel), kLeftColumn, 15, kTextColour, labels, true);
    DrawMyString(TCFString(kLabelsList, kEndLabel), kRightColumn, 15, kTextColour, labels, true);
    DrawMyTime(start, fTimeScale, kLeftColumn, 30, kTextColour, times, true);
    DrawMyTime(end, fTimeScale, kRightColumn, 30, kTextColour, times, true);
    DrawMyString(TCFString(kLabelsList, kLengthLabel), kMiddle, 49, kTextColour, labels, true);
    DrawMyTime(length, fTimeScale, kMiddle, kLengthBaseline, kTextColour, times, true);
    // Top and bottom are equal, so the line drawn between the corners is horizontal.
    Rect line{kBandTop, 0, kBandTop, kWidth + 1};
    DrawOneMonitor(kLineDepth, &line);
    DrawMyString(TCFString(kLabelsList, kBandLabel), 4, 84, kTextColour, labels, false);
    QPainter* painter = GetPort();
    if (!painter)
        return;
    // A popup over a list needs an edge of its own.
    painter->save();
    painter->setPen(QApplication::palette().color(QPalette::Dark));
    painter->drawRect(0, 0, kWidth - 1, kHeight - 1);
    painter->restore();
    if (fBandLit) {
        const Rect band = GetBand();
        QColor highlight = QApplication::palette().color(QPalette::Highlight);
        highlight.setAlpha(110);
        // Covers columns 1 to 133 and rows 73 to 87, inside the outline and below the separator.
        // It is painted last, translucent, so the label shows through.
        painter->fillRect(
            QRect(band.left + 1, band.top + 1, band.right - band.left - 3, band.bottom - band.top - 2),
            highlight);
    }
}

void CTrimInfoPane::DrawOneMonitor(int16_t depth, Rect* area)
{
    QPainter* painter = GetPort();
    if (!painter)
        return;
    painter->save();
    // Shallow screens draw the line in a grey pattern; others in the palette's own separator colour.
    QPen pen(depth <= 2 ? QColor(Qt::black) : QApplication::palette().color(QPalette::Mid));
    if (depth <= 2)
        pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    painter->drawLine(area->left, area->top, area->right, area->bottom);
    painter->restore();
}

// Repaints at once instead of waiting for the event loop, since the blinking sleeps between calls
// and would otherwise show nothing.
void CTrimInfoPane::InvertBand()
{
    fBandLit = !fBandLit;
    Refresh();
    if (QWidget* widget = GetWidget())
        widget->repaint();
}

bool CTrimInfoPane::ShowPopupInfo(CDirectorOwner*)
{
    QWidget* widget = GetWidget();
    auto inBand = [&](QPoint global) {
        if (!widget)
            return false;
        const QPoint local = widget->mapFromGlobal(global);
        const Rect band = GetBand();
        return local.y() >= band.top && local.y() < band.bottom && local.x() >= band.left &&
               local.x() < band.right;
    };
    // Stands as the release point when the button is already up on entry.
    QPoint last = QCursor::pos();
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) {
        const PointerWatch watch(last);
        while (!watch.Released() && (QGuiApplication::mouseButtons() & Qt::LeftButton)) {
            // Inverts when the pointer crosses the band's edge, not on every pass.
            if (inBand(watch.Global()) != fBandLit)
                InvertBand();
            LXThreadYield();
            // Qt updates its button state as events are handled, so the loop needs this to see the
            // release.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        }
        last = watch.Global();
    }
    if (!inBand(last)) {
        if (fBandLit)
            InvertBand();
        return false;
    }
    if (!fBandLit)
        InvertBand();
    // Starts lit and inverts an even number of times, so it goes off, on, off, on over about 200
    // ms and ends lit.
    for (int i = 0; i < kBlinks; ++i) {
        InvertBand();
        DelayTicks(kBlinkTicks);
    }
    if (fBandLit)
        InvertBand();
    return true;
}

// Puts the click half a sample time's width left of the middle, on the length's baseline. For a
// click at h 300, v 200 and a sample 50 wide, the top-left is h 257, v 136.
Point CTrimInfoPane::OffsetToLengthFieldPos(Point where) const
{
    const CFDrawContext times(kThemeSmallSystemFont, kThemeStateActive);
    const int16_t half = int16_t(CFDraw::StringWidth(TCFString("00:00:00"), times) / 2);
    return Point{int16_t(where.v - kLengthBaseline), int16_t(where.h - kMiddle + half)};
}

// ---- The director ----------------------------------------------------------------------------------

CTrimInfoDir::CTrimInfoDir(CDirectorOwner* document) : CPopupWindowDir(document) {}

CTrimInfoDir::~CTrimInfoDir() = default;

bool CTrimInfoDir::ItemSelected(const TCFString& title, int16_t h, int16_t v, int16_t scale,
                                const KDuration& total, KDuration& startTrim, KDuration& endTrim,
                                const QWidget* port)
{
    CDirectorOwner* document = CheckDocumentOwner();
    const KDuration minimum{0};
    const KDuration maximum = total;
    KDuration start = startTrim;
    KDuration end{total.ticks - endTrim.ticks};

    if (!fPane) {
        fPane = new CTrimInfoPane(fWindow, this, scale, total, startTrim, endTrim);
        fPane->Show();
        fPane->Activate();
    }
    const Point where = LocalToGlobal(Point{v, h}, port);
    const Point topLeft = fPane->OffsetToLengthFieldPos(where);
    ShowPopupWindow(topLeft, CTrimInfoPane::kWidth, CTrimInfoPane::kHeight);
    if (QWidget* widget = fWindow->GetMacWindow())
        widget->repaint();

    const bool goOn = fPane->ShowPopupInfo(document);
    // Hidden before the answer is tested, so the popup goes away on both paths.
    HidePopupWindow();
    if (!goOn)
        return false;

    QCoreApplication::processEvents();
    CTrimDialogDir dialog;
    dialog.ITrimDialogDir(nullptr);
    if (!dialog.DoTrimDialogDir(title, scale, minimum, maximum, start, end))
        return false;
    startTrim = start;
    // Turns the end position back into a trim: 750 of 1000 is stored as 250. Both trims keep their
    // old values on the earlier returns.
    endTrim = KDuration{total.ticks - end.ticks};
    return true;
}
