/*
 * Specialises the text field for passwords by putting its line edit into the platform's password
 * mode and filtering a few keys before the base class sees them. The text itself stays in the base
 * class, unmasked, so reading and setting it pass straight through.
 */
#include "framework/dialogs/CPasswordField.h"

#include "framework/app/CBartender.h"
#include "framework/app/Globals.h"
#include "platform/windowing/Events.h"

#include <QLineEdit>

namespace {

constexpr uint8_t kForwardDeleteKeyCode = 117;
constexpr uint8_t kBackwardDeleteKeyCode = 51;

}  // namespace

CPasswordField::CPasswordField() = default;

CPasswordField::~CPasswordField() = default;

void CPasswordField::IPasswordField(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                                    int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing)
{
    IDialogText(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
    SetConstraints(false, kDefaultMaxLength);
}

QWidget* CPasswordField::MakeWidget(QWidget* parent)
{
    QWidget* widget = CDialogText::MakeWidget(parent);
    // The platform's password mode keeps the characters as typed, shows a bullet for each, and neither
    // copies nor drags them.
    fEdit->setEchoMode(QLineEdit::Password);
    // The context menu would be another way to the editing commands, beside the Edit menu that
    // BecomeGopher turns off.
    fEdit->setContextMenuPolicy(Qt::NoContextMenu);
    return widget;
}

TCFString CPasswordField::GetTextString() const
{
    return CDialogText::GetTextString();
}

void CPasswordField::SetTextString(const TCFString& text)
{
    CDialogText::SetTextString(text);
}

int32_t CPasswordField::ShownBullets() const
{
    // Without a line edit there is nothing on display to count, so the length of the text stands
    // in for it.
    return fEdit != nullptr ? int32_t(fEdit->displayText().size()) : GetLength();
}

void CPasswordField::DoKeyDown(char character, uint8_t keyCode, const EventRecord& event)
{
    // Command combinations go up the supervisor chain and are not typed into the field; with no
    // supervisor they are dropped.
    if ((event.modifiers & cmdKey) != 0) {
        if (GetSupervisor() != nullptr)
            GetSupervisor()->DoKeyDown(character, keyCode, event);
        return;
    }
    // Either delete key empties the whole field instead of removing one character, and TextEdited
    // follows once the text is already empty.
    if (keyCode == kForwardDeleteKeyCode || keyCode == kBackwardDeleteKeyCode) {
        SetTextString(TCFString());
        TextEdited();
        return;
    }
    CDialogText::DoKeyDown(character, keyCode, event);
}

bool CPasswordField::BecomeGopher(bool become)
{
    // The base class may refuse the change, in which case the menu must stay as it is.
    if (!CDialogText::BecomeGopher(become))
        return false;
    if (become && gBartender != nullptr)
        gBartender->DisableMenu(kEditMenuID);
    return true;
}
