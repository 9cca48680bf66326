/*
 * Keeps a Qt widget in step with its pane. Setters change the pane's fields and call SyncWidget,
 * which applies visibility and enabling and then lets SyncControl, which subclasses extend or
 * replace, apply the rest. In the other direction, finished clicks arrive through ConnectClicks,
 * and keys given to the pane become Qt key events for the widget. The hilite and the hidden flag
 * live in the pane, so a later sync brings back the same look. Functions at the top read a
 * control's starting values from its text resource.
 */
#include "framework/controls/CControl.h"

#include "core/LException.h"
#include "framework/app/CApplication.h"
#include "framework/controls/ResourceText.h"
#include "framework/views/CWindow.h"
#include "platform/windowing/Events.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QWidget>

// ---- The control resource ------------------------------------------------------------------------

ControlResource ParseControlResource(const std::string& text)
{
    // Keys that do not occur in the text keep the struct's defaults, such as visible and a height
    // of 20 by a width of 80.
    ControlResource resource;
    resource_text::ForEachKey(text, [&resource](const QString& key, const QString& value) {
        const QString line = key + QStringLiteral(": ") + value;
        if (key == u"bounds") {
            // Runs of spaces count as one separator, so "10  20 30 100" still gives four parts.
            const QStringList parts = value.split(u' ', Qt::SkipEmptyParts);
            if (parts.size() != 4)
                return false;
            resource.bounds =
                Rect{resource_text::Short(parts[0], line), resource_text::Short(parts[1], line),
                     resource_text::Short(parts[2], line), resource_text::Short(parts[3], line)};
            // An empty rectangle is accepted, but one whose bottom or right lies before its top or
            // left is refused.
            return resource.bounds.bottom >= resource.bounds.top &&
                   resource.bounds.right >= resource.bounds.left;
        }
        // Handled before the number is read, because a title is free text that would not parse as
        // one.
        if (key == u"title") {
            resource.title = TCFString(value);
            return true;
        }
        const int16_t number = resource_text::Short(value, line);
        if (key == u"value")
            resource.value = number;
        else if (key == u"visible")
            resource.visible = number != 0;
        else if (key == u"max")
            resource.maximum = number;
        else if (key == u"min")
            resource.minimum = number;
        else if (key == u"proc")
            resource.procID = number;
        else
            return false;
        return true;
    });
    return resource;
}

ControlResource LoadControlResource(int16_t id)
{
    return ParseControlResource(resource_text::Load("controls", id));
}

void ConnectClicks(QAbstractButton* button, std::function<void()> action)
{
    // The button is also the context object, so the connection, and the action it holds, ends with
    // the button.
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        try {
            action();
        } catch (...) {
            ReportHandlerException(std::current_exception());
        }
    });
}

// ---- The control ---------------------------------------------------------------------------------

CControl::CControl() = default;

CControl::~CControl()
{
    // The widget belongs to its parent widget, which the pane's base deletes.
    fControl = nullptr;
}

QWidget* CControl::MakeWidget(QWidget* parent)
{
    // fControl stays null while MakeControl runs, so a subclass must work on its own local pointer
    // there.
    fControl = MakeControl(parent);
    return fControl;
}

void CControl::SyncWidget()
{
    CPane::SyncWidget();
    // Setters may run before the widget exists; their values wait in the fields until a later
    // sync.
    if (fControl == nullptr)
        return;
    // A pane can count as visible and still be held back by SuperHide, so both conditions are
    // needed.
    fControl->setVisible(IsVisible() && !fHiddenByForm);
    fControl->setEnabled(fEnabled && fHilite != kControlInactivePart);
    fSyncing = true;
    // The flag has to be lowered on an exception too, or the control would seem to be syncing from
    // then on.
    try {
        SyncControl();
    } catch (...) {
        fSyncing = false;
        throw;
    }
    fSyncing = false;
}

void CControl::SyncControl()
{
    if (auto* button = qobject_cast<QAbstractButton*>(fControl)) {
        const QSignalBlocker blocker(button);
        button->setText(fTitle.Ref());
        // A part such as 10 shows the button pressed, while 0 (normal) and 255 (inactive) show it
        // up. The signals are blocked so that this does not look like the user's doing.
        button->setDown(fHilite != kControlNoPart && fHilite != kControlInactivePart);
    }
}

void CControl::SetValue(int16_t value)
{
    Prepare();
    // Stored as given, without limiting it to the minimum and maximum. The widget is updated
    // before the broadcast, so listeners find both in agreement.
    fValue = value;
    if (fControl != nullptr)
        SyncWidget();
    // Listeners get a pointer to this local copy, which is valid only during the broadcast.
    int16_t broadcast = value;
    BroadcastChange(kControlValueChanged, &broadcast);
}

int16_t CControl::GetValue() const
{
    return fValue;
}

void CControl::SetMaxValue(int16_t maximum)
{
    fMaximum = maximum;
    SyncWidget();
}

int16_t CControl::GetMaxValue() const
{
    return fMaximum;
}

void CControl::SetMinValue(int16_t minimum)
{
    fMinimum = minimum;
    SyncWidget();
}

int16_t CControl::GetMinValue() const
{
    return fMinimum;
}

void CControl::SetTitle(const TCFString& title)
{
    fTitle = title;
    SyncWidget();
}

TCFString CControl::GetTitle() const
{
    return fTitle;
}

void CControl::SetActionProc(std::function<void(CControl*, int16_t)> action)
{
    fAction = std::move(action);
}

void CControl::RunAction(int16_t part)
{
    if (fAction)
        fAction(this, part);
}

int16_t CControl::GetHelpBalloonState() const
{
    if (!IsActive())
        return 1;
    if (fControl == nullptr || GetValue() != 0)
        return 2;
    return 0;
}

void CControl::SetFontStyle(const ControlFontStyleRec& style)
{
    if (fControl == nullptr)
        throw LException(-50);
    // Stored before the context is built, because the context is given a pointer to the field.
    fFontStyle = style;
    const CFDrawContext context(kThemeSystemFont, kThemeStateActive, nullptr, &fFontStyle);
    fControl->setFont(CFDraw::FontFor(context));
    Refresh();
}

void CControl::GetFontStyle(ControlFontStyleRec* style) const
{
    if (fControl == nullptr)
        throw LException(-50);
    *style = fFontStyle;
}

void CControl::DoThumbDragged(int16_t) {}

void CControl::DoGoodClick(int16_t) {}

bool CControl::SupportsKeyboardFocus() const
{
    // Tests the Tab bit alone: a widget with strong focus passes, one that takes focus only by
    // clicking does not.
    return fControl != nullptr && (fControl->focusPolicy() & Qt::TabFocus) != 0;
}

void CControl::HiliteControl(int16_t part)
{
    // SyncWidget turns the part into the look: 255 disables the widget, and other parts leave it
    // enabled as long as fEnabled is set.
    fHilite = part;
    SyncWidget();
}

void CControl::UserPressed(int16_t part)
{
    RunAction(part);
}

void CControl::EmbedControlInParentHIView(QWidget* control)
{
    // Without an argument the pane's own control is moved. Nothing happens when there is no widget
    // or enclosure, or when the parent is already right.
    QWidget* widget = control != nullptr ? control : fControl;
    if (widget == nullptr || fEnclosure == nullptr)
        return;
    QWidget* parent = fEnclosure->GetWidget();
    if (parent != nullptr && widget->parentWidget() != parent) {
        // Keep its place on screen as it moves into the new parent.
        const QPoint global = widget->mapToGlobal(QPoint(0, 0));
        // Qt hides a widget when its parent changes and its position then counts in the new
        // parent, so place and visibility are both set again.
        widget->setParent(parent);
        widget->move(parent->mapFromGlobal(global));
        widget->setVisible(IsVisible());
    }
}

// ---- Keys ----------------------------------------------------------------------------------------

namespace {

int QtKeyFor(char character)
{
    // The cast keeps character codes above 127 from turning negative where char is signed.
    switch (static_cast<uint8_t>(character)) {
    case kLeftArrowCharCode: return Qt::Key_Left;
    case kRightArrowCharCode: return Qt::Key_Right;
    case kUpArrowCharCode: return Qt::Key_Up;
    case kDownArrowCharCode: return Qt::Key_Down;
    case kHomeCharCode: return Qt::Key_Home;
    case kEndCharCode: return Qt::Key_End;
    case kEscapeCharCode: return Qt::Key_Escape;
    case kBackspaceCharCode: return Qt::Key_Backspace;
    // Qt names letter keys by their capitals, so 'a' (97) becomes 65, which is Qt::Key_A.
    default: return QChar(static_cast<uint8_t>(character)).toUpper().unicode();
    }
}

Qt::KeyboardModifiers QtModifiersFor(uint16_t modifiers)
{
    Qt::KeyboardModifiers qt;
    if (modifiers & shiftKey)
        qt |= Qt::ShiftModifier;
    // The Command key is passed on as Qt's Control modifier, which Qt shortcuts are written for.
    if (modifiers & cmdKey)
        qt |= Qt::ControlModifier;
    if (modifiers & optionKey)
        qt |= Qt::AltModifier;
    return qt;
}

}  // namespace

void CControl::HandleControlKey(uint8_t, char character, int16_t modifiers)
{
    if (fControl == nullptr)
        return;
    const int key = QtKeyFor(character);
    const Qt::KeyboardModifiers qtModifiers = QtModifiersFor(uint16_t(modifiers));
    const uint8_t code = static_cast<uint8_t>(character);
    // Only printable ASCII carries text: 'a' is sent with "a", while an arrow or Backspace gets an
    // empty string and acts by its key code alone.
    const QString text = code >= 32 && code < 127 ? QString(QChar(code)) : QString();
    QKeyEvent press(QEvent::KeyPress, key, qtModifiers, text);
    // sendEvent delivers at once and does not take ownership, so the events can live on the stack.
    QCoreApplication::sendEvent(fControl, &press);
    QKeyEvent release(QEvent::KeyRelease, key, qtModifiers, text);
    QCoreApplication::sendEvent(fControl, &release);
}

void CControl::DoKeyDown(char character, uint8_t keyCode, const EventRecord& event)
{
    // Enter (3), Tab (9) and Return (13) are kept from the widget and go to the base pane, as do
    // the keys of a control that takes no Tab focus.
    if (SupportsKeyboardFocus() && character != 3 && character != 9 && character != 13)
        HandleControlKey(keyCode, character, int16_t(event.modifiers));
    CPane::DoKeyDown(character, keyCode, event);
}

void CControl::DoAutoKey(char character, uint8_t keyCode, const EventRecord& event)
{
    // A repeated key is handled as a new key down, so the widget sees a full press and release for
    // each repeat.
    DoKeyDown(character, keyCode, event);
}

void CControl::DoKeyUp(char character, uint8_t keyCode, const EventRecord& event)
{
    CPane::DoKeyUp(character, keyCode, event);
}

// ---- Visibility and activation -------------------------------------------------------------------

void CControl::Show()
{
    if (IsVisible())
        return;
    Prepare();
    CPane::Show();
    // Applies the new visibility, but the widget stays hidden while fHiddenByForm is set.
    SyncWidget();
    ForceNextPrepare();
}

void CControl::Hide()
{
    if (!IsVisible())
        return;
    HideSelf();
    CPane::Hide();
}

void CControl::HideSelf()
{
    // Hides the widget alone and leaves the pane's own flags to the callers, Hide and SuperHide.
    Prepare();
    if (fControl != nullptr)
        fControl->setVisible(false);
    ForceNextPrepare();
}

void CControl::SuperHide()
{
    CPane::SuperHide();
    // Without this flag the next SyncWidget, for example after a SetValue, would bring the widget
    // back.
    fHiddenByForm = true;
    HideSelf();
}

void CControl::SuperShow()
{
    CPane::SuperShow();
    // Lowered before the sync, which reads it. A pane that was hidden by itself stays hidden,
    // since IsVisible is checked too.
    fHiddenByForm = false;
    SyncWidget();
}

namespace {

// A window's own activation passes through its panes; a control keeps its look then, as the desktop's
// controls do in a window behind.
bool WindowIsSwitching(const CPane& pane)
{
    const CWindow* window = pane.GetWindow();
    return window != nullptr && window->IsActivating();
}

}  // namespace

void CControl::Activate()
{
    if (PeekActive())
        return;
    CPane::Activate();
    // The pane's state has changed by now, but hilite and widget are left as they were.
    if (WindowIsSwitching(*this))
        return;
    ForceNextPrepare();
    Prepare();
    // Replaces the inactive hilite, which lets SyncWidget enable the widget again if fEnabled
    // allows it.
    HiliteControl(kControlNoPart);
    Refresh();
}

void CControl::Deactivate()
{
    if (!PeekActive())
        return;
    CPane::Deactivate();
    if (WindowIsSwitching(*this))
        return;
    ForceNextPrepare();
    Prepare();
    // The inactive part makes SyncWidget disable the widget, so the user cannot click it.
    HiliteControl(kControlInactivePart);
    Refresh();
}

void CControl::SetEnabled(bool enabled)
{
    CPane::SetEnabled(enabled);
    SyncWidget();
}

// ---- Clicks and drawing --------------------------------------------------------------------------

void CControl::DoClick(Point, int16_t, int32_t)
{
    // A click that the framework dispatches (the widget did not take it itself) is tracked at once.
    if (fControl == nullptr || !IsActive())
        return;
    // Same order as a real click on a button: the action procedure for the press, then the
    // finished click.
    RunAction(kControlButtonPart);
    DoGoodClick(kControlButtonPart);
}

void CControl::Draw(Rect*)
{
    // On screen the widget paints itself; into a page or a picture it is rendered where the pane is.
    QPainter* painter = CurrentPainter();
    if (painter == nullptr || fControl == nullptr || !IsPrinting())
        return;
    fControl->render(painter, QPoint(fFrame.left, fFrame.top), QRegion(), QWidget::DrawChildren);
}

void CControl::DrawAll(Rect* area)
{
    Prepare();
    Draw(area);
    if (IsPrinting())
        return;
    // Loops over a copy, so the iteration stays valid if drawing changes the list of subviews.
    // Subviews that are not panes are skipped.
    for (CView* subview : std::vector<CView*>(fSubviews)) {
        if (auto* pane = dynamic_cast<CPane*>(subview))
            pane->Draw(area);
    }
}
