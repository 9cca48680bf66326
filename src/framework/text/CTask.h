#pragma once

#include "framework/text/TextStyle.h"

#include "core/threads/EventRecord.h"

#include <QString>

#include <cstdint>
#include <optional>

class CAbstractText;

// One undoable action. A command makes it, performs it with Do, hands it to the supervisor chain with
// Notify (or NotifyClean when the document does not become dirty), and the application's Undo command
// undoes and redoes it. Once notified the application owns it.
class CTask {
public:
    explicit CTask(int16_t nameIndex = 0);
    virtual ~CTask() = default;
    CTask(const CTask&) = delete;
    CTask& operator=(const CTask&) = delete;

    void ITask(int16_t nameIndex);
    virtual int16_t GetNameIndex() const { return fNameIndex; }
    virtual void Do() {}
    virtual void Undo() { fUndone = !fUndone; }
    virtual void Redo() { Undo(); }
    virtual bool IsUndone() const { return fUndone; }

    // Makes the application dispose of and undo tasks through this layer; done by the first task.
    static void InstallWithApplication();

protected:
    int16_t fNameIndex = 0;
    bool fUndone = false;
};

// A cut, copy, paste, clear or a run of typing in a text pane, with what it replaced and what the
// clipboard held, so that it can be undone and redone any number of times.
class CTextEditTask : public CTask {
public:
    enum tRangeSelector : int16_t { kRangeDone = 0, kRangeReplaced = 1 };
    enum tClipSelector : int16_t { kClipSaved = 0, kClipRange = 1 };

    // What a task changed, as broadcast with 'ABS1'.
    struct Range {
        std::optional<QString> text;  // none until saved
        int32_t start = 0;
        int32_t end = 0;
        int32_t selStart = 0;
        int32_t selEnd = 0;
    };
    struct ChangeRecord {
        Range done;
        Range replaced;
        bool isDo = false;
    };

    CTextEditTask(CAbstractText* pane, int32_t command, int16_t firstIndex);
    ~CTextEditTask() override;
    // Runs the initialisation that needs the most derived class's SaveRange.
    virtual void ITextEditTask();

    void Do() override;
    void Undo() override;
    void Redo() override;

    virtual void DoTyping(char character, uint8_t keyCode, const EventRecord& event);
    virtual void CancelTyping();
    virtual void SelectionChanged();
    virtual bool CanStillType() const;
    virtual void DoNormalChar(char character);
    virtual void DoBackspace();
    virtual void DoFwdDelete();
    virtual void SaveRange(tRangeSelector range);
    virtual void DeleteRange(tRangeSelector range);
    virtual void RestoreRange(tRangeSelector range, bool disposeAfter);
    virtual void StoreToClip(tClipSelector selector);
    virtual void ReportChange(bool isDo);

    int32_t GetCommand() const { return fCommand; }
    const Range& GetRange(tRangeSelector range) const { return fRanges[range]; }
    CAbstractText* GetPane() const { return fPane; }
    // The pane is going away: the task stays on the undo stack and does nothing from now on.
    void DetachPane() { fPane = nullptr; }

protected:
    CAbstractText* fPane = nullptr;
    int32_t fCommand = 0;
    Range fRanges[2];
    std::optional<QString> fSavedClip;  // the clipboard's text before a cut or copy
    bool fTyping = false;
    bool fChangesText = false;
    bool fUsesClipboard = false;
    EventRecord fLastKey;
};

// A change of font, size, face, alignment or spacing.
class CTextStyleTask : public CTask {
public:
    static constexpr int16_t kChangedFont = 1;
    static constexpr int16_t kChangedFace = 2;
    static constexpr int16_t kChangedSize = 4;
    static constexpr int16_t kChangedAlignment = 32;
    static constexpr int16_t kChangedSpacing = 64;

    CTextStyleTask(CAbstractText* pane, int32_t command, int16_t nameIndex);
    ~CTextStyleTask() override;

    void Do() override;
    void Undo() override;
    virtual void SaveStyle();
    virtual void RestoreStyle();

    int16_t GetWhatChanged() const { return fWhatChanged; }
    void DetachPane() { fPane = nullptr; }

protected:
    // Applies the command to the pane and records what it changed.
    void ApplyCommand();

    CAbstractText* fPane = nullptr;
    TextStyle fSavedStyle;
    int32_t fSavedAlign = 0;
    int32_t fSavedSpacing = 0;
    int32_t fCommand = 0;
    int16_t fWhatChanged = 0;
};
