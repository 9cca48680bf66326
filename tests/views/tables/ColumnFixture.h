// Multi-column tables for the column tests, the display test and the gallery: a storage of rows with
// a name each, an outline table whose odd rows are folders, and a huge table of numbered rows.
#pragma once

#include "TableFixture.h"
#include "views/tables/THugeMultiColumnTableView.h"
#include "views/tables/TMultiColumnTableView.h"
#include "views/tables/TMultiColumnTableViewCell.h"
#include "views/tables/TTableHeaderView.h"

#include <QBuffer>
#include <QPainter>

#include <algorithm>

namespace columnfixture {

using tablefixture::Sig;

// These ids are also the sort keys: RebuildTable compares SortColumnID() with them and takes 0 for
// unsorted, so a column id must not be 0.
constexpr uint32_t kNameColumn = Sig("Name");
constexpr uint32_t kSizeColumn = Sig("Size");
constexpr uint32_t kKindColumn = Sig("Kind");

// One row of the table. The folder flag decides the icon and whether the row is a container, and
// depth is plain data; neither is worked out from the other rows.
struct Item {
    QString name;
    int size = 0;
    QString kind;
    bool folder = false;
    int depth = 0;
};

// Table rows count from 1 and the vector from 0, so each access subtracts one. Cells and the
// table's sort reach into the public vector directly.
class ItemStorage : public TTableStorage {
public:
    ItemStorage(TTableView* table, std::vector<Item> items) : TTableStorage(table), items(std::move(items)) {}
    int32_t GetNumItems() override { return int32_t(items.size()); }
    // The item is taken out before it is put back, so `to` counts in the shortened list and is the
    // item's final row. Moving row 1 of A B C D to 3 leaves B C D, then inserts at offset 2 to
    // give B C A D. Both rows must lie between 1 and the number of items.
    void MoveItemToIndex(STableIndex from, STableIndex to) override
    {
        // A copy, since the erase below destroys the element it comes from.
        const Item item = items[size_t(from - 1)];
        items.erase(items.begin() + (from - 1));
        items.insert(items.begin() + (to - 1), item);
        MoveCell(from, to);
    }
    void RemoveItem(STableIndex row) override
    {
        // The row must exist. The vector shrinks before RemoveCell runs, so GetNumItems() already
        // gives the new count during that call.
        items.erase(items.begin() + (row - 1));
        RemoveCell(row);
    }
    std::vector<Item> items;
};

// A small picture of one family: a folder or a document, drawn at twice its size.
inline TIconRef ItemIcon(bool folder, const QColor& ink)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before anything is drawn on it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 2));
    painter.setBrush(ink.lighter(folder ? 160 : 190));
    if (folder) {
        painter.drawRoundedRect(QRectF(3, 9, 26, 18), 3, 3);
        painter.drawRect(QRectF(3, 6, 11, 4));
    } else {
        painter.drawRoundedRect(QRectF(7, 3, 18, 26), 2, 2);
        painter.drawLine(QPointF(11, 12), QPointF(21, 12));
        painter.drawLine(QPointF(11, 17), QPointF(21, 17));
    }
    // The painting must be finished before the image is read for encoding.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return TIconRef(png);
}

// Keeps no row data: text and icon are looked up in the storage by cell index whenever they are
// asked for, so after a sort or a renumbering a redraw is enough to show the right item.
class ItemCell : public TMultiColumnTableViewCell {
public:
    static constexpr const char* kClassID = "com.quilvar.test.ItemCell";
    static constexpr ControlKind kControlKind{Sig("Test"), Sig("ItCl")};
    explicit ItemCell(QWidget* view) : TMultiColumnTableViewCell(view) {}
    // Gives null when the table has another kind of storage or the cell's index lies outside 1 to
    // the item count. The pointer leads into the storage's vector, so it must not be kept across a
    // change to the items; the callers fetch it anew each time.
    const Item* Row()
    {
        auto* storage = dynamic_cast<ItemStorage*>(GetTableView()->GetTableStorage());
        const STableIndex row = GetCellIndex();
        return storage != nullptr && row >= 1 && row <= storage->GetNumItems()
                   ? &storage->items[size_t(row - 1)]
                   : nullptr;
    }
    TCFString GetTextForColumn(uint32_t id) override
    {
        const Item* item = Row();
        if (item == nullptr)
            return TCFString();
        if (id == kNameColumn)
            return TCFString(item->name);
        if (id == kSizeColumn)
            return TCFString(QStringLiteral("%1 MB").arg(item->size));
        // Any id other than name and size gets the kind.
        return TCFString(item->kind);
    }
    TIconRef GetIconForColumn(uint32_t) override
    {
        // The column is ignored: the same icon is drawn afresh at each call, in the highlight
        // colour of the view's palette.
        const Item* item = Row();
        return item != nullptr ? ItemIcon(item->folder, GetView()->palette().color(QPalette::Highlight))
                               : TIconRef();
    }
    TCGImage GetImageForColumn(uint32_t) override { return image; }
    void UpdateCell() override { Invalidate(); }
    void UpdateCellNumber() override { Invalidate(); }
    // Empty unless a test sets it, and answered for any column.
    TCGImage image;
};

// An outline of items that sorts by the clicked column; odd rows are folders, every folder open.
class ItemTable : public TMultiColumnTableView {
public:
    static constexpr const char* kClassID = "com.quilvar.test.ItemTable";
    static constexpr ControlKind kControlKind{Sig("Test"), Sig("ItTb")};
    static constexpr bool kDragFlag = true;
    using TMultiColumnTableView::TMultiColumnTableView;
    // The row is ignored, since an ItemCell finds its item by index later. The cell is made as
    // wide as the table and one row high, with no parent yet.
    CHIView CreateNewCellForData(STableIndex) override
    {
        const TRect frame(0, 0, Frame().Width(), float(GetRowHeight()));
        return CreateTView<ItemCell>(&frame, nullptr);
    }
    ItemStorage* Items() { return dynamic_cast<ItemStorage*>(GetTableStorage()); }
    // Null for a row outside 1 to the item count, which makes such a row a non-container at depth
    // 0 in the two methods below.
    const Item* ItemAt(STableIndex row)
    {
        ItemStorage* items = Items();
        return items != nullptr && row >= 1 && row <= items->GetNumItems() ? &items->items[size_t(row - 1)]
                                                                           : nullptr;
    }
    bool IndexIsContainer(STableIndex row) override { return ItemAt(row) != nullptr && ItemAt(row)->folder; }
    int32_t IndexContainedAtDepth(STableIndex row) override
    {
        return ItemAt(row) != nullptr ? ItemAt(row)->depth : 0;
    }
    bool IndexIsOpen(STableIndex row) override
    {
        // A row is open unless it is listed as closed. The list holds row numbers, not items, and
        // starts empty, so every row begins open.
        return std::find(closed.begin(), closed.end(), row) == closed.end();
    }
    void ToggleDisclosureAtIndex(STableIndex row, uint32_t modifiers) override
    {
        // Records the call and flips the row's entry before handing on to the base class, so
        // IndexIsOpen already gives the new state there. A second toggle of the same row removes
        // the entry and opens it again.
        toggled.push_back(row);
        const auto found = std::find(closed.begin(), closed.end(), row);
        if (found == closed.end())
            closed.push_back(row);
        else
            closed.erase(found);
        TMultiColumnTableView::ToggleDisclosureAtIndex(row, modifiers);
    }
    void RebuildTable(bool) override
    {
        // Counts every call, also those that return below for want of items or a sort column.
        ++rebuilds;
        ItemStorage* items = Items();
        if (items == nullptr || SortColumnID() == 0)
            return;
        const uint32_t id = SortColumnID();
        const bool ascending = SortDirectionAscending();
        // Sorts the storage itself, so row numbers then mean other items. Descending order swaps
        // the operands instead of negating `less`: a negated `less` is true for equal items, which
        // std::stable_sort does not allow. With the sample sizes, ascending begins 1, 12, 96 and
        // descending 4200, 1024, 850.
        std::stable_sort(items->items.begin(), items->items.end(), [&](const Item& a, const Item& b) {
            const bool less = id == kSizeColumn   ? a.size < b.size
                              : id == kKindColumn ? a.kind < b.kind
                                                  : a.name < b.name;
            const bool more = id == kSizeColumn   ? b.size < a.size
                              : id == kKindColumn ? b.kind < a.kind
                                                  : b.name < a.name;
            return ascending ? less : more;
        });
        // Cells keep their row numbers while the items under them change, so the existing ones
        // must be redrawn.
        for (TTableViewCell* cell = GetFirstCell(); cell != nullptr; cell = GetNextCell(cell))
            cell->Invalidate();
    }
    std::vector<STableIndex> toggled;
    std::vector<STableIndex> closed;
    int rebuilds = 0;
};

// The tests lean on these values: "Audio commentary" is first by name, 1 and 4200 are the extreme
// sizes, and rows 1 and 6 are a folder and a file at the same depth.
inline std::vector<Item> SampleItems()
{
    return {{"Holiday 2024 in the mountains with the whole family", 4200, "Folder", true, 0},
            {"VIDEO_TS.IFO", 12, "Video information", false, 1},
            {"Extras", 850, "Folder", true, 0},
            {"VTS_01_1.VOB", 1024, "Video object", false, 1},
            {"Audio commentary", 96, "Folder", true, 0},
            {"Readme.txt", 1, "Text", false, 0}};
}

inline CColumnDescriptor Column(uint32_t id, uint32_t kind, int32_t width, bool disclosure, const char* title,
                                int32_t minimum = 30)
{
    // The fixed `true` makes the column resizable; a test that needs a fixed one builds its
    // descriptor itself.
    return CColumnDescriptor(id, kind, width, true, disclosure, TCFString(title), minimum);
}

// The outline table in `host` with name (triangle and icon), size and kind columns and a header.
inline ItemTable* MakeItemTable(QWidget* host, std::vector<Item> items)
{
    ItemTable* table =
        TScrollingView::CreateScrollingView<ItemTable>(CHIView(host), THIViewID{Sig("ItTb"), 1}, false);
    // The widths give the offsets the tests count with: name from 0, size from 200, kind from 280
    // up to 400.
    table->AddColumn(Column(kNameColumn, CColumnDescriptor::kKindIconAndText, 200, true, "Name"));
    table->AddColumn(Column(kSizeColumn, CColumnDescriptor::kKindText, 80, false, "Size"));
    table->AddColumn(Column(kKindColumn, CColumnDescriptor::kKindText, 120, false, "Kind"));
    table->SetTableStorage(new ItemStorage(table, std::move(items)), true);
    table->CreateHeader();
    return table;
}

// A list that is only a count of rows.
class CountStorage : public TTableStorage {
public:
    CountStorage(TTableView* table, int32_t count) : TTableStorage(table), count(count) {}
    int32_t GetNumItems() override { return count; }
    // Moves and removals asked for here do nothing; a test changes the count itself and then calls
    // InsertCell or RemoveCell.
    void MoveItemToIndex(STableIndex, STableIndex) override {}
    void RemoveItem(STableIndex) override {}
    int32_t count = 0;
};

class NumberCell : public THugeMultiColumnTableViewCell {
public:
    static constexpr const char* kClassID = "com.quilvar.test.NumberCell";
    static constexpr ControlKind kControlKind{Sig("Test"), Sig("NuCl")};
    explicit NumberCell(QWidget* view) : THugeMultiColumnTableViewCell(view) {}
    // Asks the superview's table on each call instead of storing a flag, so a view that is given
    // another row number shows that row's state. Without such a table it answers false.
    bool GetIsSelected() override
    {
        auto* table = GetTViewFromControl<THugeMultiColumnTableView>(GetCHIView().GetSuperview(), false);
        return table != nullptr && table->CellIsSelected(GetCellIndex());
    }
    TCFString GetTextForColumn(uint32_t) override
    {
        // Depends on the index alone, so a renumbered cell needs only a redraw to show the right
        // text.
        return TCFString(QStringLiteral("Row %1").arg(GetCellIndex()));
    }
    void UpdateCellNumber() override
    {
        // The count lets a test see whether scrolling touched this view.
        ++renumbered;
        Invalidate();
    }
    int renumbered = 0;
};

class NumberTable : public THugeMultiColumnTableView {
public:
    static constexpr const char* kClassID = "com.quilvar.test.NumberTable";
    static constexpr ControlKind kControlKind{Sig("Test"), Sig("NuTb")};
    static constexpr bool kDragFlag = true;
    using THugeMultiColumnTableView::THugeMultiColumnTableView;
    CHIView CreateNewCellForData(STableIndex) override
    {
        const TRect frame(0, 0, Frame().Width(), float(GetRowHeight()));
        return CreateTView<NumberCell>(&frame, nullptr);
    }
};

inline NumberTable* MakeNumberTable(QWidget* host, int32_t rows)
{
    NumberTable* table =
        TScrollingView::CreateScrollingView<NumberTable>(CHIView(host), THIViewID{Sig("NuTb"), 1}, false);
    table->AddColumn(
        CColumnDescriptor(kNameColumn, CColumnDescriptor::kKindText, 200, true, false, TCFString("Row"), 40));
    table->SetTableStorage(new CountStorage(table, rows), true);
    return table;
}

}  // namespace columnfixture
