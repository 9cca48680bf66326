#pragma once

#include "framework/views/CPane.h"

#include <cstdint>
#include <limits>

class QLineEdit;
class QValidator;

// Broadcast after each typed change of a dialog field, with a pointer to its view id (int32_t).
constexpr int32_t kDialogTextChanged = int32_t(0x44494130);  // 'DIA0'

// The alert and the string list of the messages for invalid content. A message takes the limits as ^1
// and ^2; the line that names the field takes its name as ^3.
constexpr int16_t kInvalidTextAlertID = 129;
constexpr int16_t kInvalidTextStringsID = 133;
constexpr int16_t kMsgFieldRequired = 1;
constexpr int16_t kMsgFieldTooLong = 2;
constexpr int16_t kMsgNotANumber = 3;
constexpr int16_t kMsgNumberOutOfRange = 4;
constexpr int16_t kMsgWhichField = 5;

// The edit field of dialogs, over a real line edit: it checks its content when the user leaves it
// (required or not, the longest text), says what is wrong with an alert and keeps the focus until the
// content is valid. Tab, Return, Enter and Escape go to its dialog. It can be editable, static (no
// clicks, no focus, its border kept) or disabled.
//
// Lengths count characters, and the whole text is kept however long it is.
class CDialogText : public CPane {
public:
    static constexpr int32_t kNoMaxLength = std::numeric_limits<int32_t>::max();
    static constexpr int16_t kEditMenuID = 3;

    CDialogText();
    ~CDialogText() override;

    void IDialogText(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                     int16_t vEncl, SizingOption hSizing, SizingOption vSizing, int16_t lineWidth = -1);
    // After the pane's 22 bytes: required (16 bits at 46 from the start), validate on exit (48) and the
    // longest text (32 bits at 50); the bytes between are the text pane's and are skipped.
    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;

    virtual void SetConstraints(bool required, int32_t maxLength);
    virtual void SetEditable(bool editable);
    virtual bool GetHelpBalloonState() const;
    // False after showing what is wrong, with the text selected.
    virtual bool Validate();
    virtual void SetIsInlineEdit(bool inlineEdit);
    virtual void ReportInvalidText(int16_t messageIndex);
    // A number field's content is no number in its range: the message quotes the range when shown.
    void ReportBadNumber(bool showRange, const TCFString& minimum, const TCFString& maximum);
    virtual void MakeBorder();
    virtual void SetStatic(bool isStatic);
    virtual void DoSetEnabled(bool enabled);
    virtual void DoSetEditable(bool editable);

    virtual TCFString GetTextString() const;
    virtual void SetTextString(const TCFString& text);
    int32_t GetLength() const;
    void SelectAll(bool redraw);
    void SetSelection(int32_t start, int32_t end, bool redraw);

    bool IsRequired() const { return (fFlags & kRequired) != 0; }
    bool ValidatesOnExit() const { return (fFlags & kValidateOnExit) != 0; }
    void SetValidateOnExit(bool validate);
    int32_t GetMaxLength() const { return fMaxLength; }
    bool IsStatic() const { return fStatic; }
    bool HasBorder() const { return fHasBorder; }
    // The name an alert gives the field (^3); empty: none.
    void SetFieldName(const TCFString& name) { fFieldName = name; }
    const TCFString& GetFieldName() const { return fFieldName; }
    QLineEdit* GetLineEdit() const { return fEdit; }
    // The parameter texts an invalid-content alert gets besides ^0 and ^3.
    void SetReportParams(const TCFString& p1, const TCFString& p2);

    // CPane
    void DoKeyDown(char character, uint8_t keyCode, const EventRecord& event) override;
    bool BecomeGopher(bool become) override;
    void SetEnabled(bool enabled) override;
    void Draw(Rect* area) override;
    void Activate() override;
    void Deactivate() override;

protected:
    static constexpr uint8_t kRequired = 0x01;
    static constexpr uint8_t kValidateOnExit = 0x02;

    QWidget* MakeWidget(QWidget* parent) override;
    void SyncWidget() override;
    // Characters the field lets the user type; null: any.
    virtual QValidator* MakeValidator(QObject* parent);
    // The user typed: tell the dialog.
    void TextEdited();
    // The line edit took the keyboard focus from a click or the window manager.
    void FocusArrived();
    void IDialogTextX();

    uint8_t fFlags = 0;
    int32_t fMaxLength = kNoMaxLength;
    bool fInlineEdit = false;
    bool fStatic = false;
    bool fHasBorder = false;
    TCFString fFieldName;
    TCFString fReport1;
    TCFString fReport2;
    TCFString fPendingText;
    QLineEdit* fEdit = nullptr;

    friend class DialogLineEdit;
};
