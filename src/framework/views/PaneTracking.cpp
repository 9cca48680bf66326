/*
 * Walks a chain of drawing environments by recursion, so what the links set up is undone in
 * reverse order, and records pointer movement and button release through an application-wide event
 * filter.
 */
#include "framework/views/PaneTracking.h"

#include <QCoreApplication>
#include <QMouseEvent>

CEnvirons::~CEnvirons()
{
    delete fNext;
}

void CEnvirons::Setup()
{
    Restore();
    if (fNext)
        fNext->Setup();
}

void CEnvirons::Teardown()
{
    if (fNext)
        fNext->Teardown();
    PutBack();
}

void CEnvirons::Background(CPane* pane, Rect* area)
{
    DrawBefore(pane, area);
    if (fNext)
        fNext->Background(pane, area);
}

void CEnvirons::Foreground(CPane* pane, Rect* area)
{
    if (fNext)
        fNext->Foreground(pane, area);
    DrawAfter(pane, area);
}

void CEnvirons::Append(CEnvirons* link)
{
    // A link appended to itself would close a cycle that the recursive walks never leave.
    if (link == nullptr || link == this)
        return;
    CEnvirons* last = this;
    while (last->fNext != nullptr)
        last = last->fNext;
    last->fNext = link;
}

PointerWatch::PointerWatch(QPoint start) : fGlobal(start)
{
    QCoreApplication::instance()->installEventFilter(this);
}

PointerWatch::~PointerWatch()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool PointerWatch::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonRelease) {
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // Compared before fGlobal is overwritten; the flag latches, so going from (5, 5) to (9, 5)
        // and back still counts as moved until ClearMoved.
        fMoved = fMoved || at != fGlobal;
        fGlobal = at;
        fReleased = fReleased || event->type() == QEvent::MouseButtonRelease;
    }
    // False lets the event travel on to its receiver.
    return false;
}
