/*
 * Shows a short-lived copy of a menu and translates the choice back to the source item; it also
 * keeps marks on actions. CopyItems records the source menu and position of each copied action in
 * a map, and PopUpMenuCopy looks the result up there. The marks live on the action itself, as a
 * dynamic property beside its check state.
 */
#include "framework/controls/MenuPopping.h"

#include "platform/windowing/Answering.h"

#include <QAction>
#include <QMenu>

#include <map>

namespace {

void CopyItems(QMenu* from, QMenu* to, std::map<QAction*, MenuChoice>& choices)
{
    to->setTitle(from->title());
    to->setFont(from->font());
    int16_t item = 0;
    for (QAction* action : from->actions()) {
        // Counted before the separator and submenu branches, so that numbers match positions in
        // actions(): in Cut, separator, Paste, the last is item 3.
        ++item;
        if (action->isSeparator()) {
            to->addSeparator();
            continue;
        }
        if (QMenu* sub = action->menu()) {
            QMenu* copy = to->addMenu(action->text());
            CopyItems(sub, copy, choices);
            continue;
        }
        QAction* copy = to->addAction(action->icon(), action->text());
        copy->setEnabled(action->isEnabled());
        copy->setCheckable(action->isChecked());
        copy->setChecked(action->isChecked());
        copy->setFont(action->font());
        copy->setShortcut(action->shortcut());
        choices[copy] = MenuChoice{from, item};
    }
}

}  // namespace

MenuChoice PopUpMenuCopy(QMenu* menu, QPoint global, int16_t itemAt)
{
    if (menu == nullptr)
        return {};
    QMenu copy;
    std::map<QAction*, MenuChoice> choices;
    CopyItems(menu, &copy, choices);
    QAction* at = nullptr;
    if (itemAt >= 1 && itemAt <= copy.actions().size())
        at = copy.actions().at(itemAt - 1);
    QAction* triggered = nullptr;
    QObject::connect(&copy, &QMenu::triggered, &copy, [&triggered](QAction* action) { triggered = action; });
    OfferToAnswerer(&copy, ModalRequest{ModalKind::kContextMenu, menu->title(), QString(), nullptr});
    QAction* chosen = copy.exec(global, at);
    // When exec answers null, an action triggered meanwhile still counts. If both are null the
    // lookup fails and the choice is empty.
    if (chosen == nullptr)
        chosen = triggered;
    const auto found = choices.find(chosen);
    return found == choices.end() ? MenuChoice{} : found->second;
}

namespace {

constexpr char kMarkProperty[] = "itemMark";
constexpr int16_t kDefaultMark = 18;

}  // namespace

int16_t ItemMark(const QAction* action)
{
    if (action == nullptr || !action->isChecked())
        return 0;
    const QVariant mark = action->property(kMarkProperty);
    return mark.isValid() ? int16_t(mark.toInt()) : kDefaultMark;
}

void SetItemMark(QAction* action, int16_t mark)
{
    if (action == nullptr)
        return;
    action->setCheckable(true);
    action->setChecked(mark != 0);
    // Clearing leaves the old property in place; ItemMark looks at the check first and so still
    // answers 0.
    if (mark != 0)
        action->setProperty(kMarkProperty, int(mark));
}

bool IsSubmenuAction(const QAction* action)
{
    return action != nullptr && action->menu() != nullptr;
}

QAction* MenuItemAction(const QMenu* menu, int16_t item)
{
    if (menu == nullptr || item < 1 || item > menu->actions().size())
        return nullptr;
    return menu->actions().at(item - 1);
}
