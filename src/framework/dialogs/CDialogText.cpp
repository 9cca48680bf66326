/*
 * Keeps a dialog field's rules and state in step with the Qt line edit that shows it. Typed
 * changes are broadcast from the line edit, while dialog keys such as Tab go up to the supervisor.
 * When the field is asked to give up the gopher, BecomeGopher runs Validate, and a refusal shows
 * an alert and keeps the keyboard here. Focus that Qt moves by itself comes in through
 * FocusArrived, which brings the gopher into line or sends the focus back. The file-wide
 * sReporting flag stops that path while an alert is up.
 */
#include "framework/dialogs/CDialogText.h"

#include "core/LException.h"
#include "core/ui/UMessenger.h"
#include "framework/controls/CEditTextControl.h"
#include "framework/controls/FieldLineEdit.h"
#include "framework/dialogs/CDialog.h"
#include "framework/views/CWindow.h"
#include "platform/ByteStream.h"
#include "platform/Resources.h"
#include "platform/windowing/Events.h"

#include <QKeyEvent>
#include <QSignalBlocker>

namespace {

// An alert about one field is up: focus moving meanwhile is the alert's, not the user's.
bool sReporting = false;

// Restores the earlier value rather than false, so nested reports work: an inner one finds true,
// puts true back, and the outer one stays in force.
class StReporting {
public:
    StReporting() : fWas(std::exchange(sReporting, true)) {}
    ~StReporting() { sReporting = fWas; }
    StReporting(const StReporting&) = delete;
    StReporting& operator=(const StReporting&) = delete;

private:
    bool fWas = false;
};

bool IsDialogKey(char character, uint8_t keyCode)
{
    // Escape needs its key code as well, since the Mac's Clear key sends the same character code.
    const auto code = static_cast<uint8_t>(character);
    return code == kTabCharCode || code == kEnterCharCode || code == kReturnCharCode ||
           (code == kEscapeCharCode && keyCode == kEscapeKeyCode);
}

}  // namespace

CDialogText::CDialogText() = default;

CDialogText::~CDialogText()
{
    // A field being destroyed never validates.
    fFlags = uint8_t(fFlags & ~kValidateOnExit);
}

// The last parameter, the line width, is ignored. A field made this way starts optional, without a
// length limit and checked on exit.
void CDialogText::IDialogText(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                              int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing,
                              int16_t)
{
    IPane(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
    fMaxLength = kNoMaxLength;
    fFlags = kValidateOnExit;
    IDialogTextX();
}

void CDialogText::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    // The last value read starts at 50 and takes 4 bytes, so 54 is the least that holds the
    // record. This is checked before the pane is set up.
    if (length < 54)
        throw LException(-50);
    CPane::IViewTemp(enclosure, supervisor, data, length);
    platform::BigEndianReader reader(std::span<const uint8_t>(data, length));
    // For example, the bytes 00 01, 00 00, 00 00 00 20 from here give a required field that is not
    // checked on exit and takes up to 32 characters.
    reader.Seek(46);
    fFlags = 0;
    if (reader.S16() != 0)
        fFlags |= kRequired;
    if (reader.S16() != 0)
        fFlags |= kValidateOnExit;
    fMaxLength = reader.S32();
    IDialogTextX();
}

void CDialogText::IDialogTextX()
{
    SetCanBeGopher(true);
    SetWantsClicks(true);
    MakeBorder();
    SyncWidget();
}

QWidget* CDialogText::MakeWidget(QWidget* parent)
{
    auto* edit = new FieldLineEdit(parent);
    fEdit = edit;
    // Text set before the widget existed was kept in fPendingText and goes in now.
    edit->setText(fPendingText.Ref());
    if (QValidator* validator = MakeValidator(edit))
        edit->setValidator(validator);
    // The message holds the character in its low byte and the key code in the next: 0x3009 gives
    // character 9, Tab, and key code 0x30. An event that makes no record is answered with false
    // and does not reach DoKeyDown.
    edit->dialogKey = [this](QKeyEvent* event) {
        const auto record = platform::ToEventRecord(event);
        if (!record)
            return false;
        DoKeyDown(char(record->message & charCodeMask), uint8_t((record->message & keyCodeMask) >> 8),
                  *record);
        return true;
    };
    edit->focusArrived = [this] { FocusArrived(); };
    // Qt emits textEdited for the user's edits but not for setText, so filling a field from code
    // is not broadcast here.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [this] { TextEdited(); });
    return edit;
}

QValidator* CDialogText::MakeValidator(QObject*)
{
    return nullptr;
}

void CDialogText::SyncWidget()
{
    CPane::SyncWidget();
    if (fEdit == nullptr)
        return;
    fEdit->setFrame(fHasBorder);
    fEdit->setReadOnly(fStatic);
    fEdit->setFocusPolicy(fStatic ? Qt::NoFocus : Qt::StrongFocus);
    fEdit->setEnabled(fEnabled);
}

void CDialogText::TextEdited()
{
    // Listeners get a pointer to this local, valid only during the broadcast; they must copy the
    // id.
    int32_t id = GetID();
    BroadcastChange(kDialogTextChanged, &id);
}

void CDialogText::FocusArrived()
{
    // Without the first test, focus moved by an alert would start another change of gopher. The
    // second ends the round trip when BecomeGopher or a refusal sets the focus on the field that
    // already has the gopher.
    if (sReporting || gGopher == this)
        return;
    if (BecomeGopher(true))
        return;
    // The field that has the gopher refused to let go: the keyboard goes back to it.
    if (auto* holder = dynamic_cast<CDialogText*>(gGopher); holder != nullptr && holder->fEdit != nullptr)
        holder->fEdit->setFocus(Qt::OtherFocusReason);
}

void CDialogText::SetConstraints(bool required, int32_t maxLength)
{
    fFlags = uint8_t(required ? (fFlags | kRequired) : (fFlags & ~kRequired));
    fMaxLength = maxLength;
}

void CDialogText::SetValidateOnExit(bool validate)
{
    fFlags = uint8_t(validate ? (fFlags | kValidateOnExit) : (fFlags & ~kValidateOnExit));
}

void CDialogText::SetReportParams(const TCFString& p1, const TCFString& p2)
{
    fReport1 = p1;
    fReport2 = p2;
}

// Typing changes the line edit alone, so once it exists fPendingText can be older than what the
// user sees.
TCFString CDialogText::GetTextString() const
{
    return fEdit != nullptr ? TCFString(fEdit->text()) : fPendingText;
}

void CDialogText::SetTextString(const TCFString& text)
{
    fPendingText = text;
    if (fEdit != nullptr) {
        const QSignalBlocker blocker(fEdit);
        fEdit->setText(text.Ref());
    }
}

int32_t CDialogText::GetLength() const
{
    return GetTextString().Length();
}

void CDialogText::SelectAll(bool)
{
    if (fEdit != nullptr)
        fEdit->selectAll();
}

void CDialogText::SetSelection(int32_t start, int32_t end, bool)
{
    if (fEdit == nullptr)
        return;
    // The first clamp keeps start within the text, which the second needs for its lower bound. In
    // a text of 5 characters, 3 to 99 selects the last 2, and 4 to 2 becomes an empty selection at
    // 4.
    const int32_t length = int32_t(fEdit->text().size());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    fEdit->setSelection(start, end - start);
}

// An empty optional field passes. The limit itself is allowed: with a limit of 10, ten characters
// pass and eleven are refused, with 10 quoted as ^1.
bool CDialogText::Validate()
{
    const int32_t length = GetLength();
    if (IsRequired() && length == 0) {
        ReportInvalidText(kMsgFieldRequired);
        return false;
    }
    if (length > fMaxLength) {
        SetReportParams(TCFString(QString::number(fMaxLength)), TCFString());
        ReportInvalidText(kMsgFieldTooLong);
        return false;
    }
    return true;
}

void CDialogText::ReportBadNumber(bool showRange, const TCFString& minimum, const TCFString& maximum)
{
    if (showRange) {
        SetReportParams(minimum, maximum);
        ReportInvalidText(kMsgNumberOutOfRange);
    } else {
        ReportInvalidText(kMsgNotANumber);
    }
}

void CDialogText::ReportInvalidText(int16_t messageIndex)
{
    // Held to the end of the method, so that the focus changes of the alert and the final setFocus
    // are both ignored by FocusArrived.
    const StReporting reporting;
    SelectAll(true);
    // The limits go into the message and the name into its own line, each text once: a name that holds
    // a marker stays as it is.
    const TCFString message(
        platform::GetIndexedString(kInvalidTextStringsID, messageIndex).value_or(QString()));
    AlertParams params;
    params[0] = message.PlugParams(TCFString(), fReport1, fReport2);
    if (!fFieldName.IsEmpty()) {
        const TCFString which(
            platform::GetIndexedString(kInvalidTextStringsID, kMsgWhichField).value_or(QString()));
        params[1] = which.PlugParams(TCFString(), TCFString(), TCFString(), fFieldName);
    }
    // The limits serve one message; left in place, they could turn up in the next one.
    fReport1 = TCFString();
    fReport2 = TCFString();
    UMessenger::PresentAlert(kInvalidTextAlertID, 0, params);
    if (fEdit != nullptr)
        fEdit->setFocus(Qt::OtherFocusReason);
}

void CDialogText::DoKeyDown(char character, uint8_t keyCode, const EventRecord& event)
{
    if (IsDialogKey(character, keyCode)) {
        if (GetSupervisor() != nullptr)
            GetSupervisor()->DoKeyDown(character, keyCode, event);
        return;
    }
    // Keys that reach the field through the command chain rather than its widget.
    if (fEdit == nullptr || fStatic)
        return;
    // Unsigned, so that characters above 127 pass the test for 32 and up where char is signed:
    // 0xE9 counts as 233, not -23. Delete is 127 and would pass that test too, so it is handled
    // before it.
    const auto code = static_cast<uint8_t>(character);
    if (code == kBackspaceCharCode)
        fEdit->backspace();
    else if (code == kDeleteCharCode)
        fEdit->del();
    else if (code >= 32)
        fEdit->insert(QString(QChar(code)));
    else
        return;
    TextEdited();
}

bool CDialogText::BecomeGopher(bool become)
{
    CWindow* window = GetWindow();
    const bool windowShown =
        window != nullptr && window->GetMacWindow() != nullptr && window->GetMacWindow()->isVisible();
    // Checked before the pane gives anything up, so a refusal leaves the gopher where it was. A
    // hidden window or an inactive field is not checked, which avoids an alert for a dialog that
    // is not in use.
    if (!become && windowShown && ValidatesOnExit() && IsActive() && !Validate())
        return false;
    if (!CPane::BecomeGopher(become))
        return false;
    // After a click the line edit already has the focus; it is set here when the gopher was moved
    // by code or by Tab.
    if (become && fEdit != nullptr && !fEdit->hasFocus() && windowShown)
        fEdit->setFocus(Qt::OtherFocusReason);
    EnableEditMenuForGopher(this, become);
    return true;
}

bool CDialogText::GetHelpBalloonState() const
{
    return !GetWantsClicks();
}

void CDialogText::SetIsInlineEdit(bool inlineEdit)
{
    if (inlineEdit == fInlineEdit)
        return;
    fInlineEdit = inlineEdit;
    if (fHasBorder) {
        RefreshBorder();
        fHasBorder = false;
    }
    MakeBorder();
}

void CDialogText::MakeBorder()
{
    // The line edit draws the themed edit frame itself, also for inline editing.
    fHasBorder = true;
    SyncWidget();
}

void CDialogText::SetStatic(bool isStatic)
{
    if (isStatic && !fStatic) {
        fStatic = true;
        SetWantsClicks(false);
        // Done before the gopher is passed on, so that the field no longer offers itself. If DoTab
        // leaves it the gopher, or the window is no CDialog, the supervisor is asked to take over.
        SetCanBeGopher(false);
        if (gGopher == this) {
            if (auto* dialog = dynamic_cast<CDialog*>(GetWindow()))
                dialog->DoTab(true);
            if (gGopher == this && GetSupervisor() != nullptr)
                GetSupervisor()->BecomeGopher(true);
        }
    } else if (!isStatic && fStatic) {
        fStatic = false;
        SetWantsClicks(true);
        SetCanBeGopher(true);
    }
    SyncWidget();
    RefreshBorder();
}

// Disabling also makes the field static, which gives up the keyboard; enabling undoes both.
void CDialogText::DoSetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    SetStatic(!enabled);
    CPane::SetEnabled(enabled);
    SyncWidget();
}

void CDialogText::SetEnabled(bool enabled)
{
    // A missing border marks a field made non-editable by DoSetEditable. After SetEditable(false),
    // SetEnabled(true) makes it editable with its border again, and DoSetEnabled then finds
    // nothing to change.
    if (!fHasBorder)
        DoSetEditable(true);
    DoSetEnabled(enabled);
}

void CDialogText::DoSetEditable(bool editable)
{
    SetStatic(!editable);
    if (editable && !fHasBorder) {
        MakeBorder();
        Refresh();
    } else if (!editable && fHasBorder) {
        RefreshBorder();
        fHasBorder = false;
        SyncWidget();
    }
}

void CDialogText::SetEditable(bool editable)
{
    // A disabled field is enabled first, so the two states do not add up. Both public setters use
    // the Do versions; calling each other, they could recurse without end on a field that is
    // disabled and has no border.
    if (!GetEnabled())
        DoSetEnabled(true);
    DoSetEditable(editable);
}

void CDialogText::Draw(Rect*)
{
    // The line edit paints itself.
}

void CDialogText::Activate()
{
    CPane::Activate();
    SyncWidget();
}

void CDialogText::Deactivate()
{
    CPane::Deactivate();
    SyncWidget();
}
