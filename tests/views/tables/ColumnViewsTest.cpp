// The multi-column cell, the header, the auto-resizer, view borders and the huge table, driven through
// their own operations; the real mouse is in ColumnDisplayTest.
#include "ColumnFixture.h"
#include "views/scroll/TScrollContainerView.h"
#include "views/tables/TTableAutoColumnResizer.h"

#include <QPointer>
#include <QTest>
#include <gmock/gmock.h>

#include <cmath>

namespace {

using namespace columnfixture;
using testing::ElementsAre;

// Columns() runs from left to right, so a finished column drag shows up here as a changed order of
// ids.
std::vector<uint32_t> Order(const TMultiColumnTableView& table)
{
    std::vector<uint32_t> ids;
    for (const CColumnDescriptor& column : table.Columns())
        ids.push_back(column.id);
    return ids;
}

std::vector<int32_t> Widths(const TMultiColumnTableView& table)
{
    std::vector<int32_t> widths;
    for (const CColumnDescriptor& column : table.Columns())
        widths.push_back(column.width);
    return widths;
}

// One phase of a press in the header, as the view's mouse handling sends it.
OSStatus Track(TTableHeaderView& header, uint32_t phase, float x, int16_t* part)
{
    TCarbonEvent event(ev::kClassControl, ev::kControlTrack);
    // Only x varies between calls; y stays at 10. The position is in the header's own coordinates,
    // the same ones as the column offsets.
    event.SetParameter(ev::kParamMouseLocation, CGPoint{x, 10});
    event.SetParameter(ev::kParamTrackPhase, phase);
    return header.Track(event, part);
}

// Each test gets a fresh outline table of the six sample items in a shown window, unsorted and
// with column dragging off. The header is found through its view ID, so the table must have
// created it before the lookup.
class ColumnViewsTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(440, 300);
        host = new QWidget(&window);
        host->setGeometry(0, 0, 440, 300);
        table = MakeItemTable(host, SampleItems());
        window.show();
        // Later steps draw cells and send mouse events, so the test goes on only once the window
        // is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        header = GetTViewFromControl<TTableHeaderView>(
            CHIView(host).FindSubview(TMultiColumnTableView::kHeaderID, true), true);
    }
    // Null when the row has no cell view or the view is not an ItemCell.
    ItemCell* Cell(STableIndex row) { return dynamic_cast<ItemCell*>(table->GetCell(row)); }
    // The cell as drawn over a colour no table uses.
    QImage Render(ItemCell* cell)
    {
        QImage image(cell->GetView()->size(), QImage::Format_ARGB32);
        image.fill(kSentinel);
        // DrawChildren alone leaves out QWidget::DrawWindowBackground, so Qt does not fill the
        // image first and pixels the cell does not paint keep the sentinel colour.
        cell->GetView()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    // Fully opaque, so it is stored unchanged in an ARGB32 image and can be compared exactly.
    static constexpr QRgb kSentinel = 0xff12ab34;
    // The window is the Qt parent of `host` and deletes it; the pointers below own nothing.
    QWidget window;
    QWidget* host = nullptr;
    ItemTable* table = nullptr;
    TTableHeaderView* header = nullptr;
};

TEST(MultiColumnCell, PicturesSitInTheLeftSquareInsetAndFittedToTheirProportions)
{
    struct Case {
        float rowHeight;
        uint32_t width, height;
        TRect expected;
    };
    // A 20-point row is inset by 2 on each side, which leaves a square of 16. A 40x20 picture is
    // scaled by 16/40 to 16x8 and moved down by (16 - 8) / 2 = 4, from 2 to 6. A size of 0x0 has
    // no proportions, so the square is kept whole. At 19 points the inset of 1 leaves 17.
    const Case cases[] = {
        {20, 40, 20, TRect(2, 6, 16, 8)},   // wide: centred down
        {20, 20, 40, TRect(6, 2, 8, 16)},   // tall: centred across
        {20, 0, 0, TRect(2, 2, 16, 16)},    // an icon keeps the square
        {19, 32, 32, TRect(1, 1, 17, 17)},  // a low row is inset by one point only
    };
    for (const Case& c : cases) {
        const TRect got =
            TMultiColumnTableViewCell::PictureRect(TRect(0, 0, c.rowHeight, c.rowHeight), c.width, c.height);
        EXPECT_EQ(got.ToQRectF(), c.expected.ToQRectF()) << c.rowHeight << " " << c.width << "x" << c.height;
    }
}

TEST_F(ColumnViewsTest, TheTriangleOfAFolderTogglesAndOtherRowsLineUpWithoutOne)
{
    ItemCell* folder = Cell(1);
    ItemCell* file = Cell(6);  // a file at the folder's depth
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(file, nullptr);
    // Both cells are drawn before their triangle rectangles are read, so the rectangles belong to
    // a finished draw.
    Render(folder);
    Render(file);
    const TRect triangle = folder->GetDisclosureRect();
    EXPECT_GT(triangle.Width(), 0);
    EXPECT_EQ(file->GetDisclosureRect().Width(), 0);
    // The very point that hits the folder's triangle must miss in the file's row, which has none.
    EXPECT_EQ(file->HitTest(CGPoint{triangle.Center().x, triangle.Center().y}), 0);
    EXPECT_EQ(folder->HitTest(triangle.Center()), TMultiColumnTableViewCell::kDisclosurePart);
    EXPECT_EQ(folder->HitTest(CGPoint{triangle.MaxX() + 40, triangle.Center().y}), 0);
    CColumnDescriptor name = table->Columns()[0];
    // Both rows are at depth 0, so their content must start at the same x whether or not a
    // triangle is drawn.
    EXPECT_EQ(folder->GetDisclosureTriangleContentIndent(*table, name),
              file->GetDisclosureTriangleContentIndent(*table, name));

    // The hit travels from the cell to the table's ToggleDisclosureAtIndex, which records the row.
    // The file's hit on part 0 is not handled, so `toggled` holds row 1 alone.
    EXPECT_EQ(folder->ControlHit(TMultiColumnTableViewCell::kDisclosurePart, 0), noErr);
    EXPECT_EQ(file->ControlHit(0, 0), eventNotHandledErr);
    EXPECT_THAT(table->toggled, ElementsAre(1));
    EXPECT_FALSE(table->IndexIsOpen(1));
    // The turn is shown on the next draw only.
    EXPECT_TRUE(table->ShouldAnimateDisclosure(1));
    // Asking uses the answer up: the first call above said true, and this one says false.
    EXPECT_FALSE(table->ShouldAnimateDisclosure(1));
}

TEST_F(ColumnViewsTest, ADraggedColumnsBandIsLeftToTheTableWhileTheOthersDraw)
{
    ItemCell* cell = Cell(2);
    ASSERT_NE(cell, nullptr);
    // A copy of the descriptor: offset 200 and width 80, so the band runs from 200 to 280.
    const CColumnDescriptor size = table->Columns()[1];
    // Samples every third pixel and leaves out one along each side, so paint that only touches the
    // band's border does not count. For the size column x goes from 201 to 276.
    const auto bandIsEmpty = [&](const QImage& image) {
        for (int x = size.offset + 1; x < size.offset + size.width - 1; x += 3)
            for (int y = 1; y < image.height() - 1; y += 3)
                if (image.pixel(x, y) != kSentinel)
                    return false;
        return true;
    };
    const auto paintedAt = [&](const QImage& image, int x) {
        return image.pixel(x, image.height() / 2) != kSentinel;
    };

    // The check before the drag shows that the band is normally painted; otherwise an empty band
    // below would prove nothing.
    EXPECT_FALSE(bandIsEmpty(Render(cell)));
    table->SetColumnBeingDragged(kSizeColumn);
    QImage dragging = Render(cell);
    EXPECT_TRUE(bandIsEmpty(dragging));
    EXPECT_TRUE(paintedAt(dragging, 2)) << "the name column keeps its background";
    EXPECT_TRUE(paintedAt(dragging, size.offset + size.width + 2)) << "and so does the kind column";
    // A dragged id that names no column: no background at all, yet every column's text.
    table->SetColumnBeingDragged(Sig("None"));
    QImage noBackground = Render(cell);
    // At x 277, close to the column's right end, neither background nor text may show. The loop
    // below then looks for text pixels over the whole column.
    EXPECT_FALSE(paintedAt(noBackground, size.offset + size.width - 3));
    int inked = 0;
    for (int x = size.offset; x < size.offset + size.width; ++x)
        for (int y = 0; y < noBackground.height(); ++y)
            inked += noBackground.pixel(x, y) != kSentinel ? 1 : 0;
    EXPECT_GT(inked, 0) << "the size text";
    // 0 stands for no dragged column, the state the table started in.
    table->SetColumnBeingDragged(0);
}

TEST_F(ColumnViewsTest, AWideImageIsDrawnInTheMiddleBandOfItsSquare)
{
    ItemCell* cell = Cell(1);
    QImage red(40, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    cell->image = TCGImage(red);
    const QImage drawn = Render(cell);
    // The picture square begins where the triangle's space ends, so sample points are counted from
    // this indent.
    const float indent = float(cell->GetDisclosureTriangleContentIndent(*table, table->Columns()[0]));
    // The 20-point row's square starts after the triangle; the wide image fills its middle band only.
    EXPECT_EQ(drawn.pixelColor(int(indent) + 10, 10), QColor(Qt::red));
    // The square covers y 2 to 18 and the 40x20 image shrinks to 16x8, so red fills y 6 to 14
    // only: y 10 is inside it and y 3 lies above it.
    EXPECT_NE(drawn.pixelColor(int(indent) + 10, 3), QColor(Qt::red));
    cell->image = TCGImage();
}

TEST_F(ColumnViewsTest, TheHeaderSortsOnlyASortedTableAndReversesOnTheSortColumn)
{
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetTable(), table);
    // Part numbers are column positions counted from 1, so 2 is the size column. The hit is
    // accepted even though it changes nothing here.
    EXPECT_EQ(header->ControlHit(2, 0), noErr);
    EXPECT_EQ(table->SortColumnID(), 0u) << "an unsorted table stays so";
    // Choosing a sort column makes the table rebuild, and RebuildTable reorders the storage; row 1
    // is therefore another item from here on.
    table->SetSortColumnID(kNameColumn);
    EXPECT_EQ(table->ItemAt(1)->name, "Audio commentary");
    // A hit on a column other than the sort column moves the sort there in ascending order, so the
    // smallest size, 1, comes first.
    header->ControlHit(2, 0);
    EXPECT_EQ(table->SortColumnID(), kSizeColumn);
    EXPECT_EQ(table->ItemAt(1)->size, 1);
    // A second hit on the same column keeps it and turns the direction round, which brings 4200 to
    // the top.
    header->ControlHit(2, 0);
    EXPECT_FALSE(table->SortDirectionAscending());
    EXPECT_EQ(table->ItemAt(1)->size, 4200);
    EXPECT_EQ(header->HitTest(CGPoint{float(table->Columns()[2].offset + 5), 5}), 3);
    // A point outside the columns gives part 0, which is no column.
    EXPECT_EQ(header->HitTest(CGPoint{-5, 5}), 0);
}

TEST_F(ColumnViewsTest, ResizeStripsSitOnTheEdgesAndAResizeKeepsTheSumWithinTheLimits)
{
    // Strips for the first two edges only: the last column's right edge is the table's.
    ASSERT_EQ(header->TrackingRegions().size(), 2u);
    const float edge = float(table->Columns()[1].offset + table->Columns()[1].width);  // between 2 and 3
    // Starts at a value the header does not use, so the 0 expected below must have been written by
    // the press.
    int16_t part = -1;
    // The press at 283 is on the strip around the edge at 280. Part 0 tells the caller that no
    // title was clicked.
    EXPECT_EQ(Track(*header, kTrackMouseDown, edge + 3, &part), noErr);
    EXPECT_EQ(part, 0);
    // The distance is measured from the press, not from the edge: 303 - 283 = 20, so size grows
    // from 80 to 100 and kind shrinks from 120 to 100.
    Track(*header, kTrackMouseDragged, edge + 23, &part);
    EXPECT_THAT(Widths(*table), ElementsAre(200, 100, 100));
    // Past the neighbour's minimum of 30 nothing changes until the mouse comes back.
    Track(*header, kTrackMouseDragged, edge + 113, &part);
    // A move of 110 would leave kind with 120 - 110 = 10, under its minimum of 30, so the last
    // valid widths stay.
    EXPECT_THAT(Widths(*table), ElementsAre(200, 100, 100));
    // The release also applies its position. It is 60 from the press, giving 80 + 60 = 140 and 120
    // - 60 = 60, with the sum still 400.
    Track(*header, kTrackMouseUp, edge + 63, &part);
    EXPECT_THAT(Widths(*table), ElementsAre(200, 140, 60));
    EXPECT_EQ(table->Columns()[2].offset, 340);

    // 5 points right of the edge is no longer on the strip: a plain click on column 3.
    const float next = float(table->Columns()[1].offset + table->Columns()[1].width);
    EXPECT_EQ(Track(*header, kTrackMouseDown, next + 5, &part), eventNotHandledErr);
    // The edge is now at 340, so 345 lies in column 3. The part is filled in even though the press
    // is reported as not handled.
    EXPECT_EQ(part, 3);
}

TEST_F(ColumnViewsTest, WithoutAResizableNeighbourOnTheRightTheLeftOneGives)
{
    // Rebuilt with the kind column fixed, so the size column's edge resizes against the name column.
    auto* fixed = new QWidget(&window);
    fixed->setGeometry(0, 0, 440, 300);
    ItemTable* other =
        TScrollingView::CreateScrollingView<ItemTable>(CHIView(fixed), THIViewID{Sig("ItTb"), 2}, false);
    other->AddColumn(Column(kNameColumn, CColumnDescriptor::kKindText, 200, false, "Name"));
    other->AddColumn(Column(kSizeColumn, CColumnDescriptor::kKindText, 80, false, "Size"));
    // The `false` in fourth place makes this column fixed, so it cannot give or take width.
    other->AddColumn(CColumnDescriptor(kKindColumn, CColumnDescriptor::kKindText, 120, false, false,
                                       TCFString("Kind"), 30));
    other->SetTableStorage(new ItemStorage(other, SampleItems()), true);
    other->CreateHeader();
    auto* otherHeader = GetTViewFromControl<TTableHeaderView>(
        CHIView(fixed).FindSubview(TMultiColumnTableView::kHeaderID, true), true);
    int16_t part = 0;
    ASSERT_EQ(Track(*otherHeader, kTrackMouseDown, 280 + 2, &part), noErr);
    // No drag phase comes between, so the release alone must apply the move of 10. Size grows to
    // 90 and name gives 10, which leaves the edge itself at 190 + 90 = 280.
    Track(*otherHeader, kTrackMouseUp, 280 + 12, &part);
    EXPECT_THAT(Widths(*other), ElementsAre(190, 90, 120));
}

TEST_F(ColumnViewsTest, AColumnDragMovesOnePlaceAtATimeAndAPlainClickStillSorts)
{
    // Dragging is off by default, and without it a press on a title is left unhandled, as in the
    // resize test.
    table->SetSupportsColumnDragging(true);
    int16_t part = 0;
    // Within 4 points of a title's edge is not a drag.
    EXPECT_EQ(Track(*header, kTrackMouseDown, 2, &part), eventNotHandledErr);
    // The press counts as an ordinary one on column 1; no strip lies at the table's left edge
    // either.
    EXPECT_EQ(part, 1);
    // A press and release without a move is a click on the title.
    ASSERT_EQ(Track(*header, kTrackMouseDown, 240, &part), noErr);
    // With dragging on, the press is held back and the part comes only with the release, when it
    // is clear that the mouse has not moved.
    Track(*header, kTrackMouseUp, 240, &part);
    EXPECT_EQ(part, 2);
    EXPECT_EQ(table->GetColumnBeingDragged(), 0u);

    // 240 is the middle of the size column, which covers 200 to 280.
    ASSERT_EQ(Track(*header, kTrackMouseDown, 240, &part), noErr);
    // A move of 20 starts the drag, but 260 is still short of the middle of the kind column at 280
    // + 120 / 2 = 340, so the order stays.
    Track(*header, kTrackMouseDragged, 260, &part);
    EXPECT_EQ(table->GetColumnBeingDragged(), kSizeColumn);
    EXPECT_THAT(Order(*table), ElementsAre(kNameColumn, kSizeColumn, kKindColumn));
    Track(*header, kTrackMouseDragged, 350, &part);  // past the middle of the kind column
    EXPECT_THAT(Order(*table), ElementsAre(kNameColumn, kKindColumn, kSizeColumn));
    // After a real drag the part is 0, so the release is not taken for a click on a title.
    Track(*header, kTrackMouseUp, 350, &part);
    EXPECT_EQ(part, 0);
    EXPECT_EQ(table->GetColumnBeingDragged(), 0u);
    // The offsets follow the new order: 200 for name plus 120 for kind puts size at 320.
    EXPECT_EQ(table->Columns()[2].offset, 320);
}

TEST_F(ColumnViewsTest, TheResizeCursorShowsOverTheEdgeStripsOnly)
{
    QWidget* view = header->GetView();
    const auto moveTo = [&](int x) {
        // The move goes straight to the header's view with no button down, so it is a hover and
        // cannot start a resize or a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 8), view->mapToGlobal(QPointF(x, 8)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        return view->cursor().shape();
    };
    EXPECT_EQ(moveTo(100), Qt::ArrowCursor);
    EXPECT_EQ(moveTo(202), Qt::SizeHorCursor) << "the edge between name and size";
    // Back on a title the arrow has to return; a cursor that was set once and never reset would
    // fail here.
    EXPECT_EQ(moveTo(240), Qt::ArrowCursor);
    EXPECT_EQ(moveTo(399), Qt::ArrowCursor) << "the last column has no strip";
}

TEST_F(ColumnViewsTest, TheFloatingImageStaysWithin24PointsOfTheHeader)
{
    // The floating image is positioned in screen coordinates, so the header's left edge is mapped
    // to the screen first.
    const int left = header->GetView()->mapToGlobal(QPoint(0, 0)).x();
    const int width = header->GetView()->width();
    EXPECT_EQ(header->ClipColumnDragWindowXPosition(left - 100, 80), left - 24);
    // On the right it is the image's far edge that is limited: an 80-point image may start no
    // further than 24 - 80 = -56 from the header's right edge.
    EXPECT_EQ(header->ClipColumnDragWindowXPosition(left + width, 80), left + width + 24 - 80);
    EXPECT_EQ(header->ClipColumnDragWindowXPosition(left + 10, 80), left + 10);
}

TEST_F(ColumnViewsTest, TheElasticColumnTakesTheWidthAndOthersGiveFromTheLeftWhenItIsShort)
{
    auto* resizer = new TTableAutoColumnResizer(table->GetCHIView(), kNameColumn);
    // Everything but the elastic name column: 80 for size and 120 for kind.
    EXPECT_EQ(resizer->WidthOfEverythingElse(), 200);
    const float scrollBar = table->ScrollBarWidth();
    // The scroll bar takes its share of the frame, so its width is added to leave exactly
    // `available` for the columns. The short wait lets the bounds change reach the resizer.
    const auto setWidth = [&](float available) {
        const TRect frame = table->Frame();
        table->SetFrame(TRect(frame.MinX(), frame.MinY(), available + scrollBar, frame.Height()));
        QTest::qWait(10);
    };
    // Bounds changes reach the attachment.
    setWidth(350);
    // 350 available less 200 for the others leaves 150 for name, and the other columns are not
    // touched.
    EXPECT_THAT(Widths(*table), ElementsAre(150, 80, 120));
    // Elastic minimum 200: desired 135 leaves a shortfall of 65, taken 50 from size (to its 50), 15
    // from kind.
    auto* wide = new QWidget(&window);
    ItemTable* other =
        TScrollingView::CreateScrollingView<ItemTable>(CHIView(wide), THIViewID{Sig("ItTb"), 3}, false);
    other->AddColumn(Column(kNameColumn, CColumnDescriptor::kKindText, 200, false, "Name", 200));
    other->AddColumn(Column(kSizeColumn, CColumnDescriptor::kKindText, 100, false, "Size", 50));
    other->AddColumn(Column(kKindColumn, CColumnDescriptor::kKindText, 100, false, "Kind", 20));
    auto* elastic = new TTableAutoColumnResizer(other->GetCHIView(), kNameColumn);
    const float otherBar = other->ScrollBarWidth();
    other->SetFrame(TRect(0, 0, 335 + otherBar, 100));
    // Called directly here instead of waiting for the bounds change to be delivered.
    elastic->RecalculateWidth();
    // The widths add up to the 335 available: 200 + 50 + 85.
    EXPECT_THAT(Widths(*other), ElementsAre(200, 50, 85));
    EXPECT_EQ(elastic->WidthOfEverythingElse(), 135);
    // Exactly the minimum: nothing else moves.
    other->SetFrame(TRect(0, 0, 200 + 135 + otherBar, 100));
    elastic->RecalculateWidth();
    // 335 less the other columns' 135 is exactly the elastic minimum of 200, so there is no
    // shortfall to share out.
    EXPECT_THAT(Widths(*other), ElementsAre(200, 50, 85));
    // A column at its minimum gives nothing; what none can give is answered.
    EXPECT_EQ(elastic->CorrectOtherColumns(other, 100), 35);
    // Of the 100 asked for, size gives nothing at its minimum of 50 and kind gives 85 - 20 = 65,
    // which leaves the 35 answered above.
    EXPECT_THAT(Widths(*other), ElementsAre(200, 50, 20));
}

TEST_F(ColumnViewsTest, ABurstOfResizesRefreshesTheHeaderOnlyAfterItStops)
{
    const size_t before = header->TrackingRegions().size();
    table->SetColumnWidth(kNameColumn, 150);
    table->ColumnsWereResized(true);
    // A call with true leaves no refresh waiting; the calls with false below put it off.
    EXPECT_FALSE(table->HeaderRefreshPending());
    table->ColumnsWereResized(false);
    table->ColumnsWereResized(false);
    EXPECT_TRUE(table->HeaderRefreshPending());
    // The pending refresh needs the event loop to run, so the test polls for up to five seconds
    // instead of sleeping for a set time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !table->HeaderRefreshPending(); }, 5000));
    EXPECT_EQ(header->TrackingRegions().size(), before);
    // A strip starts 4 points left of its edge, and the first edge is now at 150, so its new
    // position shows that the strips were rebuilt and not just kept.
    EXPECT_FLOAT_EQ(header->TrackingRegions()[0].MinX(), 150 - 4);
}

TEST_F(ColumnViewsTest, ABorderSitsThreePointsOutsideAndOneViewKeepsOneAttachment)
{
    auto* boxed = new QWidget(&window);
    boxed->setGeometry(50, 200, 100, 40);
    boxed->show();
    HIViewBorderAttachment::SetBorder(CHIView(boxed), HIViewBorderAttachment::kBorderAutomatic);
    auto* border = GetHIViewAttachmentFromControl<HIViewBorderAttachment>(CHIView(boxed));
    ASSERT_NE(border, nullptr);
    // For a plain QWidget the automatic kind resolves to the list box border.
    EXPECT_EQ(border->EffectiveBorder(), HIViewBorderAttachment::kBorderListBox);
    HIViewBorderAttachment::SetBorder(CHIView(boxed), HIViewBorderAttachment::kBorderEditText);
    // A second SetBorder changes the attachment already on the view; the same pointer shows that
    // none was added beside it.
    EXPECT_EQ(GetHIViewAttachmentFromControl<HIViewBorderAttachment>(CHIView(boxed)), border);
    EXPECT_EQ(border->GetBorder(), HIViewBorderAttachment::kBorderEditText);
    // A value outside the known kinds is accepted but has no border to draw, so the effective
    // border is none.
    HIViewBorderAttachment::SetBorder(CHIView(boxed), HIViewBorderAttachment::eBorderType(9));
    EXPECT_EQ(border->EffectiveBorder(), HIViewBorderAttachment::kBorderNone);
    boxed->move(60, 210);
    QTest::qWait(10);
    QWidget* frame = nullptr;
    // The frame is a sibling widget, not a child of the boxed view, and is recognised by its
    // geometry: 3 points out on each side turns 60, 210, 100x40 into 57, 207, 106x46. It must
    // follow the move even though the effective border is none at this point.
    for (QWidget* sibling : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (sibling != boxed && sibling->geometry() == QRect(57, 207, 106, 46))
            frame = sibling;
    EXPECT_NE(frame, nullptr) << "the frame follows the view";
}

// A view that answers its outline as its bounds.
class Outlined : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.quilvar.test.Outlined";
    static constexpr ControlKind kControlKind{Sig("Test"), Sig("Outl")};
    explicit Outlined(QWidget* view) : TViewPlus(view, false) {}
    OSStatus GetRegion(int16_t part, QRegion& region) override
    {
        // Part -1 is the outline. The rest are refused, so the test can tell a view's own answer
        // from one changed by the border.
        if (part != -1)
            return eventNotHandledErr;
        region = QRegion(Bounds().ToQRectF().toRect());
        return noErr;
    }
};

TEST_F(ColumnViewsTest, EveryBorderKindGrowsTheOutlineByThreePointsAndLeavesOtherPartsAlone)
{
    const TRect frame(20, 200, 60, 30);
    CHIView view = CreateTView<Outlined>(&frame, &window);
    // Sends the region query to the view alone, without passing it on to parents. The region
    // parameter starts out empty, so an unhandled query gives an empty rectangle along with its
    // status.
    const auto outline = [&](int16_t part) {
        TCarbonEvent query(ev::kClassControl, ev::kControlGetPartRegion);
        query.SetPartParameter(ev::kParamPart, part);
        query.SetParameter(ev::kParamControlRegion, ev::kTypeRegion, QRegion());
        const OSStatus status =
            views::SendEventToEventTarget(query, view.Get(), views::kEventTargetDontPropagate);
        QRegion region;
        query.GetParameter(ev::kParamControlRegion, region);
        return std::make_pair(status, region.boundingRect());
    };
    // The outline before a border is attached, as the baseline for the growth.
    EXPECT_EQ(outline(-1).second, QRect(0, 0, 60, 30));
    HIViewBorderAttachment::SetBorder(view, HIViewBorderAttachment::kBorderNone);
    // Even kBorderNone widens the outline: 3 points on each side of 60x30 makes 66x36 starting at
    // -3, -3.
    EXPECT_EQ(outline(-1), std::make_pair(OSStatus(noErr), QRect(-3, -3, 66, 36)));
    EXPECT_EQ(outline(0).first, eventNotHandledErr) << "other parts are the view's own";
    EXPECT_TRUE(outline(0).second.isEmpty());
}

// The huge table.

std::vector<STableIndex> Selected(THugeMultiColumnTableView& table)
{
    TTableRowList rows;
    table.BuildSelectionList(rows);
    return rows;
}

class HugeTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(260, 300);
        host = new QWidget(&window);
        host->setGeometry(0, 0, 260, 300);
        table = MakeNumberTable(host, 1'000'000);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Lets layout events still waiting after the window appears run before cells are counted.
        QTest::qWait(10);
    }
    // Rows in the order of the subviews, which the tests expect to be top to bottom. Subviews that
    // are not cells are skipped, and a cell's view ID carries its row number.
    std::vector<int32_t> ShownRows()
    {
        std::vector<int32_t> rows;
        for (CHIView view = table->GetCHIView().GetFirstSubview(); view; view = view.GetNextView())
            if (table->IsTableCell(view))
                rows.push_back(view.GetHIViewID().id);
        return rows;
    }
    QWidget window;
    QWidget* host = nullptr;
    NumberTable* table = nullptr;
};

TEST_F(HugeTableTest, AMillionRowsNeedOnlyTheViewsThatFillTheVisibleArea)
{
    const float visible = table->GetScrollContainerView(true)->Frame().Height();
    // Rows are 20 points high. One more than fits is needed because a scrolled table can cut a row
    // at the top and another at the bottom: a height of 290 gives 15 + 1 = 16 views.
    const int32_t needed = int32_t(std::ceil(visible / 20)) + 1;
    EXPECT_EQ(table->CountCellViews(), needed);
    EXPECT_FLOAT_EQ(table->GetScrollableImageSize().height, 20'000'000.f);
    // 410 / 20 = 20.5, so 20 rows are wholly above the visible area and row 21 is first, with its
    // top at 400 - 410 = -10.
    table->ScrollTo(CGPoint{0, 410});
    const std::vector<int32_t> rows = ShownRows();
    ASSERT_EQ(int32_t(rows.size()), needed);
    EXPECT_EQ(rows.front(), 21);
    EXPECT_EQ(rows.back(), 21 + needed - 1);
    EXPECT_FLOAT_EQ(table->GetCell(21)->Frame().MinY(), -10);
    auto* cell = dynamic_cast<NumberCell*>(table->GetCell(21));
    // Scrolling may give a view another row number, and the count tells whether that happened to
    // this cell.
    const int renumbered = cell->renumbered;
    table->ScrollTo(CGPoint{0, 410});
    EXPECT_EQ(cell->renumbered, renumbered) << "the same position does nothing";

    table->ScrollTo(CGPoint{0, 19'000'000});
    EXPECT_EQ(table->CountCellViews(), needed);
    // 19,000,000 / 20 = 950,000 rows lie above, so the next one is first; the number of views has
    // not grown.
    EXPECT_EQ(ShownRows().front(), 950'001);

    // Only the rows that exist get views.
    table->SetTableStorage(new CountStorage(table, 5), true);
    EXPECT_EQ(table->CountCellViews(), 5);
    // Five rows need no scrolling, so the far scroll position must not survive the new storage.
    EXPECT_EQ(table->GetScrollPosition().y, 0);
}

TEST_F(HugeTableTest, TheSelectionCoversRowsOutOfSight)
{
    // The row is far below the visible area and has no cell view, so the selection has to live in
    // the table and not in the cells.
    table->SelectCell(500'000, false, true);
    EXPECT_TRUE(table->HaveSelection());
    EXPECT_EQ(table->GetNumSelectedCells(), 1);
    EXPECT_EQ(table->GetFirstSelectedIndex(), 500'000);
    EXPECT_EQ(table->GetLastSelectedIndex(), 500'000);
    // The first flag adds to the selection; with false, as above, the row becomes the only one
    // selected.
    table->SelectCell(3, true, true);
    TTableRowList rows;
    table->BuildSelectionList(rows);
    // The list is in row order, not in the order of selecting.
    EXPECT_THAT(rows, ElementsAre(3, 500'000));
    // Nothing follows the last row, and 0 is free to say so because rows count from 1.
    EXPECT_EQ(table->GetNextSelectedIndex(1'000'000), 0);
    // Scrolled into view, the row draws selected.
    table->ScrollToIndex(500'000);
    ASSERT_NE(table->GetCell(500'000), nullptr);
    EXPECT_TRUE(table->GetCell(500'000)->GetIsSelected());
    EXPECT_FLOAT_EQ(table->GetCell(500'000)->Frame().MaxY(), table->Frame().Height()) << "at the bottom edge";

    // Rows inserted and removed by the storage carry the selection with them.
    auto* storage = dynamic_cast<CountStorage*>(table->GetTableStorage());
    // The count changes before the table is told, so the table already finds the new number of
    // rows during InsertCell.
    ++storage->count;
    storage->InsertCell(1);
    // A row inserted at 1 pushes every later row down by one: 3 becomes 4 and 500,000 becomes
    // 500,001.
    EXPECT_THAT(Selected(*table), ElementsAre(4, 500'001));
    --storage->count;
    storage->RemoveCell(4);
    // Row 4 was itself selected and leaves the selection, while 500,001 moves back up to 500,000.
    EXPECT_THAT(Selected(*table), ElementsAre(500'000));
    EXPECT_TRUE(table->GetCell(500'000)->GetIsSelected()) << "still in sight, still drawn selected";

    // The mode is changed before the old selection is cleared; the SelectCell after that must have
    // no effect.
    table->SetAllowedSelections(TTableView::kNoSelection);
    table->DeselectAll(false);
    table->SelectCell(7, false, true);
    EXPECT_FALSE(table->HaveSelection());
    table->SetAllowedSelections(TTableView::kMultipleSelection);
    table->SelectAll(false);
    // All rows count as selected, though only the few in sight have views.
    EXPECT_EQ(table->GetNumSelectedCells(), 1'000'000);
    table->SetTableStorage(new CountStorage(table, 1'000'000), true);
    EXPECT_FALSE(table->HaveSelection()) << "a new storage starts unselected";
}

// Keeps a guard on every cell the table asks for.
class SampledTable : public NumberTable {
public:
    static constexpr const char* kClassID = "com.quilvar.test.SampledTable";
    static constexpr ControlKind kControlKind{Sig("Test"), Sig("SaTb")};
    using NumberTable::NumberTable;
    CHIView CreateNewCellForData(STableIndex row) override
    {
        CHIView view = NumberTable::CreateNewCellForData(row);
        // A QPointer turns null when its widget is destroyed and owns nothing, so the test can see
        // a cell go without keeping it alive.
        made.emplace_back(view.Get());
        return view;
    }
    std::vector<QPointer<QWidget>> made;
};

TEST(HugeTableSample, TheRowThatMeasuresAnEmptyTableIsGoneOnceMeasured)
{
    QWidget window;
    window.resize(260, 300);
    auto* host = new QWidget(&window);
    host->setGeometry(0, 0, 260, 300);
    auto* table =
        TScrollingView::CreateScrollingView<SampledTable>(CHIView(host), THIViewID{Sig("SaTb"), 1}, false);
    table->SetTableStorage(new CountStorage(table, 0), true);
    // Forgets any cells made during setup, so the count below covers the measuring alone.
    table->made.clear();
    // The table has no rows, yet a height is answered: one sample cell is made for it, as the size
    // of `made` confirms.
    EXPECT_FLOAT_EQ(table->GetCellHeight(1), float(table->GetRowHeight()));
    ASSERT_EQ(table->made.size(), 1u);
    // The sample must be destroyed by the time the height is returned, or it would stay behind as
    // a cell for a row that does not exist.
    EXPECT_TRUE(table->made.front().isNull());
}

}  // namespace
