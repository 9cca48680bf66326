/*
 * Shows a list of mismatches as table rows and turns them into text for the clipboard and for
 * drags. The list belongs to someone else and may grow while the table is in use, so it is read
 * under the owner's mutex. A row's cell holds no data: it finds the table through its superview
 * and hands it the row number to draw. For text, RowsTaken copies the rows, GetText lays them out,
 * and both copying and dragging use that result.
 */
#include "views/tables/TCompareTableView.h"

#include "core/ui/CFDraw.h"
#include "framework/app/Globals.h"
#include "framework/views/CClipboard.h"
#include "views/tables/CDragTask.h"

#include <QPainter>

#include <algorithm>
#include <optional>

namespace {

constexpr uint32_t kCopyCommand = uint32_t(platform::FourCharCode("copy"));
constexpr uint32_t kFirstDragItem = 1;
constexpr int32_t kTextColumnSlack = 3;
constexpr int32_t kTextInset = 5;
constexpr int32_t kSideInset = 8;
constexpr int32_t kBaseline = 14;
constexpr int32_t kNameSlack = 10;
constexpr int32_t kMarkRoom = 7;
const QChar kLineEnd(u'\r');

// Holds the list owner's mutex, when there is one.
class StListLock {
public:
    // Without a mutex nothing is locked. A std::mutex cannot be taken twice by one thread, so code
    // holding this lock must not call RowsTaken or GetText.
    explicit StListLock(std::mutex* mutex)
    {
        if (mutex != nullptr)
            fLock.emplace(*mutex);
    }

private:
    std::optional<std::unique_lock<std::mutex>> fLock;
};

QString Padded(const QString& text, int32_t width)
{
    // Text that is already long enough is returned whole, never cut.
    return text.size() >= width ? text : text + QString(width - int32_t(text.size()), u' ');
}

// An item without a folder that still exists has no path to show; its line is kept all the same.
QString FullPath(const TFSSpec& item)
{
    try {
        return item.GetFullPath(kCFURLPOSIXPathStyle).Ref();
    } catch (const LException&) {
        return QString();
    }
}

// Shortened to the width and drawn on the baseline; the glyphs below the baseline are not clipped to
// the line's box.
int32_t DrawOnBaseline(QPainter& painter, const TCFString& text, const CFDrawContext& context, int32_t x,
                       int32_t baseline, int32_t width)
{
    // A width of zero or less means no shortening, which the mark after a name relies on. The
    // width returned is that of the text as shown, so a caller can go on right behind it.
    const TCFString shown = width > 0 ? CFDraw::TruncateString(text, context, kTruncMiddle, width) : text;
    painter.save();
    painter.setFont(CFDraw::FontFor(context));
    painter.setPen(QColor(context.fFontStyle.foreColor.red >> 8, context.fFontStyle.foreColor.green >> 8,
                          context.fFontStyle.foreColor.blue >> 8));
    painter.drawText(QPointF(x, baseline), shown.Ref());
    painter.restore();
    return CFDraw::StringWidth(shown, context);
}

RGBColor ToRGBColor(const QColor& colour)
{
    // Multiplying by 257 spreads 0 to 255 over the full 16 bits, 255 becoming 65535.
    // DrawOnBaseline shifts right by 8 and gets exactly the same value back.
    return RGBColor{uint16_t(colour.red() * 257), uint16_t(colour.green() * 257),
                    uint16_t(colour.blue() * 257)};
}

// The kind's colour made legible on the table's background: pure colours are softened on a dark
// palette, and black follows the palette's text colour.
QColor DisplayColor(int16_t kind, const QPalette& palette)
{
    const bool dark = palette.color(QPalette::Base).lightness() < 128;
    const TRGBColor colour = TCompareTableView::KindColor(kind);
    // Black stands for a kind without a colour of its own, and must be tested before the dark and
    // light cases.
    if (colour == TRGBColor(0.f, 0.f, 0.f, 1.f))
        return palette.color(QPalette::Text);
    // Pure green is too bright on a light ground and is darkened; the other colours stay as they
    // are.
    if (!dark)
        return colour.green == 1 ? QColor::fromRgbF(0, 0.55f, 0) : colour.ToQColor();
    // Each channel is raised to at least 0.45, so pure blue (0, 0, 1) becomes (0.45, 0.45, 1).
    return QColor::fromRgbF(std::max(colour.red, 0.45f), std::max(colour.green, 0.45f),
                            std::max(colour.blue, 0.45f));
}

}  // namespace

TCompareTableView::TCompareTableView(QWidget* view, bool dragAndDrop)
    : THugeMultiColumnTableView(view, dragAndDrop)
{
}

TCFString TCompareTableView::SideText(int16_t side)
{
    if (side == 1)
        return TCFString(kStringList, kSideOneString);
    if (side == 2)
        return TCFString(kStringList, kSideTwoString);
    return TCFString();
}

int32_t TCompareTableView::SideTextWidth()
{
    // Counted in characters, for the plain text; the extra one keeps a blank between the longer
    // side name and the item's name.
    return std::max(SideText(1).Length(), SideText(2).Length()) + 1;
}

int32_t TCompareTableView::SideColumnWidth() const
{
    const CFDrawContext context(kThemeSmallSystemFont, kThemeStateActive);
    // Measured in the font the rows are drawn with, so the column fits both names with an inset on
    // either side.
    return std::max(CFDraw::StringWidth(SideText(1), context), CFDraw::StringWidth(SideText(2), context)) +
           2 * kSideInset;
}

TCFString TCompareTableView::KindText(const tMismatch& mismatch)
{
    // The kind serves directly as the index of its name in the string list. A count of zero adds
    // nothing; a count of 3 adds " (3)".
    QString text = TCFString(kStringList, mismatch.kind).Ref();
    if (mismatch.count != 0)
        text += QStringLiteral(" (%1)").arg(mismatch.count);
    return TCFString(text);
}

TRGBColor TCompareTableView::KindColor(int16_t kind)
{
    switch (kind) {
    case 1:
    case 2: return TRGBColor(0.f, 0.f, 1.f, 1.f);
    case 3:
    case 4: return TRGBColor(0.f, 1.f, 0.f, 1.f);
    case 11:
    case 12: return TRGBColor(1.f, 0.f, 0.f, 1.f);
    default: return TRGBColor(0.f, 0.f, 0.f, 1.f);
    }
}

// The row is not needed: a cell asks for its own index each time it draws, and all cells start out
// with the same size.
CHIView TCompareTableView::CreateNewCellForData(STableIndex)
{
    const TRect frame(0, 0, Frame().Width(), float(GetRowHeight()));
    return CreateTView<TCompareTableViewCell>(&frame, nullptr);
}

void TCompareTableView::DrawColumnOfCell(STableIndex row, const TRect& bounds, const QRegion&,
                                         CGContext* context, const CColumnDescriptor& column)
{
    // Held until the painting is finished. The range test has to come after it, because the list's
    // size may change while the lock is free.
    const StListLock lock(fListMutex);
    if (fList == nullptr || row < 1 || size_t(row) > fList->size())
        return;
    const tMismatch mismatch = (*fList)[size_t(row - 1)];
    QPainter& painter = context->Painter();
    painter.save();
    CFDrawContext drawContext(kThemeSmallSystemFont, GetCurrentThemeDrawState(), &painter);
    const QPalette palette = GetView()->palette();
    // The highlighted text colour is used only when the table is active and has the focus;
    // otherwise a selected row keeps its kind's colour.
    const bool white = CellIsSelected(row) && IsActive() && GetCHIView().HasKeyboardFocus();
    const QColor rowColour =
        white ? palette.color(QPalette::HighlightedText) : DisplayColor(mismatch.kind, palette);
    // The flag marks the colour below as set in the font style.
    drawContext.fFontStyle.flags |= ControlFontStyleRec::kForeColor;
    drawContext.fFontStyle.foreColor = ToRGBColor(rowColour);
    // Drawn in the active look: the colour alone says the row's state.
    drawContext.fDrawState = kThemeStateActive;
    const int32_t x = column.offset;
    const int32_t baseline = int32_t(bounds.MinY()) + kBaseline;
    if (column.id == kSideColumn) {
        // Any other side has no name, and its cell stays empty.
        if (mismatch.side == 1 || mismatch.side == 2)
            DrawOnBaseline(painter, SideText(mismatch.side), drawContext, column.offset + kSideInset,
                           baseline, column.width - kSideInset);
    } else if (column.id == kNameColumn) {
        QString name = mismatch.item.GetName().Ref();
        // A trailing blank would vanish on screen: it is shown as a mark after the name.
        const bool marked = !name.isEmpty() && name.back().isSpace();
        if (marked)
            name.chop(1);
        const int32_t width = column.width - kNameSlack;
        // In a column of 200 the name gets 190, or 183 when the mark has to fit behind it.
        const int32_t drawn = DrawOnBaseline(painter, TCFString(name), drawContext, x + kTextInset, baseline,
                                             marked ? width - kMarkRoom : width);
        if (marked) {
            // A copy of the context, so that the yellow applies to the mark alone. It stands
            // behind the name as drawn, even when that was shortened.
            CFDrawContext markContext = drawContext;
            markContext.fFontStyle.foreColor = ToRGBColor(QColor::fromRgbF(1, 1, 0));
            DrawOnBaseline(painter, TCFString("_"), markContext, x + kTextInset + drawn, baseline, 0);
        }
    } else {
        const TCFString name(kStringList, mismatch.kind);
        // An unnamed kind shows nothing here, though its count is in the copied text.
        if (!name.IsEmpty())
            DrawOnBaseline(painter, KindText(mismatch), drawContext, x + kTextInset, baseline,
                           column.width - kTextInset);
    }
    painter.restore();
}

std::vector<tMismatch> TCompareTableView::RowsTaken()
{
    // Copied under the lock: the comparison may append while the text is being made.
    const StListLock lock(fListMutex);
    std::vector<tMismatch> rows;
    if (fList == nullptr)
        return rows;
    // No selection means the whole list, so copying works without selecting first.
    if (GetNumSelectedCells() > 0) {
        // Index 0 ends the walk. Selected rows beyond the end of the list are passed over, since
        // the selection is kept apart from the list.
        for (STableIndex row = GetFirstSelectedIndex(); row != 0; row = GetNextSelectedIndex(row))
            if (size_t(row) <= fList->size())
                rows.push_back((*fList)[size_t(row - 1)]);
    } else {
        rows = *fList;
    }
    return rows;
}

TCFString TCompareTableView::GetText()
{
    // The lock is free again once the rows are copied, so the layout and path lookups below do not
    // hold up the list's owner.
    const std::vector<tMismatch> rows = RowsTaken();
    if (rows.empty())
        return TCFString();
    int32_t nameWidth = 0;
    int32_t kindWidth = 0;
    // The widths need a pass of their own, as every line has to be padded to the longest entry. A
    // longest name of 40 characters gives a column of 43, unless the minimum is larger. The path
    // comes last and needs no padding.
    for (const tMismatch& mismatch : rows) {
        nameWidth = std::max(nameWidth, mismatch.item.GetName().Length());
        kindWidth = std::max(kindWidth, KindText(mismatch).Length());
    }
    const int32_t nameColumn = std::max(kMinimumTextColumn, nameWidth + kTextColumnSlack);
    const int32_t kindColumn = std::max(kMinimumTextColumn, kindWidth + kTextColumnSlack);
    QString text;
    for (const tMismatch& mismatch : rows) {
        QString line = Padded(SideText(mismatch.side).Ref(), SideTextWidth()) +
                       Padded(mismatch.item.GetName().Ref(), nameColumn) +
                       Padded(KindText(mismatch).Ref(), kindColumn) + FullPath(mismatch.item);
        // One mismatch, one line, whatever its name holds.
        line.replace(kLineEnd, u' ');
        text += line + kLineEnd;
    }
    return TCFString(text);
}

void TCompareTableView::CopySelectionToScrap()
{
    const TCFString text = GetText();
    // With nothing to copy, the clipboard keeps what it holds; it is emptied only when new text is
    // ready.
    if (text.IsEmpty() || gClipboard == nullptr)
        return;
    gClipboard->EmptyScrap();
    gClipboard->PutString(text);
}

OSStatus TCompareTableView::ProcessCommand(const HICommandExtended& command)
{
    // Copy is answered here even when there are no rows; all other commands go to the base class.
    if (command.commandID == kCopyCommand) {
        CopySelectionToScrap();
        return noErr;
    }
    return THugeMultiColumnTableView::ProcessCommand(command);
}

void TCompareTableView::AddDragFlavors(CDragTask& task)
{
    // This test is needed because GetText would otherwise hand over the whole list for a drag
    // without a selection.
    if (GetNumSelectedCells() == 0)
        return;
    THugeMultiColumnTableView::AddDragFlavors(task);
    const QString title = GetView()->window() != nullptr ? GetView()->window()->windowTitle() : QString();
    // The window's title becomes the name of a clipping made from the dropped text.
    task.AddTextFlavors(kFirstDragItem, title, GetText().Ref());
}

// The row view.

TCompareTableView* TCompareTableViewCell::GetTable()
{
    return GetTViewFromControl<TCompareTableView>(GetCHIView().GetSuperview(), true);
}

bool TCompareTableViewCell::GetIsSelected()
{
    auto* table = GetTViewFromControl<TCompareTableView>(GetCHIView().GetSuperview(), false);
    // A cell that has no table above it counts as not selected.
    return table != nullptr && table->CellIsSelected(GetCellIndex());
}

void TCompareTableViewCell::DrawColumnOfCell(const QRegion& region, CGContext* context,
                                             const CColumnDescriptor& column)
{
    // The cell must sit inside its table by now, as the list and its lock are reached through it.
    // The bounds passed are the cell's own, so the table places the text relative to the cell.
    GetTable()->DrawColumnOfCell(GetCellIndex(), Bounds(), region, context, column);
}
