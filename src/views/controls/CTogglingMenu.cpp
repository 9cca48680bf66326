/*
 * Filters the events of one menu and triggers a checkable action itself on a click or a choosing
 * key. Such an event is swallowed, so the menu's own handling, which would close it, does not see
 * it; every other event passes through.
 */
#include "views/controls/CTogglingMenu.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

CTogglingMenu::CTogglingMenu(QMenu* menu) : QObject(menu), fMenu(menu)
{
    menu->installEventFilter(this);
    QObject::connect(menu, &QMenu::aboutToShow, this, [this] { HighlightFirst(); });
}

void CTogglingMenu::HighlightFirst()
{
    // Items that open a submenu are passed over too. When none qualifies, the highlight stays as
    // it was.
    for (QAction* action : fMenu->actions())
        if (action->isEnabled() && action->isVisible() && !action->isSeparator() &&
            action->menu() == nullptr) {
            fMenu->setActiveAction(action);
            return;
        }
}

bool CTogglingMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != fMenu)
        return false;
    QAction* action = nullptr;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() == Qt::LeftButton)
            action = fMenu->actionAt(click->position().toPoint());
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
            action = fMenu->activeAction();
    }
    // Only a tick box stays: an item that does something else closes the menu as ever.
    if (action == nullptr || !action->isCheckable() || !action->isEnabled())
        return false;
    // A disabled tick box has already gone back to the menu's own handling, so the action
    // triggered here is enabled.
    action->trigger();
    return true;
}
