#pragma once

#include "framework/text/CEditText.h"
#include "framework/text/CTask.h"

// The text pane with style runs: Font, Size and Style apply to the selection, paste keeps the styles
// of the clipboard ('styl' beside the text), and its tasks save and restore style runs with the text.
class CStyleText : public CEditText {
public:
    CStyleText();
    CStyleText(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
               int16_t vEncl, SizingOption hSizing, SizingOption vSizing, int16_t lineWidth);

    void IStyleText(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                    int16_t vEncl, SizingOption hSizing, SizingOption vSizing, int16_t lineWidth);
    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;

    virtual void InsertWithStyles(const QString& text, const StyleScrap& styles);
    // The runs of the selection, starts relative to the selection's start.
    virtual StyleScrap GetTheStyleScrap() const;
    virtual void SetTheStyleScrap(int32_t start, int32_t end, const StyleScrap& styles, bool redraw);
    virtual void SetStyle(int16_t mode, const TextStyle& style, bool redraw);

    void SetScrollPane(CScrollPane* scrollPane) override;
    void SetFontNumber(int16_t font) override;
    void SetFontSize(int16_t size) override;
    void SetFontStyle(int16_t face) override;
    void SetSpacingCmd(int32_t command) override;
    void GetCharStyle(int32_t offset, TextStyle* style) const override;
    void GetTextStyle(int16_t* mode, TextStyle* style) const override;
    CTextEditTask* MakeEditTask(int32_t command) override;
    CTextStyleTask* MakeStyleTask(int32_t command) override;

protected:
    void PutSelectionOnClipboard() override;
    void PasteFromClipboard() override;
    void InsertPlain(QTextCursor& cursor, const QString& text) override;
};

// The styled pane's edit task: range texts carry their style runs, and cut, copy and their undo put
// the runs on the clipboard with the text.
class CStyleTEEditTask : public CTextEditTask {
public:
    CStyleTEEditTask(CStyleText* pane, int32_t command, int16_t firstIndex);
    void ITextEditTask() override;

    void SaveRange(tRangeSelector range) override;
    void RestoreRange(tRangeSelector range, bool disposeAfter) override;
    void StoreToClip(tClipSelector selector) override;
    void DoBackspace() override;
    void DoFwdDelete() override;
    // Adds the run at the front or the end of the scrap unless it looks like the run already there.
    virtual bool CheckNewStyle(const StyleRun& run, StyleScrap& scrap, bool atStart);

    const StyleScrap& GetScrap(tRangeSelector range) const { return fScraps[range]; }

private:
    CStyleText* StylePane() const;

    std::optional<std::vector<uint8_t>> fSavedClipStyles;
    StyleScrap fScraps[2];
};

// The styled pane's style task: it saves and restores the runs of the selection it was made on.
class CStyleTEStyleTask : public CTextStyleTask {
public:
    CStyleTEStyleTask(CStyleText* pane, int32_t command, int16_t nameIndex);

    void SaveStyle() override;
    void RestoreStyle() override;
    void Undo() override;

private:
    CStyleText* StylePane() const;

    StyleScrap fSavedScrap;
    int32_t fSelStart = 0;
    int32_t fSelEnd = 0;
};
