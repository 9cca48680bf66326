#pragma once

#include "framework/app/CBureaucrat.h"

#include <QPoint>

class QAction;
class QMenu;

// Broadcast when a pop-up's selection changed, with a pointer to the item number (int16_t).
constexpr int32_t kPopupSelectionChanged = int32_t(0x504F5030);  // 'POP0'

enum tPMSelectAction : int16_t {
    kPMSelectOn = 0,
    kPMSelectToggle = 1,
    kPMSelectOff = 2,
};

// The mark of checked items (the check mark).
constexpr int16_t kCheckMarkChar = 18;

// A menu of the bartender that pops up at a point: it keeps the selected item (checked items, or in
// radio style the highlight selection, marked only while the menu is open), sends the chosen item's
// command to its supervisor and announces selections.
//
// A checked item carries the mark character; the platform menu shows every mark as its check.
class CPopupMenu : public CBureaucrat {
public:
    // -192 when the menu resource is missing.
    CPopupMenu(int16_t menuID, CBureaucrat* supervisor, bool autoSelect, bool multiSelect, bool radioStyle);
    ~CPopupMenu() override;

    // Appends one item for each compiled-in resource of the folder ("menus", "strings" ...), named by
    // its id.
    virtual void AppendResNames(const QString& folder);
    // With the command key and a character other than escape: the first item whose shortcut key is
    // that character. Both outputs are 0 when none.
    virtual void CheckCmdKey(char character, uint8_t keyCode, const EventRecord& event, int32_t* command,
                             int16_t* item);
    // Answers the command of the chosen item, 0 when nothing was chosen.
    virtual int32_t PopupSelect(QPoint globalPoint, int32_t command);
    virtual QMenu* GetMacMenu() const { return fMenu; }
    virtual TCFString GetTitle() const;
    virtual int16_t GetWidth() const;
    virtual void SetMenuThemeFont(uint16_t themeFont);
    virtual int16_t GetNumItems() const;
    virtual TCFString GetItemString(int16_t item) const;
    virtual int32_t GetItemCommand(int16_t item) const;
    virtual int16_t GetCheckedItem() const;
    virtual TCFString GetCurrItemString() const;
    virtual bool ItemIsChecked(int16_t item) const;
    virtual bool SetAutoSelect(bool autoSelect);
    virtual bool SetMultiSelect(bool multiSelect);
    virtual bool SetRadioStyle(bool radioStyle);
    virtual int16_t GetHighlightSelection() const { return fHighlightSelection; }
    virtual void SetMarkChar(int16_t mark);
    virtual int16_t GetMarkChar() const { return fMarkChar; }
    virtual void SelectItem(int16_t item, tPMSelectAction action);
    virtual void SelectItemName(const TCFString& text, tPMSelectAction action);
    virtual void PreparePopup();
    virtual void CheckPopupMenuItem(int16_t item, bool on);

    int16_t GetMenuID() const { return fMenuID; }
    int32_t GetLastCommand() const { return fLastCommand; }
    // The mark an item carries, 0 for none.
    int16_t GetItemMark(int16_t item) const;
    // The item's action, null outside 1 ... count (separators count as items).
    QAction* ItemAction(int16_t item) const;

private:
    void IPopupMenuX();
    bool IsSubmenuItem(int16_t item) const;
    void SetItemMark(int16_t item, int16_t mark);

    QMenu* fMenu = nullptr;  // the bartender's
    int16_t fMenuID = 0;
    int32_t fLastCommand = 0;
    bool fAutoSelect = false;
    bool fMultiSelect = false;
    int16_t fHighlightSelection = 1;
    bool fRadioStyle = false;
    int16_t fMarkChar = kCheckMarkChar;
};
