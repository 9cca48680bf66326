#pragma once

#include "support/ui/XDisplay.h"

#include <QPoint>
#include <QStringList>
#include <QWidget>

// Real mouse input through xdotool for the display tests of the views.

// Runs the tool with the event loop going on, so that the window sees what it does.
inline void Xdo(const QStringList& arguments)
{
    RunTool(QStringLiteral("xdotool"), arguments);
    RunEventsFor(150);
}

// A move to a point of the view. The tool waits for the pointer to get there, which it never does when
// it is there already, so the pointer goes to the corner of the screen first.
inline QStringList At(QWidget* view, QPoint local)
{
    const QPoint global = view->mapToGlobal(local);
    return {QStringLiteral("mousemove"), QStringLiteral("0"),      QStringLiteral("0"),
            QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
            QString::number(global.y())};
}
