// Real mouse drags through xdotool for the display tests, and the two ends of a drag that a person
// would use from outside the window under test: a file manager's files and a waste basket.
#pragma once

#include "platform/windowing/DragDrop.h"
#include "support/ui/XDisplay.h"

#include <QDropEvent>
#include <QLabel>
#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

namespace realdrag {

// Runs the tool, then lets the window catch up for `settle` milliseconds.
inline void Xdo(const QStringList& arguments, int settle = 300)
{
    RunTool(QStringLiteral("xdotool"), arguments);
    RunEventsFor(settle);
}

// A point of the view on the screen, as two words of a command.
inline QStringList At(QWidget* view, QPoint local)
{
    const QPoint global = view->mapToGlobal(local);
    return {QString::number(global.x()), QString::number(global.y())};
}

// A press on one point, moves to another in `steps` steps with the button held, and the release after
// `holdAtEnd` seconds there.
inline QStringList DragFrom(QWidget* from, QPoint start, QWidget* to, QPoint end, int steps = 6,
                            double holdAtEnd = 0.3)
{
    QStringList drag = QStringList{"mousemove"} + At(from, start) +
                       QStringList{"sleep", "0.15", "mousedown", "1", "sleep", "0.2"};
    const QPoint a = from->mapToGlobal(start);
    const QPoint b = to->mapToGlobal(end);
    for (int step = 1; step <= steps; ++step) {
        const QPoint at = a + (b - a) * step / steps;
        drag += QStringList{"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.12"};
    }
    drag += QStringList{"sleep", QString::number(holdAtEnd), "mouseup", "1"};
    return drag;
}

// Starts a drag of its files when pressed, as a file manager does.
class FileSource : public QLabel {
public:
    FileSource(QWidget* parent, std::vector<std::string> files, const QString& title = QString())
        : QLabel(title, parent), fFiles(std::move(files))
    {
        setAlignment(Qt::AlignCenter);
        setWordWrap(true);
        setFrameShape(title.isEmpty() ? QFrame::NoFrame : QFrame::Box);
    }
    void mousePressEvent(QMouseEvent*) override { platform::RunDrag(this, fFiles, QPixmap()); }

private:
    std::vector<std::string> fFiles;
};

// A waste basket: takes any drag as a move. `trashProperty` is the property by which the drag source
// knows a waste basket.
class Trash : public QLabel {
public:
    Trash(QWidget* parent, const char* trashProperty, const QString& title = QString())
        : QLabel(title, parent)
    {
        setAlignment(Qt::AlignCenter);
        setFrameShape(title.isEmpty() ? QFrame::NoFrame : QFrame::Box);
        setAcceptDrops(true);
        setProperty(trashProperty, true);
    }
    void dragEnterEvent(QDragEnterEvent* event) override { Take(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { Take(event); }
    void dropEvent(QDropEvent* event) override { Take(event); }

private:
    static void Take(QDropEvent* event)
    {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
};

}  // namespace realdrag
