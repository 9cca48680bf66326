/*
 * Runs a widget as a sheet and waits for its answer in a nested event loop. Handlers on the sheet
 * turn button commands and letter keys into an answer, another keeps the parent from closing, and
 * SheetRun deactivates the parent and menu bar for that time. A sheet that is closed, destroyed or
 * cut short by a stop signal counts as cancelled. PostMessage builds a message box and sends it
 * down the same path.
 */
#include "platform/windowing/Sheets.h"

#include "core/LException.h"
#include "platform/MainLoop.h"
#include "platform/windowing/Answering.h"
#include "platform/windowing/EventHandlers.h"
#include "platform/windowing/ModalLoops.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <utility>

namespace {

ISheetHost* sHost = nullptr;

// Disabled buttons are passed over, so a letter key cannot trigger a choice that the mouse could
// not.
QAbstractButton* ButtonWithCommand(QWidget* sheet, uint32_t command)
{
    for (QAbstractButton* button : sheet->findChildren<QAbstractButton*>())
        if (GetControlCommand(button) == command && button->isEnabled())
            return button;
    return nullptr;
}

// Entry n - 1 is the command of item n, which is how the slots of a tKeyMapping are turned into
// buttons.
constexpr uint32_t kItemCommands[] = {kHICommandOK, kHICommandCancel, kHICommandOther};

// Undoes what running a sheet did to its parent and the menu bar, also when the run fails.
class SheetRun {
public:
    SheetRun(QWidget* sheet, QWidget* parent) : fSheet(sheet), fParent(parent)
    {
        if (sHost != nullptr && fParent != nullptr)
            sHost->DeactivateWindow(fParent);
        // The flags record what was really done, so the destructor undoes no more than that even
        // if a host was set in the meantime.
        fHostDeactivated = sHost != nullptr && fParent != nullptr;
        if (sHost != nullptr)
            sHost->DisableMenuBar();
        fMenuDisabled = sHost != nullptr;
    }

    ~SheetRun()
    {
        // The sheet is hidden before the parent is activated, so that it no longer stands in
        // front.
        if (fSheet != nullptr)
            fSheet->hide();
        if (fMenuDisabled && sHost != nullptr)
            sHost->RestoreMenuBar();
        if (fHostDeactivated && sHost != nullptr && fParent != nullptr)
            sHost->ActivateWindow(fParent);
        if (fParent != nullptr)
            fParent->activateWindow();
    }

    SheetRun(const SheetRun&) = delete;
    SheetRun& operator=(const SheetRun&) = delete;

private:
    // Both widgets may be deleted while the sheet runs; a QPointer then turns null and its step is
    // skipped.
    QPointer<QWidget> fSheet;
    QPointer<QWidget> fParent;
    bool fHostDeactivated = false;
    bool fMenuDisabled = false;
};

}  // namespace

ISheetHost* SetSheetHost(ISheetHost* host)
{
    return std::exchange(sHost, host);
}

// Gives each button its first letter as a key, in the slot of its place in the list plus one; 0
// means no key. The default and cancel items get none. With OK as default, Cancel as cancel item
// and "Don't Save" third, only slot 3 is filled, with 'D'.
tKeyMapping CreateKeyMapping(const std::vector<tAlertItemInfo>& buttons, int16_t defaultItem,
                             int16_t cancelItem)
{
    tKeyMapping keys{};
    for (size_t i = 0; i < buttons.size() && i + 1 < keys.size(); ++i) {
        const tAlertItemInfo& button = buttons[i];
        if (button.itemNumber == defaultItem || button.itemNumber == cancelItem ||
            button.text.Ref().isEmpty())
            continue;
        const char16_t first = button.text.Ref().at(0).unicode();
        // A slot holds one byte, so a character above 0xFF gets no key.
        if (first > 0xFF)
            continue;
        keys[i + 1] = uint8_t(first >= u'a' && first <= u'z' ? first - u'a' + u'A' : first);
    }
    return keys;
}

int16_t USheets::RunModalSheetWindow(QWidget* sheet, const tKeyMapping* keys, WindowRef parent)
{
    if (sheet == nullptr)
        LException::Throw(-50);
    // Without a given parent the front window is taken, unless that is the sheet itself, which
    // cannot be its own parent.
    if (parent == nullptr)
        parent = platform::FrontWindow();
    if (parent == sheet)
        parent = nullptr;

    // 0 means that no answer has come yet. The handlers below set it by reference while events are
    // handled, so they must stay alive until the loop is over.
    int16_t answer = 0;
    const EventTypeSpec commandType{kEventClassCommand, kEventCommandProcess};
    LEventHandlerFunctor commands(sheet, 1, &commandType, [&](EventHandlerCallRef, EventRef event) {
        switch (event->command.commandID) {
        case kHICommandOK: answer = kSheetDefault; break;
        case kHICommandCancel: answer = kSheetCancel; break;
        case kHICommandOther: answer = kSheetOther; break;
        default: return eventNotHandledErr;
        }
        // Hiding the sheet is not taken for a cancel, because the answer is already set when the
        // loop looks at it.
        sheet->hide();
        return noErr;
    });
    const EventTypeSpec keyType{kEventClassKeyboard, kEventRawKeyDown};
    LEventHandlerFunctor letters(sheet, 1, &keyType, [&](EventHandlerCallRef, EventRef event) {
        const auto* key = static_cast<const QKeyEvent*>(event->qtEvent);
        if (keys == nullptr || key == nullptr || key->text().size() != 1)
            return eventNotHandledErr;
        // Upper case on both sides: 'd' and 'D' both match a slot holding 'D'.
        const QChar letter = key->text().at(0).toUpper();
        for (size_t item = 1; item <= 3; ++item)
            if ((*keys)[item] != 0 && letter.unicode() == (*keys)[item])
                if (QAbstractButton* button = ButtonWithCommand(sheet, kItemCommands[item - 1])) {
                    button->click();
                    return noErr;
                }
        // Unmatched keys stay unhandled, so the sheet's own controls still get them.
        return eventNotHandledErr;
    });
    // The parent keeps its close box, but closing it waits for the sheet's answer.
    std::unique_ptr<LEventHandlerFunctor> closeGuard;
    if (parent != nullptr) {
        const EventTypeSpec closeType{kEventClassWindow, kEventWindowClose};
        closeGuard = std::make_unique<LEventHandlerFunctor>(parent, 1, &closeType,
                                                            [](EventHandlerCallRef, EventRef event) {
                                                                // Ignoring a QCloseEvent keeps the window open, and
                                                                // noErr reports the event as handled.
                                                                if (event->qtEvent != nullptr)
                                                                    event->qtEvent->ignore();
                                                                return noErr;
                                                            });
    }

    if (parent != nullptr)
        platform::MakeTopLevel(sheet, platform::WindowKind::kSheet, parent);
    else
        platform::MakeTopLevel(sheet, platform::WindowKind::kModal);
    // Declared after the handlers and so destroyed before them: the parent is still guarded
    // against closing while it is being reactivated.
    const SheetRun run(sheet, parent);
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
    // Offered once the sheet is visible and before the loop starts, so that an answerer has a live
    // sheet to act on.
    OfferToAnswerer(sheet, ModalRequest{ModalKind::kSheet, sheet->windowTitle(), QString(), parent});
    // Handling events can delete the sheet; this pointer then turns null and the raw one is not
    // touched again.
    QPointer<QWidget> alive(sheet);
    while (answer == 0) {
        // Told to end, the program has nobody to answer the sheet: it ends as by its Cancel.
        if (platform::ModalLoopsEnd()) {
            sheet->hide();
            answer = kSheetCancel;
            break;
        }
        platform::WaitForEvents(100);
        // Closed by the window manager or Escape: the same as Cancel.
        if (alive == nullptr || (answer == 0 && !sheet->isVisible()))
            answer = answer == 0 ? kSheetCancel : answer;
    }
    return answer;
}

void USheets::PostMessage(const TCFString& message, WindowRef window, int16_t alertType,
                          const TCFString* explanation)
{
    QMessageBox box(window != nullptr ? window : platform::FrontWindow());
    // An alert type other than these three shows no icon.
    box.setIcon(alertType == kAlertStopAlert      ? QMessageBox::Critical
                : alertType == kAlertCautionAlert ? QMessageBox::Warning
                : alertType == kAlertNoteAlert    ? QMessageBox::Information
                                                  : QMessageBox::NoIcon);
    box.setText(message.Ref());
    if (explanation != nullptr)
        box.setInformativeText(explanation->Ref());
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    // The sheet's loop knows buttons by their command, so the box's OK needs one to end it.
    SetControlCommand(ok, kHICommandOK);
    box.setDefaultButton(ok);
    // The box lives on the stack, which is enough as the call returns only after the sheet has
    // ended. Its answer is dropped, since OK is the sole choice.
    RunModalSheetWindow(&box, nullptr, window);
}

QWidget* USheets::GetAttachedSheet(WindowRef window)
{
    if (window == nullptr)
        return nullptr;
    // Only direct children that are windows and visible count, so a sheet that has been hidden is
    // no longer attached.
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow() && child->isVisible() &&
            platform::GetWindowKind(child) == platform::WindowKind::kSheet)
            return child;
    return nullptr;
}

bool USheets::DoesWindowHaveSheetAttached(WindowRef window)
{
    return GetAttachedSheet(window) != nullptr;
}
