/*
 * Appends timestamped lines to a log file and ties them to a widget's painting through an event
 * filter. The filter lets the paint go on, waits for the event loop, then asks for the detail and
 * notes it if it is new.
 */
#include "dvdcopy/ui/ShownSignal.h"

#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace shownsignal {

namespace {

// A child of the widget it watches, so Qt deletes it together with that widget.
class PaintWatcher : public QObject {
public:
    PaintWatcher(QWidget* widget, const char* event, std::function<QString()> detail)
        : QObject(widget), fWidget(widget), fEvent(event), fDetail(std::move(detail))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // fPending folds the paints that come before the timer fires into one check.
        if (watched == fWidget && event->type() == QEvent::Paint && !fPending) {
            // The paint reaches the screen when the event loop flushes the window, after this event.
            fPending = true;
            QTimer::singleShot(0, this, [this] {
                fPending = false;
                if (!fWidget || !fWidget->isVisible())
                    return;
                const QString detail = fDetail();
                if (detail.isEmpty() || detail == fNoted)
                    return;
                fNoted = detail;
                Note(fEvent, detail);
            });
        }
        return false;
    }

private:
    QPointer<QWidget> fWidget;
    // Only the pointer is kept, so the text must outlive the watcher, as a string literal does.
    const char* fEvent;
    std::function<QString()> fDetail;
    QString fNoted;
    bool fPending = false;
};

}  // namespace

bool Enabled()
{
    static const bool enabled = !qEnvironmentVariable(kEnvironmentVariable).isEmpty();
    return enabled;
}

void Note(const char* event, const QString& detail)
{
    if (!Enabled())
        return;
    QFile log(qEnvironmentVariable(kEnvironmentVariable));
    if (!log.open(QIODevice::Append | QIODevice::Text))
        return;
    const double seconds = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    QString text = detail;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // One arg call fills in both event and detail, so a %1 inside the detail is not taken for a
    // placeholder.
    log.write(QStringLiteral("%1 %2 %3\n").arg(seconds, 0, 'f', 3).arg(QLatin1String(event), text).toUtf8());
}

void NoteWhenPainted(QWidget* widget, const char* event, std::function<QString()> detail)
{
    if (Enabled() && widget != nullptr)
        new PaintWatcher(widget, event, std::move(detail));
}

}  // namespace shownsignal
