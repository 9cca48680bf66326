/*
 * Keeps a separate style for each stretch of text by reading and writing the character formats of
 * the pane's document. A StyleScrap carries those styles between the document, the clipboard and
 * the tasks: a list of runs, each lasting until the next one starts, with starts counted from the
 * beginning of its text. GetTheStyleScrap reads the runs of the current selection, so code that
 * wants another range must select it first. SetTheStyleScrap writes runs over a given range. The
 * edit task stores one scrap beside each range of text, and the style task swaps scraps to undo
 * and redo.
 */
#include "framework/text/CStyleText.h"

#include "framework/app/Commands.h"
#include "framework/text/TextClipboard.h"
#include "framework/text/TextFormats.h"
#include "framework/views/CScrollPane.h"

#include "core/Failure.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTextBlock>
#include <QTextDocument>

namespace {

constexpr int16_t kHorizontalStep = 10;

// Line height and ascent are measured from the style's font, not taken from the document.
StyleRun RunOf(int32_t start, const TextStyle& style)
{
    const QFontMetrics metrics(FontOf(style));
    StyleRun run;
    run.start = start;
    run.lineHeight = int16_t(metrics.lineSpacing());
    run.ascent = int16_t(metrics.ascent());
    run.style = style;
    return run;
}

// Whether two runs look alike. Size and colour count too: a character restored with only its font and
// face would come back in the wrong size or colour.
bool SameLook(const StyleRun& a, const StyleRun& b)
{
    return a.lineHeight == b.lineHeight && a.ascent == b.ascent && a.style == b.style;
}

}  // namespace

// ---- The pane ----------------------------------------------------------------------------------------

CStyleText::CStyleText()
{
    // Lines take their heights from their styles, so no single line height can hold for the pane.
    fFlags &= uint8_t(~kFixedLineHeightsFlag);
}

CStyleText::CStyleText(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                       int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing,
                       int16_t lineWidth)
    : CStyleText()
{
    IStyleText(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing, lineWidth);
}

void CStyleText::IStyleText(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                            int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing,
                            int16_t lineWidth)
{
    IEditText(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing, lineWidth);
    // Cleared after the base setup, so whatever it left in these two flags does not stay.
    // AdjustBounds then works with the final flags.
    fFlags &= uint8_t(~(kFixedLineHeightsFlag | kWholeLinesFlag));
    if (enclosure != nullptr)
        SetScales(1, 1);
    AdjustBounds();
}

void CStyleText::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    CEditText::IViewTemp(enclosure, supervisor, data, length);
    // The same two flags are cleared here, because this path does not go through IStyleText.
    fFlags &= uint8_t(~(kFixedLineHeightsFlag | kWholeLinesFlag));
    AdjustBounds();
}

void CStyleText::SetScrollPane(CScrollPane* scrollPane)
{
    CEditText::SetScrollPane(scrollPane);
    // With no common line height to scroll by, the vertical step is the application font's point
    // size.
    if (scrollPane != nullptr)
        scrollPane->SetSteps(kHorizontalStep, int16_t(QApplication::font().pointSize()));
}

void CStyleText::InsertPlain(QTextCursor& cursor, const QString& text)
{
    // New text takes the style where it goes.
    cursor.insertText(text);
}

// Changes only the attributes that mode names and leaves the others as each character has them. A
// selection is therefore walked stretch by stretch, each getting its own format back with the
// change made, since one format set over the whole would level out its differences.
void CStyleText::SetStyle(int16_t mode, const TextStyle& style, bool redraw)
{
    Prepare();
    QTextCursor cursor = Cursor();
    const int32_t start = int32_t(cursor.selectionStart());
    const int32_t end = int32_t(cursor.selectionEnd());
    // A toggled face goes off where all of the selection has it, and on everywhere otherwise.
    bool allHaveFace = true;
    if (mode & doToggle) {
        int16_t faceMode = doFace;
        TextStyle continuous;
        // GetTextStyle clears doFace when the characters' faces differ, so continuous.face counts
        // only while that bit is left.
        GetTextStyle(&faceMode, &continuous);
        allHaveFace = (faceMode & doFace) != 0 && (continuous.face & style.face) == style.face;
    }
    auto apply = [&](TextStyle current) {
        if (mode & doFont)
            current.font = style.font;
        if (mode & doSize)
            current.size = style.size;
        if (mode & doColor)
            current.color = style.color;
        // Without doToggle the given face replaces the old one whole. With it only the named bits
        // change: adding italic to a bold character leaves it bold.
        if (mode & doFace) {
            if (mode & doToggle)
                current.face =
                    allHaveFace ? uint8_t(current.face & ~style.face) : uint8_t(current.face | style.face);
            else
                current.face = style.face;
        }
        return current;
    };
    // Format changes can make the editor report a moved selection; the mark keeps such notices
    // from passing as the user's.
    const StChanging changing(*this);
    if (start == end) {
        QTextCursor at(fDocument.get());
        at.setPosition(start);
        // With nothing selected, setCharFormat alters no existing text, only what this cursor
        // inserts next, so the cursor is handed back to the pane.
        cursor.setCharFormat(FormatOf(apply(StyleOf(at.charFormat()))));
        SetCursor(cursor);
    } else {
        for (int32_t position = start; position < end;) {
            QTextCursor piece(fDocument.get());
            // QTextCursor::charFormat describes the character before the cursor, so the style of
            // the character at position is read from position + 1.
            piece.setPosition(position + 1);
            const QTextCharFormat format = piece.charFormat();
            // The stretch of one format from here.
            const QTextBlock block = fDocument->findBlock(position);
            // A block's length includes its separator, which belongs to no fragment. In a first
            // block "abc" of length 4, position 3 matches no fragment and next stays 4, so the
            // separator is a stretch of its own.
            int32_t next = std::min(end, int32_t(block.position() + block.length()));
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const int32_t fragmentEnd = int32_t(fragment.position() + fragment.length());
                if (fragment.position() <= position && position < fragmentEnd) {
                    next = std::min(end, fragmentEnd);
                    break;
                }
            }
            piece.setPosition(position);
            piece.setPosition(std::max(next, position + 1), QTextCursor::KeepAnchor);
            piece.setCharFormat(FormatOf(apply(StyleOf(format))));
            // Moves on by at least one character, so the loop ends even if no longer stretch was
            // found.
            position = std::max(next, position + 1);
        }
    }
    ApplyBlockFormat();
    AdjustBounds();
    if (redraw)
        Refresh();
}

void CStyleText::SetFontNumber(int16_t font)
{
    TextStyle style;
    style.font = font;
    SetStyle(doFont, style, true);
}

void CStyleText::SetFontSize(int16_t size)
{
    TextStyle style;
    style.size = size;
    SetStyle(doSize, style, true);
}

void CStyleText::SetFontStyle(int16_t face)
{
    TextStyle style;
    style.face = uint8_t(face);
    // Face 0 means plain and must be set outright, as toggling no bits would change nothing.
    SetStyle(face != 0 ? int16_t(doFace | doToggle) : doFace, style, true);
}

// The command is ignored: spacing goes back to single, and the layout is still worked out again.
void CStyleText::SetSpacingCmd(int32_t)
{
    // Styled lines keep the heights of their styles.
    fSpacingCmd = cmdSingleSpace;
    ApplyBlockFormat();
    CalcAperture();
    AdjustBounds();
}

void CStyleText::GetCharStyle(int32_t offset, TextStyle* style) const
{
    QTextCursor at(fDocument.get());
    // The format before offset + 1 is that of the character at offset. The clamp makes an offset
    // at or past the end give the last character's style.
    at.setPosition(std::clamp(offset + 1, 0, GetLength()));
    *style = StyleOf(at.charFormat());
}

// On entry mode names the attributes to compare, and on return it keeps those that the whole
// selection shares. The style is the first character's, so a field whose bit was cleared holds for
// that character only. With just a caret, mode stays as it was and the style is the one at the
// caret.
void CStyleText::GetTextStyle(int16_t* mode, TextStyle* style) const
{
    int32_t start = 0;
    int32_t end = 0;
    GetSelection(&start, &end);
    if (start == end) {
        *style = StyleOf(Cursor().charFormat());
        return;
    }
    GetCharStyle(start, style);
    // Stops early once no attribute is left to compare.
    for (int32_t offset = start + 1; offset < end && *mode != 0; ++offset) {
        TextStyle next;
        GetCharStyle(offset, &next);
        if (next.font != style->font)
            *mode &= int16_t(~doFont);
        if (next.face != style->face)
            *mode &= int16_t(~doFace);
        if (next.size != style->size)
            *mode &= int16_t(~doSize);
        if (!(next.color == style->color))
            *mode &= int16_t(~doColor);
    }
}

StyleScrap CStyleText::GetTheStyleScrap() const
{
    int32_t start = 0;
    int32_t end = 0;
    GetSelection(&start, &end);
    StyleScrap scrap;
    // A caret still gives one run, so the style there is not lost when there is no text.
    if (start == end) {
        scrap.push_back(RunOf(0, StyleOf(Cursor().charFormat())));
        return scrap;
    }
    for (int32_t offset = start; offset < end; ++offset) {
        TextStyle style;
        GetCharStyle(offset, &style);
        // A run starts only where the style changes: two plain characters and a bold one give runs
        // at 0 and 2.
        if (scrap.empty() || !(scrap.back().style == style))
            scrap.push_back(RunOf(offset - start, style));
    }
    return scrap;
}

void CStyleText::SetTheStyleScrap(int32_t start, int32_t end, const StyleScrap& styles, bool redraw)
{
    Prepare();
    const StChanging changing(*this);
    for (size_t n = 0; n < styles.size(); ++n) {
        const int32_t from = std::clamp(start + styles[n].start, start, end);
        // A run ends where the next one starts and the last reaches to the end. With start 10, end
        // 15 and runs at 0 and 3, the pieces are 10 to 13 and 13 to 15. Clamping keeps runs made
        // for a longer text inside the range, and those left empty are skipped.
        const int32_t to = n + 1 < styles.size() ? std::clamp(start + styles[n + 1].start, from, end) : end;
        if (to <= from)
            continue;
        QTextCursor piece(fDocument.get());
        piece.setPosition(from);
        piece.setPosition(to, QTextCursor::KeepAnchor);
        piece.setCharFormat(FormatOf(styles[n].style));
    }
    AdjustBounds();
    if (redraw)
        Refresh();
}

// Inserts at the start of the selection without removing it, so a caller that means to replace the
// selection must delete it first, as PasteFromClipboard does.
void CStyleText::InsertWithStyles(const QString& text, const StyleScrap& styles)
{
    const StChanging changing(*this);
    CheckInsertion(int32_t(text.size()), false);
    Prepare();
    QTextCursor cursor = Cursor();
    const int32_t at = int32_t(std::min(cursor.anchor(), cursor.position()));
    // Drops the selection from this cursor, because insertText would otherwise replace it.
    cursor.setPosition(at);
    cursor.insertText(text);
    SetCursor(cursor);
    // Without runs the text keeps the style it took at the insertion point.
    if (!styles.empty())
        SetTheStyleScrap(at, at + int32_t(text.size()), styles, false);
    AdjustBounds();
}

void CStyleText::PutSelectionOnClipboard()
{
    int32_t start = 0;
    int32_t end = 0;
    GetSelection(&start, &end);
    // Text and runs are read from the same selection, so the run starts fit the text stored with
    // them.
    text_clipboard::Put(CopyTextRange(start, end), FlattenStyleScrap(GetTheStyleScrap()));
}

void CStyleText::PasteFromClipboard()
{
    const StChanging changing(*this);
    const QString text = text_clipboard::Text().value_or(QString());
    StyleScrap styles;
    if (const auto bytes = text_clipboard::Styles()) {
        try {
            styles = UnflattenStyleScrap(*bytes);
        } catch (const LException&) {
            styles.clear();  // damaged runs: the text comes plain
        }
    }
    QTextCursor cursor = Cursor();
    cursor.removeSelectedText();
    // InsertWithStyles fetches the cursor again through Cursor(), so the caret left by the removal
    // has to be stored first.
    SetCursor(cursor);
    InsertWithStyles(text, styles);
}

CTextEditTask* CStyleText::MakeEditTask(int32_t command)
{
    // ITextEditTask is virtual and therefore runs after construction. The unique_ptr frees the
    // task if that throws; afterwards the caller owns it.
    auto task = std::make_unique<CStyleTEEditTask>(this, command, cFirstTaskIndex);
    task->ITextEditTask();
    return task.release();
}

CTextStyleTask* CStyleText::MakeStyleTask(int32_t command)
{
    // A pane without a first task index gives its style tasks 0; a first index of 10 gives 15.
    const int16_t index = cFirstTaskIndex > 0 ? int16_t(cFirstTaskIndex + 5) : 0;
    return new CStyleTEStyleTask(this, command, index);
}

// ---- Its edit task -----------------------------------------------------------------------------------

CStyleTEEditTask::CStyleTEEditTask(CStyleText* pane, int32_t command, int16_t firstIndex)
    : CTextEditTask(pane, command, firstIndex)
{
}

CStyleText* CStyleTEEditTask::StylePane() const
{
    return static_cast<CStyleText*>(fPane);
}

void CStyleTEEditTask::ITextEditTask()
{
    CTextEditTask::ITextEditTask();
    // Keeps the clipboard's runs as they were before the command, so that StoreToClip can put them
    // back together with the saved text.
    if (fUsesClipboard)
        fSavedClipStyles = text_clipboard::Styles();
}

void CStyleTEEditTask::SaveRange(tRangeSelector range)
{
    CTextEditTask::SaveRange(range);
    int32_t start = 0;
    int32_t end = 0;
    fPane->GetSelection(&start, &end);
    // GetTheStyleScrap reads only the selection, so the range is selected for a moment without
    // redrawing and the user's selection is then put back.
    fPane->SetSelection(fRanges[range].start, fRanges[range].end, false);
    fScraps[range] = StylePane()->GetTheStyleScrap();
    fPane->SetSelection(start, end, false);
}

void CStyleTEEditTask::RestoreRange(tRangeSelector range, bool disposeAfter)
{
    Range& r = fRanges[range];
    StyleScrap& scrap = fScraps[range];
    if (r.text && !r.text->isEmpty()) {
        // Backspacing past the first start leaves negative starts. All runs move up by the same
        // amount, so starts -2 and 0 become 0 and 2 and count from the beginning of the restored
        // text.
        if (!scrap.empty() && scrap.front().start < 0) {
            const int32_t raise = -scrap.front().start;
            for (StyleRun& run : scrap)
                run.start += raise;
        }
        // A bare caret at the range's start makes the text go in there.
        fPane->SetSelection(r.start, r.start, true);
        StylePane()->InsertWithStyles(*r.text, scrap);
    }
    // Text and runs are dropped together, since runs without their text would describe nothing.
    if (disposeAfter) {
        r.text.reset();
        scrap.clear();
    }
    fPane->SetSelection(r.selStart, r.selEnd, true);
}

void CStyleTEEditTask::StoreToClip(tClipSelector selector)
{
    if (selector == kClipSaved) {
        text_clipboard::Put(fSavedClip, fSavedClipStyles);
        return;
    }
    // The replaced range holds what the command took from the text, so its runs go out with it.
    text_clipboard::Put(fRanges[kRangeReplaced].text, FlattenStyleScrap(fScraps[kRangeReplaced]));
}

void CStyleTEEditTask::DoBackspace()
{
    int32_t start = 0;
    int32_t end = 0;
    fPane->GetSelection(&start, &end);
    StyleScrap& scrap = fScraps[kRangeReplaced];
    // Only a caret at the front of the replaced range reaches original text not yet saved. Its
    // style must be read before the base class deletes the character.
    if (start == end && start > 0 && start == fRanges[kRangeReplaced].start) {
        TextStyle style;
        fPane->GetCharStyle(start - 1, &style);
        const int32_t firstStart = scrap.empty() ? 0 : scrap.front().start;
        // A new look gets its own run one place before the first. The same look only stretches the
        // first run back by one. From an empty scrap, two bold characters give a run at -1, then
        // at -2.
        if (!CheckNewStyle(RunOf(firstStart - 1, style), scrap, true) && !scrap.empty())
            scrap.front().start -= 1;
    }
    CTextEditTask::DoBackspace();
}

void CStyleTEEditTask::DoFwdDelete()
{
    int32_t start = 0;
    int32_t end = 0;
    fPane->GetSelection(&start, &end);
    if (start == end && start < fPane->GetLength()) {
        TextStyle style;
        fPane->GetCharStyle(start, &style);
        const Range& replaced = fRanges[kRangeReplaced];
        const int32_t firstStart =
            fScraps[kRangeReplaced].empty() ? 0 : fScraps[kRangeReplaced].front().start;
        // The run starts just behind the replaced text, counted on the scrap's own scale. For a
        // range from 8 to 13 whose first run starts at -2, that is 3, which becomes 5 once
        // RestoreRange has raised the starts by 2.
        CheckNewStyle(RunOf(replaced.end + firstStart - replaced.start, style), fScraps[kRangeReplaced],
                      false);
    }
    CTextEditTask::DoFwdDelete();
}

bool CStyleTEEditTask::CheckNewStyle(const StyleRun& run, StyleScrap& scrap, bool atStart)
{
    // A run that looks like its neighbour is not added, and false tells the caller that the
    // neighbour covers it.
    if (!scrap.empty() && SameLook(run, atStart ? scrap.front() : scrap.back()))
        return false;
    if (atStart)
        scrap.insert(scrap.begin(), run);
    else
        scrap.push_back(run);
    return true;
}

// ---- Its style task ----------------------------------------------------------------------------------

CStyleTEStyleTask::CStyleTEStyleTask(CStyleText* pane, int32_t command, int16_t nameIndex)
    : CTextStyleTask(pane, command, nameIndex)
{
    // The range is fixed when the task is made, so undo reaches the same text after the user has
    // selected something else. The pane must not be null here.
    pane->GetSelection(&fSelStart, &fSelEnd);
}

CStyleText* CStyleTEStyleTask::StylePane() const
{
    return static_cast<CStyleText*>(fPane);
}

void CStyleTEStyleTask::SaveStyle()
{
    // Reads the current selection, not fSelStart and fSelEnd, so the two must agree when this is
    // called.
    fSavedScrap = StylePane()->GetTheStyleScrap();
}

void CStyleTEStyleTask::RestoreStyle()
{
    // Alignment and spacing are not part of style runs, so the base class restores them.
    if (fWhatChanged & (kChangedAlignment | kChangedSpacing)) {
        CTextStyleTask::RestoreStyle();
        return;
    }
    // fUndone is still set while a redo runs, so redoing Plain sets the face afresh instead of
    // writing back saved runs.
    if (fCommand == cmdPlain && fUndone)
        fPane->SetFontStyle(0);
    else
        StylePane()->SetTheStyleScrap(fSelStart, fSelEnd, fSavedScrap, true);
}

void CStyleTEStyleTask::Undo()
{
    if (fPane == nullptr)
        return;
    if (fWhatChanged & (kChangedAlignment | kChangedSpacing)) {
        CTextStyleTask::Undo();
        return;
    }
    fPane->Prepare();
    fPane->SetSelection(fSelStart, fSelEnd, true);
    // SaveStyle and RestoreStyle both work on fSavedScrap, so the old runs step aside while the
    // present ones are read, then return to be applied. The present runs are kept last, which
    // makes the next call the redo.
    StyleScrap old = std::move(fSavedScrap);
    SaveStyle();
    StyleScrap current = std::move(fSavedScrap);
    fSavedScrap = std::move(old);
    RestoreStyle();
    fSavedScrap = std::move(current);
    fPane->SetSpacingCmd(fPane->GetSpacingCmd());
    fPane->AdjustBounds();
    // Flipped last, because RestoreStyle above reads it to tell undo from redo.
    fUndone = !fUndone;
}
