/*
 * Keeps a menu, the commands of its items and the value range of the owning control in step.
 * SetMenuID loads a resource and passes it to SetMacMenuH, which replaces the old menu, sets the
 * range and hands the menu to the control for a redraw. The methods that insert or delete items
 * edit the menu first, then fCommands, then the range through SetMenuMinMax, and last the
 * control's value. Item numbers start at 1 and count separators, whereas fCommands is indexed from
 * 0. The current item is not stored here: it is the control's value.
 */
#include "framework/controls/CMenuController.h"

#include "core/LException.h"
#include "framework/app/CBartender.h"
#include "framework/app/Globals.h"
#include "framework/controls/CControl.h"
#include "framework/controls/MenuPopping.h"
#include "framework/controls/ResourceText.h"
#include "platform/Resources.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace {

constexpr int32_t kErrNilObject = int32_t(0x6E696C50);  // 'nilP'

}  // namespace

std::unique_ptr<QMenu> LoadMenuResource(int16_t menuID, std::vector<int32_t>* commands)
{
    const auto bytes = platform::GetCompiledFile("menus/" + std::to_string(menuID) + ".txt");
    if (!bytes)
        throw LException(kErrNilObject);
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()))
            .split(u'\n');
    auto menu = std::make_unique<QMenu>(lines.value(0).trimmed());
    // From here on one entry is pushed for each item added, so entry i - 1 belongs to item i.
    // Blank lines add neither, and a separator adds a 0 to keep the later items aligned.
    commands->clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines[i];
        if (line.trimmed().isEmpty())
            continue;
        if (line.trimmed() == QLatin1String("-")) {
            menu->addSeparator();
            commands->push_back(0);
            continue;
        }
        // A tab divides the item text from its shortcut: "Open", tab, "Ctrl+O" gives the text
        // "Open" and the shortcut Ctrl+O.
        const qsizetype tab = line.indexOf(u'\t');
        TCFString text(tab < 0 ? line : line.left(tab));
        // ParseItemString gets the text by pointer and may change it, so it has to run before the
        // action is made from that text.
        commands->push_back(CBartender::ParseItemString(&text));
        QAction* action = menu->addAction(text.Ref());
        if (tab >= 0)
            action->setShortcut(QKeySequence(line.mid(tab + 1).trimmed()));
    }
    return menu;
}

// ---- The scoped setter ---------------------------------------------------------------------------

CMenuController::StPopupMenuSetter::StPopupMenuSetter(CMenuController& controller, QMenu* menu)
    : fController(controller), fMenu(menu)
{
    // With a null menu neither constructor nor destructor calls the control, so it is not told
    // that its menu has gone.
    if (fMenu != nullptr)
        fController.SetControlMenuData(fMenu);
}

CMenuController::StPopupMenuSetter::~StPopupMenuSetter()
{
    if (fMenu != nullptr)
        fController.SetControlMenuData(nullptr);
}

// ---- The controller ------------------------------------------------------------------------------

CMenuController::CMenuController(CControl* control) : fOwnerControl(control) {}

CMenuController::~CMenuController()
{
    // A menu set with owns false belongs to someone else and is left alone.
    if (fOwnsMenu)
        delete fMenu;
}

int16_t CMenuController::CountItems(const QMenu* menu)
{
    return menu != nullptr ? int16_t(menu->actions().size()) : int16_t(0);
}

void CMenuController::SetMenuID(int16_t menuID)
{
    if (menuID == kNoMenuID) {
        fMenuID = kNoMenuID;
        fCommands.clear();
        fHasCommands = false;
        SetMacMenuH(nullptr, true);
        return;
    }
    // Loading goes into locals because it can throw; a missing resource then leaves the present
    // menu, id and commands as they were.
    std::vector<int32_t> commands;
    std::unique_ptr<QMenu> menu = LoadMenuResource(menuID, &commands);
    fCommands = std::move(commands);
    fHasCommands = true;
    fMenuID = menuID;
    // Ownership passes from the unique_ptr to the controller, which deletes the menu when it is
    // replaced or in the destructor.
    SetMacMenuH(menu.release(), true);
}

void CMenuController::SetMacMenuH(QMenu* menu, bool owns)
{
    const bool owned = owns && menu != nullptr;
    // Setting the same menu again changes just who owns it. Going on would delete an owned menu
    // and then keep using it.
    if (menu == fMenu) {
        fOwnsMenu = owned;
        return;
    }
    if (fOwnsMenu)
        delete fMenu;
    fMenu = menu;
    fOwnsMenu = owned;
    // The range is set before the control is handed the menu and redrawn, so it already matches
    // the new items by then.
    SetMenuMinMax();
    const StPopupMenuSetter setter(*this, fMenu);
    fOwnerControl->Refresh();
}

void CMenuController::SetCurrentMenuItem(int16_t item, bool sendCommand)
{
    // The value changes before the command is sent, so a handler that asks for the current item
    // gets the new one. An item whose command is 0 sends nothing.
    fOwnerControl->SetValue(item);
    if (!sendCommand)
        return;
    if (const int32_t command = GetItemFWKCommand(item); command != 0)
        fOwnerControl->DoCommand(command);
}

int16_t CMenuController::GetCurrentMenuItem() const
{
    return fOwnerControl->GetValue();
}

TCFString CMenuController::GetMenuItemText(int16_t item) const
{
    const QAction* action = MenuItemAction(fMenu, item);
    return action != nullptr ? TCFString(action->text()) : TCFString();
}

void CMenuController::SetMenuItemText(int16_t item, const TCFString& text)
{
    QAction* action = MenuItemAction(fMenu, item);
    if (action == nullptr)
        return;
    action->setText(text.Ref());
    // The control goes on showing what it was last handed, so a changed text reaches it only by
    // handing the menu over again.
    const StPopupMenuSetter setter(*this, fMenu);
    if (item == GetCurrentMenuItem())
        fOwnerControl->Refresh();
}

void CMenuController::SetMenuItemStyle(int16_t item, int16_t style)
{
    QAction* action = MenuItemAction(fMenu, item);
    if (action == nullptr)
        return;
    QFont font = action->font();
    // Each bit sets or clears its attribute: style 3 gives bold italic and removes an underline,
    // and 0 returns the item to plain.
    font.setBold((style & 1) != 0);
    font.setItalic((style & 2) != 0);
    font.setUnderline((style & 4) != 0);
    action->setFont(font);
}

void CMenuController::AppendMenu(const TCFString& text, bool literally)
{
    if (fMenu == nullptr)
        return;
    if (literally) {
        fMenu->addAction(text.Ref());
        fCommands.push_back(0);
    } else {
        // The first 255 characters are used. "Cut;-;Copy" adds three items, the middle one a
        // separator, and an empty part still adds an item with empty text.
        for (const QString& part : text.Ref().left(255).split(u';')) {
            if (part.startsWith(u'-'))
                fMenu->addSeparator();
            else
                fMenu->addAction(part);
            fCommands.push_back(0);
        }
    }
    SetMenuMinMax();
}

void CMenuController::ItemsInsertedBefore(int16_t after, int16_t added)
{
    const int16_t current = GetCurrentMenuItem();
    // With item 3 current, an insertion after item 2 moves the value to 4, while one after item 3
    // leaves it at 3.
    if (after < current)
        fOwnerControl->SetValue(int16_t(current + added));
}

void CMenuController::InsertMenuItem(const TCFString& text, int16_t after)
{
    if (fMenu == nullptr)
        return;
    // An `after` of 0 puts the item at the top and the item count puts it at the end, where Qt
    // appends because there is no action to insert before.
    after = std::clamp<int16_t>(after, 0, CountItems(fMenu));
    QAction* before = MenuItemAction(fMenu, int16_t(after + 1));
    auto* action = new QAction(text.Ref(), fMenu);
    fMenu->insertAction(before, action);
    // The commands stay with their items.
    if (size_t(after) <= fCommands.size())
        fCommands.insert(fCommands.begin() + after, 0);
    // The range grows first, so that the value moved by the next call lies within it.
    SetMenuMinMax();
    ItemsInsertedBefore(after, 1);
}

void CMenuController::DeleteMenuItem(int16_t item)
{
    QAction* action = MenuItemAction(fMenu, item);
    if (action == nullptr)
        return;
    fMenu->removeAction(action);
    // Taking an action out of a menu does not delete it. Only one parented to this menu is
    // deleted; another parent may still use it.
    if (action->parent() == fMenu)
        delete action;
    if (size_t(item) <= fCommands.size())
        fCommands.erase(fCommands.begin() + (item - 1));
    // Read before the range shrinks, so that it is still the number from before the deletion. With
    // item 4 current, deleting item 2 makes it 3, and deleting item 4 itself selects item 1.
    const int16_t current = GetCurrentMenuItem();
    SetMenuMinMax();
    if (item == current) {
        fOwnerControl->SetValue(CountItems(fMenu) > 0 ? int16_t(1) : int16_t(0));
        // Deleting item 1 while it is current sets the value to 1 again, yet another entry now
        // stands there, so a redraw is asked for explicitly.
        fOwnerControl->Refresh();
    } else if (item > 0 && item < current) {
        fOwnerControl->SetValue(int16_t(current - 1));
    }
}

void CMenuController::DeleteAllMenuItems()
{
    if (fMenu == nullptr)
        return;
    // Going from the last item down keeps the numbers of the items still to be removed valid.
    for (int16_t item = CountItems(fMenu); item >= 1; --item) {
        QAction* action = MenuItemAction(fMenu, item);
        fMenu->removeAction(action);
        if (action->parent() == fMenu)
            delete action;
    }
    fCommands.clear();
    SetMenuMinMax();
}

void CMenuController::AppendResMenu(const QString& folder)
{
    if (fMenu == nullptr)
        return;
    for (int32_t id : resource_text::Ids(folder)) {
        fMenu->addAction(QString::number(id));
        fCommands.push_back(0);
    }
    SetMenuMinMax();
}

void CMenuController::InsertResMenu(const QString& folder, int16_t after)
{
    if (fMenu == nullptr)
        return;
    after = std::clamp<int16_t>(after, 0, CountItems(fMenu));
    int16_t added = 0;
    for (int32_t id : resource_text::Ids(folder)) {
        auto* action = new QAction(QString::number(id), fMenu);
        // The place moves on with each id to keep their order: with `after` 2, the first goes
        // before item 3 and the second before item 4.
        fMenu->insertAction(MenuItemAction(fMenu, int16_t(after + added + 1)), action);
        if (size_t(after + added) <= fCommands.size())
            fCommands.insert(fCommands.begin() + (after + added), 0);
        ++added;
    }
    SetMenuMinMax();
    ItemsInsertedBefore(after, added);
}

void CMenuController::SetMenuMinMax()
{
    if (fMenu == nullptr) {
        fOwnerControl->SetMaxValue(0);
        fOwnerControl->SetMinValue(0);
        return;
    }
    const int16_t count = CountItems(fMenu);
    // Going from no items to some needs a redraw of its own. This is decided before the maximum is
    // overwritten, and the redraw waits until the hiding scope has closed.
    const bool refresh = count > 0 && fOwnerControl->GetMaxValue() == 0;
    {
        const StFWKHidePane hidden(*fOwnerControl);
        // Maximum before minimum: going from empty to five items, the range passes from 0 ... 0
        // through 0 ... 5 to 1 ... 5, and the minimum does not exceed the maximum on the way.
        fOwnerControl->SetMaxValue(count);
        fOwnerControl->SetMinValue(count > 0 ? int16_t(1) : int16_t(0));
    }
    if (refresh)
        fOwnerControl->Refresh();
}

void CMenuController::AdjustMacMenuItemCount(int16_t count)
{
    AdjustMacMenuItemCount(fMenu, count);
    SetMenuMinMax();
}

void CMenuController::AdjustMacMenuItemCount(QMenu* menu, int16_t count)
{
    if (menu == nullptr)
        return;
    while (CountItems(menu) < count)
        menu->addAction(QStringLiteral(" "));
    // Surplus items leave from the top: going from 5 to 3 drops items 1 and 2, and old item 3
    // becomes item 1. The test against 0 ends the loop when `count` is negative.
    while (CountItems(menu) > count && CountItems(menu) > 0) {
        QAction* first = MenuItemAction(menu, 1);
        menu->removeAction(first);
        if (first->parent() == menu)
            delete first;
    }
}

int16_t CMenuController::GetMarkCharFromMenu() const
{
    for (int16_t item = CountItems(fMenu); item >= 1; --item) {
        const QAction* action = MenuItemAction(fMenu, item);
        // The search runs upward from the bottom, so the marked item nearest the end decides.
        // Submenu items are passed over, as in ItemIsChecked.
        if (!IsSubmenuAction(action) && ItemMark(action) != 0)
            return ItemMark(action);
    }
    return 18;
}

int32_t CMenuController::GetItemFWKCommand(int16_t item) const
{
    // The bartender's numbers are used when it holds this menu; otherwise the commands read with
    // the resource serve. A menu given straight to SetMacMenuH, with no id loaded before, has
    // neither and yields 0.
    if (gBartender == nullptr || fMenuID == kNoMenuID || gBartender->FindMacMenu(fMenuID) == nullptr) {
        if (fHasCommands && item >= 1 && size_t(item) <= fCommands.size())
            return fCommands[size_t(item - 1)];
        return 0;
    }
    return gBartender->FindCmdNumber(fMenuID, item);
}

bool CMenuController::ItemIsChecked(int16_t item) const
{
    const QAction* action = MenuItemAction(fMenu, item);
    return ItemMark(action) != 0 && !IsSubmenuAction(action);
}

void CMenuController::CheckPopupMenuItem(int16_t item, bool on)
{
    QAction* action = MenuItemAction(fMenu, item);
    if (IsSubmenuAction(action))
        return;
    SetItemMark(action, on ? fMarkChar : int16_t(0));
}
