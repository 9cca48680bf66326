/*
 * Implements the engine-independent half of an editable text pane, while storage, layout,
 * selection and styling sit behind pure virtual methods that a subclass supplies. Keys reach
 * DoKeyDown, which gathers them into one typing task, and Edit and style commands reach DoCommand,
 * which makes a task for each. A new task is recorded as fLastTask, announced to the application
 * and only then performed, because failure handling relies on that order. The application owns the
 * tasks, and the pane keeps plain pointers that ForgetTask clears. fFlags and the wants-clicks
 * setting decide which keys, commands and menu items are accepted.
 */
#include "framework/text/CAbstractText.h"

#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/text/CTask.h"
#include "framework/text/TextClipboard.h"
#include "framework/views/CScrollPane.h"

#include "core/Failure.h"
#include "platform/ByteStream.h"
#include "platform/windowing/Events.h"
#include "platform/windowing/Graphics.h"

#include <QApplication>

// Edit tasks receive this index unchanged, while style tasks add kStyleTaskOffset when it is
// positive. With 100 an edit task gets 100 and a style task 105; with 0 both get 0.
int16_t CAbstractText::cFirstTaskIndex = 0;

namespace {

constexpr size_t kPanoramaTemplateSize = 38;
constexpr uint8_t kArrowFirstKeyCode = 123;
constexpr uint8_t kArrowLastKeyCode = 126;
constexpr uint8_t kForwardDeleteKeyCode = 117;
constexpr int16_t kStyleTaskOffset = 5;

// The first characters of a text that fit `limit` bytes of the default encoding, whole characters only.
QString FitBytes(const QString& text, int32_t limit)
{
    // The text makes a round trip through the encoded form, so the limit counts bytes and not
    // QString units: a text with characters of several bytes is cut after fewer than `limit`
    // characters.
    std::vector<char> buffer(size_t(limit) + 1);
    return TCFString(TCFString(text).UTF8(limit, buffer.data())).Ref();
}

}  // namespace

CAbstractText::CAbstractText() = default;

CAbstractText::~CAbstractText()
{
    // The tasks belong to the application and may outlive the pane; from now on they do nothing.
    for (CTask* task : fTasks) {
        // The loop walks fTasks itself, so DetachPane must not call back into ForgetTask, which
        // erases from the same vector.
        if (auto* edit = dynamic_cast<CTextEditTask*>(task))
            edit->DetachPane();
        else if (auto* style = dynamic_cast<CTextStyleTask*>(task))
            style->DetachPane();
    }
    // The gopher is a global plain pointer, so it moves on to the supervisor before this object is
    // gone; otherwise the next key would go to a destroyed pane.
    if (gGopher == this)
        gGopher = GetSupervisor();
}

// Sets up a pane from code, not from a template. Editable and stylable keep the values fFlags was
// constructed with, both on, and Specify changes them later.
void CAbstractText::IAbstractText(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                                  int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing,
                                  int16_t lineWidth)
{
    IPanorama(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
    fLineWidth = lineWidth;
    fFlags &= uint8_t(~kHorizontalScrollFlag);
    SetWantsClicks(true);
    SetCanBeGopher(true);
}

void CAbstractText::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    CPanorama::IViewTemp(enclosure, supervisor, data, length);
    platform::BigEndianReader in(std::span<const uint8_t>(data, length));
    // Four 16-bit fields follow the panorama's 38 bytes, so anything under 46 bytes is refused
    // before the reader runs past the end.
    if (length < kPanoramaTemplateSize + 8)
        Fail(kErrParam);
    in.Seek(kPanoramaTemplateSize);
    fLineWidth = in.S16();
    const uint16_t flags = in.U16();
    const bool editable = in.U16() != 0;
    const bool stylable = in.U16() != 0;
    // Only the four flags that the template describes are cleared, so kFixedLineHeightsFlag
    // survives. Template flags of 3 then turn on both whole lines and horizontal scrolling.
    fFlags = uint8_t(fFlags & ~(kWholeLinesFlag | kHorizontalScrollFlag | kEditableFlag | kStylableFlag));
    if (flags & 1)
        fFlags |= kWholeLinesFlag;
    if (flags & 2)
        fFlags |= kHorizontalScrollFlag;
    if (editable)
        fFlags |= kEditableFlag;
    if (stylable)
        fFlags |= kStylableFlag;
    // Runs after the base has read its part of the template: a pane that takes no clicks cannot
    // become the gopher either.
    SetCanBeGopher(GetWantsClicks());
}

// ---- Content -----------------------------------------------------------------------------------------

void CAbstractText::SetTextString(const TCFString& text)
{
    SetTextPtr(FitBytes(text.Ref(), kMaxTextStringBytes));
}

// Goes through GetTextRange, so a longer text comes back cut to kMaxTextStringBytes.
TCFString CAbstractText::GetTextString() const
{
    return GetTextRange(0, GetLength());
}

TCFString CAbstractText::GetTextRange(int32_t start, int32_t end) const
{
    // An end past the text is pulled back to its length, while a negative start or an empty or
    // reversed range gives an empty string. In a text of 10 units, 8 to 50 yields the last two and
    // 10 to 50 yields nothing.
    end = std::min(end, GetLength());
    if (start < 0 || end <= start)
        return TCFString();
    return TCFString(FitBytes(CopyTextRange(start, end), kMaxTextStringBytes));
}

void CAbstractText::InsertTextString(const TCFString& text, bool redraw)
{
    InsertTextPtr(FitBytes(text.Ref(), kMaxTextStringBytes), redraw);
}

void CAbstractText::CheckInsertion(int32_t count, bool useSelection) const
{
    int32_t start = 0;
    int32_t end = 0;
    GetSelection(&start, &end);
    // The sum is 64-bit so that a huge count cannot wrap round and pass. With 31990 units, 20 of
    // them selected, inserting 25 gives 31995 and passes when the selection is replaced, but 32015
    // and fails when it is not. Exactly 32000 is still allowed.
    const int64_t after = int64_t(GetLength()) + count - (useSelection ? end - start : 0);
    if (after > kMaxTextLength)
        Failure(kErrParam, kTextTooLongMessage);
}

QString CAbstractText::GetCharBefore(int32_t* offset) const
{
    if (*offset <= 0)
        return QString();
    // Two units are fetched because the character may be a surrogate pair. With a pair at 3 and 4,
    // an offset of 5 returns both units and moves to 3; in any other case one unit is returned and
    // the offset drops by one. At offset 0 nothing is returned or moved.
    const QString before = CopyTextRange(std::max(0, *offset - 2), *offset);
    const qsizetype length =
        before.size() == 2 && before[1].isLowSurrogate() && before[0].isHighSurrogate() ? 2 : 1;
    *offset -= int32_t(length);
    return before.right(length);
}

QString CAbstractText::GetCharAfter(int32_t* offset) const
{
    if (*offset >= GetLength())
        return QString();
    const QString after = CopyTextRange(*offset, std::min(GetLength(), *offset + 2));
    const qsizetype length =
        after.size() == 2 && after[0].isHighSurrogate() && after[1].isLowSurrogate() ? 2 : 1;
    return after.left(length);
}

// ---- Specification -----------------------------------------------------------------------------------

void CAbstractText::Specify(bool editable, bool selectable, bool stylable)
{
    // Both flags are cleared first and come back only with selectable, so Specify(true, false,
    // true) leaves the pane neither editable nor stylable. SpecificationChanged comes last, so
    // that an override reads the new state.
    fFlags = uint8_t(fFlags & ~(kEditableFlag | kStylableFlag));
    if (selectable && editable)
        fFlags |= kEditableFlag;
    if (selectable && stylable)
        fFlags |= kStylableFlag;
    SetWantsClicks(selectable);
    SetCanBeGopher(selectable);
    SpecificationChanged();
}

void CAbstractText::GetSpecification(bool* editable, bool* selectable, bool* stylable) const
{
    *editable = IsEditable();
    *selectable = IsSelectable();
    *stylable = IsStylable();
}

void CAbstractText::SetFontName(const TCFString& name)
{
    const int16_t font = GetFontNumber(name.Ref());
    // A negative number means that the name matched no font, and the current font then stays.
    if (font >= 0)
        SetFontNumber(font);
}

void CAbstractText::SetHorizontalScroll(bool scroll)
{
    if (scroll)
        fFlags |= kHorizontalScrollFlag;
    else
        fFlags &= uint8_t(~kHorizontalScrollFlag);
}

void CAbstractText::SetWholeLines(bool whole)
{
    if (whole)
        fFlags |= kWholeLinesFlag;
    else
        fFlags &= uint8_t(~kWholeLinesFlag);
    CalcAperture();
}

// ---- Selection and tasks -----------------------------------------------------------------------------

void CAbstractText::SelectionChanged()
{
    BroadcastChange(kTextSelectionChanged, nullptr);
    // The typing task hears of each change too, since a moved caret can end the run of keys it
    // collects.
    if (fTypingTask != nullptr)
        fTypingTask->SelectionChanged();
}

void CAbstractText::SelectAll(bool redraw)
{
    SetSelection(0, GetLength(), redraw);
}

CTextEditTask* CAbstractText::MakeEditTask(int32_t command)
{
    // The unique_ptr frees the task if ITextEditTask throws. After release the caller holds a
    // plain pointer and must hand it to the application through Notify or NotifyClean.
    auto task = std::make_unique<CTextEditTask>(this, command, cFirstTaskIndex);
    task->ITextEditTask();
    return task.release();
}

CTextStyleTask* CAbstractText::MakeStyleTask(int32_t command)
{
    const int16_t index = cFirstTaskIndex > 0 ? int16_t(cFirstTaskIndex + kStyleTaskOffset) : 0;
    return new CTextStyleTask(this, command, index);
}

void CAbstractText::AttachTask(CTask* task)
{
    fTasks.push_back(task);
}

// Clears every pointer the pane holds to the task, so that none dangles once the task is deleted.
void CAbstractText::ForgetTask(CTask* task)
{
    std::erase(fTasks, task);
    if (fTypingTask == task)
        fTypingTask = nullptr;
    if (fLastTask == task)
        fLastTask = nullptr;
}

void CAbstractText::DropTypingTask()
{
    // The next key that edits finds no typing task and starts a new one, so typing after a command
    // is undone separately from typing before it.
    fTypingTask = nullptr;
}

bool CAbstractText::IsEditCommand(int32_t command)
{
    return command == cmdCut || command == cmdCopy || command == cmdPaste || command == cmdClear;
}

bool CAbstractText::IsStyleCommand(int32_t command) const
{
    if ((command >= cmdPlain && command <= cmdExtend) ||
        (command >= cmdAlignLeft && command <= cmdAlignRight) ||
        (command >= cmdSingleSpace && command <= cmdDoubleSpace))
        return true;
    // Font and size items arrive as negative commands with the menu number in the upper 16 bits of
    // the magnitude. For -655363, 655363 / 65536 is 10, the Font menu, and the remainder 3 is the
    // item.
    if (command < 0) {
        const int32_t menu = (-command) / 65536;
        return menu == kFontMenuID || menu == kSizeMenuID;
    }
    return false;
}

// ---- Keys and commands -------------------------------------------------------------------------------

void CAbstractText::DoKeyDown(char character, uint8_t keyCode, const EventRecord& event)
{
    if ((event.modifiers & cmdKey) != 0 || keyCode == kHomeKey || keyCode == kPageUpKey ||
        keyCode == kPageDownKey) {
        CPanorama::DoKeyDown(character, keyCode, event);
        return;
    }
    // The End key goes to the panorama only when there is a scroll pane; in either case it is used
    // up here and never typed as a character.
    if (keyCode == kEndKey) {
        if (fScrollPane != nullptr)
            CPanorama::DoKeyDown(character, keyCode, event);
        return;
    }
    // Arrows move the caret without making a task, so they are not undoable. This test must stay
    // ahead of the typing code below, which would record them as edits.
    if (keyCode >= kArrowFirstKeyCode && keyCode <= kArrowLastKeyCode) {
        if (IsEditable()) {
            TypeChar(character, int16_t(event.modifiers));
            SelectionChanged();
        }
        return;
    }
    if (!IsEditable())
        return;
    // A forward delete with nothing after the caret changes nothing and is no task.
    int32_t start = 0;
    int32_t end = 0;
    GetSelection(&start, &end);
    if (keyCode == kForwardDeleteKeyCode && start == end && end >= GetLength())
        return;
    if (fTypingTask != nullptr && !fTypingTask->CanStillType()) {
        fTypingTask = nullptr;
        Notify(nullptr);
    }
    // One task serves a whole run of keys, and only the first key creates and announces it.
    // fTypingTask is set after Notify returns, so a Notify that throws leaves no half-announced
    // typing task to receive later keys.
    if (fTypingTask == nullptr) {
        CTextEditTask* task = MakeEditTask(0);
        fLastTask = task;
        Notify(task);
        fTypingTask = task;
    }
    fTypingTask->DoTyping(character, keyCode, event);
}

void CAbstractText::DoAutoKey(char character, uint8_t keyCode, const EventRecord& event)
{
    if ((event.modifiers & cmdKey) != 0)
        return;
    DoKeyDown(character, keyCode, event);
}

void CAbstractText::DoCommand(int32_t command)
{
    if (IsEditCommand(command)) {
        // Copy is let through in a read-only pane because it leaves the text alone; cut, paste and
        // clear only beep.
        if (!IsEditable() && command != cmdCopy) {
            QApplication::beep();
            return;
        }
        DropTypingTask();
        CTextEditTask* task = MakeEditTask(command);
        // Must be set before DoTask, which withdraws a failed task only if it is still the last
        // one.
        fLastTask = task;
        if (command == cmdCopy)
            NotifyClean(task);
        else
            Notify(task);
        DoTask(task);
        return;
    }
    if (command == cmdSelectAll) {
        Prepare();
        SelectAll(true);
        SelectionChanged();
        return;
    }
    if (IsStyleCommand(command)) {
        if (!IsStylable())
            return;
        DropTypingTask();
        CTextStyleTask* task = MakeStyleTask(command);
        fLastTask = task;
        Notify(task);
        DoTask(task);
        return;
    }
    CPanorama::DoCommand(command);
}

void CAbstractText::DoTask(CTask* task)
{
    try {
        task->Do();
    } catch (...) {
        // A command refused before it changed anything leaves nothing to undo.
        if (fLastTask == task) {
            fLastTask = nullptr;
            NotifyClean(nullptr);
        }
        throw;
    }
}

int32_t CAbstractText::FontMenuCommand(int16_t font)
{
    if (font != fLastFont && gBartender != nullptr) {
        fLastFont = font;
        const int16_t item = gBartender->FindItemText(kFontMenuID, TCFString(GetFontName(font)));
        // A font that the menu does not list is remembered as command 0, which UpdateMenus takes
        // as nothing to check.
        fLastFontCmd = item > 0 ? MenuItemCommand(kFontMenuID, item) : 0;
    }
    return fLastFontCmd;
}

int32_t CAbstractText::SizeMenuCommand(int16_t size)
{
    // Size 0 stands for the application font's size and is replaced before the lookup, so the menu
    // marks the actual number.
    if (size == 0)
        size = int16_t(QApplication::font().pointSize());
    if (size != fLastSize && gBartender != nullptr) {
        fLastSize = size;
        const int16_t item = gBartender->FindItemText(kSizeMenuID, TCFString(QString::number(size)));
        fLastSizeCmd = item > 0 ? MenuItemCommand(kSizeMenuID, item) : 0;
    }
    return fLastSizeCmd;
}

void CAbstractText::UpdateMenus()
{
    CPanorama::UpdateMenus();
    if (gBartender == nullptr)
        return;
    if (GetWantsClicks())
        gBartender->EnableCmd(cmdSelectAll);
    int32_t start = 0;
    int32_t end = 0;
    GetSelection(&start, &end);
    if (start != end) {
        gBartender->EnableCmd(cmdCopy);
        if (IsEditable()) {
            gBartender->EnableCmd(cmdCut);
            gBartender->EnableCmd(cmdClear);
        }
    }
    if (IsEditable()) {
        const auto text = text_clipboard::Text();
        if (text && !text->isEmpty())
            gBartender->EnableCmd(cmdPaste);
    }
    if (!IsStylable())
        return;
    // mode goes in as the attributes asked for and comes back with those uniform over the
    // selection. A selection in two sizes loses doSize, and no size is then checked.
    int16_t mode = doFont | doFace | doSize;
    TextStyle style;
    GetTextStyle(&mode, &style);
    for (int32_t command = cmdPlain; command <= cmdExtend; ++command)
        gBartender->EnableCmd(command);
    for (int32_t command :
         {cmdAlignLeft, cmdAlignCenter, cmdAlignRight, cmdSingleSpace, cmdOneHalfSpace, cmdDoubleSpace}) {
        gBartender->EnableCmd(command);
        gBartender->CheckMarkCmd(command, command == GetAlignCmd() || command == GetSpacingCmd());
    }
    if (mode & doFont)
        if (const int32_t command = FontMenuCommand(style.font))
            gBartender->CheckMarkCmd(command, true);
    if (mode & doSize)
        if (const int32_t command = SizeMenuCommand(style.size))
            gBartender->CheckMarkCmd(command, true);
    if (mode & doFace) {
        gBartender->CheckMarkCmd(cmdPlain, style.face == 0);
        // Face bits follow the order of the commands from cmdBold: a face of 3 checks cmdBold and
        // the command after it, and only a face of 0 checks cmdPlain.
        for (int32_t command = cmdBold; command <= cmdExtend; ++command)
            gBartender->CheckMarkCmd(command, (style.face & (1 << (command - cmdBold))) != 0);
    }
}

bool CAbstractText::BecomeGopher(bool become)
{
    // The base may refuse the change, and the pane's activation and the menus must then stay as
    // they were.
    if (!CPanorama::BecomeGopher(become))
        return false;
    if (become)
        Activate();
    if (IsStylable() && gBartender != nullptr) {
        for (int16_t menu : {kFontMenuID, kSizeMenuID, kStyleMenuID}) {
            if (become)
                gBartender->EnableMenu(menu);
            else
                gBartender->DisableMenu(menu);
        }
    }
    return true;
}

// Scrolls only as far as needed to show the selection. Heights are in pixels and fPosition in
// scroll units, so the vertical position is multiplied by fVScale for the comparison and divided
// again afterwards.
void CAbstractText::ScrollToSelection()
{
    int32_t start = 0;
    int32_t end = 0;
    GetSelection(&start, &end);
    const int32_t first = FindLine(start);
    const int32_t last = FindLine(end);
    const int32_t visible = fFrame.bottom - fFrame.top;
    const int32_t bottomOfStart = GetHeight(0, first);
    const int32_t topOfEnd = last > 0 ? GetHeight(0, last - 1) : 0;
    LongPt position = fPosition;
    const int32_t top = fPosition.v * fVScale;
    int32_t v = top;
    if (GetNumLines() < 2)
        v = 0;
    else if (bottomOfStart >= top + visible)
        v = bottomOfStart - visible;
    else if (topOfEnd < top)
        v = topOfEnd;
    position.v = v / std::max<int16_t>(fVScale, 1);
    if (fFlags & kHorizontalScrollFlag) {
        LongPt point;
        // After scrolling up to the end line, the end of the selection sets the horizontal
        // position, otherwise its start. A point at 250 in a frame 200 wide gives 50, or 5 units
        // at a scale of 10; a point within the first 200 gives 0.
        GetCharPoint(v == topOfEnd ? end : start, &point);
        position.h =
            std::max<int32_t>(0, (point.h + fFrame.left - fFrame.right) / std::max<int16_t>(fHScale, 1));
    }
    if (position.v != fPosition.v || position.h != fPosition.h) {
        // The selection is hidden while the contents move and shown again at the new position, so
        // the two calls must stay paired around ScrollTo.
        HideSelection(true, false);
        ScrollTo(&position, true);
        HideSelection(false, true);
    }
}
