// A table of strings for the table tests and the gallery: a storage of names, a cell that draws its
// name, and a window that collects the table's events.
#pragma once

#include "views/tables/TTableStorage.h"
#include "views/tables/TTableView.h"
#include "views/tables/TTableViewCell.h"

#include <QPainter>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tablefixture {

// The parameter type admits an array of five characters, four and the terminator, so a literal of
// another length does not compile.
constexpr uint32_t Sig(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}

constexpr float kRowHeight = 16;

class NameStorage : public TTableStorage {
public:
    NameStorage(TTableView* table, QStringList names) : TTableStorage(table), names(std::move(names)) {}
    int32_t GetNumItems() override { return int32_t(names.size()); }
    // Rows count from 1 and list positions from 0. The target is the row's final place: moving 2
    // to 4 in ABCDE gives ACDBE. The names change before MoveCell, because cells read their text
    // back from this list.
    void MoveItemToIndex(STableIndex from, STableIndex to) override
    {
        names.move(from - 1, to - 1);
        MoveCell(from, to);
    }
    // Records the row number as it was at the time of the call, so tests can check the order of
    // removals. The name goes first, so the cells that are renumbered find the shortened list.
    void RemoveItem(STableIndex row) override
    {
        removed.push_back(row);
        names.removeAt(row - 1);
        RemoveCell(row);
    }
    QStringList names;
    std::vector<STableIndex> removed;
};

class NameCell : public TTableViewCell {
public:
    static constexpr const char* kClassID = "com.quilvar.test.NameCell";
    static constexpr ControlKind kControlKind{Sig("Test"), Sig("NmCl")};
    explicit NameCell(QWidget* view) : TTableViewCell(view) {}
    void Draw(const QRegion& region, CGContext* context) override
    {
        TTableViewCell::Draw(region, context);
        const QPalette palette = GetView()->palette();
        QPainter& painter = context->Painter();
        painter.setPen(palette.color(GetIsSelected() ? QPalette::HighlightedText : QPalette::Text));
        TRect text = Bounds();
        text.Inset(6, 0);
        painter.drawText(text.ToQRectF(), Qt::AlignVCenter | Qt::AlignLeft, name);
    }
    // Looks the name up by the cell's current row. A row beyond the list gives an empty name, and
    // a storage of another type leaves the old name in place; the cell is repainted in either
    // case.
    void UpdateCell() override
    {
        if (auto* storage = dynamic_cast<NameStorage*>(GetTableView()->GetTableStorage()))
            name = storage->names.value(GetCellIndex() - 1);
        Invalidate();
    }
    // A renumbered cell stands for another row, so its name has to be read again.
    void UpdateCellNumber() override { UpdateCell(); }
    QString name;
};

// A table of names; type-ahead selects the first row that begins with what was typed. Its clock can
// be set, so the pause that starts a new word needs no waiting.
class NameTable : public TTableView {
public:
    static constexpr const char* kClassID = "com.quilvar.test.NameTable";
    static constexpr ControlKind kControlKind{Sig("Test"), Sig("NmTb")};
    static constexpr bool kDragFlag = true;
    NameTable(QWidget* view, bool dragAndDrop) : TTableView(view, dragAndDrop) { SetTypeAheadEnabled(true); }
    CHIView CreateNewCellForData(STableIndex) override
    {
        const TRect frame(0, 0, 100, kRowHeight);
        return CreateTView<NameCell>(&frame, nullptr);
    }
    // Records each text before searching, so a test can count the calls even when nothing matches.
    // Without a match the selection stays as it is.
    void TypeAheadEntered(const TCFString& text) override
    {
        typed.push_back(text.Ref());
        auto* storage = dynamic_cast<NameStorage*>(GetTableStorage());
        for (int i = 0; storage != nullptr && i < storage->names.size(); ++i)
            if (storage->names[i].startsWith(text.Ref(), Qt::CaseInsensitive)) {
                SelectCell(i + 1, false, true);
                ScrollToIndex(i + 1);
                return;
            }
    }
    NameStorage* Names() { return dynamic_cast<NameStorage*>(GetTableStorage()); }
    std::vector<STableIndex> Selection()
    {
        TTableRowList rows;
        BuildSelectionList(rows);
        return rows;
    }

    std::vector<QString> typed;
    // The time in microseconds that Microseconds returns once useRealClock is false.
    uint64_t now = 0;
    bool useRealClock = true;

protected:
    uint64_t Microseconds() override { return useRealClock ? TTableView::Microseconds() : now; }
};

// Names the rows A, B, C and so on, so a joined list shows their order at a glance. Past 26 the
// names run on into the characters after Z.
inline QStringList Letters(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QString(QChar('A' + i));
    return names;
}

// A table in its scroll view inside `parent`, filled with `names`.
inline NameTable* MakeTable(QWidget* parent, const QStringList& names)
{
    NameTable* table =
        TScrollingView::CreateScrollingView<NameTable>(CHIView(parent), THIViewID{Sig("Tabl"), 1}, false);
    table->SetTableStorage(new NameStorage(table, names), true);
    return table;
}

// The table events that reach the window, in order.
class EventLog {
public:
    // Listens on the window, so it records the commands that get as far as the window, including
    // drops the table did not take itself.
    explicit EventLog(QWidget* window)
    {
        fHandler.Install(window, {{ev::kClassCommand, kEventCommandProcess}});
    }
    // Row 0 and a null drop mean that the event carried no such parameter; real rows start at 1.
    struct Entry {
        uint32_t code = 0;
        int32_t row = 0;
        std::shared_ptr<CDropData> drop;
    };
    // Copies the command and whichever of the two optional parameters are present into one entry,
    // then returns noErr to report the command as handled.
    OSStatus Handle(views::HICallRef, TCarbonEvent& event)
    {
        HICommandExtended command;
        event.GetParameter(ev::kParamDirectObject, command);
        Entry entry;
        entry.code = command.commandID;
        EventParamValue value;
        if (event.GetParameter(tableevents::kParamRow, tableevents::kTypeRow, value) == noErr)
            entry.row = std::get<int32_t>(value);
        if (event.GetParameter(ev::kParamDropData, ev::kTypeDropData, value) == noErr)
            entry.drop = std::get<std::shared_ptr<CDropData>>(value);
        entries.push_back(entry);
        return noErr;
    }
    std::vector<uint32_t> Codes() const
    {
        std::vector<uint32_t> codes;
        for (const Entry& entry : entries)
            codes.push_back(entry.code);
        return codes;
    }
    int Count(uint32_t code) const
    {
        int count = 0;
        for (const Entry& entry : entries)
            count += entry.code == code ? 1 : 0;
        return count;
    }
    void Clear() { entries.clear(); }
    std::vector<Entry> entries;

private:
    // Declared after the entries, so it is destroyed before the vector that its callback fills.
    views::TViewEventHandler<EventLog> fHandler{this, &EventLog::Handle};
};

}  // namespace tablefixture
