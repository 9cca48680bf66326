#pragma once

#include <QObject>

class QMenu;

// Keeps a menu of tick boxes open while the user ticks several: a click, Return, Enter or Space on an
// item that ticks toggles it and leaves the menu up; Escape or a click outside closes it. Each time the
// menu opens, its highlight starts on its first item that can be chosen, wherever it was left. Owned by
// the menu.
class CTogglingMenu : public QObject {
public:
    explicit CTogglingMenu(QMenu* menu);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HighlightFirst();

    QMenu* fMenu = nullptr;
};
