#pragma once

#include "framework/dialogs/CDialogText.h"

// A dialog field whose characters, any Unicode characters, are shown as bullets and kept as typed.
// While it is the gopher the Edit menu is off, and the field itself neither copies nor drags its text.
class CPasswordField : public CDialogText {
public:
    static constexpr int32_t kDefaultMaxLength = 63;

    CPasswordField();
    ~CPasswordField() override;

    void IPasswordField(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                        int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing);

    // The text as typed; the pane shows a bullet for each character.
    TCFString GetTextString() const override;
    void SetTextString(const TCFString& text) override;
    // The number of bullets the field shows.
    int32_t ShownBullets() const;

    void DoKeyDown(char character, uint8_t keyCode, const EventRecord& event) override;
    bool BecomeGopher(bool become) override;

protected:
    QWidget* MakeWidget(QWidget* parent) override;
};
