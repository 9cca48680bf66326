/*
 * Runs a pop-up menu whose QMenu is held by the global bartender under fMenuID. Construction adds
 * the menu there, takes over marks already in it and, with auto-select, checks the first item.
 * PopupSelect shows the menu, sends the chosen command to the supervisor, then updates the
 * selection through SelectItem or just announces the choice. fHighlightSelection is the selected
 * item, 0 for none. In radio style the selection lives in that field alone, and a mark appears
 * only while the menu is up.
 */
#include "framework/controls/CPopupMenu.h"

#include "core/Failure.h"
#include "framework/app/CBartender.h"
#include "framework/app/Globals.h"
#include "framework/controls/MenuPopping.h"
#include "framework/controls/ResourceText.h"
#include "platform/windowing/Events.h"

#include <QAction>
#include <QMenu>

namespace {

constexpr uint16_t kMenuItemThemeFont = 101;

CBartender& Bartender()
{
    // Construction and PopupSelect go through this check first; the code they run afterwards uses
    // gBartender directly.
    if (gBartender == nullptr)
        throw LException(-192);
    return *gBartender;
}

// The bartender's id of a menu it holds; 0 when it holds none such.
int16_t BartenderMenuID(const QMenu* menu)
{
    // The bartender is asked about each known menu id until one gives this very menu. gBartender
    // must not be null here, which PopupSelect has ensured before calling.
    for (int32_t id : resource_text::Ids(QStringLiteral("menus"))) {
        if (gBartender->FindMacMenu(int16_t(id)) == menu)
            return int16_t(id);
    }
    return 0;
}

}  // namespace

CPopupMenu::CPopupMenu(int16_t menuID, CBureaucrat* supervisor, bool autoSelect, bool multiSelect,
                       bool radioStyle)
    : CBureaucrat(supervisor), fMenuID(menuID), fAutoSelect(autoSelect), fMultiSelect(multiSelect),
      fRadioStyle(radioStyle)
{
    IPopupMenuX();
}

CPopupMenu::~CPopupMenu()
{
    // The menu is removed through the bartender, not deleted here. The bartender may already be
    // gone, and then there is nothing to do.
    if (fMenu != nullptr && gBartender != nullptr)
        gBartender->RemoveMenu(fMenuID);
}

void CPopupMenu::IPopupMenuX()
{
    // The menu has to be added before it can be looked up; a failed lookup stops construction.
    Bartender().AddMenu(fMenuID, false, 0);
    fMenu = FailNILRes(gBartender->FindMacMenu(fMenuID));
    // The lowest item with a mark decides the mark character.
    for (int16_t item = GetNumItems(); item >= 1; --item) {
        // There is no break, so the loop ends with the mark of the smallest item number. If items
        // 2 and 5 are marked, item 2 decides.
        if (ItemIsChecked(item))
            fMarkChar = GetItemMark(item);
    }
    fHighlightSelection = GetCheckedItem();
    SetMenuThemeFont(kMenuItemThemeFont);
    PreparePopup();
}

void CPopupMenu::PreparePopup()
{
    gBartender->SetDimOption(fMenuID, kDimNone);
    gBartender->SetUnchecking(fMenuID, !fAutoSelect);
    // This comes after the marks were read, so the check on item 1 uses the mark character found
    // in the menu.
    if (fAutoSelect && GetNumItems() > 0) {
        CheckPopupMenuItem(1, true);
        fHighlightSelection = 1;
    }
}

QAction* CPopupMenu::ItemAction(int16_t item) const
{
    return MenuItemAction(fMenu, item);
}

bool CPopupMenu::IsSubmenuItem(int16_t item) const
{
    return IsSubmenuAction(ItemAction(item));
}

int16_t CPopupMenu::GetItemMark(int16_t item) const
{
    return ItemMark(ItemAction(item));
}

void CPopupMenu::SetItemMark(int16_t item, int16_t mark)
{
    ::SetItemMark(ItemAction(item), mark);
}

void CPopupMenu::AppendResNames(const QString& folder)
{
    for (int32_t id : resource_text::Ids(folder))
        fMenu->addAction(QString::number(id));
}

void CPopupMenu::CheckCmdKey(char character, uint8_t, const EventRecord& event, int32_t* command,
                             int16_t* item)
{
    *command = 0;
    *item = 0;
    // Without the command key, or with Escape, the zeros set above are the answer.
    if ((event.modifiers & cmdKey) == 0 || static_cast<uint8_t>(character) == kEscapeCharCode)
        return;
    // Decomposition strips an accent by keeping the first character: 0xE9, an e with acute accent,
    // becomes "e" and then "E". Qt's key codes for letters equal their capitals, so the comparison
    // below works.
    const QChar wanted = QString(QChar(static_cast<uint8_t>(character)))
                             .normalized(QString::NormalizationForm_D)
                             .at(0)
                             .toUpper();
    for (int16_t index = 1; index <= GetNumItems(); ++index) {
        const QAction* action = ItemAction(index);
        if (action->shortcut().isEmpty())
            continue;
        // Only the first key of the shortcut counts, and its modifiers are left out of the
        // comparison.
        const int key = action->shortcut()[0].key();
        if (key == wanted.unicode()) {
            *item = index;
            *command = gBartender->FindCmdNumber(fMenuID, index);
            return;
        }
    }
}

int32_t CPopupMenu::PopupSelect(QPoint globalPoint, int32_t command)
{
    // Menus are updated before this one is shown, so that its items are current when the user sees
    // them.
    Bartender().UpdateAllMenus();
    int16_t item = fHighlightSelection;
    // A command given by the caller overrides the selection as the starting item. One that is not
    // found, or that belongs to another menu, falls back to item 1 below.
    if (command != 0) {
        int16_t menuID = 0;
        if (!gBartender->FindMenuItem(command, &menuID, &item) || menuID != fMenuID)
            item = 0;
    }
    if (item == 0 && GetNumItems() > 0)
        item = 1;
    // The mark is put on for the time the menu is shown and taken off right after, before the
    // choice is looked at, so it also goes when nothing was chosen.
    if (fRadioStyle && item > 0)
        SetItemMark(item, fMarkChar);
    const MenuChoice choice = PopUpMenuCopy(fMenu, globalPoint, item);
    if (fRadioStyle && item > 0)
        SetItemMark(item, 0);
    // A dismissed menu sends no command, broadcasts nothing and leaves fLastCommand as it was.
    if (choice.menu == nullptr || choice.item == 0)
        return 0;
    // The choice may come from a submenu, whose item numbers are its own, so the command is looked
    // up under that menu's id.
    const int16_t chosenMenuID = choice.menu == fMenu ? fMenuID : BartenderMenuID(choice.menu);
    const int32_t chosen = chosenMenuID != 0 ? gBartender->FindCmdNumber(chosenMenuID, choice.item) : 0;
    if (chosen != 0 && GetSupervisor() != nullptr)
        GetSupervisor()->DoCommand(chosen);
    fLastCommand = chosen;
    // The supervisor has had the command by now, before the selection changes. SelectItem does its
    // own broadcast, and makes none when the selected item is chosen again in single selection;
    // the other branch announces the item and leaves the selection alone.
    if (fAutoSelect && choice.menu == fMenu) {
        SelectItem(choice.item, kPMSelectToggle);
    } else {
        int16_t announced = choice.item;
        BroadcastChange(kPopupSelectionChanged, &announced);
    }
    return chosen;
}

TCFString CPopupMenu::GetTitle() const
{
    return TCFString(fMenu->title());
}

int16_t CPopupMenu::GetWidth() const
{
    return int16_t(fMenu->sizeHint().width());
}

void CPopupMenu::SetMenuThemeFont(uint16_t)
{
    // Menus draw in the desktop's menu font whatever the theme font asked for.
}

int16_t CPopupMenu::GetNumItems() const
{
    return fMenu != nullptr ? int16_t(fMenu->actions().size()) : int16_t(0);
}

TCFString CPopupMenu::GetItemString(int16_t item) const
{
    const QAction* action = ItemAction(item);
    return action != nullptr ? TCFString(action->text()) : TCFString();
}

int32_t CPopupMenu::GetItemCommand(int16_t item) const
{
    return gBartender != nullptr ? gBartender->FindCmdNumber(fMenuID, item) : 0;
}

int16_t CPopupMenu::GetCheckedItem() const
{
    if (fMenu == nullptr)
        return 0;
    // No mark stays in the menu in radio style, so a search for one would miss the selection.
    if (fRadioStyle)
        return fHighlightSelection;
    for (int16_t item = 1; item <= GetNumItems(); ++item) {
        if (ItemIsChecked(item))
            return item;
    }
    return 0;
}

TCFString CPopupMenu::GetCurrItemString() const
{
    const int16_t item = GetCheckedItem();
    return item == 0 ? TCFString() : GetItemString(item);
}

bool CPopupMenu::ItemIsChecked(int16_t item) const
{
    return GetItemMark(item) != 0 && !IsSubmenuItem(item);
}

void CPopupMenu::CheckPopupMenuItem(int16_t item, bool on)
{
    if (IsSubmenuItem(item))
        return;
    SetItemMark(item, on ? fMarkChar : int16_t(0));
}

bool CPopupMenu::SetAutoSelect(bool autoSelect)
{
    // The former setting is returned, so a caller can put it back later.
    return std::exchange(fAutoSelect, autoSelect);
}

bool CPopupMenu::SetMultiSelect(bool multiSelect)
{
    return std::exchange(fMultiSelect, multiSelect);
}

bool CPopupMenu::SetRadioStyle(bool radioStyle)
{
    return std::exchange(fRadioStyle, radioStyle);
}

void CPopupMenu::SetMarkChar(int16_t mark)
{
    fMarkChar = mark;
    // Items already checked take the new character, so that old and new marks do not mix in one
    // menu.
    for (int16_t item = GetNumItems(); item >= 1; --item) {
        if (ItemIsChecked(item))
            SetItemMark(item, mark);
    }
}

void CPopupMenu::SelectItem(int16_t item, tPMSelectAction action)
{
    if (item < 1 || item > GetNumItems())
        return;
    if (fMultiSelect) {
        const bool on = action == kPMSelectToggle ? !ItemIsChecked(item) : action == kPMSelectOn;
        CheckPopupMenuItem(item, on);
        // With several items checked the highlight is the topmost: if 2 and 4 are checked and 2 is
        // toggled off, it becomes 4, and with none left 0.
        fHighlightSelection = GetCheckedItem();
    } else {
        // In single selection a toggle acts like on. Turning off is ignored, so a selection once
        // made can be replaced but not cleared here.
        if (action == kPMSelectOff || item == fHighlightSelection)
            return;
        // The old item is found through fHighlightSelection, so its mark has to go before that
        // field is overwritten.
        if (fHighlightSelection > 0 && !fRadioStyle)
            CheckPopupMenuItem(fHighlightSelection, false);
        if (!fRadioStyle)
            CheckPopupMenuItem(item, true);
        fHighlightSelection = item;
    }
    // The broadcast comes last, when marks and highlight agree. It passes the address of a local
    // copy, which is valid only during the call.
    int16_t announced = fHighlightSelection;
    BroadcastChange(kPopupSelectionChanged, &announced);
}

void CPopupMenu::SelectItemName(const TCFString& text, tPMSelectAction action)
{
    for (int16_t item = 1; item <= GetNumItems(); ++item) {
        // Case is ignored and the first match wins; later items with the same text are not
        // reached, and without a match nothing changes.
        if (GetItemString(item).Ref().compare(text.Ref(), Qt::CaseInsensitive) == 0) {
            SelectItem(item, action);
            return;
        }
    }
}
