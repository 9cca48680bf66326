#pragma once

// What display tests use to answer the program's alerts and choosers as a person would: they run loops
// of their own, so what answers them waits in the event loop for them to open.

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace onscreen {

// Runs `act` from the event loop once `ready` holds: the alert and the chooser run loops of their own,
// so what answers them must be waiting before they open.
inline void WhenReady(std::function<bool()> ready, std::function<void()> act)
{
    auto* poll = new std::function<void()>;
    *poll = [ready = std::move(ready), act = std::move(act), poll] {
        if (!ready()) {
            QTimer::singleShot(30, *poll);
            return;
        }
        act();
        delete poll;
    };
    QTimer::singleShot(30, *poll);
}

inline QWidget* Alert()
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal->objectName() == QLatin1String("alert") && modal->isVisible() ? modal
                                                                                                   : nullptr;
}

inline QFileDialog* Chooser()
{
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return chooser != nullptr && chooser->isVisible() ? chooser : nullptr;
}

inline QPushButton* ButtonOf(QWidget* window, const QString& title)
{
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text().remove('&') == title)
            return button;
    return nullptr;
}

inline bool WhollyOnScreen(QWidget* window)
{
    return QRect(0, 0, 1024, 768).contains(window->frameGeometry());
}

}  // namespace onscreen
