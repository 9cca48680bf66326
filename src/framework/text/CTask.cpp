/*
 * Carries out, undoes and redoes edits and style changes on a text pane. An edit task records the
 * selection in ITextEditTask, which has to run before Do or DoTyping, then keeps two ranges up to
 * date: what the edit put in and what it took out. Undo and Redo swap these by deleting one range
 * and restoring the other. A style task saves the pane's attributes, applies its command, and
 * exchanges saved and current values at each undo or redo. Both kinds attach themselves to the
 * pane and skip their work once it has been detached.
 */
#include "framework/text/CTask.h"

#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/text/CAbstractText.h"
#include "framework/text/TextClipboard.h"

#include "platform/windowing/Events.h"

namespace {

constexpr uint8_t kForwardDeleteKeyCode = 117;
constexpr int16_t kStyleAttributes = doAll;

bool IsFaceCommand(int32_t command)
{
    return command >= cmdBold && command <= cmdExtend;
}

// The command's distance from cmdBold is the bit number: cmdBold gives 1 (kFaceBold), the next
// command 2 (kFaceItalic). Check with IsFaceCommand first, since a lower command would shift by a
// negative count.
int16_t FaceOf(int32_t command)
{
    return int16_t(1 << (command - cmdBold));
}

// A menu command is negative, with the menu ID above the low 16 bits of its magnitude: -196613
// belongs to menu 3, because 196613 / 65536 is 3 and the remaining 5 is dropped.
bool IsMenuItemOf(int32_t command, int16_t menuID)
{
    return command < 0 && (-command) / 65536 == menuID;
}

}  // namespace

// ---- Tasks -------------------------------------------------------------------------------------------

CTask::CTask(int16_t nameIndex) : fNameIndex(nameIndex)
{
    InstallWithApplication();
}

void CTask::ITask(int16_t nameIndex)
{
    fNameIndex = nameIndex;
    fUndone = false;
}

void CTask::InstallWithApplication()
{
    static bool sInstalled = false;
    if (sInstalled)
        return;
    sInstalled = true;
    SetTaskDisposer([](CTask* task) { delete task; });
    // The flag tells the task's state before the call, so an undone task is redone.
    SetTaskUndoer([](CTask* task, bool undone) {
        if (undone)
            task->Redo();
        else
            task->Undo();
    });
    SetTaskNamer([](const CTask* task) { return task->GetNameIndex(); });
}

// ---- Edit tasks --------------------------------------------------------------------------------------

CTextEditTask::CTextEditTask(CAbstractText* pane, int32_t command, int16_t firstIndex)
    : CTask(firstIndex > 0 ? int16_t(command == 0 ? firstIndex : firstIndex + command - 17) : 0), fPane(pane),
      fCommand(command)
{
    // Command 0 stands for typing and is named by firstIndex itself. Other commands are named by
    // firstIndex + command - 17, so firstIndex 10 with command 18 gives 11; a firstIndex of 0 or
    // less gives 0.
    fTyping = command == 0;
    // A copy leaves the text alone, so its undo and redo only exchange the clipboard.
    fChangesText = command != cmdCopy;
    fUsesClipboard = command == cmdCut || command == cmdCopy;
    fPane->AttachTask(this);
}

CTextEditTask::~CTextEditTask()
{
    if (fPane != nullptr)
        fPane->ForgetTask(this);
}

void CTextEditTask::ITextEditTask()
{
    int32_t start = 0;
    int32_t end = 0;
    fPane->GetSelection(&start, &end);
    for (Range& range : fRanges) {
        range.start = range.selStart = start;
        range.end = range.selEnd = end;
    }
    // The replaced text has to be copied now, because the edit removes it from the pane.
    SaveRange(kRangeReplaced);
    if (fUsesClipboard)
        fSavedClip = text_clipboard::Text();
}

void CTextEditTask::Do()
{
    if (fPane == nullptr)
        return;
    fPane->PerformEditCommand(fCommand);
    // The start still dates from ITextEditTask. If a paste over 5..8 leaves the caret at 15, the
    // done range becomes 5..15.
    Range& done = fRanges[kRangeDone];
    fPane->GetSelection(&done.selStart, &done.selEnd);
    done.end = done.selEnd;
    ReportChange(true);
}

void CTextEditTask::DoTyping(char character, uint8_t keyCode, const EventRecord& event)
{
    if (fPane == nullptr)
        return;
    fLastKey = event;
    if (uint8_t(character) == kBackspaceCharCode)
        DoBackspace();
    else if (keyCode == kForwardDeleteKeyCode)
        DoFwdDelete();
    else
        DoNormalChar(character);
    // Within a run the caret is where the typed text ends; a forward delete takes text after it,
    // which was there before, so the typed text keeps its end.
    if (fTyping) {
        Range& done = fRanges[kRangeDone];
        int32_t start = 0;
        int32_t end = 0;
        fPane->GetSelection(&start, &end);
        done.end = std::max(done.start, end);
    }
    ReportChange(true);
}

void CTextEditTask::DoNormalChar(char character)
{
    fPane->TypeChar(character, int16_t(fLastKey.modifiers));
}

// A backspace inside the typed run only removes typed text. At the start of the run it takes older
// text, which must be saved for undo: with "ab" before a run at 5, two backspaces make the
// replaced text "b", then "ab", and move both starts to 4, then 3.
void CTextEditTask::DoBackspace()
{
    int32_t start = 0;
    int32_t end = 0;
    fPane->GetSelection(&start, &end);
    Range& done = fRanges[kRangeDone];
    Range& replaced = fRanges[kRangeReplaced];
    if (start == end && start <= done.start) {
        int32_t at = start;
        const QString before = fPane->GetCharBefore(&at);
        if (!before.isEmpty()) {
            replaced.text = before + replaced.text.value_or(QString());
            done.start -= int32_t(before.size());
            replaced.start -= int32_t(before.size());
        }
    }
    fPane->TypeChar(char(kBackspaceCharCode), 0);
}

// Selects the character after the caret and lets the backspace delete it. The character was there
// before the run, so it joins the end of the replaced text; an existing selection is deleted as it
// stands.
void CTextEditTask::DoFwdDelete()
{
    int32_t start = 0;
    int32_t end = 0;
    fPane->GetSelection(&start, &end);
    if (start == end) {
        int32_t at = start;
        const QString after = fPane->GetCharAfter(&at);
        // At the end there is nothing after the caret: a backspace would take the character before it.
        if (after.isEmpty())
            return;
        Range& replaced = fRanges[kRangeReplaced];
        replaced.text = replaced.text.value_or(QString()) + after;
        replaced.end += int32_t(after.size());
        fPane->SetSelection(start, start + int32_t(after.size()), false);
    }
    fPane->TypeChar(char(kBackspaceCharCode), 0);
}

// Ends the run and notes the selection, which DoTyping does not record; Redo selects it again
// through RestoreRange.
void CTextEditTask::CancelTyping()
{
    fTyping = false;
    if (fPane != nullptr) {
        Range& done = fRanges[kRangeDone];
        fPane->GetSelection(&done.selStart, &done.selEnd);
    }
}

bool CTextEditTask::CanStillType() const
{
    return fTyping && !fUndone;
}

void CTextEditTask::SelectionChanged()
{
    // While undone, the done range must keep its selection for a later redo.
    if (!fUndone)
        CancelTyping();
}

void CTextEditTask::Undo()
{
    if (fPane == nullptr)
        return;
    if (fChangesText) {
        if (fTyping)
            CancelTyping();
        fPane->Prepare();
        // Redo needs the done text, so it is saved before it is deleted. If "hello" replaced "abc"
        // at 5..8, this saves and deletes 5..10, then puts "abc" back and selects 5..8.
        SaveRange(kRangeDone);
        DeleteRange(kRangeDone);
        // The replaced text is kept, as later undos and the redo of a cut or copy use it again.
        RestoreRange(kRangeReplaced, false);
    }
    fUndone = true;
    if (fUsesClipboard)
        StoreToClip(kClipSaved);
    ReportChange(false);
}

void CTextEditTask::Redo()
{
    if (fPane == nullptr)
        return;
    fUndone = false;
    // Redone typing can be continued as the same run.
    fTyping = fCommand == 0;
    if (fChangesText) {
        fPane->Prepare();
        DeleteRange(kRangeReplaced);
        // The done text can be dropped here because the next Undo saves it afresh.
        RestoreRange(kRangeDone, true);
    }
    if (fUsesClipboard)
        StoreToClip(kClipRange);
    ReportChange(true);
}

void CTextEditTask::SaveRange(tRangeSelector range)
{
    Range& r = fRanges[range];
    r.text = fPane->CopyTextRange(r.start, r.end);
}

void CTextEditTask::DeleteRange(tRangeSelector range)
{
    const Range& r = fRanges[range];
    fPane->SetSelection(r.start, r.end, true);
    fPane->PerformEditCommand(cmdClear);
}

// Expects the other range to be deleted already, so that the text goes in at the bare start. The
// selection is set last because its offsets count the inserted text.
void CTextEditTask::RestoreRange(tRangeSelector range, bool disposeAfter)
{
    Range& r = fRanges[range];
    fPane->SetSelection(r.start, r.start, true);
    if (r.text && !r.text->isEmpty())
        fPane->InsertTextPtr(*r.text, false);
    fPane->SetSelection(r.selStart, r.selEnd, true);
    if (disposeAfter)
        r.text.reset();
}

void CTextEditTask::StoreToClip(tClipSelector selector)
{
    // What was cut or copied is the replaced text. If the clipboard held no text before,
    // fSavedClip is empty and Put clears the clipboard.
    text_clipboard::Put(selector == kClipSaved ? fSavedClip : fRanges[kRangeReplaced].text);
}

void CTextEditTask::ReportChange(bool isDo)
{
    if (fPane == nullptr)
        return;
    // The record lives only for the duration of the broadcast, so a receiver must copy what it
    // wants to keep.
    ChangeRecord record{fRanges[kRangeDone], fRanges[kRangeReplaced], isDo};
    fPane->BroadcastChange(kTextChanged, &record);
}

// ---- Style tasks -------------------------------------------------------------------------------------

CTextStyleTask::CTextStyleTask(CAbstractText* pane, int32_t command, int16_t nameIndex)
    : CTask(nameIndex), fPane(pane), fCommand(command)
{
    fPane->AttachTask(this);
}

CTextStyleTask::~CTextStyleTask()
{
    if (fPane != nullptr)
        fPane->ForgetTask(this);
}

void CTextStyleTask::SaveStyle()
{
    int16_t mode = kStyleAttributes;
    fPane->GetTextStyle(&mode, &fSavedStyle);
}

void CTextStyleTask::Do()
{
    if (fPane == nullptr)
        return;
    // The old values have to be read before ApplyCommand overwrites them.
    SaveStyle();
    fSavedAlign = fPane->GetAlignCmd();
    fSavedSpacing = fPane->GetSpacingCmd();
    ApplyCommand();
}

// Each branch that changes the pane sets its bit in fWhatChanged, and RestoreStyle touches only
// those attributes. A command that fits no branch changes nothing, so its undo restores nothing.
void CTextStyleTask::ApplyCommand()
{
    if (fCommand == cmdPlain) {
        fPane->SetFontStyle(0);
        fWhatChanged |= kChangedFace;
    } else if (IsFaceCommand(fCommand)) {
        fPane->SetFontStyle(FaceOf(fCommand));
        fWhatChanged |= kChangedFace;
    } else if (fCommand >= cmdAlignLeft && fCommand <= cmdAlignRight) {
        fPane->SetAlignCmd(fCommand);
        fWhatChanged |= kChangedAlignment;
    } else if (fCommand >= cmdSingleSpace && fCommand <= cmdDoubleSpace) {
        fPane->SetSpacingCmd(fCommand);
        fWhatChanged |= kChangedSpacing;
    } else if (IsMenuItemOf(fCommand, kFontMenuID) && gBartender != nullptr) {
        fPane->SetFontName(gBartender->GetCmdText(fCommand));
        fWhatChanged |= kChangedFont;
    } else if (IsMenuItemOf(fCommand, kSizeMenuID) && gBartender != nullptr) {
        bool ok = false;
        // The size is the menu item's text: "12" gives 12, while an item that is not a positive
        // number leaves the pane as it was.
        const int size = gBartender->GetCmdText(fCommand).Ref().trimmed().toInt(&ok);
        if (ok && size > 0) {
            fPane->SetFontSize(int16_t(size));
            fWhatChanged |= kChangedSize;
        }
    }
}

void CTextStyleTask::RestoreStyle()
{
    if (fWhatChanged & kChangedFont)
        fPane->SetFontNumber(fSavedStyle.font);
    if (fWhatChanged & kChangedFace) {
        // A face command is a toggle, so applying it again undoes it; plain puts the old face back.
        if (IsFaceCommand(fCommand))
            fPane->SetFontStyle(FaceOf(fCommand));
        else
            fPane->SetFontStyle(fSavedStyle.face);
    }
    if (fWhatChanged & kChangedSize)
        fPane->SetFontSize(fSavedStyle.size);
    if (fWhatChanged & kChangedAlignment) {
        // Alignment and spacing are not part of TextStyle, so they are exchanged here, while Undo
        // exchanges the rest.
        const int32_t current = fPane->GetAlignCmd();
        fPane->SetAlignCmd(fSavedAlign);
        fSavedAlign = current;
    }
    if (fWhatChanged & kChangedSpacing) {
        const int32_t current = fPane->GetSpacingCmd();
        fPane->SetSpacingCmd(fSavedSpacing);
        fSavedSpacing = current;
    }
}

// Serves as redo too, since CTask::Redo calls it. After a change from size 12 to 18, the first
// call sets 12 and keeps 18, and the next sets 18 and keeps 12.
void CTextStyleTask::Undo()
{
    if (fPane == nullptr)
        return;
    fPane->Prepare();
    TextStyle current;
    int16_t mode = kStyleAttributes;
    fPane->GetTextStyle(&mode, &current);
    RestoreStyle();
    // Assigned only now because RestoreStyle still reads the old values.
    fSavedStyle = current;
    CTask::Undo();
}
