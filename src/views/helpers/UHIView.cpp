/*
 * Fades views in and out, fits buttons to their titles, and converts points, rectangles and
 * regions between a view, its window and the screen. FadeView keeps a fade's state in an
 * attachment on the view, and a timer calls FadeViewSpendTime until an overlay picture of the view
 * has finished fading. An existing overlay is the sign that a fade is running or waiting. StopFade
 * and the last step delete the overlay, set the view's visibility and then send the stored
 * command. The content-view conversions share ContentOf as their frame of reference.
 */
#include "views/helpers/UHIView.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/ui/CFDraw.h"
#include "views/attachments/HIViewFadeAttachment.h"

#include <QDateTime>
#include <QGraphicsOpacityEffect>

#include <algorithm>
#include <utility>

namespace {

double Now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void SendFadeCommand(const CHIView& view, uint32_t command)
{
    if (command != 0 && view)
        view.SendCommand(int32_t(command));
}

// With no owner, the top widget of the view's own tree serves instead, so mapTo still gets an
// ancestor of the view.
QWidget* ContentOf(const CHIView& view)
{
    QWidget* owner = view.GetOwner();
    return owner != nullptr ? owner : view->window();
}

QPoint ToQPoint(const CGPoint& point)
{
    return QPoint(int(point.x), int(point.y));
}

// For a fade under way, just direction, start and duration change; the present overlay and timer
// carry on with the new values at the next step.
void StartFade(HIViewFadeAttachment* fade, const CHIView& view, int direction, double duration, double delay)
{
    fade->direction = direction;
    fade->startTime = Now() + delay;
    fade->duration = duration;
    if (fade->overlay)
        return;
    QWidget* parent = view->parentWidget();
    if (parent == nullptr)
        LException::Throw(kErrParam);
    // The overlay is a sibling placed directly under the view with the same geometry. It stays
    // hidden through the delay, and FadeViewSpendTime reads that hidden state as "first step still
    // to come".
    auto* overlay = new QLabel(parent);
    overlay->hide();
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay->setGeometry(view->geometry());
    auto* opacity = new QGraphicsOpacityEffect(overlay);
    opacity->setOpacity(direction == 1 ? 0 : 1);
    overlay->setGraphicsEffect(opacity);
    overlay->stackUnder(view.Get());
    fade->overlay = overlay;
    fade->timer = std::make_unique<QTimer>();
    fade->timer->setInterval(int(UHIView::kFadeStep * 1000));
    QObject::connect(fade->timer.get(), &QTimer::timeout, [fade] { UHIView::FadeViewSpendTime(fade); });
    fade->timer->start();
}

}  // namespace

void UHIView::FadeView(const CHIView& view, int direction, double duration, uint32_t command, double delay)
{
    auto* fade = GetHIViewAttachmentFromControl<HIViewFadeAttachment>(view);
    if (fade == nullptr)
        fade = new HIViewFadeAttachment(view, HIViewFadeAttachment::kSignature);
    const bool running = bool(fade->overlay);
    if (running && direction == fade->direction) {
        // The running fade ends as asked already: the new command is sent now, and only now.
        SendFadeCommand(view, command);
        return;
    }
    // A different command still waiting from the running fade is sent before the new one replaces
    // it. The same command is left waiting, so it goes out once, not twice.
    if (command != 0 && fade->command != 0 && fade->command != command)
        SendFadeCommand(view, std::exchange(fade->command, 0));
    // Latent visibility is the view's own show or hide state, so a view shown inside a hidden
    // parent already counts as faded in.
    if (!running &&
        ((direction == 1 && view.IsLatentlyVisible()) || (direction == -1 && !view.IsLatentlyVisible()))) {
        SendFadeCommand(view, command);
        return;
    }
    fade->command = command;
    StartFade(fade, view, direction, duration, delay);
}

void UHIView::StopFade(const CHIView& view, bool visible)
{
    auto* fade = GetHIViewAttachmentFromControl<HIViewFadeAttachment>(view);
    uint32_t command = 0;
    if (fade != nullptr && fade->overlay) {
        delete fade->overlay;
        fade->timer->stop();
        // Taking the command out of the record before sending it keeps it from being sent again,
        // and sending it last lets its handler find the view in its final state.
        command = std::exchange(fade->command, 0);
    }
    view.SetVisible(visible);
    view.Invalidate();
    SendFadeCommand(view, command);
}

// Runs on each timer tick. An exception is logged and answered with true, because it must not pass
// through Qt's signal delivery; the timer then keeps ticking.
bool UHIView::FadeViewSpendTime(HIViewFadeAttachment* fade)
{
    try {
        const CHIView view = fade->GetCHIView();
        if (!view || !fade->overlay)
            return false;
        const double now = Now();
        if (now < fade->startTime)
            return true;
        // Progress runs from 0 to 1 and is mirrored for a fade-out: 0.125 seconds into a 0.5
        // second fade gives 0.25, so opacity 0.25 fading in and 0.75 fading out. A duration of 0
        // goes straight to the end.
        double t = fade->duration > 0 ? (now - fade->startTime) / fade->duration : 1;
        QLabel* overlay = fade->overlay;
        if (overlay->isHidden()) {
            // The picture must be in place before the view is hidden, so that the overlay takes
            // over without a gap.
            overlay->setPixmap(view->grab());
            overlay->setGeometry(view->geometry());
            overlay->show();
            view.Hide();
        }
        if (fade->direction < 0)
            t = 1 - t;
        if (t > 0 && t < 1) {
            static_cast<QGraphicsOpacityEffect*>(overlay->graphicsEffect())->setOpacity(t);
            overlay->repaint();
            return true;
        }
        view.SetVisible(fade->direction == 1);
        delete overlay;
        fade->timer->stop();
        view.Invalidate();
        const uint32_t command = std::exchange(fade->command, 0);
        SendFadeCommand(view, command);
        return false;
    } catch (...) {
        LogCaught();
        return true;
    }
}

int32_t UHIView::CalcButtonBestWidth(const CHIView& button, int32_t minWidth)
{
    const CFDrawContext context(kThemeSystemFont, kThemeStateActive);
    // A title 50 wide needs 50 + 28 = 78; with a minWidth of 80 the answer is 80.
    const int32_t width = CFDraw::StringWidth(button.GetTitle(), context) + kButtonTitleMargin;
    return std::max(width, minWidth);
}

void UHIView::SetButtonWidth(const CHIView& button, int32_t alignment, int32_t width)
{
    TRect frame = button.Frame();
    if (int32_t(frame.Width()) == width)
        return;
    float x = frame.Origin().x;
    // Moving the origin by the difference holds the right edge: x 100 and width 60 resized to 80
    // gives x 80, and the edge stays at 160.
    if (alignment == 1)
        x += frame.Width() - float(width);
    button.SetFrame(TRect(x, frame.Origin().y, float(width), frame.Height()));
}

int32_t UHIView::AutosizeButton(const CHIView& button, int32_t alignment, int32_t minWidth)
{
    const int32_t width = CalcButtonBestWidth(button, minWidth);
    SetButtonWidth(button, alignment, width);
    return width;
}

int32_t UHIView::AutosizeTwoButtons(const CHIView& first, const CHIView& second, int32_t alignment,
                                    int32_t minWidth)
{
    const int32_t width =
        std::max(CalcButtonBestWidth(first, minWidth), CalcButtonBestWidth(second, minWidth));
    SetButtonWidth(first, alignment, width);
    SetButtonWidth(second, alignment, width);
    return width;
}

void UHIView::AutosizeAndAlignTwoButtons(const CHIView& first, const CHIView& second, int32_t alignment,
                                         int32_t minWidth)
{
    const bool firstIsLeft = first.Frame().Origin().x < second.Frame().Origin().x;
    const CHIView& left = firstIsLeft ? first : second;
    const CHIView& right = first.Frame().Origin().x > second.Frame().Origin().x ? first : second;
    const int32_t oldLeftWidth = int32_t(left.Frame().Width());
    const int32_t oldRightWidth = int32_t(right.Frame().Width());
    const int32_t width = AutosizeTwoButtons(first, second, alignment, minWidth);
    // Resizing alone would eat into the gap. Take buttons at 0 to 60 and 70 to 150, both set to
    // 100 wide: with alignment 0 the right one moves by 100 - 60 = 40 to 110, and with alignment 1
    // the left one moves by 80 - 100 = -20 to end at 40, before the right one at 50.
    if (alignment != 0)
        left.MoveBy(float(oldRightWidth - width), 0);
    else
        right.MoveBy(float(width - oldLeftWidth), 0);
}

void UHIView::ConvertToContentView(QRegion& region, const CHIView& view)
{
    region.translate(view->mapTo(ContentOf(view), QPoint(0, 0)));
}

void UHIView::ConvertToContentView(CGRect* rect, const CHIView& view)
{
    const QPoint offset = view->mapTo(ContentOf(view), QPoint(0, 0));
    rect->origin.x += float(offset.x());
    rect->origin.y += float(offset.y());
}

void UHIView::ConvertToContentView(CGPoint* point, const CHIView& view)
{
    const QPointF offset = view->mapTo(ContentOf(view), QPointF(0, 0));
    point->x += float(offset.x());
    point->y += float(offset.y());
}

void UHIView::ConvertToContentView(Point* point, const CHIView& view)
{
    // CGPoint takes horizontal first and Point vertical first, hence the swapped order on the way
    // back, where fractions are cut off.
    CGPoint at{float(point->h), float(point->v)};
    ConvertToContentView(&at, view);
    *point = Point{int16_t(at.y), int16_t(at.x)};
}

void UHIView::ConvertFromContentView(CGPoint* point, const CHIView& view)
{
    const QPointF offset = view->mapTo(ContentOf(view), QPointF(0, 0));
    point->x -= float(offset.x());
    point->y -= float(offset.y());
}

void UHIView::ConvertFromContentView(Point* point, const CHIView& view)
{
    CGPoint at{float(point->h), float(point->v)};
    ConvertFromContentView(&at, view);
    *point = Point{int16_t(at.y), int16_t(at.x)};
}

void UHIView::ConvertFromViewToGlobal(CGPoint* point, const CHIView& view)
{
    ConvertToContentView(point, view);
    const QPoint origin = ContentOf(view)->mapToGlobal(QPoint(0, 0));
    point->x += float(origin.x());
    point->y += float(origin.y());
}

void UHIView::ConvertFromViewToGlobal(Point* point, const CHIView& view)
{
    const QPoint global = view->mapToGlobal(QPoint(point->h, point->v));
    *point = Point{int16_t(global.y()), int16_t(global.x())};
}

void UHIView::ConvertGlobalToView(CGPoint* point, const CHIView& view)
{
    if (!view || view.GetOwner() == nullptr)
        return;
    const QPoint local = view->mapFromGlobal(ToQPoint(*point));
    *point = CGPoint{float(local.x()), float(local.y())};
}

void UHIView::ConvertGlobalToView(Point* point, const CHIView& view)
{
    CGPoint at{float(point->h), float(point->v)};
    ConvertGlobalToView(&at, view);
    *point = Point{int16_t(at.y), int16_t(at.x)};
}
