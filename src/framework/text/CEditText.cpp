#include "framework/text/CEditText.h"

#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/text/CTask.h"
#include "framework/text/TextClipboard.h"
#include "framework/text/TextFormats.h"
#include "framework/views/CScrollPane.h"

#include "core/Failure.h"
#include "platform/windowing/Events.h"
#include "platform/windowing/Graphics.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

namespace {

constexpr int kFaceProperty = QTextFormat::UserProperty + 1;
constexpr int kCaretWidth = 1;

// The editor the pane shows its document in. It edits nothing on its own: keys, input-method text and
// drops go to the pane, which makes them tasks; the editing commands climb the command chain.
class EditorWidget : public QTextEdit {
public:
    EditorWidget(CEditText* pane, QWidget* parent) : QTextEdit(parent), fPane(pane)
    {
        setDocument(pane->GetDocument());
        setUndoRedoEnabled(false);
        setAcceptRichText(false);
        setAcceptDrops(false);
        setContextMenuPolicy(Qt::NoContextMenu);
        setProperty("frameworkEditCommands", true);
        setFrameShape(QFrame::NoFrame);
        QObject::connect(this, &QTextEdit::cursorPositionChanged, [this] {
            if (fPane != nullptr)
                fPane->EditorSelectionChanged();
        });
        QObject::connect(this, &QTextEdit::selectionChanged, [this] {
            if (fPane != nullptr)
                fPane->EditorSelectionChanged();
        });
    }
    ~EditorWidget() override
    {
        // The document is the pane's, not the editor's.
        if (fPane != nullptr)
            setDocument(new QTextDocument(this));
    }
    void Detach() { fPane = nullptr; }
    void SetBottomMargin(int margin) { setViewportMargins(0, 0, 0, margin); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (fPane == nullptr)
            return QTextEdit::keyPressEvent(event);
        const std::optional<EventRecord> record = platform::ToEventRecord(event);
        if (!record)
            return QTextEdit::keyPressEvent(event);
        event->accept();
        try {
            fPane->EditorKey(platform::ToKeyText(event), *record);
        } catch (...) {
            ReportHandlerException(std::current_exception());
        }
    }
    void inputMethodEvent(QInputMethodEvent* event) override
    {
        if (fPane == nullptr || event->commitString().isEmpty())
            return QTextEdit::inputMethodEvent(event);
        EventRecord record;
        record.what = keyDown;
        try {
            fPane->EditorKey(event->commitString(), record);
        } catch (...) {
            ReportHandlerException(std::current_exception());
        }
        event->accept();
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QTextEdit::focusInEvent(event);
        if (fPane != nullptr)
            fPane->EditorFocus(true);
    }
    bool canInsertFromMimeData(const QMimeData*) const override { return false; }
    void insertFromMimeData(const QMimeData*) override {}

private:
    CEditText* fPane = nullptr;
};

EditorWidget* EditorOf(QWidget* widget)
{
    return dynamic_cast<EditorWidget*>(widget);
}

}  // namespace

QFont FontOf(const TextStyle& style)
{
    QFont font = style.font == 0 ? QApplication::font() : QFont(GetFontName(style.font));
    font.setPointSize(style.size > 0 ? style.size : kDefaultFontSize);
    font.setBold(style.face & kFaceBold);
    font.setItalic(style.face & kFaceItalic);
    font.setUnderline(style.face & kFaceUnderline);
    if (style.face & kFaceCondense)
        font.setStretch(QFont::SemiCondensed);
    else if (style.face & kFaceExtend)
        font.setStretch(QFont::SemiExpanded);
    return font;
}

QTextCharFormat FormatOf(const TextStyle& style)
{
    QTextCharFormat format;
    format.setFont(FontOf(style), QTextCharFormat::FontPropertiesAll);
    format.setProperty(kFaceProperty, int(style.face));
    format.setForeground(
        QColor::fromRgb(style.color.red >> 8, style.color.green >> 8, style.color.blue >> 8));
    if (style.face & kFaceOutline)
        format.setTextOutline(QPen(format.foreground().color(), 0.6));
    return format;
}

TextStyle StyleOf(const QTextCharFormat& format)
{
    TextStyle style;
    const QFont font = format.font();
    const QString family = font.family();
    style.font = family == QApplication::font().family() ? 0 : GetFontNumber(family);
    if (style.font < 0)
        style.font = 0;
    if (format.hasProperty(kFaceProperty))
        style.face = uint8_t(format.intProperty(kFaceProperty));
    else
        style.face = uint8_t((font.bold() ? kFaceBold : 0) | (font.italic() ? kFaceItalic : 0) |
                             (font.underline() ? kFaceUnderline : 0));
    style.size = int16_t(font.pointSize() > 0 ? font.pointSize() : kDefaultFontSize);
    const QColor color = format.foreground().color();
    style.color =
        RGBColor{uint16_t(color.red() * 257), uint16_t(color.green() * 257), uint16_t(color.blue() * 257)};
    return style;
}

// ---- Construction ------------------------------------------------------------------------------------

CEditText::CEditText()
{
    fDocument = std::make_unique<QTextDocument>();
    fDocument->setUndoRedoEnabled(false);
    fDocument->setDocumentMargin(2);
    fCursor = QTextCursor(fDocument.get());
    fRecordStyle.size = kDefaultFontSize;
    fFlags |= kWholeLinesFlag;
    ApplyRecordFormat();
}

CEditText::CEditText(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                     int16_t vEncl, SizingOption hSizing, SizingOption vSizing, int16_t lineWidth)
    : CEditText()
{
    IEditText(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing, lineWidth);
}

CEditText::~CEditText()
{
    // The editor may outlive the pane until its window goes: it must not show a document that is gone.
    if (auto* editor = EditorOf(fEditor.data())) {
        editor->Detach();
        editor->setDocument(new QTextDocument(editor));
    }
}

void CEditText::IEditText(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                          int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing,
                          int16_t lineWidth)
{
    IAbstractText(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing, lineWidth);
    SpecificationChanged();
    CalcTERects();
    AdjustBounds();
}

void CEditText::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    CAbstractText::IViewTemp(enclosure, supervisor, data, length);
    SpecificationChanged();
    CalcTERects();
    AdjustBounds();
}

QWidget* CEditText::MakeWidget(QWidget* parent)
{
    auto* editor = new EditorWidget(this, parent);
    fEditor = editor;
    QTimer::singleShot(0, editor, [this] { ApplyWholeLines(); });
    editor->setTextCursor(fCursor);
    editor->setLineWrapMode(fLineWidth > 0 ? QTextEdit::FixedPixelWidth
                                           : (fWrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap));
    if (fLineWidth > 0)
        editor->setLineWrapColumnOrWidth(fLineWidth);
    editor->setReadOnly(!IsEditable());
    editor->setTextInteractionFlags(IsSelectable() ? Qt::TextEditorInteraction : Qt::NoTextInteraction);
    QObject::connect(editor->verticalScrollBar(), &QScrollBar::valueChanged, [this](int value) {
        if (fChanging)
            return;
        // The user scrolled the editor: the panorama's position follows.
        const int32_t units = value / std::max<int16_t>(fVScale, 1);
        if (units != fPosition.v)
            CPanorama::Scroll(0, units - fPosition.v, false);
    });
    return editor;
}

void CEditText::SetWholeLines(bool whole)
{
    CAbstractText::SetWholeLines(whole);
    ApplyWholeLines();
}

void CEditText::ApplyWholeLines()
{
    auto* editor = EditorOf(fEditor.data());
    if (editor == nullptr)
        return;
    int margin = 0;
    if (GetWholeLines() && (fFlags & kFixedLineHeightsFlag) != 0) {
        const int lineHeight = std::max(1, int(Get1Height(0)));
        const int top = int(fDocument->documentMargin());
        const int available = std::max(0, int(fHeight) - top);
        const int shown = std::max(lineHeight, available / lineHeight * lineHeight);
        margin = std::max(0, available - shown);
    }
    editor->SetBottomMargin(margin);
}

void CEditText::SpecificationChanged()
{
    if (QTextEdit* editor = GetEditor()) {
        editor->setReadOnly(!IsEditable());
        editor->setTextInteractionFlags(IsSelectable() ? Qt::TextEditorInteraction : Qt::NoTextInteraction);
    }
}

QTextEdit* CEditText::GetEditor() const
{
    return fEditor.data();
}

QTextCursor CEditText::Cursor() const
{
    if (QTextEdit* editor = GetEditor())
        return editor->textCursor();
    return fCursor;
}

void CEditText::SetCursor(const QTextCursor& cursor)
{
    const StChanging changing(*this);
    fCursor = cursor;
    if (QTextEdit* editor = GetEditor())
        editor->setTextCursor(cursor);
}

void CEditText::EditorKey(const QString& text, const EventRecord& event)
{
    // Repeats reach the gopher through the switchboard already.
    if (event.what == autoKey && gApplication != nullptr && gGopher == this)
        return;
    SetPendingKeyText(text);
    const char character = char(event.message & charCodeMask);
    const uint8_t keyCode = uint8_t((event.message & keyCodeMask) >> 8);
    if (gGopher != this)
        BecomeGopher(true);
    if (event.what == autoKey)
        DoAutoKey(character, keyCode, event);
    else
        DoKeyDown(character, keyCode, event);
    SetPendingKeyText(QString());
}

void CEditText::EditorSelectionChanged()
{
    if (fChanging)
        return;
    if (QTextEdit* editor = GetEditor())
        fCursor = editor->textCursor();
    gLastMouseUp.what = mouseUp;
    SelectionChanged();
    // A click that leaves nothing selected in a pane that cannot be edited gives the focus back.
    if (!IsEditable() && !fCursor.hasSelection() && gGopher == this && GetSupervisor() != nullptr)
        GetSupervisor()->BecomeGopher(true);
}

void CEditText::EditorFocus(bool in)
{
    if (in && gGopher != this && CanBeGopher())
        BecomeGopher(true);
}

// ---- Content -----------------------------------------------------------------------------------------

void CEditText::SetTextPtr(const QString& text)
{
    // The whole text is replaced, so only the new text counts against the limit.
    if (text.size() > kMaxTextLength)
        Failure(kErrParam, kTextTooLongMessage);
    const StChanging changing(*this);
    fDocument->setPlainText(text);
    ApplyRecordFormat();
    ApplyBlockFormat();
    QTextCursor cursor(fDocument.get());
    SetCursor(cursor);
    AdjustBounds();
    Refresh();
}

QString CEditText::CopyTextRange(int32_t start, int32_t end) const
{
    start = std::clamp(start, 0, GetLength());
    end = std::clamp(end, 0, GetLength());
    if (end <= start)
        return QString();
    QTextCursor cursor(fDocument.get());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

QString CEditText::GetText() const
{
    // The raw text keeps what the plain text would change, such as no-break spaces.
    QString text = fDocument->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

void CEditText::InsertPlain(QTextCursor& cursor, const QString& text)
{
    cursor.insertText(text, RecordFormat());
}

void CEditText::InsertTextPtr(const QString& text, bool redraw)
{
    const StChanging changing(*this);
    CheckInsertion(int32_t(text.size()), false);
    QTextCursor cursor = Cursor();
    cursor.setPosition(std::min(cursor.anchor(), cursor.position()));
    InsertPlain(cursor, text);
    SetCursor(cursor);
    AdjustBounds();
    if (redraw)
        Refresh();
}

int32_t CEditText::GetLength() const
{
    return int32_t(fDocument->characterCount()) - 1;
}

// ---- Formatting --------------------------------------------------------------------------------------

QTextCharFormat CEditText::RecordFormat() const
{
    return FormatOf(fRecordStyle);
}

void CEditText::ApplyRecordFormat()
{
    const StChanging changing(*this);
    const QTextCharFormat format = RecordFormat();
    fDocument->setDefaultFont(format.font());
    QTextCursor all(fDocument.get());
    all.select(QTextCursor::Document);
    all.setCharFormat(format);
}

int32_t CEditText::BaseLineHeight() const
{
    return QFontMetrics(FontOf(fRecordStyle)).lineSpacing();
}

void CEditText::ApplyBlockFormat()
{
    const int32_t base = BaseLineHeight();
    int32_t extra = 0;
    switch (fSpacingCmd) {
    case cmdSingleSpace: extra = 0; break;
    case cmdOneHalfSpace: extra = base / 2; break;
    case cmdDoubleSpace: extra = base; break;
    default: extra = fSpacingCmd; break;
    }
    Qt::Alignment alignment = Qt::AlignLeft;
    if (fAlignment < 0)
        alignment = Qt::AlignRight;
    else if (fAlignment > 0)
        alignment = Qt::AlignHCenter;
    const StChanging changing(*this);
    QTextBlockFormat format;
    format.setLineHeight(extra, QTextBlockFormat::LineDistanceHeight);
    format.setAlignment(alignment);
    QTextCursor all(fDocument.get());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(format);
}

void CEditText::SetFontNumber(int16_t font)
{
    fRecordStyle.font = font;
    ApplyRecordFormat();
    ApplyBlockFormat();
    ApplyWholeLines();
    AdjustBounds();
    Refresh();
}

void CEditText::SetFontStyle(int16_t face)
{
    fRecordStyle.face = face != 0 ? uint8_t(fRecordStyle.face ^ face) : 0;
    ApplyRecordFormat();
    AdjustBounds();
    Refresh();
}

void CEditText::SetFontSize(int16_t size)
{
    fRecordStyle.size = size > 0 ? size : kDefaultFontSize;
    ApplyRecordFormat();
    ApplyBlockFormat();
    ApplyWholeLines();
    AdjustBounds();
    Refresh();
}

void CEditText::SetTextMode(int16_t mode)
{
    fTextMode = mode;
    Refresh();
}

void CEditText::SetAlignment(int16_t alignment)
{
    fAlignment = alignment;
    ApplyBlockFormat();
    Refresh();
}

void CEditText::SetAlignCmd(int32_t command)
{
    fAlignCmd = command;
    SetAlignment(command == cmdAlignLeft ? -1 : command == cmdAlignRight ? 1 : 0);
}

void CEditText::SetSpacingCmd(int32_t command)
{
    fSpacingCmd = command;
    ApplyBlockFormat();
    ApplyWholeLines();
    CalcAperture();
    AdjustBounds();
    Refresh();
}

void CEditText::SetLineWrap(bool wrap)
{
    fWrap = wrap;
    if (QTextEdit* editor = GetEditor())
        editor->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    CalcTERects();
    AdjustBounds();
}

void CEditText::GetTEFontInfo(FontInfo* info) const
{
    const QFontMetrics metrics(FontOf(fRecordStyle));
    info->ascent = int16_t(metrics.ascent());
    info->descent = int16_t(metrics.descent());
    info->widMax = int16_t(metrics.maxWidth());
    info->leading = int16_t(metrics.leading());
}

void CEditText::GetCharStyle(int32_t, TextStyle* style) const
{
    *style = fRecordStyle;
}

void CEditText::GetTextStyle(int16_t*, TextStyle* style) const
{
    *style = fRecordStyle;
}

// ---- Lines and geometry ------------------------------------------------------------------------------

void CEditText::Relayout() const
{
    if (GetEditor() == nullptr) {
        int16_t width = 0;
        int16_t height = 0;
        GetLengths(&width, &height);
        const qreal textWidth = fLineWidth > 0 ? fLineWidth : (fWrap && width > 0 ? width : -1);
        if (fDocument->textWidth() != textWidth)
            fDocument->setTextWidth(textWidth);
    }
    fDocument->documentLayout()->documentSize();
}

namespace {

// Each line's top and bottom in document coordinates, in order.
struct LineSpan {
    int32_t top = 0;
    int32_t bottom = 0;
};

std::vector<LineSpan> Lines(const QTextDocument& document)
{
    // The engine puts the extra height of spaced lines between them, outside each block's box: a line
    // reaches from where the one before it ends to where the next begins.
    std::vector<LineSpan> lines;
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QRectF box = layout->blockBoundingRect(block);
        const QTextLayout* text = block.layout();
        const int count = std::max(text != nullptr ? text->lineCount() : 0, 1);
        const qreal first = text != nullptr && text->lineCount() > 0 ? text->lineAt(0).y() : 0;
        const QTextBlock next = block.next();
        const qreal extra = block.blockFormat().lineHeightType() == QTextBlockFormat::LineDistanceHeight
                                ? block.blockFormat().lineHeight()
                                : 0;
        for (int i = 0; i < count; ++i) {
            const int32_t top = lines.empty() ? int32_t(box.top()) : lines.back().bottom;
            int32_t bottom = 0;
            if (i + 1 < count)
                bottom = int32_t(box.top() + text->lineAt(i + 1).y() - first);
            else if (next.isValid())
                bottom = int32_t(layout->blockBoundingRect(next).top());
            else
                bottom = int32_t(box.bottom() + extra);
            lines.push_back({top, bottom});
        }
    }
    return lines;
}

}  // namespace

int32_t CEditText::GetHeight(int32_t startLine, int32_t endLine) const
{
    Relayout();
    const std::vector<LineSpan> lines = Lines(*fDocument);
    if (lines.empty())
        return 0;
    startLine = std::clamp<int32_t>(startLine, 0, int32_t(lines.size()) - 1);
    endLine = std::clamp<int32_t>(endLine, startLine, int32_t(lines.size()) - 1);
    return lines[size_t(endLine)].bottom - lines[size_t(startLine)].top;
}

int32_t CEditText::FindLine(int32_t offset) const
{
    Relayout();
    offset = std::clamp(offset, 0, GetLength());
    int32_t line = 0;
    for (QTextBlock block = fDocument->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* text = block.layout();
        const int count = std::max(text != nullptr ? text->lineCount() : 0, 1);
        if (offset <= block.position() + block.length() - 1) {
            if (text != nullptr && text->lineCount() > 0)
                line += std::max(0, text->lineForTextPosition(offset - block.position()).lineNumber());
            return line;
        }
        line += count;
    }
    return std::max(0, line - 1);
}

int32_t CEditText::GetNumLines() const
{
    Relayout();
    return int32_t(Lines(*fDocument).size());
}

int32_t CEditText::GetCharOffset(const LongPt* point) const
{
    Relayout();
    const int offset = fDocument->documentLayout()->hitTest(QPointF(point->h, point->v), Qt::FuzzyHit);
    return std::max(0, offset);
}

void CEditText::GetCharPoint(int32_t offset, LongPt* point) const
{
    Relayout();
    offset = std::clamp(offset, 0, GetLength());
    const QTextBlock block = fDocument->findBlock(offset);
    const QRectF box = fDocument->documentLayout()->blockBoundingRect(block);
    const QTextLayout* text = block.layout();
    point->h = int32_t(box.left());
    point->v = int32_t(box.top());
    if (text != nullptr && text->lineCount() > 0) {
        const QTextLine line = text->lineForTextPosition(offset - block.position());
        if (line.isValid()) {
            point->h = int32_t(box.left() + line.cursorToX(offset - block.position()));
            point->v = int32_t(box.top() + line.y());
        }
    }
}

void CEditText::AdjustBounds()
{
    int16_t width = 0;
    int16_t height = 0;
    GetLengths(&width, &height);
    const int32_t right = fLineWidth > 0 ? fLineWidth : width;
    const int16_t hScale = std::max<int16_t>(fHScale, 1);
    const int16_t vScale = std::max<int16_t>(fVScale, 1);
    LongRect bounds;
    bounds.top = 0;
    bounds.left = 0;
    bounds.bottom = (GetHeight(0, 32767) + vScale - 1) / vScale;
    bounds.right = (right + hScale - 1) / hScale;
    fBounds = bounds;
    if (fScrollPane != nullptr)
        fScrollPane->AdjustScrollMax();
}

void CEditText::CalcTERects()
{
    Relayout();
}

void CEditText::GetSteps(int16_t* h, int16_t* v) const
{
    int16_t hStep = 1;
    int16_t vStep = 1;
    CPanorama::GetSteps(&hStep, &vStep);
    if (hStep == 1 && vStep == 1 && fHScale == 1 && fVScale == 1) {
        const QFontMetrics metrics(FontOf(fRecordStyle));
        *h = int16_t(2 * metrics.maxWidth());
        *v = int16_t(BaseLineHeight());
        return;
    }
    *h = hStep;
    *v = vStep;
}

void CEditText::Scroll(int32_t hUnits, int32_t vUnits, bool redraw)
{
    CPanorama::Scroll(hUnits, vUnits, redraw);
    if (QTextEdit* editor = GetEditor()) {
        const StChanging changing(*this);
        editor->verticalScrollBar()->setValue(fPosition.v * fVScale);
        editor->horizontalScrollBar()->setValue(fPosition.h * fHScale);
    }
}

void CEditText::ResizeFrame(Rect* delta)
{
    CPanorama::ResizeFrame(delta);
    CalcTERects();
    AdjustBounds();
    ApplyWholeLines();
}

// ---- Selection and editing ---------------------------------------------------------------------------

void CEditText::SetSelection(int32_t start, int32_t end, bool redraw)
{
    const int32_t length = GetLength();
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    QTextCursor cursor(fDocument.get());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    SetCursor(cursor);
    if (redraw)
        Refresh();
}

void CEditText::GetSelection(int32_t* start, int32_t* end) const
{
    const QTextCursor cursor = Cursor();
    *start = int32_t(cursor.selectionStart());
    *end = int32_t(cursor.selectionEnd());
}

void CEditText::HideSelection(bool hide, bool redraw)
{
    fSelectionHidden = hide;
    if (QTextEdit* editor = GetEditor())
        editor->setCursorWidth(hide ? 0 : kCaretWidth);
    if (!hide && redraw)
        gSleepTime = 0;
}

void CEditText::TypeChar(char character, int16_t modifiers)
{
    const StChanging changing(*this);
    const uint8_t code = uint8_t(character);
    const QString pending = fPendingKeyText;
    const bool inserts = code == kTabCharCode || code == kReturnCharCode ||
                         (code >= 32 && code != kDeleteCharCode) ||
                         (code == 0 && !pending.isEmpty() && !pending[0].isNull() && pending[0].isPrint());
    QTextCursor cursor = Cursor();
    const QTextCursor::MoveMode mode =
        (modifiers & shiftKey) ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    if (inserts) {
        QString text = code == kReturnCharCode ? QStringLiteral("\n") : QString(QChar(code));
        // A key whose character does not fit one byte brings its whole text.
        if (!pending.isEmpty() && (code == 0 || code >= 0x80 || pending != text) && pending[0].isPrint())
            text = pending;
        CheckInsertion(int32_t(text.size()), true);
        InsertPlain(cursor, text);
    } else if (code == kBackspaceCharCode) {
        if (cursor.hasSelection())
            cursor.removeSelectedText();
        else
            cursor.deletePreviousChar();
    } else if (code == kLeftArrowCharCode) {
        cursor.movePosition(QTextCursor::Left, mode);
    } else if (code == kRightArrowCharCode) {
        cursor.movePosition(QTextCursor::Right, mode);
    } else if (code == kUpArrowCharCode) {
        Relayout();
        cursor.movePosition(QTextCursor::Up, mode);
    } else if (code == kDownArrowCharCode) {
        Relayout();
        cursor.movePosition(QTextCursor::Down, mode);
    } else {
        return;
    }
    SetCursor(cursor);
    AdjustBounds();
    ScrollToSelection();
}

void CEditText::PutSelectionOnClipboard()
{
    int32_t start = 0;
    int32_t end = 0;
    GetSelection(&start, &end);
    text_clipboard::Put(CopyTextRange(start, end));
}

void CEditText::PasteFromClipboard()
{
    const StChanging changing(*this);
    const QString text = text_clipboard::Text().value_or(QString());
    QTextCursor cursor = Cursor();
    InsertPlain(cursor, text);
    SetCursor(cursor);
}

void CEditText::PerformEditCommand(int32_t command)
{
    const StChanging changing(*this);
    Prepare();
    QTextCursor cursor = Cursor();
    switch (command) {
    case cmdCut:
        PutSelectionOnClipboard();
        cursor.removeSelectedText();
        SetCursor(cursor);
        break;
    case cmdCopy: PutSelectionOnClipboard(); break;
    case cmdPaste: {
        const QString text = text_clipboard::Text().value_or(QString());
        CheckInsertion(int32_t(text.size()), true);
        PasteFromClipboard();
        break;
    }
    case cmdClear:
        cursor.removeSelectedText();
        SetCursor(cursor);
        break;
    default: return;
    }
    AdjustBounds();
    ScrollToSelection();
}

// ---- Events ------------------------------------------------------------------------------------------

void CEditText::Activate()
{
    CAbstractText::Activate();
    if (QTextEdit* editor = GetEditor(); editor != nullptr && IsSelectable())
        editor->setFocus(Qt::OtherFocusReason);
}

void CEditText::Deactivate()
{
    CAbstractText::Deactivate();
}

void CEditText::Dawdle(int32_t* maxSleep)
{
    CAbstractText::Dawdle(maxSleep);
    if (IsEditable() && IsVisible())
        *maxSleep = std::min<int32_t>(*maxSleep, QApplication::cursorFlashTime() * 60 / 2000 + 1);
}

void CEditText::Draw(Rect* area)
{
    // The editor widget paints the text on the screen; printing and offscreen drawing come here.
    QPainter* painter = GetPort();
    if (painter == nullptr || (GetEditor() != nullptr && !IsPrinting()))
        return;
    if (GetLength() == 0 && area != nullptr) {
        EraseBackgroundRect(area);
        return;
    }
    Relayout();
    painter->save();
    fDocument->drawContents(
        painter, QRectF(fFrame.left, fFrame.top, fFrame.right - fFrame.left, fFrame.bottom - fFrame.top));
    painter->restore();
}

void CEditText::Paginate(int32_t pageWidth, int32_t pageHeight, int16_t* pages)
{
    CAbstractText::Paginate(pageWidth, pageHeight, pages);
    Relayout();
    fPageBreaks = {0};
    for (const LineSpan& line : Lines(*fDocument))
        if (line.bottom - fPageBreaks.back() > pageHeight && line.top > fPageBreaks.back())
            fPageBreaks.push_back(line.top);
    fPageColumns = 1;
    *pages = int16_t(std::min<size_t>(fPageBreaks.size(), INT16_MAX));
}

void CEditText::PrintPage(int16_t pageNum, int16_t pageWidth, int16_t pageHeight, QPainter* painter)
{
    const size_t index = size_t(std::max<int16_t>(pageNum, 1) - 1);
    if (index >= fPageBreaks.size()) {
        CAbstractText::PrintPage(pageNum, pageWidth, pageHeight, painter);
        return;
    }
    const int32_t top = fPageBreaks[index];
    const int32_t bottom = index + 1 < fPageBreaks.size() ? fPageBreaks[index + 1] : top + pageHeight;
    const int16_t vScale = std::max<int16_t>(fVScale, 1);
    CPanorama::Scroll(-fPosition.h, top / vScale - fPosition.v, false);
    const int16_t savedWidth = fWidth;
    const int16_t savedHeight = fHeight;
    const LongRect savedFrame = fFrame;
    fFrame.right = fFrame.left + pageWidth;
    fFrame.bottom = fFrame.top + (bottom - top);
    fWidth = int16_t(pageWidth);
    fHeight = int16_t(bottom - top);
    CPane::PrintPage(pageNum, pageWidth, pageHeight, painter);
    fFrame = savedFrame;
    fWidth = savedWidth;
    fHeight = savedHeight;
}
