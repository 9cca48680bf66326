#pragma once

#include <QAction>
#include <QMenu>

#include <cstdint>
#include <functional>

// A menu item's command number travels with its action.
void SetActionCommand(QAction* action, int32_t command);
// 0 for an action without one.
int32_t GetActionCommand(const QAction* action);

// What the command chain says of one command: enabled, and optionally checked and renamed.
struct MenuItemStatus {
    bool enabled = false;
    bool checked = false;
    QString title;  // empty: keep the title
};
using CommandStatusFunction = std::function<void(int32_t command, MenuItemStatus& status)>;

class UMenuUtils {
public:
    // Asks `status` for every item with a command (submenus too when `deep`), applies the answer,
    // and answers how many items are enabled.
    static int32_t ValidateMenuItems(QMenu* menu, const CommandStatusFunction& status, bool deep);
    // The same over an object of the command chain whose `UpdateMenuItem(command, status)` answers.
    template <class T>
    static int32_t ValidateMenuItemsInMenu(QMenu* menu, T* target, bool deep)
    {
        return ValidateMenuItems(
            menu,
            [target](int32_t command, MenuItemStatus& status) { target->UpdateMenuItem(command, status); },
            deep);
    }
    // Pops the menu up at the mouse, 2 pixels lower, with nothing preselected; answers the chosen
    // action or null. A test answers it through IModalAnswerer (kind kContextMenu).
    static QAction* PopUpContextualMenuAtMouse(QMenu* menu);
};
