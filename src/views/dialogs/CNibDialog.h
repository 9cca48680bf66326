#pragma once

#include "framework/dialogs/CDialog.h"
#include "framework/dialogs/CDialogDirector.h"
#include "views/events/ViewEventTarget.h"
#include "views/hiview/CHIView.h"

#include <QLineEdit>
#include <QPointer>

#include <memory>
#include <vector>

class QAbstractButton;

// A dialog, sheet, floating panel or drawer laid out in a nib window. The nib's root widget says which
// with its "windowClass" property (dialog, sheet, floating, drawer); buttons carry the command they send
// in a four-character "command" property. The button of 'ok  ' is the default one and the one of 'not!'
// the cancel one until others are chosen: Return and Enter press the first, Escape the second.
class CNibDialog : public CDialog {
public:
    enum class Kind { kDialog, kSheet, kFloating, kDrawer };
    // Drawer edges and states.
    enum : uint32_t { kEdgeDefault = 0, kEdgeTop = 1, kEdgeLeft = 2, kEdgeBottom = 4, kEdgeRight = 8 };
    enum : uint32_t { kDrawerOpening = 1, kDrawerOpen = 2, kDrawerClosing = 3, kDrawerClosed = 4 };
    // Broadcast with a DrawerChange when a drawer opens or closes.
    static constexpr int32_t kDrawerChanged = int32_t(0x44727772);  // 'Drwr'
    enum : uint32_t {
        kDrawerOpeningEvent = 220,
        kDrawerOpenedEvent = 221,
        kDrawerClosingEvent = 222,
        kDrawerClosedEvent = 223
    };
    struct DrawerChange {
        uint32_t eventKind = 0;
        CNibDialog* drawer = nullptr;
    };

    // The nib dialog whose INibDialog runs, else null: views made meanwhile take it as their supervisor.
    static inline CNibDialog* sFetalNibDialog = nullptr;

    CNibDialog();
    ~CNibDialog() override;

    // Makes the window from the nib; failures are thrown.
    void INibDialog(const TCFString& nibName, const TCFString& windowName, CDirector* director);

    bool IsNibWindow() const override { return true; }
    bool IsDrawerWindow() const override { return fKind == Kind::kDrawer; }
    // Every edit-text filter of the window accepts its field.
    bool Validate() override;
    void ShowSheetWindow(bool animate) override;
    Kind GetKind() const { return fKind; }

    CHIView FindContentHIView() const;
    CHIView FindHIView(const THIViewID& id, bool throwIfMissing) const;
    void BindSubview(const THIViewID& id, uint32_t edgeFlags, uint32_t farEdgeFlags);

    virtual void AdvanceFocus();
    virtual CHIView GetKeyboardFocusControl() const;
    virtual void SetDefaultHIButton(const CHIView& button);
    virtual void SetDefaultHIButton(const THIViewID& id);
    virtual void SetCancelHIButton(const CHIView& button);
    virtual void SetCancelHIButton(const THIViewID& id);
    CHIView GetDefaultHIButton() const { return CHIView(fDefault.data()); }
    CHIView GetCancelHIButton() const { return CHIView(fCancel.data()); }

    // A drawer sits beside the window in front when it was made, on an edge of its own choosing.
    virtual void OpenDrawerWindow(uint32_t edge, bool async, bool makeRoom);
    virtual void CloseDrawerWindow(bool async);
    virtual void ToggleDrawerWindow(uint32_t edge, bool async, bool makeRoom);
    virtual bool IsDrawerOpen() const { return fDrawerState == kDrawerOpen; }
    uint32_t GetDrawerState() const { return fDrawerState; }
    CWindow* GetDrawerParent() const { return fDrawerParent; }
    void SetDrawerParent(CWindow* parent) { fDrawerParent = parent; }
    // How far a parent must move to make room for a drawer of `drawer`'s size on `edge` inside
    // `available`; nothing when it fits.
    static QPoint RoomShift(uint32_t edge, const QRect& parent, const QRect& drawer, const QRect& available);

    // A key in a field: 0 keeps it from the application, eventNotHandledErr lets it travel on, -9880
    // passes it to the next target. The field sees it in every case.
    virtual OSStatus HandleNibDialogEvents(views::HICallRef call, TCarbonEvent& event);
    static OSStatus KeyDisposition(uint32_t character, uint32_t modifiers, bool modal);

private:
    friend class NibDialogKeys;
    void PressButton(QAbstractButton* button);
    void ChangeDrawerState(uint32_t state, uint32_t eventKind);
    QRect DrawerFrame(uint32_t edge) const;

    QPointer<QWidget> fContent;  // the nib's root widget, inside the window
    QPointer<QAbstractButton> fDefault;
    QPointer<QAbstractButton> fCancel;
    Kind fKind = Kind::kDialog;
    uint32_t fPreferredEdge = kEdgeRight;
    uint32_t fDrawerState = kDrawerClosed;
    CWindow* fDrawerParent = nullptr;
    QObject* fKeys = nullptr;
};

// The director of a nib dialog: it makes the dialog, sends the edit commands to the field that has the
// keyboard, keeps the close command working while a field has it, and checks number fields.
class CNibDialogDirector : public CDialogDirector {
public:
    static constexpr int16_t kAlertID = 129;
    static constexpr int16_t kMessagesID = 133;

    explicit CNibDialogDirector(CDirectorOwner* owner = nullptr);
    ~CNibDialogDirector() override;

    CNibDialog* INibDialogDirector(const TCFString& nibName, const TCFString& windowName,
                                   CDirectorOwner* owner);
    CNibDialog* GetNibDialog() const;

    void DoCommand(int32_t command) override;
    int32_t ProcessHICommand(uint32_t command) override;
    void UpdateMenus() override;
    void DisableTheMenus() override;
    virtual void SelectWindow();
    // The field's text as a decimal number inside the range; else the alert, and the field keeps the
    // keyboard with its text selected.
    virtual bool ValidateNumericTextField(const CHIView& field, int32_t minimum, int32_t maximum,
                                          bool showRange);
    virtual void ReportInvalidText(int16_t index);

    // Once: finds the edit fields of the tree below the view and follows which has the keyboard.
    void InstallEditFieldHandlers(const CHIView& view);
    size_t EditFieldCount() const { return fFields.size(); }
    CHIView GetFocusedEditField() const;
    // Undo, cut, copy, paste, clear or select all in the focused field; false when none has it.
    bool DoHICommand(int32_t command);

private:
    std::vector<QPointer<QLineEdit>> fFields;
    QPointer<QLineEdit> fFocused;
    QMetaObject::Connection fFocusWatch;
};
