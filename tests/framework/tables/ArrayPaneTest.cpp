// An array pane follows its array.
#include "framework/tables/CArrayPane.h"

#include "SelectedCells.h"
#include "core/LException.h"
#include "core/types/CArray.h"
#include "framework/app/CBureaucrat.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

// Shows the 32-bit numbers of its array.
class NumberPane : public CArrayPane {
public:
    // With no enclosure and no supervisor the pane stands alone. Its width of 120 is the figure
    // the column width checks start from.
    NumberPane() { IArrayPane(nullptr, nullptr, 120, 200, 0, 0, kSizingKeepLeft, kSizingKeepTop); }
    TCFString GetCellText(Point cell, int16_t) const override
    {
        int32_t value = 0;
        // Rows count from 0 and array items from 1, so row 0 reads item 1.
        GetArray()->GetArrayItem(&value, cell.v + 1);
        return TCFString(QString::number(value));
    }
    void RefreshCellRect(const Rect* cells) override
    {
        // The rectangle is copied before the base class runs, which keeps the requests in the
        // order they came.
        refreshed.push_back(*cells);
        CArrayPane::RefreshCellRect(cells);
    }
    std::vector<Rect> refreshed;
};

void Fill(CArray& array, std::initializer_list<int32_t> values)
{
    // Add is given the address of a 32-bit value, so the array must have been made for items of 4
    // bytes.
    for (int32_t value : values)
        array.Add(&value);
}

std::vector<std::string> Texts(const CTable& table)
{
    std::vector<std::string> texts;
    for (int16_t row = 0; row < table.GetRowCount(); ++row)
        texts.push_back(table.GetCellText(Point{row, 0}, 100).Ref().toStdString());
    return texts;
}

}  // namespace

TEST(ArrayPane, HasARowPerItemAndFollowsInsertionsAndDeletions)
{
    CArray array(4, 3);
    Fill(array, {10, 20, 30});
    NumberPane pane;
    EXPECT_EQ(pane.GetColCount(), 1);
    EXPECT_EQ(pane.GetColWidth(0), 120);
    pane.SetArray(&array, false);
    EXPECT_EQ(pane.GetRowCount(), 3);
    pane.SelectCell(Point{2, 0}, false, false);  // the item 30

    // Setting the array and selecting may have asked for redraws; clearing leaves just those of
    // the insertion.
    pane.refreshed.clear();
    const int32_t fifteen = 15;
    array.InsertAtIndex(&fifteen, 2);
    EXPECT_EQ(Texts(pane), (std::vector<std::string>{"10", "15", "20", "30"}));
    ASSERT_FALSE(pane.refreshed.empty());
    // The sides run top, left, bottom, right, with bottom and right exclusive. Item 2 is row 1,
    // and the rows from there to the new end at 4 all show something else.
    EXPECT_EQ(pane.refreshed.front(), (Rect{1, 0, 4, 1}));
    // The selection stays on its item.
    EXPECT_THAT(SelectedRows(pane), testing::ElementsAre(3));

    // Item 1 is the 10 in row 0, so the selected 30 moves up from row 3 to row 2.
    array.DeleteItem(1);
    EXPECT_EQ(Texts(pane), (std::vector<std::string>{"15", "20", "30"}));
    EXPECT_THAT(SelectedRows(pane), testing::ElementsAre(2));
    // Item 3 is now the selected 30. Its selection goes with it and does not pass to a neighbour.
    array.DeleteItem(3);
    EXPECT_EQ(pane.GetRowCount(), 2);
    EXPECT_TRUE(SelectedRows(pane).empty());
}

TEST(ArrayPane, MovesAndChangesRedrawTheirRows)
{
    CArray array(4, 3);
    Fill(array, {1, 2, 3, 4, 5});
    NumberPane pane;
    pane.SetArray(&array, false);
    pane.SelectCell(Point{1, 0}, false, false);  // the item 2
    pane.SelectCell(Point{3, 0}, true, false);   // the item 4
    pane.refreshed.clear();
    // The 2 goes from row 1 to row 4, and the rows it passes move up by one, which takes the
    // selected 4 from row 3 to row 2.
    array.MoveItemToIndex(2, 5);
    EXPECT_EQ(Texts(pane), (std::vector<std::string>{"1", "3", "4", "5", "2"}));
    // One request covers the span between the two places; row 0 keeps its item and is left out.
    EXPECT_THAT(pane.refreshed, testing::ElementsAre(Rect{1, 0, 5, 1}));
    EXPECT_THAT(SelectedRows(pane), testing::ElementsAre(2, 4));
    // The way back up: the 2 lands in row 0 and pushes the selected 4 down from row 2 to row 3.
    array.MoveItemToIndex(5, 1);
    EXPECT_THAT(SelectedRows(pane), testing::ElementsAre(0, 3));

    pane.refreshed.clear();
    const int32_t nine = 9;
    array.SetArrayItem(&nine, 3);
    EXPECT_THAT(pane.refreshed, testing::ElementsAre(Rect{2, 0, 3, 1}));
}

TEST(ArrayPane, ReplacingTheArray)
{
    auto* owned = new CArray(4, 3);
    Fill(*owned, {1, 2, 3, 4});
    CArray other(4, 3);
    Fill(other, {7, 8});
    NumberPane pane;
    EXPECT_THROW(pane.SetArray(nullptr, false), LException);
    // Passing true hands the array to the pane, so it must come from new and the test must not
    // delete it.
    pane.SetArray(owned, true);
    pane.SetArray(owned, true);  // the same array again is kept, not deleted
    EXPECT_EQ(pane.GetRowCount(), 4);
    pane.SelectCell(Point{3, 0}, false, false);
    pane.SetArray(&other, false);  // deletes the owned one
    EXPECT_EQ(Texts(pane), (std::vector<std::string>{"7", "8"}));
    EXPECT_TRUE(SelectedRows(pane).empty());
    EXPECT_EQ(pane.GetArray(), &other);
}

// Hears what its panes pass up.
class Supervisor : public CBureaucrat {
public:
    void ProviderChanged(CCollaborator*, int32_t reason, void*) override { reasons.push_back(reason); }
    std::vector<int32_t> reasons;
};

TEST(ArrayPane, TheEndOfAnOwnedArrayIsNotPassedUp)
{
    // The supervisor may be gone by the time a pane that owns its array is destroyed.
    Supervisor supervisor;
    {
        // The inner block ends the pane while the supervisor is still there to record what reaches
        // it.
        CArrayPane pane;
        pane.IArrayPane(nullptr, &supervisor, 120, 200, 0, 0, kSizingKeepLeft, kSizingKeepTop);
        auto* first = new CArray(4, 3);
        Fill(*first, {1, 2});
        pane.SetArray(first, true);
        auto* second = new CArray(4, 3);
        Fill(*second, {3});
        pane.SetArray(second, true);  // deletes the first
    }
    EXPECT_THAT(supervisor.reasons, testing::Not(testing::Contains(kArrayDisposing)));
}

TEST(ArrayPane, AnArrayThatGoesFirstLeavesAnEmptyPane)
{
    // Declared outside the block, the pane outlives the array and has to let go of it.
    NumberPane pane;
    {
        CArray array(4, 3);
        Fill(array, {1, 2, 3});
        pane.SetArray(&array, false);
        pane.SelectCell(Point{1, 0}, false, false);
    }
    EXPECT_EQ(pane.GetArray(), nullptr);
    EXPECT_EQ(pane.GetRowCount(), 0);
    EXPECT_TRUE(pane.GetSelection().isEmpty());
    CArray next(4, 3);
    Fill(next, {5});
    pane.SetArray(&next, false);
    EXPECT_EQ(Texts(pane), (std::vector<std::string>{"5"}));
}

TEST(ArrayPane, ASingleColumnFollowsThePaneWidth)
{
    NumberPane pane;
    // ChangeSize takes changes to the sides, not a new frame: 80 on the right makes 120 into 200.
    Rect wider{0, 0, 0, 80};
    pane.ChangeSize(&wider, false);
    EXPECT_EQ(pane.GetColWidth(0), 200);
}
