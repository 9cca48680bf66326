/*
 * Exercises the multi-column table: its column geometry, sorting, header, column dragging and the
 * reuse of cells on an update. Most tests run on a small table subclass whose RebuildTable just
 * counts its calls, so a sort change can be observed without any rows. A stub header counts the
 * calls the table makes to it; CreateHeader must run before a sort can succeed, as the sorting
 * test shows. The rebuilding test uses a storage of names instead and changes its list before
 * calling UpdateTable.
 */
#include "views/tables/TMultiColumnTableView.h"

#include "TableFixture.h"

#include <QTest>
#include <gmock/gmock.h>

namespace {

using namespace tablefixture;
using testing::ElementsAre;

class ColumnTable : public TMultiColumnTableView {
public:
    static constexpr const char* kClassID = "com.quilvar.test.ColumnTable";
    static constexpr ControlKind kControlKind{Sig("Test"), Sig("CoTb")};
    static constexpr bool kDragFlag = true;
    using TMultiColumnTableView::TMultiColumnTableView;
    // The cells read their text from a NameStorage, so a test that wants names must install that
    // kind of storage.
    CHIView CreateNewCellForData(STableIndex) override
    {
        const TRect frame(0, 0, 100, float(GetRowHeight()));
        return CreateTView<NameCell>(&frame, nullptr);
    }
    CHIView CreateHeader1() override;
    // Replaces the real rebuild with a counter, so sort tests can tell an accepted change from an
    // ignored one.
    void RebuildTable(bool) override { ++rebuilds; }
    int rebuilds = 0;
};

// Stands in for the real header and records what the table tells it: its owner, requests for new
// tracking regions and column changes.
class Header : public TViewPlus, public ITableHeader {
public:
    static constexpr const char* kClassID = "com.quilvar.test.ColumnHeader";
    static constexpr ControlKind kControlKind{Sig("Test"), Sig("CoHd")};
    explicit Header(QWidget* view) : TViewPlus(view, false) {}
    void SetTable(TMultiColumnTableView* owner) override { table = owner; }
    void RecreateMouseTrackingRegions() override { ++regions; }
    void ColumnsChanged() override { ++changes; }
    TMultiColumnTableView* table = nullptr;
    int regions = 0;
    int changes = 0;
};

// Defined here, not inside the class, because CreateTView needs the complete Header type, which is
// declared after ColumnTable.
CHIView ColumnTable::CreateHeader1()
{
    return CreateTView<Header>(nullptr, nullptr);
}

uint32_t Id(const char (&code)[5])
{
    return Sig(code);
}

// The four-character code serves as both the id and the title. The minimum width is given as 0,
// which the descriptor raises to 1.
CColumnDescriptor Column(const char (&id)[5], int32_t width)
{
    return CColumnDescriptor(Id(id), CColumnDescriptor::kKindText, width, true, false, TCFString(id), 0);
}

std::vector<uint32_t> Order(const TMultiColumnTableView& table)
{
    std::vector<uint32_t> ids;
    for (const CColumnDescriptor& column : table.Columns())
        ids.push_back(column.id);
    return ids;
}

class ColumnTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 200);
        auto* host = new QWidget(&window);
        host->setGeometry(0, 0, 300, 200);
        table =
            TScrollingView::CreateScrollingView<ColumnTable>(CHIView(host), THIViewID{Sig("CoTb"), 1}, false);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    ColumnTable* table = nullptr;
};

TEST(ColumnDescriptor, WidthsAreKeptWithinTheirLimits)
{
    // The requested width of 10 lies below the minimum of 80, so the column starts at 80.
    const CColumnDescriptor narrow(Id("name"), CColumnDescriptor::kKindText, 10, true, false,
                                   TCFString("Name"), 80);
    EXPECT_EQ(narrow.width, 80);
    EXPECT_EQ(narrow.maximumWidth, 100000);
    EXPECT_EQ(narrow.truncation, 11u);
    EXPECT_TRUE(narrow.ascending);
    EXPECT_EQ(Column("size", 40).minimumWidth, 1);
    // An id of 0 is refused on construction; 0 is also the column number that means unsorted.
    EXPECT_THROW(CColumnDescriptor(0, CColumnDescriptor::kKindText, 40, true, false, TCFString(), 0),
                 LException);
}

TEST_F(ColumnTest, OffsetsFollowTheWidthsAndLookupsAnswerMissingColumns)
{
    table->AddColumn(Column("aaaa", 100));
    table->AddColumn(Column("bbbb", 50));
    table->AddColumn(Column("cccc", 30));
    const auto offsets = [&] {
        std::vector<int32_t> all;
        for (const CColumnDescriptor& column : table->Columns())
            all.push_back(column.offset);
        return all;
    };
    EXPECT_THAT(offsets(), ElementsAre(0, 100, 150));
    // Widening the first column by 20 must shift the ones after it by the same amount: 100 becomes
    // 120 and 150 becomes 170.
    table->SetColumnWidth(Id("aaaa"), 120);
    EXPECT_THAT(offsets(), ElementsAre(0, 120, 170));

    CColumnDescriptor out = Column("zzzz", 5);
    // Columns are counted from 1, so with three of them both 0 and 4 are out of range. A failed
    // lookup leaves the caller's descriptor untouched, which the unchanged id confirms.
    EXPECT_FALSE(table->GetNthColumn(0, out));
    EXPECT_FALSE(table->GetNthColumn(4, out));
    EXPECT_EQ(out.id, Id("zzzz"));
    EXPECT_TRUE(table->GetNthColumn(3, out));
    EXPECT_EQ(out.id, Id("cccc"));
    EXPECT_FALSE(table->GetColumnDescriptor(Id("none"), out));

    table->SetRowHeight(10);
    EXPECT_LE(table->GetDisclosureWidth(), 10);
    EXPECT_EQ(table->GetContentIndent(1), table->GetColumnMarginPixels());
    table->ToggleDisclosureAtIndex(3, 0);
    // The first query uses up the request to animate, so asking a second time for the same row
    // answers false.
    EXPECT_TRUE(table->ShouldAnimateDisclosure(3));
    EXPECT_FALSE(table->ShouldAnimateDisclosure(3));
}

TEST_F(ColumnTest, TheHeaderSitsAboveTheScrollViewAndHearsOfSortsAndResizes)
{
    table->AddColumn(Column("aaaa", 100));
    table->AddColumn(Column("bbbb", 50));
    EXPECT_THROW(table->SetSortColumnID(Id("aaaa")), LException) << "no header yet";
    // The column is stored before the missing header raises the exception. That is why choosing
    // the same column again below reverses the direction.
    EXPECT_EQ(table->SortColumnID(), Id("aaaa"));

    table->CreateHeader();
    const CHIView header = table->GetHostView().FindSubview(TMultiColumnTableView::kHeaderID, true);
    auto* object = GetTViewFromControl<Header>(header, true);
    EXPECT_EQ(object->table, table);
    EXPECT_EQ(object->regions, 1);
    EXPECT_EQ(header.Frame(), TRect(-1, -1, 301, 20));
    // The scroll view is two levels above the table, with the container between them. It starts at
    // 19, leaving room for the header.
    EXPECT_EQ(table->GetCHIView().GetSuperview().GetSuperview().Frame().MinY(), 19);

    // The same column again reverses; a new one keeps its own direction; 0 unsorts.
    table->rebuilds = 0;
    // Three of the five calls from here on count as changes: the reversal, the move to column 2
    // and the return to 0. With two columns, -1 and 3 are out of range and neither alter the sort
    // nor rebuild.
    table->SetSortColumnID(Id("aaaa"));
    EXPECT_FALSE(table->SortDirectionAscending());
    table->SetSortColumnNumber(2);
    EXPECT_EQ(table->SortColumnNumber(), 2);
    EXPECT_TRUE(table->SortDirectionAscending());
    table->SetSortColumnNumber(-1);
    table->SetSortColumnNumber(3);
    EXPECT_EQ(table->SortColumnNumber(), 2);
    table->SetSortColumnNumber(0);
    EXPECT_EQ(table->SortColumnNumber(), 0);
    EXPECT_TRUE(table->SortDirectionAscending());
    EXPECT_EQ(table->rebuilds, 3);

    // Passing true leaves no refresh waiting. The two calls with false merge into one pending
    // refresh, so the header is told once when InformHeaderOfResize carries it out.
    table->ColumnsWereResized(true);
    EXPECT_FALSE(table->HeaderRefreshPending());
    table->ColumnsWereResized(false);
    table->ColumnsWereResized(false);
    EXPECT_TRUE(table->HeaderRefreshPending());
    table->InformHeaderOfResize();
    EXPECT_FALSE(table->HeaderRefreshPending());
    EXPECT_EQ(object->changes, 1);
}

TEST_F(ColumnTest, ADraggedColumnMovesOnePlacePerCallPastAMiddle)
{
    const uint32_t a = Id("aaaa"), b = Id("bbbb"), c = Id("cccc"), d = Id("dddd");
    for (const uint32_t id : {a, b, c, d})
        table->AddColumn(
            CColumnDescriptor(id, CColumnDescriptor::kKindText, 100, true, false, TCFString(), 0));
    table->SetColumnBeingDragged(b);
    // Column A spans 0 to 100, so its middle is 50. The pointer has to go beyond the middle for B
    // to pass it; reaching it is not enough.
    EXPECT_FALSE(table->ColumnDraggedTo(50)) << "exactly at a middle";
    EXPECT_TRUE(table->ColumnDraggedTo(49));
    EXPECT_THAT(Order(*table), ElementsAre(b, a, c, d));
    // B is now first, with the middles of A, C and D at 150, 250 and 350. Although 360 lies past
    // all three, one call passes just A; the next passes C.
    EXPECT_TRUE(table->ColumnDraggedTo(360)) << "past the middles of C and D";
    EXPECT_THAT(Order(*table), ElementsAre(a, b, c, d)) << "one place only";
    EXPECT_TRUE(table->ColumnDraggedTo(360));
    EXPECT_THAT(Order(*table), ElementsAre(a, c, b, d));
    // Offsets are recomputed with the new order: two columns of 100 now precede B.
    EXPECT_EQ(table->Columns()[2].offset, 200);
}

TEST_F(ColumnTest, RebuildingKeepsTheCellsItCanAndNeverTheOverlay)
{
    auto* names = new NameStorage(table, Letters(8));
    table->SetTableStorage(names, true);
    // Counts visible direct children carrying the cell signature, so hidden cells and the overlay
    // view do not distort the number.
    const auto cells = [&] {
        int count = 0;
        for (CHIView view = table->GetCHIView().GetFirstSubview(); view; view = view.GetNextView())
            count += view.IsVisible() && view.GetHIViewID().signature == TTableView::kCellSignature ? 1 : 0;
        return count;
    };
    EXPECT_EQ(cells(), 8);
    // The list is changed without telling the table, so UpdateTable has to find the difference in
    // row count by itself.
    names->names = Letters(5);
    table->UpdateTable();
    EXPECT_EQ(cells(), 5);
    EXPECT_TRUE(table->GetPostDrawEnablerView());
    EXPECT_EQ(table->Frame().Height(), 5 * TMultiColumnTableView::kDefaultRowHeight);
    names->names = Letters(8);
    table->UpdateTable();
    EXPECT_EQ(cells(), 8);
    // The rows that came back must also be placed correctly, with the eighth starting seven row
    // heights down.
    EXPECT_EQ(table->GetCell(8)->Frame().MinY(), 7 * TMultiColumnTableView::kDefaultRowHeight);
    names->names.clear();
    table->UpdateTable();
    EXPECT_EQ(table->Frame().Height(), 0);
}

}  // namespace
