/*
 * Lets a text field's owner see the dialog keys before Qt does, through two optional callbacks. A
 * press that dialogKey takes is accepted and goes no further; other events continue to QLineEdit.
 * Exceptions from either callback go to ReportHandlerException instead of unwinding into Qt's
 * event dispatch.
 */
#include "framework/controls/FieldLineEdit.h"

#include "framework/app/CApplication.h"

#include <QKeyEvent>

bool FieldLineEdit::IsDialogKey(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: return true;
    default: return false;
    }
}

bool FieldLineEdit::event(QEvent* event)
{
    // Before the widget's own handling, which would move the focus on Tab by itself.
    if (event->type() == QEvent::KeyPress && dialogKey) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsDialogKey(key)) {
            bool taken = false;
            try {
                taken = dialogKey(key);
            } catch (...) {
                ReportHandlerException(std::current_exception());
                // A callback that threw counts as having taken the key, so QLineEdit does not act
                // on it as well.
                taken = true;
            }
            if (taken) {
                event->accept();
                return true;
            }
        }
    }
    return QLineEdit::event(event);
}

void FieldLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (!focusArrived)
        return;
    try {
        focusArrived();
    } catch (...) {
        ReportHandlerException(std::current_exception());
    }
}
