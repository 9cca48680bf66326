#pragma once

#include "framework/controls/CControl.h"

class QLineEdit;

// A pane over a real line edit, a password field when asked. Becoming the gopher gives it the
// keyboard focus; in a modal dialog the Edit menu is on only while it is the gopher.
class CEditTextControl : public CControl {
public:
    static constexpr int16_t kEditMenuID = 3;

    CEditTextControl();
    ~CEditTextControl() override;

    void IEditTextControl(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                          int16_t hEncl, int16_t vEncl, bool password);
    // After the pane's 22 bytes and a fill word: the password flag (16 bits at offset 24).
    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;

    void SetTitle(const TCFString& text) override;
    TCFString GetTitle() const override;
    virtual TCFString GetTextString() const { return GetTitle(); }
    bool IsPassword() const { return fPassword; }

    bool BecomeGopher(bool become) override;
    void Activate() override;
    void Deactivate() override;

protected:
    QWidget* MakeControl(QWidget* parent) override;
    void SyncControl() override;

private:
    void IEditTextControlX();

    bool fPassword = false;
    QLineEdit* fEdit = nullptr;
};

// In a visible modal window that is not a sheet, the Edit menu follows the gopher: on while a text
// field has it, off when it leaves.
void EnableEditMenuForGopher(CView* field, bool becoming);
