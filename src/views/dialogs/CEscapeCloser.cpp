#include "views/dialogs/CEscapeCloser.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QWidget>

CEscapeCloser::CEscapeCloser(QWidget* window, std::function<void()> close)
    : QObject(window), fWindow(window), fClose(std::move(close))
{
    window->installEventFilter(this);
}

bool CEscapeCloser::eventFilter(QObject* watched, QEvent* event)
{
    // A key that the control in focus leaves climbs to the window; a pop-up is a window of its own, so
    // what it takes never gets here.
    if (watched != fWindow || event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
        return false;
    // After the key's handlers have returned: the window may go with its children.
    if (fClose)
        QMetaObject::invokeMethod(fWindow, fClose, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(fWindow, &QWidget::close, Qt::QueuedConnection);
    return true;
}
