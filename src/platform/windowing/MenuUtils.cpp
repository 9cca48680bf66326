/*
 * Ties command numbers to menu actions and brings a menu up to date before it is shown: each
 * command is put to a status callback, and the answer sets the action's state, mark and title.
 */
#include "platform/windowing/MenuUtils.h"

#include "platform/windowing/Answering.h"

#include <QCursor>

namespace {
const char* const kCommandProperty = "quilvarMenuCommand";
}

void SetActionCommand(QAction* action, int32_t command)
{
    if (action != nullptr)
        action->setProperty(kCommandProperty, command);
}

int32_t GetActionCommand(const QAction* action)
{
    // An action without the property yields an invalid QVariant, whose toInt() is 0.
    return action != nullptr ? action->property(kCommandProperty).toInt() : 0;
}

int32_t UMenuUtils::ValidateMenuItems(QMenu* menu, const CommandStatusFunction& status, bool deep)
{
    if (menu == nullptr || !status)
        return 0;
    int32_t enabled = 0;
    for (QAction* action : menu->actions()) {
        // A submenu is enabled only if something inside it is, and counts as one however many
        // items that is: three enabled items inside add 1, none disables it.
        if (QMenu* submenu = action->menu(); submenu != nullptr && deep) {
            const int32_t inside = ValidateMenuItems(submenu, status, deep);
            action->setEnabled(inside > 0);
            enabled += inside > 0 ? 1 : 0;
            continue;
        }
        const int32_t command = GetActionCommand(action);
        if (command == 0) {
            // Items without a command keep their state and are only counted.
            enabled += action->isEnabled() && !action->isSeparator() ? 1 : 0;
            continue;
        }
        // Fresh for each item, so a callback that leaves it untouched disables the item.
        MenuItemStatus item;
        status(command, item);
        action->setEnabled(item.enabled);
        // Qt ignores setChecked on an action that is not checkable, so that comes first. An
        // already checkable action is also visited to take its mark off.
        if (item.checked || action->isCheckable()) {
            action->setCheckable(true);
            action->setChecked(item.checked);
        }
        if (!item.title.isEmpty())
            action->setText(item.title);
        enabled += item.enabled ? 1 : 0;
    }
    return enabled;
}

QAction* UMenuUtils::PopUpContextualMenuAtMouse(QMenu* menu)
{
    if (menu == nullptr)
        return nullptr;
    // Offered before exec(), which does not return until the menu closes.
    OfferToAnswerer(menu, ModalRequest{ModalKind::kContextMenu, menu->title(), QString(), nullptr});
    return menu->exec(QCursor::pos() + QPoint(0, 2));
}
