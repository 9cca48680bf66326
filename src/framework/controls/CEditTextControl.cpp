/*
 * Implements a one-line text field, optionally for passwords, around a FieldLineEdit. Typing
 * updates fTitle, and SetTitle sends text the other way through SyncControl. Qt's focus and the
 * framework's gGopher are kept together from both sides, and keys that the field does not edit
 * with go to the supervisor.
 */
#include "framework/controls/CEditTextControl.h"

#include "core/LException.h"
#include "framework/app/CBartender.h"
#include "framework/controls/FieldLineEdit.h"
#include "framework/views/CWindow.h"
#include "platform/ByteStream.h"
#include "platform/windowing/Events.h"

#include <QKeyEvent>
#include <QSignalBlocker>

void EnableEditMenuForGopher(CView* field, bool becoming)
{
    auto* pane = dynamic_cast<CPane*>(field);
    CWindow* window = pane != nullptr ? pane->GetWindow() : nullptr;
    if (window == nullptr || gBartender == nullptr || window->GetMacWindow() == nullptr)
        return;
    // The Edit menu is switched only for a visible modal window that is not a sheet; elsewhere its
    // state is left alone.
    if (!window->GetMacWindow()->isVisible() || !window->IsModal() || window->IsSheet())
        return;
    if (becoming)
        gBartender->EnableMenu(CEditTextControl::kEditMenuID);
    else
        gBartender->DisableMenu(CEditTextControl::kEditMenuID);
}

CEditTextControl::CEditTextControl() = default;

CEditTextControl::~CEditTextControl() = default;

void CEditTextControl::IEditTextControl(CView* enclosure, CBureaucrat* supervisor, int16_t width,
                                        int16_t height, int16_t hEncl, int16_t vEncl, bool password)
{
    fPassword = password;
    IPane(enclosure, supervisor, width, height, hEncl, vEncl, kSizingScrollWithContent,
          kSizingScrollWithContent);
    IEditTextControlX();
}

void CEditTextControl::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data,
                                 size_t length)
{
    // The password flag is a 16-bit number at offset 24, so 24 + 2 = 26 bytes are the least that
    // can be read.
    if (length < 26)
        throw LException(-50);
    platform::BigEndianReader reader(std::span<const uint8_t>(data, length));
    reader.Seek(24);
    // Read before the base setup because MakeControl picks the echo mode from it when the widget
    // is made.
    fPassword = reader.S16() != 0;
    CPane::IViewTemp(enclosure, supervisor, data, length);
    IEditTextControlX();
}

void CEditTextControl::IEditTextControlX()
{
    SetCanBeGopher(true);
    SyncWidget();
    Refresh();
    EmbedControlInParentHIView();
}

QWidget* CEditTextControl::MakeControl(QWidget* parent)
{
    auto* edit = new FieldLineEdit(parent);
    fEdit = edit;
    edit->setEchoMode(fPassword ? QLineEdit::Password : QLineEdit::Normal);
    edit->focusArrived = [this] {
        // BecomeGopher itself sets the focus, so this check stops the two from calling each other
        // in a loop.
        if (gGopher != this)
            BecomeGopher(true);
    };
    // The dialog keys climb the chain from the field, as keys the field does not edit with.
    edit->dialogKey = [this](QKeyEvent* event) {
        const auto record = platform::ToEventRecord(event);
        if (!record || GetSupervisor() == nullptr)
            return false;
        // The message packs two bytes: 0x240D gives the character 0x0D (Return) and the key code
        // 0x24.
        GetSupervisor()->DoKeyDown(char(record->message & charCodeMask),
                                   uint8_t((record->message & keyCodeMask) >> 8), *record);
        return true;
    };
    // textEdited reports the user's typing but not setText, so a sync does not come back through
    // here.
    QObject::connect(edit, &QLineEdit::textEdited, edit,
                     [this](const QString& text) { fTitle = TCFString(text); });
    return edit;
}

void CEditTextControl::SyncControl()
{
    if (fEdit == nullptr)
        return;
    const QSignalBlocker blocker(fEdit);
    // Setting equal text would still move the cursor to the end and drop the undo history, so it
    // is skipped.
    if (fEdit->text() != fTitle.Ref())
        fEdit->setText(fTitle.Ref());
}

void CEditTextControl::SetTitle(const TCFString& text)
{
    CControl::SetTitle(text);
    Refresh();
}

TCFString CEditTextControl::GetTitle() const
{
    // The widget's text wins once it exists; before that the stored title answers.
    return fEdit != nullptr ? TCFString(fEdit->text()) : fTitle;
}

bool CEditTextControl::BecomeGopher(bool become)
{
    // If the base refuses the change, neither focus nor menu is touched.
    if (!CControl::BecomeGopher(become))
        return false;
    if (fEdit != nullptr) {
        // The hasFocus checks avoid a needless focus change when the user's click has already
        // moved it.
        if (become && !fEdit->hasFocus())
            fEdit->setFocus(Qt::OtherFocusReason);
        else if (!become && fEdit->hasFocus())
            fEdit->clearFocus();
    }
    Refresh();
    EnableEditMenuForGopher(this, become);
    return true;
}

void CEditTextControl::Activate()
{
    CControl::Activate();
    Refresh();
    RefreshBorder();
}

void CEditTextControl::Deactivate()
{
    CControl::Deactivate();
    Refresh();
    RefreshBorder();
}
