#pragma once

#include "framework/text/CAbstractText.h"

#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>

#include <memory>
#include <vector>

class QTextDocument;
class TextEditWidget;

// The text pane over the system's text editor: the text lives in a document that a real editor widget
// shows and edits once the pane is in a window; keys, clicks and the editing commands go through the
// pane, the command chain and its tasks, never through the editor's own undo. Font, face and size
// apply to the whole text.
class CEditText : public CAbstractText {
public:
    CEditText();
    CEditText(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
              int16_t vEncl, SizingOption hSizing, SizingOption vSizing, int16_t lineWidth);
    ~CEditText() override;

    void IEditText(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                   int16_t vEncl, SizingOption hSizing, SizingOption vSizing, int16_t lineWidth);
    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;

    void SpecificationChanged() override;
    // With whole lines on, the editor shows only whole lines of a fixed height: the part of the pane
    // below the last one stays empty.
    void SetWholeLines(bool whole) override;
    void SetTextPtr(const QString& text) override;
    QString CopyTextRange(int32_t start, int32_t end) const override;
    QString GetText() const override;
    void InsertTextPtr(const QString& text, bool redraw) override;

    void SetFontNumber(int16_t font) override;
    void SetFontStyle(int16_t face) override;
    void SetFontSize(int16_t size) override;
    void SetTextMode(int16_t mode) override;
    void SetAlignCmd(int32_t command) override;
    int32_t GetAlignCmd() const override { return fAlignCmd; }
    void SetSpacingCmd(int32_t command) override;
    int32_t GetSpacingCmd() const override { return fSpacingCmd; }
    // The editor's alignment: 0 the default (flush left), 1 centred, -1 flush right. The alignment
    // commands give -1 for 40, 1 for 42 and the default for any other.
    virtual void SetAlignment(int16_t alignment);
    virtual void SetLineWrap(bool wrap);
    // Ascent, descent, widest character and leading of the whole text's font, in pixels.
    struct FontInfo {
        int16_t ascent = 0;
        int16_t descent = 0;
        int16_t widMax = 0;
        int16_t leading = 0;
    };
    virtual void GetTEFontInfo(FontInfo* info) const;

    int32_t GetHeight(int32_t startLine, int32_t endLine) const override;
    int32_t GetCharOffset(const LongPt* point) const override;
    void GetCharPoint(int32_t offset, LongPt* point) const override;
    void GetCharStyle(int32_t offset, TextStyle* style) const override;
    void GetTextStyle(int16_t* mode, TextStyle* style) const override;
    int32_t FindLine(int32_t offset) const override;
    int32_t GetLength() const override;
    int32_t GetNumLines() const override;

    void PerformEditCommand(int32_t command) override;
    void TypeChar(char character, int16_t modifiers) override;
    void SetSelection(int32_t start, int32_t end, bool redraw) override;
    void GetSelection(int32_t* start, int32_t* end) const override;
    void HideSelection(bool hide, bool redraw) override;
    void AdjustBounds() override;
    virtual void CalcTERects();

    void GetSteps(int16_t* h, int16_t* v) const override;
    void Scroll(int32_t hUnits, int32_t vUnits, bool redraw) override;
    void ResizeFrame(Rect* delta) override;
    void Activate() override;
    void Deactivate() override;
    void Dawdle(int32_t* maxSleep) override;
    void Draw(Rect* area) override;
    // Pages break before a line that would cross a page's bottom, so no line is cut in two.
    void Paginate(int32_t pageWidth, int32_t pageHeight, int16_t* pages) override;
    void PrintPage(int16_t pageNum, int16_t pageWidth, int16_t pageHeight, QPainter* painter) override;
    const std::vector<int32_t>& GetPageBreaks() const { return fPageBreaks; }

    // The document and the editor that shows it (null until the pane's widget is made in a window).
    QTextDocument* GetDocument() const { return fDocument.get(); }
    QTextEdit* GetEditor() const;
    // The editor's caret and selection, or the pane's own without an editor.
    QTextCursor Cursor() const;
    void SetCursor(const QTextCursor& cursor);

    // Called by the editor widget.
    void EditorKey(const QString& text, const EventRecord& event);
    void EditorSelectionChanged();
    void EditorFocus(bool in);

protected:
    QWidget* MakeWidget(QWidget* parent) override;
    // The clipboard side of cut, copy and paste; the styled pane adds its style runs.
    virtual void PutSelectionOnClipboard();
    virtual void PasteFromClipboard();
    virtual void InsertPlain(QTextCursor& cursor, const QString& text);
    // The format the whole text shows in.
    QTextCharFormat RecordFormat() const;
    void ApplyRecordFormat();
    void ApplyBlockFormat();
    int32_t BaseLineHeight() const;
    void Relayout() const;
    void ApplyWholeLines();

    std::unique_ptr<QTextDocument> fDocument;
    QPointer<QTextEdit> fEditor;  // the window owns it
    QTextCursor fCursor;
    TextStyle fRecordStyle;
    int16_t fAlignment = 0;
    int16_t fTextMode = 0;
    int32_t fSpacingCmd = 50;
    int32_t fAlignCmd = 41;
    bool fWrap = true;
    bool fSelectionHidden = false;
    bool fChanging = false;            // the pane itself moves the caret: no selection notice
    std::vector<int32_t> fPageBreaks;  // the top of each page, in pixels of the text

    // Marks a change the pane makes itself, so that the editor's notices of it are not the user's.
    class StChanging {
    public:
        explicit StChanging(CEditText& pane) : fPane(pane), fWas(pane.fChanging) { pane.fChanging = true; }
        ~StChanging() { fPane.fChanging = fWas; }
        StChanging(const StChanging&) = delete;
        StChanging& operator=(const StChanging&) = delete;

    private:
        CEditText& fPane;
        bool fWas = false;
    };
};
