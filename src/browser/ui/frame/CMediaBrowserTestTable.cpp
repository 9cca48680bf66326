/*
 * Draws the rows of a media browser list and carries selection, dragging, type-ahead and eject
 * between those rows and the storage behind them. A cell keeps no row data: it asks the table with
 * its current cell index and the table asks the storage, so a cell given another row needs little
 * more than a repaint. A rebuild saves the selection as item ids, sorts, and then selects the rows
 * where those ids are found. One layout routine serves both painting and the rectangle of the
 * selected cell. The header changes the sort column, and a separate attachment activates tool
 * windows on mouse clicks and commands.
 */
#include "browser/ui/frame/CMediaBrowserTestTable.h"

#include "browser/ui/frame/TMediaBrowserSubView.h"
#include "core/ui/CFDraw.h"
#include "platform/windowing/EventHandlers.h"
#include "views/graphics/CGContext.h"
#include "views/scroll/TScrollingView.h"
#include "views/tables/CDragTask.h"
#include "views/text/CATSUDraw.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace {

// Taken from the text width of a column that reaches the eject button: the button plus one pixel
// of gap.
constexpr float kEjectRoom = CMediaBrowserTestCell::kEjectSize + 1;
// Distance from the cell's right edge to the button's left edge: in a cell 300 wide the button
// starts at 270.
constexpr int kEjectRight = 30;

TRGBColor FromQColor(const QColor& colour)
{
    return TRGBColor(float(colour.redF()), float(colour.greenF()), float(colour.blueF()), 1.0f);
}

// The one-line and the two-line title column. Only these get a row's icon, picture and level
// indent.
bool IsTitleColumn(uint32_t column)
{
    return column == CMediaBrowserStorage::kColumnTitle || column == CMediaBrowserStorage::kColumnTitle2;
}

}  // namespace

// ---- the table

CMediaBrowserTestTable::CMediaBrowserTestTable(QWidget* view, bool dragAndDrop)
    : TMediaBrowserTable(view, dragAndDrop)
{
    SetRowHeight(kRowHeight);
    SetColumnMarginPixels(kColumnMargin);
    SetTypeAheadEnabled(true);
}

CMediaBrowserTestTable::~CMediaBrowserTestTable() = default;

CMediaBrowserTestTable* CMediaBrowserTestTable::Create(const CHIView& parent, THIViewID id)
{
    return UTableView::CreateTableView<CMediaBrowserTestTable>(parent, id, true);
}

CMediaBrowserStorage* CMediaBrowserTestTable::GetStorage() const
{
    // Null when no storage is attached or the attached one is of another kind, so the callers here
    // test the result.
    return dynamic_cast<CMediaBrowserStorage*>(GetTableStorage());
}

std::vector<SMediaBrowserEntry> CMediaBrowserTestTable::SelectedEntries()
{
    std::vector<SMediaBrowserEntry> entries;
    CMediaBrowserStorage* storage = GetStorage();
    if (storage == nullptr)
        return entries;
    // Rows count from 1, so 0 can both start the walk and end it. A row with id -1 has no item
    // behind it and is passed over.
    for (STableIndex row = GetNextSelectedIndex(0); row != 0; row = GetNextSelectedIndex(row)) {
        const Int64 id = storage->GetItemID(row);
        if (id != -1)
            entries.push_back(UMediaBrowserDragData::EntryFor(storage->GetSource(), id));
    }
    return entries;
}

std::unique_ptr<CMediaBrowserDropData> CMediaBrowserTestTable::CreateDropDataFromSelection()
{
    std::vector<SMediaBrowserEntry> entries = SelectedEntries();
    // Nothing usable selected gives null instead of drop data without entries, so callers must
    // test the pointer.
    if (entries.empty())
        return nullptr;
    return std::make_unique<CMediaBrowserDropData>(std::move(entries));
}

TCFString CMediaBrowserTestTable::GetTitleForItem(STableIndex row)
{
    return AskStorage(&CMediaBrowserStorage::GetItemTitle, row);
}

TCFString CMediaBrowserTestTable::GetTitle2ForItem(STableIndex row)
{
    return AskStorage(&CMediaBrowserStorage::GetItemTitle2, row);
}

TIconRef CMediaBrowserTestTable::GetIconForItem(STableIndex row)
{
    return AskStorage(&CMediaBrowserStorage::GetItemIcon, row);
}

TCGImage CMediaBrowserTestTable::GetImageForItem(STableIndex row)
{
    return AskStorage(&CMediaBrowserStorage::GetItemImage, row);
}

TCFString CMediaBrowserTestTable::GetArtistForItem(STableIndex row)
{
    return AskStorage(&CMediaBrowserStorage::GetItemArtist, row);
}

TCFString CMediaBrowserTestTable::GetDurationForItem(STableIndex row)
{
    return AskStorage(&CMediaBrowserStorage::GetItemDuration, row);
}

TCFString CMediaBrowserTestTable::GetCountSubitemsForItem(STableIndex row)
{
    return AskStorage(&CMediaBrowserStorage::GetCountSubitems, row);
}

int32_t CMediaBrowserTestTable::AdditionalIndent(STableIndex row)
{
    CMediaBrowserStorage* storage = GetStorage();
    // In pixels: a row at level 2 moves in by twice kIndentPerLevel, a row at level 0 not at all.
    return storage != nullptr ? kIndentPerLevel * storage->IndentLevel(row) : 0;
}

bool CMediaBrowserTestTable::ShowEjectButton(STableIndex row)
{
    CMediaBrowserStorage* storage = GetStorage();
    return storage != nullptr && storage->ShowEjectButton(row);
}

void CMediaBrowserTestTable::DoEjectItem(STableIndex row)
{
    if (CMediaBrowserStorage* storage = GetStorage())
        storage->DoEjectItem(row);
}

// Answers in global coordinates. The rectangle is empty when nothing is selected or the row has no
// cell of this class.
TRect CMediaBrowserTestTable::GetRepresentativeGlobalRectForSelectedCell()
{
    const STableIndex row = GetFirstSelectedIndex();
    if (row < 1)
        return TRect();
    // The position is read from the cell's own view, so the row has to be brought into sight
    // before it is measured.
    ScrollToIndex(row);
    auto* cell = dynamic_cast<CMediaBrowserTestCell*>(GetCell(row));
    if (cell == nullptr)
        return TRect();
    CColumnDescriptor column(CMediaBrowserStorage::kColumnTitle, CColumnDescriptor::kKindText, 0, false,
                             false, TCFString(), 0);
    // The layout needs the title column as the table has it now, offset and width included; the
    // values above are only a start to be filled in.
    GetColumnDescriptor(CMediaBrowserStorage::kColumnTitle, column);
    TRect image, text;
    cell->GetImageAndTextRectOfColumn(column, image, text);
    // A row without a picture or icon is represented by its text.
    const TRect chosen = image.Width() > 0 && image.Height() > 0 ? image : text;
    const QPoint global = cell->GetView()->mapToGlobal(QPoint(int(chosen.MinX()), int(chosen.MinY())));
    return TRect(float(global.x()), float(global.y()), chosen.Width(), chosen.Height());
}

// The row is ignored: a cell is built blank and looks its data up later by its cell index.
CHIView CMediaBrowserTestTable::CreateNewCellForData(STableIndex)
{
    const TRect frame(0, 0, Frame().Width(), float(GetRowHeight()));
    return CreateTView<CMediaBrowserTestCell>(&frame, nullptr);
}

CHIView CMediaBrowserTestTable::CreateHeader1()
{
    const TRect frame(0, 0, Frame().Width(), 20);
    return CreateTView<TMediabrowserTableHeaderView>(&frame, nullptr);
}

void CMediaBrowserTestTable::AddDragFlavors(CDragTask& task)
{
    TMediaBrowserTable::AddDragFlavors(task);
    // Drop targets of this program find the rows under the drag's token, which is all the drag carries
    // of them; other programs get the titles as text.
    UMediaBrowserDragData::Register(task.Token(), SelectedEntries());
    // One title per line in row order with no newline after the last, so rows A and B give two
    // lines.
    QStringList titles;
    for (STableIndex row = GetNextSelectedIndex(0); row != 0; row = GetNextSelectedIndex(row))
        titles << GetTitleForItem(row).Ref();
    const STableIndex first = GetFirstSelectedIndex();
    task.AddTextFlavors(uint32_t(first), GetTitleForItem(first).Ref(), titles.join(QLatin1Char('\n')));
}

void CMediaBrowserTestTable::TypeAheadEntered(const TCFString& text)
{
    CMediaBrowserStorage* storage = GetStorage();
    if (storage == nullptr)
        return;
    const STableIndex row = storage->FindFirstLineStartingWith(text);
    // Without a match the selection and the scroll position stay as they were.
    if (row > 0) {
        SelectCell(row, false, true);
        ScrollToIndex(row);
    }
}

OSStatus CMediaBrowserTestTable::TextInput(TCarbonEvent& event)
{
    // The base class sees the key first. Its answer is passed on except for Return and Enter,
    // which send the add command and report noErr whatever it said.
    const OSStatus handled = TMediaBrowserTable::TextInput(event);
    if (event.GetClass() != ev::kClassText || event.GetKind() != ev::kTextUnicodeForKeyEvent)
        return handled;
    // Starts at 0, which is neither key, in case the event carries no key code.
    uint32_t qtKey = 0;
    event.GetParameter(ev::kParamDataTag, qtKey);
    if (qtKey == uint32_t(Qt::Key_Return) || qtKey == uint32_t(Qt::Key_Enter)) {
        SendCommand(mbcommands::kAdd);
        return noErr;
    }
    return handled;
}

void CMediaBrowserTestTable::PreserveSelection()
{
    CMediaBrowserStorage* storage = GetStorage();
    // A selection that is already saved is kept. A second call before RestoreSelection would
    // otherwise replace or mix it with whatever is selected by then.
    if (!fPreserved.empty() || storage == nullptr)
        return;
    // Only the item id is filled in. Row numbers would be no use here, since after a sort they
    // stand for other items.
    for (STableIndex row = GetNextSelectedIndex(0); row != 0; row = GetNextSelectedIndex(row))
        fPreserved.push_back(CMediaBrowserStorage::LocalItem{storage->GetItemID(row), {}, {}, 0});
}

void CMediaBrowserTestTable::RestoreSelection()
{
    if (CMediaBrowserStorage* storage = GetStorage()) {
        std::vector<long> rows;
        storage->GetIndicesOfItemIDs(fPreserved, rows);
        for (const long row : rows)
            SelectItemAtIndex(STableIndex(row), true);
    }
    // Cleared even when there is no storage; ids left here would make the next PreserveSelection
    // return without saving anything.
    fPreserved.clear();
    Invalidate();
}

void CMediaBrowserTestTable::RebuildTable(bool)
{
    CMediaBrowserStorage* storage = GetStorage();
    if (storage == nullptr)
        return;
    uint32_t column = 0;
    bool ascending = SortDirectionAscending();
    // The table knows its sort column by position, but Sort takes an id: with the count column in
    // second place, 2 becomes kColumnCount. Position 0 means no column is chosen, and then id 0
    // goes to Sort with the storage's own direction.
    if (SortColumnNumber() > 0) {
        CColumnDescriptor descriptor(1, CColumnDescriptor::kKindText, 0, false, false, TCFString(), 0);
        // A position without a column ends the rebuild before the selection or the order has been
        // touched.
        if (!GetNthColumn(SortColumnNumber(), descriptor))
            return;
        column = descriptor.id;
    } else {
        ascending = storage->GetSortAscending();
    }
    // The order of these steps matters. The ids must be read while the rows still stand in the old
    // order, the old rows deselected before other items move onto them, and the selection restored
    // only when the table has taken in the sorted rows.
    PreserveSelection();
    DeselectAll(false);
    storage->Sort(column, ascending, false);
    TMediaBrowserTable::UpdateTable();
    RestoreSelection();
    ScrollToSelection();
    Invalidate();
}

QMenu* CMediaBrowserTestTable::CopyContextualMenu(CGPoint where)
{
    // Without a provider there is no menu, and the validation below accepts no command.
    return fProvider != nullptr ? fProvider->CopyContextualMenuForView(where, this, false) : nullptr;
}

bool CMediaBrowserTestTable::ValidateHICommand(const HICommandExtended& command)
{
    return fProvider != nullptr && fProvider->ValidateHICommand(command);
}

OSStatus CMediaBrowserTestTable::SetFocusPart(int16_t part, bool focusEverywhere, int16_t* outPart)
{
    const OSStatus status = TMediaBrowserTable::SetFocusPart(part, focusEverywhere, outPart);
    // The divider draws the focus ring around the pane the table sits in.
    QWidget* above = GetView();
    // Climbs five parents, or stops at the top of the hierarchy. The number depends on how deep
    // the table's view is nested, so putting another view in between means changing it here.
    for (int i = 0; i < 5 && above != nullptr; ++i)
        above = above->parentWidget();
    if (above != nullptr)
        above->update();
    return status;
}

// ---- the cell

CMediaBrowserTestCell::CMediaBrowserTestCell(QWidget* view) : THugeMultiColumnTableViewCell(view) {}

CMediaBrowserTestTable* CMediaBrowserTestCell::GetTable()
{
    return dynamic_cast<CMediaBrowserTestTable*>(GetMultiColumnTableView());
}

OSStatus CMediaBrowserTestCell::ProcessCommand(const HICommandExtended& command)
{
    // Only a command sent by a control is taken as meant for this row; the same command from
    // elsewhere goes to the base class.
    if (command.commandID == mbcommands::kEjectRow &&
        (command.attributes & HICommandExtended::kFromControl)) {
        DoEjectButton();
        return noErr;
    }
    return THugeMultiColumnTableViewCell::ProcessCommand(command);
}

void CMediaBrowserTestCell::BindSubviews()
{
    CMediaBrowserTestTable* table = GetTable();
    CMediaBrowserStorage* storage = table != nullptr ? table->GetStorage() : nullptr;
    // Made once per cell, and for rows without eject too when the storage wants eject buttons,
    // because the cell may show another row later. Visibility is what differs from row to row.
    if (storage != nullptr && storage->NeedEjectButtons() && !fEjectButton) {
        auto* button = new QToolButton(GetView());
        button->setObjectName(QStringLiteral("MBEj"));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(TIconRef(TCFString("V7Eject16.svg"), TCFString("icons")).Icon());
        button->setIconSize(QSize(kEjectSize - 2, kEjectSize - 2));
        button->setToolTip(TCFString(8192, 3).Ref());
        const int width = GetView()->width();
        button->setGeometry(width - kEjectRight, 1, kEjectSize, kEjectSize);
        // The handler holds the cell and not a row number, so a click ejects the row the cell
        // shows at that moment.
        QObject::connect(button, &QToolButton::clicked, [this] { DoEjectButton(); });
        fEjectButton = button;
        button->setVisible(ShowEjectButton());
    }
    // The flag keeps a repeated call from attaching a second tooltip to the same view.
    if (!fTooltipAttached) {
        // The view owns its attachments.
        new HIViewTooltipAttachment(CHIView(GetView()), this, nullptr, TCFString(), TCFString());
        fTooltipAttached = true;
    }
}

void CMediaBrowserTestCell::UpdateCellNumber()
{
    // The row shown before may have been ejectable and this one not, so visibility is asked again.
    // The move puts the button back at the right edge if the cell's width has changed.
    if (fEjectButton) {
        fEjectButton->move(GetView()->width() - kEjectRight, 1);
        fEjectButton->setVisible(ShowEjectButton());
    }
    Invalidate();
}

bool CMediaBrowserTestCell::GetIsSelected()
{
    CMediaBrowserTestTable* table = GetTable();
    return table != nullptr && table->CellIsSelected(GetCellIndex());
}

uint16_t CMediaBrowserTestCell::GetFontID(uint32_t)
{
    return kThemeSmallSystemFont;
}

// Works from left to right: indent, image square, text. With offset 0, width 200, level indent 16,
// no disclosure triangle, a cell 20 high and a margin of 4, an icon-and-text column has its square
// from 16 to 36 and its text from 40, 156 wide.
void CMediaBrowserTestCell::GetImageAndTextRectOfColumn(const CColumnDescriptor& column, TRect& image,
                                                        TRect& text)
{
    CMediaBrowserTestTable* table = GetTable();
    const int32_t indent =
        table != nullptr && column.showsDisclosure ? GetDisclosureTriangleContentIndent(*table, column) : 0;
    const int32_t extra = AdditionalIndent(column.id);
    const TRect bounds = Bounds();
    TRect area(bounds.MinX() + float(column.offset + extra + indent), bounds.MinY(),
               float(column.width - extra - indent), bounds.Height());
    TCGImage picture;
    TIconRef icon;
    // A picture wins over an icon, which is asked for only when there is no picture.
    // DrawColumnOfCell chooses the same way, and the two must stay in step or an image is drawn
    // into a rectangle meant for the other.
    if (column.kind == CColumnDescriptor::kKindIconAndText) {
        picture = GetImageForColumn(column.id);
        if (!picture)
            icon = GetIconForColumn(column.id);
    } else if (column.kind == CColumnDescriptor::kKindIcon) {
        icon = GetIconForColumn(column.id);
    }
    const TRect square(area.MinX(), area.MinY(), area.Height(), area.Height());
    // With neither picture nor icon the caller's rectangle is left as it came, so callers pass a
    // fresh one.
    if (picture)
        image = PictureRect(square, picture.Width(), picture.Height());
    else if (!icon.IsNull())
        image = PictureRect(square, 0, 0);
    // The square is set aside even if the row has no image, which keeps titles of the same level
    // lined up.
    if (column.kind == CColumnDescriptor::kKindIconAndText)
        area = TRect(area.MinX() + area.Height(), area.MinY(), area.Width() - area.Height(), area.Height());
    // Only a visible button costs room, and only in a column that reaches it. In a cell 300 wide,
    // a column ending at 270 or beyond gives up kEjectRoom, while one ending at 260 keeps its full
    // width.
    if (fEjectButton && fEjectButton->isVisible() &&
        column.offset + column.width >= GetView()->width() - kEjectRight)
        area = TRect(area.MinX(), area.MinY(), area.Width() - kEjectRoom, area.Height());
    const float margin = table != nullptr ? float(table->GetColumnMarginPixels()) : 0;
    // The margin comes off both sides. A column with 6 left and a margin of 4 gets width 0 and not
    // -2, and drawing then skips its text.
    text = TRect(area.MinX() + margin, area.MinY(), std::max(0.f, area.Width() - 2 * margin), area.Height());
}

void CMediaBrowserTestCell::DrawColumnOfCell(const QRegion&, CGContext* context,
                                             const CColumnDescriptor& column)
{
    CMediaBrowserTestTable* table = GetTable();
    if (table == nullptr)
        return;
    if (column.showsDisclosure)
        DrawDisclosureTriangle(context, *table, column);
    TRect imageRect, textRect;
    GetImageAndTextRectOfColumn(column, imageRect, textRect);
    QPainter& painter = context->Painter();
    const TRect bounds = Bounds();
    // The clip keeps a picture or icon from spilling into the next column. It is lifted before the
    // text is drawn, which has its own rectangle to stay within.
    painter.save();
    painter.setClipRect(
        TRect(bounds.MinX() + float(column.offset), bounds.MinY(), float(column.width), bounds.Height())
            .ToQRectF());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (column.kind != CColumnDescriptor::kKindText) {
        const TCGImage picture =
            column.kind == CColumnDescriptor::kKindIconAndText ? GetImageForColumn(column.id) : TCGImage();
        if (picture)
            painter.drawImage(imageRect.ToQRectF(), *picture.Get());
        else if (const TIconRef icon = GetIconForColumn(column.id); !icon.IsNull())
            icon.Plot(painter, imageRect.ToQRectF().toAlignedRect());
    }
    painter.restore();
    if (column.kind == CColumnDescriptor::kKindIcon || textRect.Width() <= 0)
        return;

    CATSUDrawContext drawContext(GetFontID(column.id), context, false, true);
    const QPalette palette = GetView()->palette();
    // A selected row in an inactive cell keeps the plain text colour.
    const bool highlighted = IsActive() && GetIsSelected();
    drawContext.SetColor(FromQColor(palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text)));
    drawContext.SetTruncation(column.truncation);
    // These stand when the draw context has no style to measure, so a baseline can still be worked
    // out.
    float ascent = 10;
    float descent = 3;
    if (drawContext.Style() != nullptr) {
        const QFontMetricsF metrics(drawContext.Style()->Font());
        ascent = float(metrics.ascent());
        descent = float(metrics.descent());
    }
    const auto drawLine = [&](const TCFString& line, float top, float height) {
        if (line.IsEmpty())
            return;
        // Centres ascent and descent together in the height. With height 20, ascent 10 and descent
        // 3 the baseline lies 13.5 below the top, leaving 3.5 free above and below.
        const float baseline = top + (height + ascent - descent) / 2;
        CATSUDraw::DrawString(line, drawContext, TRect(textRect.MinX(), baseline, textRect.Width(), height),
                              kTruncMiddle, true);
    };
    // The two-line title splits the height. With 40 to share, the first line takes 2 to 20 and the
    // second 20 to 38, so 2 stays free at the top and at the bottom.
    if (column.id == CMediaBrowserStorage::kColumnTitle2) {
        const float half = textRect.Height() / 2;
        drawLine(GetTextForColumn(column.id), textRect.MinY() + 2, half - 2);
        drawLine(GetText2ForColumn(column.id), textRect.MinY() + half, half - 2);
    } else {
        drawLine(GetTextForColumn(column.id), textRect.MinY(), textRect.Height());
    }
}

TCFString CMediaBrowserTestCell::GetTextForColumn(uint32_t column)
{
    switch (column) {
    case CMediaBrowserStorage::kColumnTitle:
    case CMediaBrowserStorage::kColumnTitle2: return GetTitle(0);
    case CMediaBrowserStorage::kColumnArtist: return GetArtist();
    case CMediaBrowserStorage::kColumnCount: return GetCountItems();
    case CMediaBrowserStorage::kColumnTime: return GetDuration();
    // A column id not listed here has empty text, for which nothing is drawn.
    default: return {};
    }
}

TIconRef CMediaBrowserTestCell::GetIconForColumn(uint32_t column)
{
    return IsTitleColumn(column) ? GetIcon() : TIconRef();
}

TCGImage CMediaBrowserTestCell::GetImageForColumn(uint32_t column)
{
    return IsTitleColumn(column) ? GetImage() : TCGImage();
}

QMenu* CMediaBrowserTestCell::CopyContextualMenu(CGPoint where)
{
    CMediaBrowserTestTable* table = GetTable();
    return table != nullptr ? table->CopyContextualMenu(where) : nullptr;
}

bool CMediaBrowserTestCell::ValidateHICommand(const HICommandExtended& command)
{
    CMediaBrowserTestTable* table = GetTable();
    return table != nullptr && table->ValidateHICommand(command);
}

void CMediaBrowserTestCell::ProvideTooltips(void*, QWidget*, TCFString& mainText, TCFString&, Point, Rect&)
{
    CMediaBrowserTestTable* table = GetTable();
    CMediaBrowserStorage* storage = table != nullptr ? table->GetStorage() : nullptr;
    // Looked up by the current cell index when the tip is wanted, so a cell that changed rows does
    // not show the old row's tip.
    mainText = storage != nullptr ? storage->GetTooltip(GetCellIndex()) : TCFString();
}

TCFString CMediaBrowserTestCell::GetTitle(long line)
{
    CMediaBrowserTestTable* table = GetTable();
    if (table == nullptr)
        return {};
    if (line == 0)
        return table->GetTitleForItem(GetCellIndex());
    if (line == 1)
        return table->GetTitle2ForItem(GetCellIndex());
    return {};
}

TIconRef CMediaBrowserTestCell::GetIcon()
{
    return AskTable(&CMediaBrowserTestTable::GetIconForItem);
}

TCGImage CMediaBrowserTestCell::GetImage()
{
    return AskTable(&CMediaBrowserTestTable::GetImageForItem);
}

TCFString CMediaBrowserTestCell::GetArtist()
{
    return AskTable(&CMediaBrowserTestTable::GetArtistForItem);
}

TCFString CMediaBrowserTestCell::GetDuration()
{
    return AskTable(&CMediaBrowserTestTable::GetDurationForItem);
}

TCFString CMediaBrowserTestCell::GetCountItems()
{
    return AskTable(&CMediaBrowserTestTable::GetCountSubitemsForItem);
}

TCFString CMediaBrowserTestCell::GetText2ForColumn(uint32_t column)
{
    return column == CMediaBrowserStorage::kColumnTitle2 ? GetTitle(1) : TCFString();
}

int32_t CMediaBrowserTestCell::AdditionalIndent(uint32_t column)
{
    CMediaBrowserTestTable* table = GetTable();
    // Columns other than the titles are not indented, so counts and times stay aligned across
    // folder levels.
    return table != nullptr && IsTitleColumn(column) ? table->AdditionalIndent(GetCellIndex()) : 0;
}

bool CMediaBrowserTestCell::ShowEjectButton()
{
    CMediaBrowserTestTable* table = GetTable();
    return table != nullptr && table->ShowEjectButton(GetCellIndex());
}

// The button's click and the eject command both end here.
void CMediaBrowserTestCell::DoEjectButton()
{
    if (CMediaBrowserTestTable* table = GetTable())
        table->DoEjectItem(GetCellIndex());
}

// ---- the header

OSStatus TMediabrowserTableHeaderView::ControlHit(int16_t part, uint32_t modifiers)
{
    TMultiColumnTableView* table = GetTable();
    if (table == nullptr)
        return eventNotHandledErr;
    // Command-click on the column already sorted by takes the choice back: 0 makes RebuildTable
    // use the storage's own direction. The modifiers are compared as a whole, so Command with
    // Shift simply sets the column.
    if (modifiers == kCommandKeyModifier && part == table->SortColumnNumber())
        table->SetSortColumnNumber(0);
    else
        table->SetSortColumnNumber(part);
    return noErr;
}

// ---- the focus fix

HIViewFocusFixAttachment::HIViewFocusFixAttachment(const CHIView& view) : HIViewAttachment(view, kSignature)
{
    AddEventType(kEventClassCommand, kEventCommandProcess);
    AddEventType(kEventClassMouse, kEventMouseDown);
}

void HIViewFocusFixAttachment::FixHIViewFocus(const CHIView& view)
{
    // The signature finds an attachment made earlier, so a view gets one at most and a repeated
    // call changes nothing.
    if (!view ||
        dynamic_cast<HIViewFocusFixAttachment*>(
            HIViewAttachment::GetHIViewAttachmentFromControlBySignature(view, kSignature)) != nullptr)
        return;
    new HIViewFocusFixAttachment(view);
}

OSStatus HIViewFocusFixAttachment::ProcessOtherEvent(views::HICallRef, TCarbonEvent&)
{
    QWidget* view = GetView();
    QWidget* window = view != nullptr ? view->window() : nullptr;
    // Only a tool window that is not active yet is activated; other window types are left alone.
    if (window != nullptr && window != QApplication::activeWindow() && window->windowType() == Qt::Tool) {
        window->activateWindow();
        window->update();
    }
    // Reported as not handled even after activating the window, so that the click or command still
    // goes on to its real target.
    return eventNotHandledErr;
}
