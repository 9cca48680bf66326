/*
 * Shows a banner as a direct child of a top-level window and finds it again by object name, so the
 * widget tree itself holds the state. ShowWindowNotice drops the banner on show, builds a new one
 * and arms a timer that queues its deletion. The banner watches its window's resizes to stay
 * centred.
 */
#include "platform/windowing/WindowNotice.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kNoticeName = "windowNotice";
constexpr int kMargin = 8;

class NoticeFrame : public QFrame {
public:
    NoticeFrame(QWidget* window, const QString& summary, const QString& body, WindowNoticeAction action)
        : QFrame(window)
    {
        setObjectName(QString::fromLatin1(kNoticeName));
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::ToolTipBase);
        setForegroundRole(QPalette::ToolTipText);
        fText = summary.isEmpty() ? body : body.isEmpty() ? summary : summary + QStringLiteral(": ") + body;
        auto* layout = new QHBoxLayout(this);
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::RichText);
        // Both texts are escaped because the label reads rich text. The two-argument arg fills
        // both places in one pass, so a "%2" inside the summary stays as it is.
        label->setText(QStringLiteral("<b>%1</b> %2").arg(summary.toHtmlEscaped(), body.toHtmlEscaped()));
        label->setForegroundRole(QPalette::ToolTipText);
        layout->addWidget(label);
        if (action.run) {
            auto* button = new QPushButton(action.label, this);
            button->setObjectName(QStringLiteral("windowNoticeAction"));
            connect(button, &QPushButton::clicked, this, [this, run = std::move(action.run)] {
                // The notice goes first: what the action shows may take its place.
                deleteLater();
                run();
            });
            layout->addWidget(button);
        }
        setAccessibleName(fText);
        setToolTip(fText);
        window->installEventFilter(this);
        Place();
    }
    const QString& Text() const { return fText; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            Place();
        return QFrame::eventFilter(watched, event);
    }
    void mousePressEvent(QMouseEvent*) override { deleteLater(); }

private:
    // In a window 800 wide, with a hint of 300 by 40 and a menu bar whose bottom is 24, the notice
    // goes to (250, 32). A window 200 wide caps its width at 184.
    void Place()
    {
        auto* window = parentWidget();
        int top = kMargin;
        if (const auto* bar = window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
            bar != nullptr && bar->isVisible())
            top += bar->geometry().bottom();
        const QSize wanted = sizeHint();
        const int width = std::min(wanted.width(), window->width() - 2 * kMargin);
        setGeometry((window->width() - width) / 2, top, width, wanted.height());
        raise();
    }

    QString fText;
};

// NoticeFrame has no Q_OBJECT, so findChild matches it as a QFrame; the name tells it apart, and
// no other direct child frame may carry it.
NoticeFrame* NoticeOf(const QWidget* window)
{
    return window != nullptr ? window->window()->findChild<NoticeFrame*>(QString::fromLatin1(kNoticeName),
                                                                         Qt::FindDirectChildrenOnly)
                             : nullptr;
}

}  // namespace

void ShowWindowNotice(QWidget* window, const QString& summary, const QString& body, int milliseconds)
{
    ShowWindowNotice(window, summary, body, WindowNoticeAction{}, milliseconds);
}

void ShowWindowNotice(QWidget* window, const QString& summary, const QString& body, WindowNoticeAction action,
                      int milliseconds)
{
    if (window == nullptr)
        return;
    QWidget* top = window->window();
    delete NoticeOf(top);
    QPointer<NoticeFrame> notice = new NoticeFrame(top, summary, body, std::move(action));
    notice->show();
    // The timer holds its own notice: once that is clicked away or replaced the pointer is null,
    // and a newer notice keeps its full time. With `top` as context, the call is dropped if the
    // window goes first.
    QTimer::singleShot(milliseconds, top, [notice] {
        if (notice)
            notice->deleteLater();
    });
}

QString WindowNoticeText(const QWidget* window)
{
    const NoticeFrame* notice = NoticeOf(window);
    return notice != nullptr ? notice->Text() : QString();
}

// Climbs from the active window through parentWidget, which leads from a dialog to its owner. With
// no active window in this program the answer is false.
bool IsWindowInFront(const QWidget* window)
{
    if (window == nullptr || !window->window()->isVisible() || window->window()->isMinimized())
        return false;
    // A sheet or dialog of the window in front counts as the window.
    for (const QWidget* active = QApplication::activeWindow(); active != nullptr;
         active = active->parentWidget())
        if (active->window() == window->window())
            return true;
    return false;
}
