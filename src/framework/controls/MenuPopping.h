#pragma once

#include <QPoint>

#include <cstdint>

class QMenu;

// An item of a menu: the menu (a submenu, maybe) and its 1-based item, separators counted.
struct MenuChoice {
    QMenu* menu = nullptr;
    int16_t item = 0;
};

// Pops up a copy of the menu (its items' texts, enabling and checks, submenus too), so that choosing
// acts only through the caller and never through the menu's own item actions. `itemAt` (1-based; 0 for
// none) lies under the mouse. A test answers it through the modal answerer (kind kContextMenu). Answers
// the chosen item of the menu itself, or an empty choice.
MenuChoice PopUpMenuCopy(QMenu* menu, QPoint global, int16_t itemAt);

class QAction;

// The mark of an item: 0 for none. The platform shows every mark as its check.
int16_t ItemMark(const QAction* action);
void SetItemMark(QAction* action, int16_t mark);
// A submenu's item carries no mark.
bool IsSubmenuAction(const QAction* action);
// The 1-based item's action of a menu, separators counted; null outside.
QAction* MenuItemAction(const QMenu* menu, int16_t item);
