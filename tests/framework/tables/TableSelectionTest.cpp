// Selection by program, mouse and keys, and how it follows rows that come and go.
#include "framework/tables/CTable.h"

#include "SelectedCells.h"
#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CScrollPane.h"
#include "platform/windowing/Events.h"

#include <gmock/gmock.h>

#include <utility>
#include <vector>

namespace {

// Cells of 20 by 20: window coordinates of a cell's middle are easy to give.
class GridTable : public CTable {
public:
    GridTable(int16_t rows, int16_t columns)
    {
        ITable(nullptr, nullptr, 400, 400, 0, 0, kSizingKeepLeft, kSizingKeepTop);
        // An index of -1 puts the new columns before the first one, which is how an empty table
        // gets its first.
        AddCol(columns, -1);
        AddRow(rows, -1);
        for (int16_t col = 0; col < columns; ++col)
            SetColWidth(col, 20);
        for (int16_t row = 0; row < rows; ++row)
            SetRowHeight(row, 20);
    }
    void RefreshCellRect(const Rect* cells) override
    {
        // Noted before the base class acts, so a test can compare the redraw requests in order.
        refreshed.push_back(*cells);
        CTable::RefreshCellRect(cells);
    }
    void DoCommand(int32_t command) override
    {
        // Select All goes to the real handler because a test depends on its effect. Other commands
        // are recorded and stop here.
        if (command == cmdSelectAll)
            return CTable::DoCommand(command);
        commands.push_back(command);
    }
    std::vector<Rect> refreshed;
    std::vector<int32_t> commands;
};

Point Middle(int row, int col)
{
    // A Point holds the vertical part first: row 1, column 0 gives v 30 and h 10.
    return Point{int16_t(row * 20 + 10), int16_t(col * 20 + 10)};
}

// Counts selection broadcasts and ignores other reasons. It hears a table after DependUpon has
// been called with it.
class SelectionCounter : public CCollaborator {
public:
    void ProviderChanged(CCollaborator*, int32_t reason, void*) override
    {
        if (reason == kTableSelectionChanged)
            ++changes;
    }
    int changes = 0;
};

// A press at `from`, moves through `through`, and the release.
void Drag(CTable& table, Point from, std::initializer_list<Point> through, uint16_t modifiers = 0)
{
    // The table learns from this global whether a press is a double click, so a drag sets it to a
    // single one first.
    gClicks = 1;
    table.DoClick(from, int16_t(modifiers), 0);
    for (Point p : through)
        table.TrackTo(p);
    // Ends the tracking that DoClick began; the flag cases check afterwards that the table is no
    // longer tracking.
    table.EndTracking();
}

void Key(CTable& table, uint8_t keyCode, uint16_t modifiers = 0)
{
    // The character passed below is 0, so the key code alone names the key. Modifiers travel in
    // the event record.
    EventRecord event;
    event.what = keyDown;
    event.modifiers = modifiers;
    table.DoKeyDown(0, keyCode, event);
}

}  // namespace

TEST(TableSelection, ReplacingRedrawsTheOldCellsAndTheNew)
{
    GridTable table(5, 5);
    SelectionCounter counter;
    counter.DependUpon(&table);
    table.SelectCell(Point{0, 0}, false, true);
    // The second argument, true, adds to the selection; with false, as in the call before, the new
    // cell replaces it.
    table.SelectCell(Point{2, 2}, true, true);
    EXPECT_EQ(Selected(table), (Cells{{0, 0}, {2, 2}}));
    table.refreshed.clear();
    table.SelectCell(Point{1, 1}, false, true);
    EXPECT_EQ(Selected(table), (Cells{{1, 1}}));
    // The first request is the box around the old cells (0, 0) and (2, 2), including the
    // unselected ones between them. The second is the new cell alone.
    EXPECT_THAT(table.refreshed, testing::ElementsAre(Rect{0, 0, 3, 3}, Rect{1, 1, 2, 2}));
    EXPECT_EQ(counter.changes, 3);

    // Outside the table nothing happens, not even a broadcast; an empty selection has nothing to lose.
    const Rect outside{10, 10, 12, 12};
    table.SelectRect(&outside, false, true);
    table.DeselectAll(true);
    // One more than before for the two calls together: the rectangle misses the table of 5 by 5,
    // and DeselectAll drops (1, 1).
    EXPECT_EQ(counter.changes, 4);
    table.DeselectAll(true);
    table.DeselectRect(&outside, true);
    EXPECT_EQ(counter.changes, 4);
    EXPECT_TRUE(Selected(table).empty());

    // A rectangle clipped to the table, then a hole cut into it.
    const Rect big{3, 3, 9, 9};
    // The rectangle asks for rows and columns 3 to 8, of which 3 and 4 exist.
    table.SelectRect(&big, false, false);
    EXPECT_EQ(Selected(table), (Cells{{3, 3}, {3, 4}, {4, 3}, {4, 4}}));
    table.DeselectCell(Point{3, 4}, true);
    EXPECT_EQ(Selected(table), (Cells{{3, 3}, {4, 3}, {4, 4}}));
    Point probe{3, 4};
    // With false, GetSelect asks about the given cell alone. With true it searches onward in row
    // order and writes the cell it finds into the point.
    EXPECT_FALSE(table.GetSelect(false, &probe));
    probe = Point{0, 0};
    ASSERT_TRUE(table.GetSelect(true, &probe));
    EXPECT_EQ(probe, (Point{3, 3}));
    // The search starts past the last row and does not wrap round to the cells before it.
    probe = Point{9, 0};
    EXPECT_FALSE(table.GetSelect(true, &probe));
}

// The selection stays on its cells when rows or columns come or go before them.
TEST(TableSelection, FollowsItsCellsWhenRowsAndColumnsChange)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas below capture nothing and get the
        // table as their argument.
        void (*change)(CTable&);
        Cells after;
    };
    // Inserting takes a count and the index to insert after, deleting a count and the first index.
    // AddRow(2, 0) moves (1, 1) to row 3, while DeleteRow(2, 1) removes rows 1 and 2, taking (1,
    // 1) along and moving (3, 2) up to row 1.
    const Case cases[] = {
        {"a row inserted above", [](CTable& t) { t.AddRow(2, 0); }, {{3, 1}, {5, 2}}},
        {"a row inserted at the top", [](CTable& t) { t.AddRow(1, -1); }, {{2, 1}, {4, 2}}},
        {"a row inserted below", [](CTable& t) { t.AddRow(1, 4); }, {{1, 1}, {3, 2}}},
        {"a row deleted above", [](CTable& t) { t.DeleteRow(1, 0); }, {{0, 1}, {2, 2}}},
        {"a selected row deleted", [](CTable& t) { t.DeleteRow(1, 1); }, {{2, 2}}},
        {"rows deleted between", [](CTable& t) { t.DeleteRow(2, 1); }, {{1, 2}}},
        {"a column inserted before", [](CTable& t) { t.AddCol(1, 0); }, {{1, 2}, {3, 3}}},
        {"a column deleted before", [](CTable& t) { t.DeleteCol(1, 0); }, {{1, 0}, {3, 1}}},
    };
    for (const Case& c : cases) {
        // A fresh table for each case keeps one change from shifting the cells of the next.
        GridTable table(6, 4);
        table.SelectCell(Point{1, 1}, false, false);
        table.SelectCell(Point{3, 2}, true, false);
        c.change(table);
        EXPECT_EQ(Selected(table), c.after) << c.what;
    }
}

TEST(TableSelection, MouseFollowsTheSelectionFlags)
{
    struct Case {
        const char* what;
        int32_t flags;
        uint16_t modifiers;
        Cells after;
    };
    // Each starts with (0, 0) selected, then drags from (1, 0) to (3, 0).
    const Case cases[] = {
        {"a plain drag keeps the last cell", 0, 0, {{3, 0}}},
        {"rectangles", kSelDragRects, 0, {{1, 0}, {2, 0}, {3, 0}}},
        {"always extending", kSelAlwaysExtend, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"command adds", 0, cmdKey, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"shift spans from the selection", 0, shiftKey, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"one only", kSelOnlyOne | kSelAlwaysExtend, shiftKey, {{3, 0}}},
        {"the first click replaces", kSelAlwaysExtend | kSelFirstClickReplaces, 0, {{1, 0}, {2, 0}, {3, 0}}},
    };
    for (const Case& c : cases) {
        GridTable table(6, 3);
        // The flags must be in place before the drag, which reads them together with the
        // modifiers. One-only wins over both the extending flag and Shift.
        table.SetSelectionFlags(c.flags);
        table.SelectCell(Point{0, 0}, false, false);
        // Command adds here because the drag starts on the unselected (1, 0); starting on a
        // selected cell would make it deselect.
        Drag(table, Middle(1, 0), {Middle(2, 0), Middle(3, 0)}, c.modifiers);
        EXPECT_EQ(Selected(table), c.after) << c.what;
        EXPECT_FALSE(table.IsTracking());
    }
}

TEST(TableSelection, CommandClickTogglesAndAClickOutsideDeselects)
{
    GridTable table(4, 4);
    table.SelectCell(Point{1, 1}, false, false);
    table.SelectCell(Point{2, 2}, true, false);
    // Starting on a selected cell, a command drag deselects what it passes.
    Drag(table, Middle(1, 1), {Middle(2, 1)}, cmdKey);
    // The press clears (1, 1) and the drag passes (2, 1), which was not selected and stays that
    // way.
    EXPECT_EQ(Selected(table), (Cells{{2, 2}}));
    Drag(table, Middle(0, 3), {}, cmdKey);
    EXPECT_EQ(Selected(table), (Cells{{0, 3}, {2, 2}}));
    // Shift from a cell left of the selection anchors at its bottom-right, (2, 3).
    Drag(table, Middle(0, 0), {}, shiftKey);
    // The box around (0, 3) and (2, 2) spans rows 0 to 2 and columns 2 to 3. From its corner (2,
    // 3) back to the click at (0, 0) are 3 rows of 4 cells, which makes 12.
    EXPECT_EQ(Selected(table).size(), 12u);
    Point last{3, 0};
    EXPECT_FALSE(table.GetSelect(false, &last));
    // Below the last row lies outside the bounds.
    gClicks = 1;
    // Four rows of 20 end at 80, so a press at 85 hits no cell and clears the selection.
    table.DoClick(Point{int16_t(4 * 20 + 5), 5}, 0, 0);
    EXPECT_TRUE(Selected(table).empty());
    // A drag beyond the table stays on its edge cells.
    Drag(table, Middle(1, 1), {Point{900, 900}});
    // The point lies far past both edges and is pulled back to the last cell. Being a plain drag,
    // it leaves that cell alone selected.
    EXPECT_EQ(Selected(table), (Cells{{3, 3}}));
}

TEST(TableSelection, ADoubleClickSendsItsCommand)
{
    GridTable table(3, 3);
    table.SetDblClickCmd(4321);
    // One call with a count of 2 stands for the second press. The count is global, so it goes back
    // to 1 before anything else can read it.
    gClicks = 2;
    table.DoClick(Middle(1, 1), 0, 0);
    gClicks = 1;
    EXPECT_THAT(table.commands, testing::ElementsAre(4321));
    // Cell (1, 1) covers pixels 20 to 39 both ways, so 21 is still inside. The point at 300 lies
    // beyond the 60 pixels of the table and matches no cell.
    EXPECT_TRUE(table.HitSamePart(Middle(1, 1), Point{21, 21}));
    EXPECT_FALSE(table.HitSamePart(Middle(1, 1), Middle(1, 2)));
    EXPECT_FALSE(table.HitSamePart(Middle(1, 1), Point{300, 300}));
    // A command of 0 means none: the double click below adds nothing to the list.
    table.SetDblClickCmd(0);
    gClicks = 2;
    table.DoClick(Middle(2, 2), 0, 0);
    gClicks = 1;
    EXPECT_EQ(table.commands.size(), 1u);
}

TEST(TableSelection, ArrowKeysMoveAndExtend)
{
    GridTable table(6, 5);
    // With nothing selected there is no cell to move from, so the key selects the first one.
    Key(table, CTable::kDownArrowKey);
    EXPECT_EQ(Selected(table), (Cells{{0, 0}}));
    const Rect block{2, 1, 5, 4};
    table.SelectRect(&block, false, false);
    Key(table, CTable::kDownArrowKey);
    // The block covers rows 2 to 4 and columns 1 to 3. Down starts from its bottom row and keeps
    // its left column, giving (5, 1).
    EXPECT_EQ(Selected(table), (Cells{{5, 1}}));
    // At the last row the cell stays; with Shift nothing happens.
    Key(table, CTable::kDownArrowKey);
    EXPECT_EQ(Selected(table), (Cells{{5, 1}}));
    Key(table, CTable::kDownArrowKey, shiftKey);
    EXPECT_EQ(Selected(table), (Cells{{5, 1}}));
    Key(table, CTable::kRightArrowKey, shiftKey);
    EXPECT_EQ(Selected(table), (Cells{{5, 1}, {5, 2}}));
    Key(table, CTable::kUpArrowKey);
    // Up leaves from the top row and left column of the pair (5, 1) and (5, 2).
    EXPECT_EQ(Selected(table), (Cells{{4, 1}}));
    // The arrow characters do the same as the key codes.
    EventRecord event;
    // The key code is 0, so the arrow must be recognised by its character.
    table.DoKeyDown(char(kLeftArrowCharCode), 0, event);
    EXPECT_EQ(Selected(table), (Cells{{4, 0}}));
    // A table of one cell at a time does not extend.
    table.SetSelectionFlags(kSelOnlyOne);
    Key(table, CTable::kRightArrowKey, shiftKey);
    // Shift is ignored and the cell moves on from (4, 0), since a second cell may not join it.
    EXPECT_EQ(Selected(table), (Cells{{4, 1}}));
}

TEST(TableSelection, SelectAllFromTheMenuUnlessOneOnly)
{
    GridTable table(3, 2);
    CBartender bartender(1, 0, false);
    // The menu finds its target through these globals. Both point to locals and must be cleared
    // before the test returns.
    gBartender = &bartender;
    gGopher = &table;
    int16_t menu = 0;
    int16_t item = 0;
    ASSERT_TRUE(bartender.FindMenuItem(cmdSelectAll, &menu, &item));
    table.SetSelectionFlags(kSelOnlyOne);
    // The enabled state is worked out again here, so a change of flags needs this call before the
    // item is checked.
    bartender.UpdateAllMenus();
    EXPECT_FALSE(bartender.IsCmdEnabled(cmdSelectAll));
    EXPECT_FALSE(bartender.ChooseItem(menu, item));
    // The command itself is refused as well, however it comes.
    table.DoCommand(cmdSelectAll);
    EXPECT_TRUE(Selected(table).empty());
    table.SetSelectionFlags(0);
    bartender.UpdateAllMenus();
    EXPECT_TRUE(bartender.IsCmdEnabled(cmdSelectAll));
    EXPECT_TRUE(bartender.ChooseItem(menu, item));
    EXPECT_EQ(Selected(table).size(), 6u);
    gGopher = nullptr;
    gBartender = nullptr;
}

TEST(TableSelection, ScrollsToTheSelection)
{
    GridTable table(40, 2);
    // These are changes to the size of 400 by 400 set up by the constructor.
    Rect smaller{0, 0, -300, -360};  // 40 wide, 100 high
    table.ChangeSize(&smaller, false);
    table.SelectCell(Point{20, 0}, false, false);
    table.ScrollToSelection();
    LongPt position;
    table.GetPosition(&position);
    // Row 20 ends at 420. The table scrolls just far enough to bring that edge to the bottom of
    // the 100 pixel frame, to 320.
    EXPECT_EQ(position.v, 21 * 20 - 100);
    table.SelectCell(Point{2, 0}, false, false);
    table.ScrollToSelection();
    table.GetPosition(&position);
    // Going back up, it stops as soon as the top of row 2, at 2 * 20, meets the top of the frame.
    EXPECT_EQ(position.v, 40);
}

TEST(TableSelection, InAScrollPane)
{
    // Run with and without a border, since the focus needs one to show on and must leave the pane
    // as it found it.
    for (bool hadBorder : {true, false}) {
        CScrollPane scroll(nullptr, nullptr, 200, 200, 0, 0, kSizingKeepLeft, kSizingKeepTop, false, true,
                           false);
        if (hadBorder)
            scroll.SetBorder(new CPaneBorder(CPaneBorder::kBorderFrame));
        auto* table = new GridTable(3, 3);
        scroll.InstallPanorama(table);
        table->SetDrawActiveBorder(true);
        // The scroll pane steps and overlaps by a cell.
        int16_t h = 0;
        int16_t v = 0;
        scroll.GetSteps(&h, &v);
        // The steps follow the default cell size, not the 20 pixels set on the single rows and
        // columns.
        EXPECT_EQ(h, table->GetDefaultColWidth());
        EXPECT_EQ(v, table->GetDefaultRowHeight());
        ASSERT_TRUE(table->BecomeGopher(true));
        // Even a scroll pane that had no border has one while its table is the gopher.
        auto* focus = dynamic_cast<CPaneBorderAppearance*>(scroll.GetBorder());
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->GetKind(), CPaneBorderAppearance::Kind::kList);
        ASSERT_TRUE(table->BecomeGopher(false));
        // A border lent for the focus goes away again, while one that was there before stays.
        EXPECT_EQ(scroll.GetBorder() != nullptr, hadBorder);
        gGopher = nullptr;
        // The table is taken out of the scroll pane before it is deleted, so the pane is not left
        // with a dangling panorama.
        scroll.InstallPanorama(nullptr);
        delete table;
    }
}
