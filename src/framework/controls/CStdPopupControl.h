#pragma once

#include "framework/controls/CControl.h"
#include "framework/controls/CMenuController.h"

class QComboBox;
class QLabel;

// A pop-up button (a real combo box) whose value is its current item. Choosing an item broadcasts
// kPopupSelectionChanged and sends the item's command.
class CStdPopupControl : public CControl, public CMenuController {
public:
    CStdPopupControl();
    ~CStdPopupControl() override;

    // A zero width takes the enclosure's width less hEncl and 10; the height is 22.
    void IStdPopupControl(int16_t menuID, CView* enclosure, CBureaucrat* supervisor, int16_t width,
                          int16_t hEncl, int16_t vEncl);
    // From 'CNTL' cntlID: bounds, title, visibility and variant; its minimum is the menu id and its
    // maximum the title width (a positive one moves the box left when the title is narrower).
    void IStdPopupControl(int16_t cntlID, CView* enclosure, CBureaucrat* supervisor);
    void INewStdPopupControl(int16_t width, int16_t height, int16_t hEncl, int16_t vEncl,
                             const TCFString& title, bool visible, int16_t procID, CView* enclosure,
                             CBureaucrat* supervisor, int16_t cntlID);
    // After the pane's 22 bytes: menu id, (unused), use window font, variable width, (unused), 16 bits
    // each.
    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;

    // resFolder, when not empty, adds the names of that folder's resources.
    virtual void InitPopupButton(int16_t menuID, const QString& resFolder, int16_t value);
    virtual int16_t AlignPopup(int16_t x);
    virtual int16_t GetBoxHOrigin();
    // Null: the menu's title. "Size" measures "Size:"; " " is empty.
    virtual int16_t GetTitleWidth(const TCFString* title);
    virtual int16_t JustifyTitle(const TCFString& title, int16_t maximum);
    static void AlignXPopups(CStdPopupControl* a, CStdPopupControl* b);

    void SetControlMenuData(QMenu* menu) override;
    int16_t GetValue() const override;
    void SetValue(int16_t value) override;
    void Draw(Rect* area) override;
    void BroadcastChange(int32_t reason, void* info) override;
    void DoClick(Point hitPt, int16_t modifiers, int32_t when) override;

    // The label before the box (the menu's title), when it has one.
    TCFString GetLabel() const { return fLabel; }
    // The user chose an item of the box, as a click that changed the value.
    void UserChose(int16_t item);

protected:
    QWidget* MakeControl(QWidget* parent) override;
    void SyncControl() override;

private:
    QComboBox* fBox = nullptr;
    QLabel* fLabelWidget = nullptr;
    bool fMuted = false;
    TCFString fLabel;
    int16_t fTitleWidth = 0;  // -1: the window's font decides
    bool fVariableWidth = true;
};
