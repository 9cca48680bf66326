#pragma once

#include "framework/text/TextStyle.h"
#include "framework/views/CPanorama.h"

#include "core/types/TCFString.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class CTask;
class CTextEditTask;
class CTextStyleTask;

// Broadcast to dependents: the selection changed (no data); a text task changed the text (data: the
// task's CTextEditTask::ChangeRecord).
constexpr int32_t kTextSelectionChanged = int32_t(0x41425330);  // 'ABS0'
constexpr int32_t kTextChanged = int32_t(0x41425331);           // 'ABS1'
// The Font, Size and Style menus.
constexpr int16_t kFontMenuID = 10;
constexpr int16_t kSizeMenuID = 11;
constexpr int16_t kStyleMenuID = 12;
// The most text a pane holds, in characters, and the most its string value gives, in bytes.
constexpr int32_t kMaxTextLength = 32000;
constexpr int32_t kMaxTextStringBytes = 255;
// The failure of an insertion past the limit: error -50 with message 5 of the framework's errors.
constexpr int32_t kTextTooLongMessage = 5;

// The framework's editable text pane: a panorama over text with a selection and character formatting.
// It takes keys and clicks as the gopher, runs the Edit, Font, Size and Style commands, records every
// change as an undoable task and broadcasts changes. Offsets count UTF-16 units from 0.
class CAbstractText : public CPanorama {
public:
    CAbstractText();
    ~CAbstractText() override;

    void IAbstractText(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                       int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing,
                       int16_t lineWidth);
    // The panorama's template, then line width (16 bits), flags (bit 0 whole lines, bit 1 horizontal
    // scrolling), editable and stylable (16 bits each), big-endian.
    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;

    // Content.
    virtual void SetTextString(const TCFString& text);
    virtual void SetTextPtr(const QString& text) = 0;
    virtual QString CopyTextRange(int32_t start, int32_t end) const = 0;
    virtual TCFString GetTextString() const;
    // At most the first 255 bytes of the range in the default encoding, whole characters only.
    virtual TCFString GetTextRange(int32_t start, int32_t end) const;
    virtual QString GetText() const = 0;
    virtual void InsertTextPtr(const QString& text, bool redraw) = 0;
    virtual void InsertTextString(const TCFString& text, bool redraw);

    // What the pane allows: editable and stylable only together with selectable.
    virtual void Specify(bool editable, bool selectable, bool stylable);
    virtual void GetSpecification(bool* editable, bool* selectable, bool* stylable) const;
    // Tells the text engine what the pane now allows.
    virtual void SpecificationChanged() {}

    // Formatting.
    virtual void SetFontNumber(int16_t font) = 0;
    virtual void SetFontName(const TCFString& name);
    virtual void SetFontStyle(int16_t face) = 0;
    virtual void SetFontSize(int16_t size) = 0;
    virtual void SetTextMode(int16_t mode) = 0;
    virtual void SetAlignCmd(int32_t command) = 0;
    virtual int32_t GetAlignCmd() const = 0;
    virtual void SetSpacingCmd(int32_t command) = 0;
    virtual int32_t GetSpacingCmd() const = 0;
    virtual void SetHorizontalScroll(bool scroll);

    // Lines and geometry; lines count from 0.
    virtual int32_t GetHeight(int32_t startLine, int32_t endLine) const = 0;
    virtual int32_t Get1Height(int32_t line) const { return GetHeight(line, line); }
    virtual int32_t GetCharOffset(const LongPt* point) const = 0;
    virtual void GetCharPoint(int32_t offset, LongPt* point) const = 0;
    virtual void GetCharStyle(int32_t offset, TextStyle* style) const = 0;
    // The style continuous over the selection for the attributes asked in mode; mode comes back with
    // the attributes that are continuous.
    virtual void GetTextStyle(int16_t* mode, TextStyle* style) const = 0;
    // The whole character before or after an offset; GetCharBefore moves the offset to its start.
    virtual QString GetCharBefore(int32_t* offset) const;
    virtual QString GetCharAfter(int32_t* offset) const;
    virtual void SetWholeLines(bool whole);
    virtual bool GetWholeLines() const { return (fFlags & kWholeLinesFlag) != 0; }
    virtual int32_t FindLine(int32_t offset) const = 0;
    virtual int32_t GetLength() const = 0;
    virtual int32_t GetNumLines() const = 0;

    // Editing.
    virtual void PerformEditCommand(int32_t command) = 0;
    // A key: the character, or the key's whole text when it does not fit one byte.
    virtual void TypeChar(char character, int16_t modifiers) = 0;
    virtual void SelectionChanged();
    virtual void SetSelection(int32_t start, int32_t end, bool redraw) = 0;
    virtual void GetSelection(int32_t* start, int32_t* end) const = 0;
    virtual void SelectAll(bool redraw);
    virtual void HideSelection(bool hide, bool redraw) = 0;
    virtual CTextEditTask* MakeEditTask(int32_t command);
    virtual CTextStyleTask* MakeStyleTask(int32_t command);
    // Fails -50 (message 5) when count more characters (less the selected ones) pass the limit.
    virtual void CheckInsertion(int32_t count, bool useSelection) const;
    virtual void AdjustBounds() = 0;

    // The bureaucrat's and the pane's.
    void DoKeyDown(char character, uint8_t keyCode, const EventRecord& event) override;
    void DoAutoKey(char character, uint8_t keyCode, const EventRecord& event) override;
    void DoCommand(int32_t command) override;
    void UpdateMenus() override;
    bool BecomeGopher(bool become) override;
    void ScrollToSelection() override;

    // The typing task collecting keys now, and the last task that changed this pane.
    CTextEditTask* GetTypingTask() const { return fTypingTask; }
    void SetTypingTask(CTextEditTask* task) { fTypingTask = task; }
    CTask* GetLastTask() const { return fLastTask; }
    void SetLastTask(CTask* task) { fLastTask = task; }
    // Tasks tell the pane they exist, so that a pane that goes first leaves them harmless.
    void AttachTask(CTask* task);
    void ForgetTask(CTask* task);
    bool IsEditable() const { return (fFlags & kEditableFlag) != 0; }
    bool IsStylable() const { return (fFlags & kStylableFlag) != 0; }
    bool IsSelectable() const { return GetWantsClicks(); }
    // The text of the key being handled, where one byte cannot hold its character.
    void SetPendingKeyText(const QString& text) { fPendingKeyText = text; }

    static int16_t cFirstTaskIndex;

    static constexpr uint8_t kFixedLineHeightsFlag = 0x01;
    static constexpr uint8_t kWholeLinesFlag = 0x02;
    static constexpr uint8_t kEditableFlag = 0x04;
    static constexpr uint8_t kStylableFlag = 0x08;
    static constexpr uint8_t kHorizontalScrollFlag = 0x10;

protected:
    // Performs a task just notified; one that fails is withdrawn from the application.
    void DoTask(CTask* task);
    // Drops the typing task from this pane; the application still owns it.
    void DropTypingTask();
    bool IsStyleCommand(int32_t command) const;
    static bool IsEditCommand(int32_t command);
    // The Font or Size menu command of a font number or size, found once per value.
    int32_t FontMenuCommand(int16_t font);
    int32_t SizeMenuCommand(int16_t size);

    CTextEditTask* fTypingTask = nullptr;
    CTask* fLastTask = nullptr;
    int16_t fLineWidth = 0;
    int16_t fLastFont = -32768;
    int32_t fLastFontCmd = 0;
    int16_t fLastSize = 0;
    int32_t fLastSizeCmd = 0;
    uint8_t fFlags = kFixedLineHeightsFlag | kEditableFlag | kStylableFlag;
    QString fPendingKeyText;
    std::vector<CTask*> fTasks;
};
