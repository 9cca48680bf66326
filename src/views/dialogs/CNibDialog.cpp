/*
 * Builds a window around a widget tree loaded from a nib and handles its buttons, keys, drawer
 * moves and edit fields. The director creates the dialog; INibDialog then loads the tree, reads
 * kind and edge from its properties and connects each button that carries a command to the
 * director's ProcessHICommand. Leftover Return, Enter and Escape keys are wrapped as Carbon text
 * events and end in a click on the default or cancel button, so keys and mouse share one path. The
 * director also follows the focus among the edit fields and sends edit commands to the field it
 * remembers. INibDialog has to run first, since FindContentHIView throws while there is no
 * content.
 */
#include "views/dialogs/CNibDialog.h"

#include "core/Failure.h"
#include "core/Log.h"
#include "core/ui/UMessenger.h"
#include "framework/app/CBartender.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Commands.h"
#include "platform/windowing/Events.h"
#include "platform/windowing/Windows.h"
#include "views/attachments/HIViewBinder.h"
#include "views/filters/EditTextFilters.h"
#include "views/nib/UIBCarbonRuntime.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// NibDialogKeys treats this like eventNotHandledErr, but HandleNibDialogEvents returns it before
// any button is pressed.
constexpr OSStatus kPassToNextTarget = -9880;

// Packs four Latin-1 characters with the first in the top byte: "ok  " gives 0x6F6B2020, its two
// spaces included. A missing property or another length gives 0, which INibDialog takes as no
// command.
uint32_t CommandOf(const QWidget* widget)
{
    const QByteArray code = widget->property("command").toString().toLatin1();
    if (code.size() != 4)
        return 0;
    // Without the uint8_t casts a character above 0x7F could be sign-extended and spill into the
    // bytes above its own.
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint8_t(code[3]);
}

// A missing or unknown property value makes a plain dialog.
CNibDialog::Kind KindOf(const QWidget* root)
{
    const QString kind = root->property("windowClass").toString();
    if (kind == QLatin1String("sheet"))
        return CNibDialog::Kind::kSheet;
    if (kind == QLatin1String("floating"))
        return CNibDialog::Kind::kFloating;
    if (kind == QLatin1String("drawer"))
        return CNibDialog::Kind::kDrawer;
    return CNibDialog::Kind::kDialog;
}

// A missing or unknown value gives the right edge. The result serves only when OpenDrawerWindow is
// asked for kEdgeDefault.
uint32_t EdgeOf(const QWidget* root)
{
    const QString edge = root->property("drawerEdge").toString();
    if (edge == QLatin1String("top"))
        return CNibDialog::kEdgeTop;
    if (edge == QLatin1String("left"))
        return CNibDialog::kEdgeLeft;
    if (edge == QLatin1String("bottom"))
        return CNibDialog::kEdgeBottom;
    return CNibDialog::kEdgeRight;
}

// Restores the dialog being made when INibDialog ends, also by an exception.
struct StFetalDialog {
    CNibDialog* previous;
    // Saving the previous pointer lets one INibDialog run inside another: the inner one hands the
    // place back to the outer dialog, not to null.
    explicit StFetalDialog(CNibDialog* dialog) : previous(CNibDialog::sFetalNibDialog)
    {
        CNibDialog::sFetalNibDialog = dialog;
    }
    ~StFetalDialog() { CNibDialog::sFetalNibDialog = previous; }
};

}  // namespace

// Return, Enter and Escape that the focused control leaves press the dialog's buttons.
class NibDialogKeys : public QObject {
public:
    // The content is the QObject parent, so the filter is deleted together with the tree it
    // watches.
    NibDialogKeys(CNibDialog* dialog, QWidget* content) : QObject(content), fDialog(dialog)
    {
        content->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Empty text or text of more than one UTF-16 unit gives 0, which the test below turns
        // away.
        uint32_t character = text.size() == 1 ? text[0].unicode() : 0;
        // The key code, not the text, tells the keypad's Enter from Return: it becomes 3, while
        // Return stays 13 and Escape 27.
        if (key->key() == Qt::Key_Enter)
            character = 3;
        if (character != 3 && character != 13 && character != 27)
            return false;
        TCarbonEvent carbon(ev::kClassText, ev::kTextUnicodeForKeyEvent);
        carbon.SetParameter(ev::kParamText, ev::kTypeText, TCFString(text));
        carbon.SetParameter(ev::kParamModifiers, uint32_t(platform::ToModifiers(key->modifiers(), {})));
        carbon.SetParameter(ev::kParamDataTag, ev::kTypeUInt32, character);
        // Only noErr stops the key here. In a dialog that is neither modal nor a sheet the button
        // is pressed and the key still travels on, because the answer is then eventNotHandledErr.
        return fDialog->HandleNibDialogEvents(nullptr, carbon) == noErr;
    }

private:
    CNibDialog* fDialog;
};

CNibDialog::CNibDialog() = default;

CNibDialog::~CNibDialog() = default;

void CNibDialog::INibDialog(const TCFString& nibName, const TCFString& windowName, CDirector* director)
{
    StFetalDialog fetal(this);
    std::unique_ptr<QWidget> nib = UIBCarbonRuntime::CreateWindowFromNib(nibName, windowName);
    fKind = KindOf(nib.get());
    fPreferredEdge = EdgeOf(nib.get());
    // Read before the tree joins the holder's layout, which governs its size from then on; the
    // window is given this size below.
    const QSize size = nib->size();
    const Rect bounds{0, 0, int16_t(size.height()), int16_t(size.width())};
    const int16_t procID = fKind == Kind::kSheet ? kSheetProc : kDialogProc;
    const bool floating = fKind == Kind::kFloating || fKind == Kind::kDrawer;
    INewDialog(&bounds, false, procID, false, gDesktop, director);
    if (floating)
        platform::MakeTopLevel(GetMacWindow(), platform::WindowKind::kFloating, nullptr);
    // The comparison keeps a drawer from becoming its own parent if the desktop already has it on
    // top; it then starts with none.
    if (fKind == Kind::kDrawer && gDesktop != nullptr)
        fDrawerParent = gDesktop->GetTopWindow() != this ? gDesktop->GetTopWindow() : nullptr;
    SetTitle(TCFString(nib->windowTitle()));

    QWidget* window = GetMacWindow();
    QWidget* holder = GetWidget() != nullptr ? GetWidget() : window;
    // The unique_ptr lets go and setParent makes the holder the owner. fContent is a QPointer, so
    // it turns null when the tree is deleted.
    fContent = nib.release();
    fContent->setParent(holder);
    fContent->setWindowFlags(Qt::Widget);
    auto* layout = holder->layout() != nullptr ? holder->layout() : new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fContent);
    window->resize(size);
    // Changing a widget's parent or window flags hides it, so it needs an explicit show; it
    // appears on screen once the window does.
    fContent->show();

    for (QAbstractButton* button : fContent->findChildren<QAbstractButton*>()) {
        const uint32_t command = CommandOf(button);
        if (command == 0)
            continue;
        // The button is the connection's context, so the connection ends with it. The director is
        // looked up at each click, and without one the click does nothing.
        QObject::connect(button, &QAbstractButton::clicked, button, [this, command] {
            if (CDirector* owner = GetDirector())
                owner->ProcessHICommand(command);
        });
        // The first button found with the command wins; later ones still send it when clicked.
        if (command == CDialogDirector::kHICommandOK && !fDefault)
            SetDefaultHIButton(CHIView(button));
        if (command == CDialogDirector::kHICommandCancel && !fCancel)
            SetCancelHIButton(CHIView(button));
    }
    fKeys = new NibDialogKeys(this, fContent);
}

void CNibDialog::ShowSheetWindow(bool animate)
{
    CDialog::ShowSheetWindow(animate);
    // The sheet comes up over its parent, with the keyboard.
    if (QWidget* window = GetMacWindow()) {
        if (CWindow* parent = GetSheetWindowParent();
            parent != nullptr && parent->GetMacWindow() != nullptr) {
            const QRect frame = parent->GetMacWindow()->geometry();
            // Centred across the parent with the tops level. A parent at x 100 and 800 wide has
            // its centre at 499, so a sheet 300 wide starts at 349.
            window->move(frame.center().x() - window->width() / 2, frame.top());
            CDecorator::KeepOnScreen(window);
        }
        window->show();
        window->raise();
        window->activateWindow();
        // Only a shown window gets its frame, which must fit on the screen too.
        if (GetSheetWindowParent() != nullptr)
            QTimer::singleShot(0, window, [window] { CDecorator::KeepOnScreen(window); });
    }
}

bool CNibDialog::Validate()
{
    // With no content there is nothing to check, so the dialog passes; going through
    // FindContentHIView would throw instead.
    return !fContent || ValidateView(CHIView(fContent.data()));
}

// Throws before INibDialog has loaded the tree and again once the tree has been deleted, so
// FindHIView and BindSubview do too.
CHIView CNibDialog::FindContentHIView() const
{
    if (!fContent)
        LException::Throw(-30584);
    return CHIView(fContent.data());
}

CHIView CNibDialog::FindHIView(const THIViewID& id, bool throwIfMissing) const
{
    return FindContentHIView().FindSubview(id, throwIfMissing);
}

void CNibDialog::BindSubview(const THIViewID& id, uint32_t edgeFlags, uint32_t farEdgeFlags)
{
    new HIViewBinder(FindHIView(id, true), edgeFlags, farEdgeFlags, CHIView());
}

void CNibDialog::AdvanceFocus()
{
    // Moves one place along Qt's circular focus chain from the window's focus widget; when there
    // is none, the content root gets the focus.
    QWidget* window = GetMacWindow();
    if (QWidget* next = window != nullptr && window->focusWidget() != nullptr
                            ? window->focusWidget()->nextInFocusChain()
                            : fContent.data())
        next->setFocus(Qt::TabFocusReason);
}

CHIView CNibDialog::GetKeyboardFocusControl() const
{
    QWidget* window = GetMacWindow();
    // Qt remembers a window's focus widget while the window is inactive, so the result need not
    // have the keyboard at this moment.
    QWidget* focus = window != nullptr ? window->focusWidget() : nullptr;
    return CHIView(focus);
}

// Takes any kind of button, and throws before changing anything when the view is empty or not a
// button. fDefault decides what Return presses; Qt's own default mark exists only on a
// QPushButton.
void CNibDialog::SetDefaultHIButton(const CHIView& button)
{
    auto* push = qobject_cast<QAbstractButton*>(button.Get());
    if (push == nullptr)
        LException::Throw(-50);
    // The old mark is cleared before the new one is set, so choosing the same button again leaves
    // it marked.
    if (auto* old = qobject_cast<QPushButton*>(fDefault.data()))
        old->setDefault(false);
    fDefault = push;
    if (auto* pushButton = qobject_cast<QPushButton*>(push))
        pushButton->setDefault(true);
}

void CNibDialog::SetDefaultHIButton(const THIViewID& id)
{
    SetDefaultHIButton(FindHIView(id, true));
}

void CNibDialog::SetCancelHIButton(const CHIView& button)
{
    auto* push = qobject_cast<QAbstractButton*>(button.Get());
    if (push == nullptr)
        LException::Throw(-50);
    fCancel = push;
}

void CNibDialog::SetCancelHIButton(const THIViewID& id)
{
    SetCancelHIButton(FindHIView(id, true));
}

// A deleted button arrives as null through its QPointer and, like a disabled one, is ignored. The
// key's fate does not depend on this: in a modal dialog Return is consumed even when nothing was
// pressed.
void CNibDialog::PressButton(QAbstractButton* button)
{
    // The key came through this dialog's own content, so the button is the one the user sees.
    if (button != nullptr && button->isEnabled())
        button->click();
}

// Shift is not among the tested modifiers, so Shift-Return counts as Return, while Command-Return
// is passed on and presses nothing. Plain Escape gives noErr when modal and eventNotHandledErr
// otherwise.
OSStatus CNibDialog::KeyDisposition(uint32_t character, uint32_t modifiers, bool modal)
{
    // The mouse button's state bit rides along; only the keys that make a shortcut count.
    if ((modifiers & (cmdKey | optionKey | controlKey)) != 0)
        return kPassToNextTarget;
    // NibDialogKeys does not forward Tab, so this answer serves other callers of
    // HandleNibDialogEvents.
    if (character == kTabKey)
        return noErr;
    if (character == kReturnKey || character == kEnterKey || character == 27)
        return modal ? noErr : eventNotHandledErr;
    return kPassToNextTarget;
}

OSStatus CNibDialog::HandleNibDialogEvents(views::HICallRef, TCarbonEvent& event)
{
    try {
        if (event.GetClass() != ev::kClassText || event.GetKind() != ev::kTextUnicodeForKeyEvent)
            return eventNotHandledErr;
        uint32_t character = 0;
        uint32_t modifiers = 0;
        event.GetParameter(ev::kParamDataTag, character);
        event.GetParameter(ev::kParamModifiers, modifiers);
        // A sheet counts as modal here whatever IsModal says, so its Return and Escape stay with
        // it.
        const OSStatus disposition = KeyDisposition(character, modifiers, IsModal() || fKind == Kind::kSheet);
        if (disposition == kPassToNextTarget)
            return disposition;
        if (character == kReturnKey || character == kEnterKey)
            PressButton(fDefault);
        else if (character == 27)
            PressButton(fCancel);
        return disposition;
    } catch (const LException& failure) {
        // The click can run a whole command, and an exception must not escape through Qt's event
        // dispatch. Returning noErr also keeps the failed key from being handled a second time
        // elsewhere.
        ErrorAlert(failure, 0);
        return noErr;
    } catch (...) {
        LogCaught();
        return noErr;
    }
}

// Top and left shifts are positive, bottom and right ones negative. For the right edge, with the
// screen ending at 1440, the parent at 1300 and a drawer 200 wide, dx is 1440 - 1300 - 200 = -60,
// so the parent moves 60 left; a drawer 100 wide gives +40 and no move.
QPoint CNibDialog::RoomShift(uint32_t edge, const QRect& parent, const QRect& drawer, const QRect& available)
{
    switch (edge) {
    case kEdgeTop: {
        const int dy = drawer.height() + available.top() - parent.top();
        return dy >= 0 ? QPoint(0, dy) : QPoint();
    }
    case kEdgeLeft: {
        const int dx = drawer.width() + available.left() - parent.left();
        return dx >= 0 ? QPoint(dx, 0) : QPoint();
    }
    case kEdgeBottom: {
        const int dy = (available.bottom() + 1) - (parent.bottom() + 1) - drawer.height();
        return dy <= 0 ? QPoint(0, dy) : QPoint();
    }
    case kEdgeRight: {
        const int dx = (available.right() + 1) - (parent.right() + 1) - drawer.width();
        return dx <= 0 ? QPoint(dx, 0) : QPoint();
    }
    default: return {};
    }
}

QRect CNibDialog::DrawerFrame(uint32_t edge) const
{
    QWidget* parent = fDrawerParent != nullptr ? fDrawerParent->GetMacWindow() : nullptr;
    const QSize size = GetMacWindow()->size();
    // Without a parent window the drawer stays where it is, whatever the edge.
    if (parent == nullptr)
        return QRect(GetMacWindow()->pos(), size);
    const QRect frame = parent->frameGeometry();
    switch (edge) {
    case kEdgeTop: return QRect(QPoint(frame.left(), frame.top() - size.height()), size);
    case kEdgeLeft: return QRect(QPoint(frame.left() - size.width(), frame.top()), size);
    // QRect::bottom() and right() name the last pixel inside, so adding one puts the drawer flush
    // against the frame without overlap.
    case kEdgeBottom: return QRect(QPoint(frame.left(), frame.bottom() + 1), size);
    default: return QRect(QPoint(frame.right() + 1, frame.top()), size);
    }
}

// The state is stored before the broadcast, so a listener that asks GetDrawerState sees the new
// one. The change record lives on the stack: listeners must not keep its address.
void CNibDialog::ChangeDrawerState(uint32_t state, uint32_t eventKind)
{
    fDrawerState = state;
    DrawerChange change{eventKind, this};
    BroadcastChange(kDrawerChanged, &change);
}

void CNibDialog::OpenDrawerWindow(uint32_t edge, bool, bool makeRoom)
{
    if (fKind != Kind::kDrawer)
        LException::Throw(-5600);
    if (edge == kEdgeDefault)
        edge = fPreferredEdge;
    // These checks throw before the first notice goes out, so a failure leaves the drawer's state
    // as it was.
    if (makeRoom) {
        if (fDrawerParent == nullptr || fDrawerParent->GetMacWindow() == nullptr)
            LException::Throw(-50);
        QWidget* parent = fDrawerParent->GetMacWindow();
        QScreen* screen = parent->screen() != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
        if (screen == nullptr)
            LException::Throw(-50);
        const QPoint shift = RoomShift(edge, parent->frameGeometry(), GetMacWindow()->frameGeometry(),
                                       screen->availableGeometry());
        if (!shift.isNull())
            parent->move(parent->pos() + shift);
    }
    // Drawers open at once here: both notices go out, in order.
    ChangeDrawerState(kDrawerOpening, kDrawerOpeningEvent);
    // DrawerFrame reads the parent's frame at this moment, so the parent must already have made
    // room.
    GetMacWindow()->move(DrawerFrame(edge).topLeft());
    GetMacWindow()->show();
    ChangeDrawerState(kDrawerOpen, kDrawerOpenedEvent);
}

void CNibDialog::CloseDrawerWindow(bool)
{
    if (fKind != Kind::kDrawer)
        LException::Throw(-5600);
    ChangeDrawerState(kDrawerClosing, kDrawerClosingEvent);
    // The window is only hidden, not destroyed, so the same drawer can be opened again.
    GetMacWindow()->hide();
    ChangeDrawerState(kDrawerClosed, kDrawerClosedEvent);
}

// A drawer on its way open counts as open and one on its way closed as closed. The edge and
// makeRoom matter only when the call opens it.
void CNibDialog::ToggleDrawerWindow(uint32_t edge, bool async, bool makeRoom)
{
    if (fDrawerState == kDrawerOpening || fDrawerState == kDrawerOpen)
        CloseDrawerWindow(async);
    else if (fDrawerState == kDrawerClosing || fDrawerState == kDrawerClosed)
        OpenDrawerWindow(edge, async, makeRoom);
}

CNibDialogDirector::CNibDialogDirector(CDirectorOwner* owner) : CDialogDirector(owner) {}

CNibDialogDirector::~CNibDialogDirector()
{
    // The focus handler captures this director, but its connection is tied to the view, which may
    // live longer; cutting it here prevents a call into a destroyed object.
    QObject::disconnect(fFocusWatch);
}

CNibDialog* CNibDialogDirector::INibDialogDirector(const TCFString& nibName, const TCFString& windowName,
                                                   CDirectorOwner* owner)
{
    IDialogDirector(owner);
    // Held by a unique_ptr until it is set up, so a nib that fails to load does not leak the
    // half-made dialog.
    auto dialog = std::make_unique<CNibDialog>();
    dialog->INibDialog(nibName, windowName, this);
    CWindow* front = gDesktop != nullptr ? gDesktop->GetTopWindow() : nullptr;
    if (dialog->GetKind() == CNibDialog::Kind::kSheet && front != nullptr && front != dialog.get())
        dialog->SetSheetWindowParent(front);
    CNibDialog* made = dialog.release();
    SetWindow(made);
    // A dialog of its own stands in the middle of the screen; sheets and drawers follow their parent.
    if (made->GetKind() == CNibDialog::Kind::kDialog)
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QWidget* widget = made->GetMacWindow();
            const QRect available = screen->availableGeometry();
            widget->move(available.center() - QPoint(widget->width() / 2, widget->height() / 2));
        }
    // Needs the content that INibDialog loaded, and throws if there is none.
    InstallEditFieldHandlers(made->FindContentHIView());
    return made;
}

CHIView CNibDialogDirector::GetFocusedEditField() const
{
    return CHIView(static_cast<QWidget*>(fFocused.data()));
}

// Null when there is no window or when it is of another class.
CNibDialog* CNibDialogDirector::GetNibDialog() const
{
    return dynamic_cast<CNibDialog*>(fWindow);
}

void CNibDialogDirector::InstallEditFieldHandlers(const CHIView& view)
{
    // Once fields are found, later calls do nothing; a call that found none may be repeated.
    if (!fFields.empty() || !view)
        return;
    for (QLineEdit* edit : view->findChildren<QLineEdit*>()) {
        const uint32_t kind = CHIView(edit).GetControlKind().kind;
        if (kind == kinds::kEditUnicodeText || kind == kinds::kEditText)
            fFields.emplace_back(edit);
    }
    if (fFields.empty())
        return;
    // focusChanged reports for the whole application, so the handler must compare the new widget
    // with its own fields.
    fFocusWatch =
        QObject::connect(qApp, &QApplication::focusChanged, view.Get(), [this](QWidget*, QWidget* now) {
            for (const QPointer<QLineEdit>& field : fFields)
                if (field == now) {
                    fFocused = field;
                    return;
                }
            // The focus left for another window or another kind of control.
            if (now != nullptr && fFocused && now->window() == fFocused->window())
                fFocused = nullptr;
        });
}

// True means that a field was there and the command is one of the six, not that the text changed.
bool CNibDialogDirector::DoHICommand(int32_t command)
{
    QLineEdit* field = fFocused.data();
    if (field == nullptr)
        return false;
    switch (command) {
    case cmdUndo: field->undo(); break;
    case cmdCut: field->cut(); break;
    case cmdCopy: field->copy(); break;
    case cmdPaste: field->paste(); break;
    // With no selection, QLineEdit::del() removes the character after the cursor; UpdateMenus
    // enables Clear only when text is selected.
    case cmdClear: field->del(); break;
    case cmdSelectAll: field->selectAll(); break;
    default: return false;
    }
    return true;
}

void CNibDialogDirector::DoCommand(int32_t command)
{
    switch (command) {
    case cmdClose:
        if (fWindow != nullptr)
            fWindow->UserClose();
        return;
    case cmdUndo:
    case cmdCut:
    case cmdCopy:
    case cmdPaste:
    case cmdClear:
    // The result is ignored: with no field to act on, an edit command ends here and does not reach
    // the base class.
    case cmdSelectAll: DoHICommand(command); return;
    default: CDialogDirector::DoCommand(command);
    }
}

int32_t CNibDialogDirector::ProcessHICommand(uint32_t command)
{
    return CDialogDirector::ProcessHICommand(command);
}

void CNibDialogDirector::UpdateMenus()
{
    CDialogDirector::UpdateMenus();
    QLineEdit* field = fFocused.data();
    // fFocused outlasts a move of the focus to another window, so hasFocus is asked as well before
    // the edit commands are enabled.
    if (gBartender == nullptr || field == nullptr || !field->hasFocus())
        return;
    gBartender->EnableCmd(cmdUndo);
    if (field->hasSelectedText()) {
        gBartender->EnableCmd(cmdCut);
        gBartender->EnableCmd(cmdCopy);
        gBartender->EnableCmd(cmdClear);
    }
    if (!QApplication::clipboard()->text().isEmpty())
        gBartender->EnableCmd(cmdPaste);
    gBartender->EnableCmd(cmdSelectAll);
}

void CNibDialogDirector::DisableTheMenus()
{
    CDialogDirector::DisableTheMenus();
    if (gBartender == nullptr)
        return;
    gBartender->EnableMenu(2);
    gBartender->EnableMenu(3);
    gBartender->DisableCmd(cmdClose);
}

void CNibDialogDirector::SelectWindow()
{
    if (fWindow != nullptr)
        fWindow->Select();
}

bool CNibDialogDirector::ValidateNumericTextField(const CHIView& field, int32_t minimum, int32_t maximum,
                                                  bool showRange)
{
    // Stays false for an empty field, which is therefore refused even when 0 lies inside the
    // range.
    bool complete = false;
    const TCFString text = field.GetDescriptor();
    // The 64-bit value keeps large input from wrapping into the range: 3000000000 is compared as
    // it is and exceeds any int32_t maximum.
    const int64_t value = text.Length() == 0 ? 0 : text.ToLongLong(10, &complete);
    if (complete && value >= minimum && value <= maximum)
        return true;
    int16_t index = 3;
    if (showRange) {
        UMessenger::ParamText(TCFString(), TCFString::CFPrintf("%ld", long(minimum)),
                              TCFString::CFPrintf("%ld", long(maximum)), TCFString());
        index = 4;
    }
    ReportInvalidText(index);
    field.SetKeyboardFocus();
    // With the whole text selected, the next typing replaces the refused value.
    field.SelectAllText();
    return false;
}

// ValidateNumericTextField passes index 3, or 4 when the range was asked for.
void CNibDialogDirector::ReportInvalidText(int16_t index)
{
    UMessenger::ParamText(TCFString(kMessagesID, index), TCFString(), TCFString(), TCFString());
    UMessenger::PresentAlert(kAlertID, 0);
}
