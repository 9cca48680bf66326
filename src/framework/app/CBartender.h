#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QStringList>

class QMenu;
class QMenuBar;
class QAction;
class QWidget;
class CWindow;

// Dimming: 2 disables every item before each menu update; 0 leaves them.
using DimOption = int32_t;
constexpr DimOption kDimNone = 0;
constexpr DimOption kDimAll = 2;

// The application's menus. Items carry command numbers; before a menu opens and before a shortcut
// fires the gopher chain enables what it can do now, so a disabled command is never sent.
//
// Menu resources are text files "menus/<id>.txt": the first line is the title, each further line an
// item ("-" a separator), ending in "#<command>" and optionally "\t<shortcut>" in Qt's key syntax
// (Ctrl stands for the command key). A line "@<id>" makes a submenu of that id. The menu-bar
// resource "menubars/<id>.txt" lists menu ids, one a line.
class CBartender {
public:
    CBartender(int16_t mbarID, int32_t number, bool flag);
    virtual ~CBartender();
    CBartender(const CBartender&) = delete;
    CBartender& operator=(const CBartender&) = delete;

    virtual void AddMenu(int16_t menuID, bool inBar, int16_t beforeID);
    // The items of menu resource `menuID` become the Help menu at the end of the bar; their commands
    // are 'Hela' + item. Answers how many items the Help menu had before.
    int16_t AddHelpMenu(int16_t menuID);
    virtual void RemoveMenu(int16_t menuID);
    virtual void InsertInBar(int16_t menuID, int16_t beforeID);
    virtual void DeleteFromBar(int16_t menuID);
    // Menu `menuID` becomes the submenu of a new item of `parentMenuID` after `afterItem` (negative:
    // at the top), titled with the submenu's title and carrying `command`. Nothing for an unknown parent.
    virtual void InsertHierMenu(int16_t menuID, int32_t command, int16_t parentMenuID, int16_t afterItem);
    // The menus of menu-bar resource `mbarID` take the place of the current bar's, all but menu 1.
    virtual void SwitchMenuBars(int16_t mbarID);
    virtual void EnableCmd(int32_t command);
    virtual void DisableCmd(int32_t command);
    virtual void EnableMenu(int16_t menuID);
    virtual void DisableMenu(int16_t menuID);
    virtual void EnableMenuBar();
    virtual void DisableMenuBar();
    virtual void EnableAllItemsOfMenu(QMenu* menu);
    // Empty for a null menu or an item it does not have; setting such an item does nothing.
    virtual TCFString GetItemText(QMenu* menu, int16_t item) const;
    virtual void SetItemText(QMenu* menu, int16_t item, const TCFString& text);
    virtual void SetCmdText(int32_t command, const TCFString& text);
    virtual TCFString GetCmdText(int32_t command);
    virtual void CheckMarkCmd(int32_t command, bool check);
    virtual uint32_t SetMenuBarState(uint32_t state);
    virtual uint32_t GetMenuBarState() const;
    virtual void InsertMenuCmd(int32_t command, const TCFString& text, int16_t menuID, int16_t afterItem);
    virtual void RemoveMenuCmd(int32_t command);
    // RemoveMenuCmd as many times as menu `menuID` has items.
    virtual void RemoveAllMenuCmd(int16_t menuID, int32_t command);
    virtual void RemoveMenuCommand(int32_t command, bool withPreceding);
    virtual int32_t FindCmdNumber(int16_t menuID, int16_t item) const;
    // The menu and 1-based item of the first item with the command; false when none.
    virtual bool FindMenuItem(int32_t command, int16_t* menuID, int16_t* item) const;
    virtual int16_t FindItemText(int16_t menuID, const TCFString& text) const;
    virtual void SetDimOption(int16_t menuID, DimOption option);
    virtual void SetUnchecking(int16_t menuID, bool uncheck);
    // The character that marks a checked item of the menu; 0 for the standard check mark and for
    // menus the bartender does not know.
    virtual int16_t GetMenuMarkChar(int16_t menuID) const;
    virtual void SetMenuMarkChar(int16_t menuID, int16_t mark);
    // The menu's place in the bartender's list, from 1; 0 when unknown.
    virtual int16_t FindMenuIndex(int16_t menuID) const;
    virtual void EnablePreferencesItem();
    virtual void DisablePreferencesItem();
    virtual void EnableHelpMenu();
    virtual void DisableHelpMenu();
    // Dims, then asks the gopher chain to enable; exceptions of the chain are dropped.
    virtual void UpdateAllMenus();
    virtual void UpdateMenuBar();
    // The Preferences and Quit items and the Help menu, together.
    virtual void SetSpecialMenuItemsEnabled(bool enabled);

    // Splits "text#number" at the first "#": the shortened text, and the number (0 without "#").
    static int32_t ParseItemString(TCFString* text);

    // The bar's menus in their order; made on first use. Windows show it through hosted bars.
    QMenuBar* GetMenuBar();
    // A menu bar for `window` to show above its content: the same menus as the bar, in order, and it
    // follows when menus join or leave the bar. The window owns it.
    QMenuBar* MakeHostedMenuBar(QWidget* window);
    QMenu* FindMacMenu(int16_t menuID) const;
    // The Window menu, before the Help menu: minimise, and one item per open window, front first, the
    // active one checked; choosing one brings it to the front. Made once.
    static constexpr int16_t kWindowMenuID = -16489;
    virtual void AddStandardWindowMenu(uint32_t attributes);
    QMenu* GetWindowMenu() const { return fWindowMenu; }
    // A command of the application's own in the Window menu, after Minimize: `status` tells, each time
    // the menu opens, whether the item is enabled and whether it is checked.
    struct WindowMenuCommand {
        TCFString text;
        int32_t command = 0;
        std::function<std::pair<bool, bool>()> status;
        // The window the command shows and hides, when it has one: the menu names it once, by the
        // command, and not again in its list of windows.
        std::function<CWindow*()> window;
    };
    void AddWindowMenuCommand(WindowMenuCommand command);
    // The titles the Window menu lists now, in order.
    QStringList WindowMenuTitles() const;
    QAction* FindAction(int16_t menuID, int16_t item) const;
    bool IsCmdEnabled(int32_t command) const;
    bool IsCmdChecked(int32_t command) const;
    // Chooses the item as the user would: enables by asking, then sends its command to the gopher
    // when it is enabled. Answers whether it was sent.
    bool ChooseItem(int16_t menuID, int16_t item);
    // The item whose shortcut is the key combination (Qt's key and modifiers).
    bool MatchShortcut(int keyCombination, int16_t* menuID, int16_t* item) const;

private:
    struct MenuEntry;
    MenuEntry* Entry(int16_t menuID) const;
    void LoadMenu(int16_t menuID, bool hierarchical, int16_t entryID);
    void ConnectChosen(QAction* action, int16_t menuID);
    void ScheduleRedraw();
    void ForEachBarMenu(const std::function<void(QMenu*, uint32_t bit)>& action) const;
    void SyncHostedMenuBars();
    void FillWindowMenu();

    std::vector<std::unique_ptr<MenuEntry>> fEntries;
    std::unique_ptr<QMenuBar> fMenuBar;
    std::vector<QPointer<QMenuBar>> fHostedBars;
    bool fRedrawPending = false;
    bool fMenuBarChanged = false;
    int16_t fMbarID = 0;
    int32_t fNumber = 0;
    bool fFlag = false;
    bool fUpdating = false;
    QMenu* fWindowMenu = nullptr;
    uint32_t fWindowMenuAttributes = 0;
    std::vector<WindowMenuCommand> fWindowMenuCommands;

    friend class CMBarChore;
};
