#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <memory>
#include <vector>

class CControl;
class QMenu;

// The menu id that stands for no menu.
constexpr int16_t kNoMenuID = -12345;
// A control without a menu shows no items; its range is 0 ... 0.

// Loads menu resource "menus/<id>.txt" as the bartender does (title line, items with "#<command>",
// "-" separators) into a new menu; the commands, one per item (0 for none), go to `commands`.
// Throws 'nilP' when the resource is missing.
std::unique_ptr<QMenu> LoadMenuResource(int16_t menuID, std::vector<int32_t>* commands);

// The menu of a pop-up control: loading it, item commands, the control's range kept equal to the
// number of items, and item edits that keep the current item on the same entry.
class CMenuController {
public:
    explicit CMenuController(CControl* control);
    virtual ~CMenuController();
    CMenuController(const CMenuController&) = delete;
    CMenuController& operator=(const CMenuController&) = delete;

    // Hands the menu to the control for a scope; after it the control keeps showing what it was handed.
    class StPopupMenuSetter {
    public:
        StPopupMenuSetter(CMenuController& controller, QMenu* menu);
        ~StPopupMenuSetter();
        StPopupMenuSetter(const StPopupMenuSetter&) = delete;
        StPopupMenuSetter& operator=(const StPopupMenuSetter&) = delete;

    private:
        CMenuController& fController;
        QMenu* fMenu = nullptr;
    };

    // kNoMenuID: no menu. Otherwise the resource, with its commands; 'nilP' when it is missing.
    void SetMenuID(int16_t menuID);
    int16_t GetMenuID() const { return fMenuID; }
    virtual void SetMacMenuH(QMenu* menu, bool owns);
    QMenu* GetMacMenuH() const { return fMenu; }
    virtual void SetCurrentMenuItem(int16_t item, bool sendCommand);
    virtual int16_t GetCurrentMenuItem() const;
    virtual void SetMenuItemText(int16_t item, const TCFString& text);
    // bit 0 bold, bit 1 italic, bit 2 underline
    virtual void SetMenuItemStyle(int16_t item, int16_t style);
    virtual TCFString GetMenuItemText(int16_t item) const;
    // Literally: one item with the text as it stands. Otherwise ";" separates items and a leading "-"
    // makes a separator, as the menu meta-characters did.
    virtual void AppendMenu(const TCFString& text, bool literally);
    virtual void InsertMenuItem(const TCFString& text, int16_t after);
    virtual void DeleteMenuItem(int16_t item);
    virtual void DeleteAllMenuItems();
    // Resource names: the ids of the compiled-in resources of a folder.
    virtual void AppendResMenu(const QString& folder);
    virtual void InsertResMenu(const QString& folder, int16_t after);
    virtual void SetMenuMinMax();
    virtual void AdjustMacMenuItemCount(int16_t count);
    virtual int16_t GetMarkChar() const { return fMarkChar; }
    virtual void SetMarkChar(int16_t mark) { fMarkChar = mark; }
    virtual int16_t GetMarkCharFromMenu() const;
    virtual int32_t GetItemFWKCommand(int16_t item) const;
    virtual bool ItemIsChecked(int16_t item) const;
    virtual void CheckPopupMenuItem(int16_t item, bool on);
    // The control shows the menu's items; null: the control has no menu to show for now and keeps
    // what it showed.
    virtual void SetControlMenuData(QMenu* menu) = 0;

    static void AdjustMacMenuItemCount(QMenu* menu, int16_t count);
    // Items of a menu, separators included: what item numbers count.
    static int16_t CountItems(const QMenu* menu);

    bool GetUseWindowFont() const { return fUseWindowFont; }
    void SetUseWindowFont(bool use) { fUseWindowFont = use; }

protected:
    // A menu was inserted before the current item: it moves down by `added`.
    void ItemsInsertedBefore(int16_t after, int16_t added);

    CControl* fOwnerControl = nullptr;
    bool fUseWindowFont = false;
    QMenu* fMenu = nullptr;
    bool fOwnsMenu = false;
    int16_t fMarkChar = 18;
    std::vector<int32_t> fCommands;
    bool fHasCommands = false;
    int16_t fMenuID = kNoMenuID;
};
