/*
 * Tests the single-column table by its effects on three things: the selected rows, the names in
 * the storage and the commands the window receives. The fixture builds a table of lettered rows in
 * a small exposed window and clears the event log after each setup step, so counts cover just the
 * action under test. Input arrives as Qt key presses, as hand-built events or as direct calls,
 * depending on whether the returned status matters. Rows and gaps count from 1, and gap n lies
 * before row n. The last tests check which drag data the table takes as its own.
 */
#include "views/tables/TTableView.h"

#include "TableFixture.h"
#include "platform/windowing/Events.h"
#include "views/tables/CDragTask.h"

#include <QCursor>
#include <QTest>
#include <gmock/gmock.h>

namespace {

using namespace tablefixture;
using testing::ElementsAre;
using testing::ElementsAreArray;

class TableTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Five rows high, so a table of 40 rows has something to scroll.
        window.resize(200, 5 * int(kRowHeight));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Each call adds a new table to the same window and points the member at it. The events caused
    // by filling it are dropped from the log.
    NameTable* Make(int rows)
    {
        table = MakeTable(&window, Letters(rows));
        log.Clear();
        return table;
    }
    // Replaces the selection by adding the rows one at a time, then forgets the events this
    // caused.
    void Select(std::initializer_list<STableIndex> rows)
    {
        table->DeselectAll(false);
        for (STableIndex row : rows)
            table->SelectCell(row, true, false);
        log.Clear();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(table->GetView(), key, modifiers);
    }
    // Calls the table's handler directly with a hand-built event, because a simulated key press
    // cannot return the status that tells whether the key was used or passed on.
    OSStatus TextInput(Qt::Key key, const QString& text = {})
    {
        TCarbonEvent event(ev::kClassText, ev::kTextUnicodeForKeyEvent);
        event.SetParameter(ev::kParamDataTag, ev::kTypeUInt32, uint32_t(key));
        event.SetParameter(ev::kParamModifiers, uint32_t(btnState));
        event.SetParameter(ev::kParamText, ev::kTypeText, TCFString(text));
        return table->TextInput(event);
    }
    QStringList Names() { return table->Names()->names; }

    QWidget window;
    // Needs the window's address on construction, so it must stay declared after the window.
    EventLog log{&window};
    NameTable* table = nullptr;
};

TEST_F(TableTest, CellsStackFromTheTopAndFollowInsertionsAndRemovals)
{
    Make(5);
    EXPECT_EQ(table->Frame().Height(), 5 * kRowHeight);
    EXPECT_EQ(table->GetScrollableLineSize().height, kRowHeight);
    EXPECT_EQ(table->GetCHIView().GetSuperview().GetHIViewID(), TScrollingView::kContainerID);
    table->SelectCell(4, false, false);

    // Removing row 2 renumbers 3-5 to 2-4, moves them up one row and shrinks the table; the other
    // rows keep their selection.
    table->Names()->RemoveItem(2);
    EXPECT_EQ(table->Frame().Height(), 4 * kRowHeight);
    for (STableIndex row = 1; row <= 4; ++row) {
        TTableViewCell* cell = table->GetCell(row);
        ASSERT_NE(cell, nullptr);
        // The view's id contains the row number, so a removal has to renumber the views as well as
        // move them.
        EXPECT_EQ(cell->GetCHIView().GetHIViewID(), (THIViewID{TTableView::kCellSignature, row}));
        EXPECT_EQ(cell->Frame().MinY(), (row - 1) * kRowHeight);
        EXPECT_EQ(static_cast<NameCell*>(cell)->name, Names()[row - 1]);
    }
    // The selection belongs to the item and not to the number: row 4 became row 3 when row 2 went,
    // and becomes 4 again after the insertion at the top.
    EXPECT_THAT(table->Selection(), ElementsAre(3));

    // The name must be in the list before InsertCell, because the new cell looks its text up by
    // row.
    table->Names()->names.insert(0, QStringLiteral("Z"));
    table->Names()->InsertCell(1);
    EXPECT_EQ(static_cast<NameCell*>(table->GetCell(1))->name, QStringLiteral("Z"));
    EXPECT_EQ(table->GetCell(5)->Frame().MinY(), 4 * kRowHeight);
    EXPECT_EQ(table->Frame().Height(), 5 * kRowHeight);
    EXPECT_THAT(table->Selection(), ElementsAre(4));
    EXPECT_GE(log.Count(tableevents::kContentsChanged), 2);

    // The cells follow the table's width as the window changes size.
    window.resize(320, window.height());
    // Delivers pending resize events, so that the cells have their new width before it is
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(table->GetCell(3)->Frame().Width(), table->Frame().Width());
    EXPECT_GT(table->Frame().Width(), 250);

    // A storage that changed behind the table's back is an error, not a wrong row.
    table->Names()->names.append(QStringLiteral("Y"));
    // The storage now reports six items while the table has five cells, and asking for the sixth
    // row exposes the mismatch.
    EXPECT_THROW(table->GetCell(6), LException);
}

TEST_F(TableTest, ArrowKeysNavigateAndExtendTheSelection)
{
    // The rows selected at the start, the keys pressed in turn and the rows expected at the end,
    // all in a table of eight.
    struct Case {
        const char* what;
        std::vector<STableIndex> before;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        std::vector<STableIndex> after;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // Shift moves one end of the run and leaves the other fixed. From row 4, two shift-downs give
    // 4 to 6 with the moving end at 6, so a shift-up takes 6 away again and does not add 3.
    // Without shift, a run collapses to the row next to it.
    const std::vector<Case> cases = {
        {"up without a selection picks the last row", {}, {{Qt::Key_Up, none}}, {8}},
        {"down without a selection picks the first row", {}, {{Qt::Key_Down, none}}, {1}},
        {"up from a run selects the row above it", {3, 4, 5, 6}, {{Qt::Key_Up, none}}, {2}},
        {"down from a run selects the row below it", {3, 4, 5, 6}, {{Qt::Key_Down, none}}, {7}},
        {"shift-down twice grows the run",
         {4},
         {{Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Down, Qt::ShiftModifier}},
         {4, 5, 6}},
        {"shift-up then shrinks it from the moving end",
         {4},
         {{Qt::Key_Down, Qt::ShiftModifier},
          {Qt::Key_Down, Qt::ShiftModifier},
          {Qt::Key_Up, Qt::ShiftModifier}},
         {4, 5}},
        {"alt-up selects the first row", {5}, {{Qt::Key_Up, Qt::AltModifier}}, {1}},
        {"alt-shift-down extends to the last row",
         {5},
         {{Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier}},
         {5, 6, 7, 8}},
        {"escape clears", {2, 3}, {{Qt::Key_Escape, none}}, {}},
    };
    Make(8);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        table->DeselectAll(false);
        for (STableIndex row : test.before)
            table->SelectCell(row, true, false);
        for (const auto& [key, modifiers] : test.keys)
            Key(key, modifiers);
        EXPECT_THAT(table->Selection(), ElementsAreArray(test.after));
    }

    // A broken run beeps and stays as it is; so does one whose moving end is in the middle.
    Select({2, 3, 5});
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_THAT(table->Selection(), ElementsAre(2, 3, 5));
    EXPECT_EQ(log.Count(tableevents::kSelectionChanged), 0);

    // Escape without a selection goes on to the window; an arrow in an empty table still reports.
    table->DeselectAll(false);
    // The returned status shows that the table leaves the key to others when there is nothing to
    // clear.
    EXPECT_EQ(TextInput(Qt::Key_Escape), eventNotHandledErr);
    Make(0);
    EXPECT_EQ(TextInput(Qt::Key_Down), noErr);
    EXPECT_EQ(log.Count(tableevents::kSelectionChanged), 1);
}

TEST_F(TableTest, ShiftClickRangesMoveOnlyTheNearerEnd)
{
    struct Case {
        std::vector<STableIndex> before;
        STableIndex clicked;
        std::vector<STableIndex> after;
    };
    // Inside a run the nearer end moves to the clicked row. In 2 to 9, a click on 7 is two rows
    // from the bottom and five from the top, so the bottom moves and 2 to 7 remain. A click on 4
    // is nearer the top and leaves 4 to 9. Outside the run it grows as far as the click, and with
    // nothing selected just the clicked row is taken.
    const std::vector<Case> cases = {
        {{2, 3, 4, 5}, 9, {2, 3, 4, 5, 6, 7, 8, 9}},
        {{2, 3, 4, 5, 6, 7, 8, 9}, 7, {2, 3, 4, 5, 6, 7}},
        {{2, 3, 4, 5, 6, 7, 8, 9}, 4, {4, 5, 6, 7, 8, 9}},
        {{5}, 2, {2, 3, 4, 5}},
        {{}, 3, {3}},
    };
    Make(10);
    for (const Case& test : cases) {
        table->DeselectAll(false);
        for (STableIndex row : test.before)
            table->SelectCell(row, true, false);
        log.Clear();
        table->ExtendSelectionTo(test.clicked);
        EXPECT_THAT(table->Selection(), ElementsAreArray(test.after)) << "click on " << test.clicked;
        // Has to stop the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(log.entries.empty());
        EXPECT_EQ(log.entries.back().code, tableevents::kSelectionChanged);
        EXPECT_EQ(log.entries.back().row, test.clicked);
    }

    // One row allowed: the first of three stays, told once.
    Select({2, 4, 6});
    // Narrowing the mode drops rows 4 and 6 at once, and the window hears of it in one event, not
    // one for each row dropped.
    table->SetAllowedSelections(TTableView::kSingleSelection);
    EXPECT_THAT(table->Selection(), ElementsAre(2));
    EXPECT_EQ(log.Count(tableevents::kSelectionChanged), 1);
}

TEST_F(TableTest, ReorderingMovesTheSelectionIntoTheGap)
{
    struct Case {
        int rows;
        std::vector<STableIndex> selected;
        STableIndex gap;
        const char* order;
        std::vector<STableIndex> after;
    };
    // Selected rows above the gap leave places behind, so the block starts at the gap less their
    // number. With 2 and 6 selected and gap 4, one row lies above: the block starts at 3 and the
    // order is ACBFDEG. With 4 and 6 and gap 2 none do, so it starts at 2. In a table of six, gap
    // 7 means after the last row.
    const std::vector<Case> cases = {
        {6, {2, 4}, 6, "ACEBDF", {4, 5}}, {6, {4, 6}, 2, "ADFBCE", {2, 3}}, {7, {2, 6}, 4, "ACBFDEG", {3, 4}},
        {6, {2}, 5, "ACDBEF", {4}},       {6, {2}, 1, "BACDEF", {1}},       {6, {2, 4}, 7, "ACEFBD", {5, 6}},
    };
    for (const Case& test : cases) {
        Make(test.rows);
        Select({});
        for (STableIndex row : test.selected)
            table->SelectCell(row, true, false);
        log.Clear();
        table->MoveSelection(test.gap);
        EXPECT_EQ(Names().join(QString()), QString::fromLatin1(test.order)) << "gap " << test.gap;
        EXPECT_THAT(table->Selection(), ElementsAreArray(test.after));
        // One event for the whole move, however many rows it takes.
        EXPECT_EQ(log.Count(tableevents::kReordered), 1);
        // The list can be right while a cell still shows an old name, so each cell is compared
        // with its row.
        for (STableIndex row = 1; row <= test.rows; ++row)
            EXPECT_EQ(static_cast<NameCell*>(table->GetCell(row))->name, Names()[row - 1]);
    }

    // A drop right next to a selected row changes nothing and says nothing.
    Make(6);
    Select({3});
    // Gaps 3 and 4 are the two sides of row 3, so dropping it in either leaves it where it was.
    for (const STableIndex gap : {3, 4}) {
        table->MoveSelection(gap);
        EXPECT_EQ(Names().join(QString()), QStringLiteral("ABCDEF"));
    }
    EXPECT_TRUE(log.entries.empty());

    // A list out of order is refused.
    EXPECT_THROW(table->MoveItemsToIndex(table->Names(), {4, 2}, 6), LException);
}

TEST_F(TableTest, AContextualClickSelectsAnUnselectedRowAndKeepsASelection)
{
    Make(6);
    // Sends the event straight to the row's cell without letting it propagate. The position is
    // given in window coordinates, so a point inside the cell is mapped to the window first.
    const auto contextualClick = [&](STableIndex row) {
        QWidget* cell = table->GetCell(row)->GetView();
        const QPoint inWindow = cell->mapTo(&window, QPoint(10, 5));
        TCarbonEvent click(ev::kClassControl, ev::kControlContextualMenuClick);
        click.SetParameter(ev::kParamWindowMouseLocation, ToCGPoint(QPointF(inWindow)));
        views::SendEventToEventTarget(click, cell, views::kEventTargetDontPropagate);
    };
    // Row 3 is part of the selection, so both rows stay selected for the menu. Row 5 is not, so it
    // replaces them.
    Select({2, 3});
    contextualClick(3);
    EXPECT_THAT(table->Selection(), ElementsAre(2, 3));
    contextualClick(5);
    EXPECT_THAT(table->Selection(), ElementsAre(5));
}

TEST_F(TableTest, TheTrashRemovesTheSelectedRowsFromTheLast)
{
    Make(8);
    Select({2, 5, 7});
    table->SelectionDraggedToTrash();
    // Going from the last row up keeps the remaining numbers valid. Removing row 2 first would
    // turn 5 into 4 and 7 into 6, and the later removals would hit the wrong names.
    EXPECT_THAT(table->Names()->removed, ElementsAre(7, 5, 2));
    EXPECT_EQ(Names().join(QString()), QStringLiteral("ACDFH"));
    EXPECT_EQ(table->GetNumRows(), 5);
}

TEST_F(TableTest, TypeAheadBuildsAWordUntilAPause)
{
    Make(0);
    table->SetTableStorage(new NameStorage(table, {"Alpha", "Bravo", "Brick", "Charlie"}), true);
    // With its own clock the table sees exactly the pauses given below, to the microsecond.
    table->useRealClock = false;
    table->now = 10'000'000;
    // Moves the clock on by the given microseconds since the previous key, then types the text.
    const auto type = [&](const QString& text, uint64_t later) {
        table->now += later;
        const OSStatus status = TextInput(Qt::Key_A, text);
        EXPECT_EQ(status, eventNotHandledErr) << "every key goes on to the window";
    };
    type("b", 0);
    type("r", 200'000);
    // One microsecond short of the limit, so the word goes on. The pause is measured from the
    // previous key: 1,699,999 microseconds have passed since the "b", more than the limit.
    type("i", 1'499'999);
    EXPECT_EQ(table->GetTypeAheadText().Ref(), QStringLiteral("bri"));
    // "b" and "br" match Bravo in row 2 first; the third letter moves the selection on to Brick.
    EXPECT_THAT(table->Selection(), ElementsAre(3));
    // A pause of exactly 1.5 seconds already starts a new word, so the text is "c" and not "bric".
    type("c", 1'500'000);
    EXPECT_EQ(table->GetTypeAheadText().Ref(), QStringLiteral("c"));
    EXPECT_THAT(table->Selection(), ElementsAre(4));
    EXPECT_EQ(TextInput(Qt::Key_Backspace), eventNotHandledErr);
    EXPECT_EQ(table->GetTypeAheadText().Ref(), QString());
    type("a", 10);
    EXPECT_EQ(TextInput(Qt::Key_Return), eventNotHandledErr);
    EXPECT_EQ(table->GetTypeAheadText().Ref(), QString());
    // One call for each of the five letters; Backspace and Return empty the text without reporting
    // it.
    EXPECT_EQ(table->typed.size(), 5u);
}

TEST_F(TableTest, InsertionFollowsTheRowHalvesAndIsMarkedInTheTextColour)
{
    Make(4);
    auto drag = std::make_shared<DragContext>();
    // The position is looked up from the drag's global mouse point, so a height in the table is
    // converted to screen coordinates first.
    const auto at = [&](float y) {
        drag->globalMouse = ToCGPoint(table->GetView()->mapToGlobal(QPointF(20, y)));
        return table->FindInsertionPosition(drag);
    };
    // Height 3 is in the upper half of row 1, giving the gap before it. Height 26 is 10 into row
    // 2, past its middle at 8, giving the gap after it. Height 63 is in the lower half of row 4,
    // giving 5, the gap after the last row.
    EXPECT_EQ(at(3), 1);
    EXPECT_EQ(at(kRowHeight + 10), 3);
    EXPECT_EQ(at(4 * kRowHeight - 1), 5);

    // After the last row the mark takes the bottom two points of that row.
    QImage picture(table->GetView()->size(), QImage::Format_ARGB32_Premultiplied);
    // A transparent start lets the last check tell an untouched pixel from a drawn one.
    picture.fill(Qt::transparent);
    {
        // The inner block ends the painter before the picture's pixels are read.
        QPainter painter(&picture);
        CGContext context(painter);
        table->DrawDragInsertionMark(QRegion(), &context, 5);
    }
    const QColor ink = table->GetView()->palette().color(QPalette::WindowText);
    EXPECT_EQ(picture.pixelColor(10, int(4 * kRowHeight) - 1), ink);
    EXPECT_EQ(picture.pixelColor(10, int(4 * kRowHeight) - 2), ink);
    EXPECT_EQ(picture.pixelColor(10, int(4 * kRowHeight) - 3).alpha(), 0);
}

TEST_F(TableTest, AutoScrollSpeedGrowsWithTheDistanceBeyondTheEdge)
{
    Make(40);
    const QRect visible = table->GetCHIView().GetVisibleBounds().ToQRectF().toRect();
    // 100 points below the visible rows of 16-point rows: 2 x 2 rows a second, 64 points.
    QCursor::setPos(table->GetView()->mapToGlobal(QPoint(20, visible.bottom() + 1 + 100)));
    // Two half-second steps at four rows a second move 32 points each. The distance comes from the
    // cursor's position; the point passed in is zero throughout.
    table->TimedAutoscroll(CGPoint{}, 0.5);
    table->TimedAutoscroll(CGPoint{}, 0.5);
    EXPECT_EQ(table->GetScrollPosition().y, 64);
    // Far above, the speed is capped at six rows a second.
    QCursor::setPos(
        table->GetView()->mapToGlobal(QPoint(20, table->GetCHIView().GetVisibleBounds().MinY() - 400)));
    table->TimedAutoscroll(CGPoint{}, 0.25);
    // Six rows of 16 points for a quarter of a second make 24 points, taken off because the cursor
    // is above the table.
    EXPECT_EQ(table->GetScrollPosition().y, 64 - 24);
    // Inside, nothing moves.
    QCursor::setPos(
        table->GetView()->mapToGlobal(QPoint(20, int(table->GetCHIView().GetVisibleBounds().MinY()) + 5)));
    table->TimedAutoscroll(CGPoint{}, 0.5);
    EXPECT_EQ(table->GetScrollPosition().y, 40);
}

TEST_F(TableTest, DraggedRowsTravelAsATokenThatOnlyTheSourceTableHonours)
{
    Make(4);
    Select({2, 3});
    CDragTask task(table->GetView());
    table->AddDragFlavors(task);
    const std::unique_ptr<QMimeData> mime = task.MakeMimeData();
    const QByteArray cells = mime->data(CDragTask::FlavorMime(TTableViewCell::kCellFlavor));
    // One line for each selected row, the drag's token and then the row number, with no line break
    // after the last.
    EXPECT_EQ(cells, QByteArray::number(qulonglong(task.Token())) + " 2\n" +
                         QByteArray::number(qulonglong(task.Token())) + " 3");
    EXPECT_TRUE(platform::ReadDragToken(mime.get()).has_value());

    // Without the source's record of the drag the rows are not moved: the drop goes to the window.
    auto drop = std::make_shared<CDropData>();
    drop->kind = TTableViewCell::kCellFlavor;
    // Gap 1 would turn the order into BCAD if the rows were moved, so an unchanged ABCD shows that
    // they were not.
    drop->insertionIndex = 1;
    drop->items.push_back(cells);
    table->DropData(drop);
    EXPECT_EQ(Names().join(QString()), QStringLiteral("ABCD"));
    EXPECT_EQ(log.Count(TViewPlus::kDropCommand), 1);
}

}  // namespace

namespace {

// A drag of the rows of another table, such as the media browser's, whose items travel under its token.
TEST_F(TableTest, RowsOfAnotherTableAreReadByTheFlavoursThatFollow)
{
    Make(4);
    Select({2});
    CDragTask task(table->GetView());
    table->AddDragFlavors(task);
    const std::unique_ptr<QMimeData> mime = task.MakeMimeData();
    ASSERT_TRUE(mime->hasFormat(CDragTask::FlavorMime(TTableViewCell::kCellFlavor)));
    auto drag = std::make_shared<DragContext>();
    // A plain pointer to the data above, which therefore has to outlive its use through the drag.
    drag->data = mime.get();

    // The table has no record of sending these rows: they are not its own to move.
    EXPECT_FALSE(table->TakesFlavor(TTableViewCell::kCellFlavor, *mime));
    // The rows flavour is listed first, so the table has to pass over it and go on to the next one
    // it accepts.
    table->AcceptFlavors({TTableViewCell::kCellFlavor, flavors::kMediaBrowserItems});
    const std::unique_ptr<CDropData> data = table->CreateDropData(drag);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->kind, flavors::kMediaBrowserItems);
    ASSERT_EQ(data->tokens.size(), 1u);
    // The drop carries the token of the task that offered the rows, through which the receiver can
    // refer to that drag.
    EXPECT_EQ(data->tokens.front(), task.Token());

    // With the rows flavour alone there is nothing to take.
    table->AcceptFlavors({TTableViewCell::kCellFlavor});
    EXPECT_EQ(table->CreateDropData(drag), nullptr);
    // The early answer to the drag has to agree with the refusal to build drop data.
    EXPECT_FALSE(table->DragIsAcceptable(drag));
}

}  // namespace
