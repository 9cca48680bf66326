#pragma once

#include "core/types/LongRect.h"
#include "platform/windowing/ModalLoops.h"

#include <QObject>
#include <QPoint>

class CPane;

// What a pane's mouse tracking drives, in frame coordinates: BeginTracking once, KeepTracking for each
// movement while the button is down, EndTracking when it is released. The text library's mouse tasks
// implement it, so a pane can follow a drag without knowing about undoable tasks.
class CPaneMouseTracker {
public:
    virtual ~CPaneMouseTracker() = default;
    virtual void BeginTracking(LongPt* start) = 0;
    virtual void KeepTracking(LongPt* current, LongPt* previous, LongPt* start) = 0;
    virtual void EndTracking(LongPt* current, LongPt* previous, LongPt* start) = 0;
};

// The head of a pane's chain of drawing environments. Setup and Background run from this link to the
// last; Teardown and Foreground from the last back to this one. Each link owns the next one.
class CEnvirons {
public:
    CEnvirons() = default;
    virtual ~CEnvirons();
    CEnvirons(const CEnvirons&) = delete;
    CEnvirons& operator=(const CEnvirons&) = delete;

    virtual void Restore() {}
    virtual void PutBack() {}
    virtual void DrawBefore(CPane* pane, Rect* area) { (void)pane, (void)area; }
    virtual void DrawAfter(CPane* pane, Rect* area) { (void)pane, (void)area; }
    virtual void Setup();
    virtual void Teardown();
    virtual void Background(CPane* pane, Rect* area);
    virtual void Foreground(CPane* pane, Rect* area);
    // Takes the link and attaches it after the last one.
    virtual void Append(CEnvirons* link);
    CEnvirons* GetNext() const { return fNext; }

private:
    CEnvirons* fNext = nullptr;
};

// Follows the pointer application-wide while it lives: where it last was and whether the button came up.
class PointerWatch : public QObject {
public:
    explicit PointerWatch(QPoint start);
    ~PointerWatch() override;
    QPoint Global() const { return fGlobal; }
    // A program told to end lets go of the pointer as a release of the button would.
    bool Released() const { return fReleased || platform::ModalLoopsEnd(); }
    bool Moved() const { return fMoved; }
    void ClearMoved() { fMoved = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint fGlobal;
    bool fReleased = false;
    bool fMoved = false;
};
