#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// A short notice inside a window, under its menu bar: a finished job says so where the user looks,
// without a dialog to dismiss. It goes by itself after a while or at a click; a newer notice of the
// window takes its place.
void ShowWindowNotice(QWidget* window, const QString& summary, const QString& body, int milliseconds = 10000);
// A button at the end of a notice (Show the file, say): its press runs `run` and closes the notice.
struct WindowNoticeAction {
    QString label;
    std::function<void()> run;
};
void ShowWindowNotice(QWidget* window, const QString& summary, const QString& body, WindowNoticeAction action,
                      int milliseconds = 10000);
// The text of the notice on show in the window's top-level window; empty when there is none.
QString WindowNoticeText(const QWidget* window);
// True when the window, or a sheet or dialog of it, has the keyboard focus of the desktop: what it
// shows is seen. A job asks while its progress is still up: once that goes, the focus takes a moment
// to come back.
bool IsWindowInFront(const QWidget* window);
