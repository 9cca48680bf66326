// The table's rows and columns, its geometry, drawing, template and printing.
#include "framework/tables/CTable.h"

#include "core/LException.h"
#include "framework/app/CApplication.h"
#include "framework/app/CDocument.h"
#include "framework/app/CPrinter.h"
#include "platform/ByteStream.h"
#include "platform/windowing/Graphics.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <QGuiApplication>
#include <QPalette>
#include <gmock/gmock.h>

namespace {

class TestTable : public CTable {
public:
    // The width matters beyond drawing: new columns start as wide as the pane, so 300 shows up in
    // the checks.
    explicit TestTable(int16_t width = 300, int16_t height = 200)
    {
        ITable(nullptr, nullptr, width, height, 0, 0, kSizingKeepLeft, kSizingKeepTop);
    }
    void RefreshCellRect(const Rect* cells) override
    {
        refreshed.push_back(*cells);
        CTable::RefreshCellRect(cells);
    }
    std::vector<Rect> refreshed;
};

// Rows of the given heights and one column 100 wide.
void MakeRows(CTable& table, std::initializer_list<int16_t> heights)
{
    // Expects an empty table: the rows are placed by indexes that start from 0.
    table.AddCol(1, -1);
    table.SetColWidth(0, 100);
    int16_t row = 0;
    for (int16_t height : heights) {
        // Inserting after row - 1 appends. For the first row that index is -1, which means before
        // everything.
        table.AddRow(1, int16_t(row - 1));
        // The new row begins with a height taken from the table, so its own is set afterwards, and
        // then the index moves on.
        table.SetRowHeight(row++, height);
    }
}

LongRect Bounds(const CTable& table)
{
    LongRect bounds;
    table.GetBounds(&bounds);
    return bounds;
}

}  // namespace

TEST(Table, RowsTakeTheHeightOfTheRowAboveThem)
{
    TestTable table;
    EXPECT_EQ(table.GetRowCount(), 0);
    EXPECT_EQ(table.GetColCount(), 0);
    // The default height is read from the table and not written out, so that the test does not
    // depend on its exact value.
    const int16_t standard = table.GetDefaultRowHeight();
    EXPECT_GT(standard, 2);
    table.AddRow(3, -1);
    ASSERT_EQ(table.GetRowCount(), 3);
    for (int16_t row = 0; row < 3; ++row)
        EXPECT_EQ(table.GetRowHeight(row), standard);
    table.SetRowHeight(0, 40);
    table.AddRow(1, 0);
    EXPECT_EQ(table.GetRowCount(), 4);
    // The row inserted after row 0 copies its 40 and pushes the old row 1, still at the standard
    // height, down to 2.
    EXPECT_EQ(table.GetRowHeight(1), 40);
    EXPECT_EQ(table.GetRowHeight(2), standard);
    // One record per run of equal heights.
    EXPECT_EQ(table.GetRowHeights().GetNumRuns(), 2);
    // Asking for a row that does not exist answers -1 and does not throw, on either side of the
    // range.
    EXPECT_EQ(table.GetRowHeight(4), -1);
    EXPECT_EQ(table.GetRowHeight(-1), -1);
    // Columns start as wide as the pane.
    table.AddCol(2, -1);
    EXPECT_EQ(table.GetColWidth(1), 300);
    // A count of zero is allowed and changes nothing.
    table.AddRow(0, 0);
    EXPECT_EQ(table.GetRowCount(), 4);
}

TEST(Table, PixelsAndCells)
{
    TestTable table;
    // The rows span pixels 0 to 16, 16 to 32 and 32 to 52, each with its end excluded. The cases
    // below test both sides of these edges.
    MakeRows(table, {16, 16, 20});
    EXPECT_EQ(table.GetRowStart(0), 0);
    EXPECT_EQ(table.GetRowStart(2), 32);
    // A row before the first is taken to start at the top.
    EXPECT_EQ(table.GetRowStart(-3), 0);
    EXPECT_EQ(Bounds(table), (LongRect{0, 0, 52, 100}));
    struct Case {
        int32_t v;
        int16_t row;
    };
    for (const Case& c :
         {Case{0, 0}, Case{15, 0}, Case{31, 1}, Case{32, 2}, Case{51, 2}, Case{52, -1}, Case{-1, -1}})
        EXPECT_EQ(table.FindRow(c.v), c.row) << c.v;
    LongRect cell;
    table.GetCellRect(Point{2, 0}, &cell);
    EXPECT_EQ(cell, (LongRect{32, 0, 52, 100}));
    // A cell outside the table empties the rectangle, so the values of the call before do not
    // linger.
    table.GetCellRect(Point{3, 0}, &cell);
    EXPECT_EQ(cell, LongRect{});

    const Rect cells{1, 0, 3, 1};
    LongRect px;
    ASSERT_TRUE(table.CellsToPixels(&cells, &px));
    // Rows 1 and 2 run from pixel 16 to 52; cell rectangles exclude their bottom and right just as
    // pixel ones do.
    EXPECT_EQ(px, (LongRect{16, 0, 52, 100}));
    Rect back;
    // Turning the pixels back must give the same cells, without picking up a neighbour at the
    // shared edge.
    ASSERT_TRUE(table.PixelsToCells(&px, &back));
    EXPECT_EQ(back, cells);
    const Rect outside{5, 5, 9, 9};
    // On failure the result is also emptied, which a caller that ignores the return value would
    // see.
    EXPECT_FALSE(table.CellsToPixels(&outside, &px));
    EXPECT_EQ(px, LongRect{});
    const LongRect far{200, 200, 300, 300};
    EXPECT_FALSE(table.PixelsToCells(&far, &back));
}

TEST(Table, DeletingRowsStopsAtTheEnd)
{
    TestTable table;
    MakeRows(table, {10, 20, 30});
    // Five rows are asked for from row 1 on, but two exist there. The count is cut down and the
    // row of 10 remains.
    table.DeleteRow(5, 1);
    EXPECT_EQ(table.GetRowCount(), 1);
    EXPECT_EQ(table.GetRowHeight(0), 10);
    EXPECT_EQ(Bounds(table).bottom, 10);
    // A count that is too large is clipped, but a negative first row is an error.
    EXPECT_THROW(table.DeleteRow(1, -1), LException);
    table.DeleteRow(1, 0);
    EXPECT_EQ(table.GetRowCount(), 0);
    EXPECT_EQ(Bounds(table), LongRect{});
    table.DeleteRow(1, 0);  // nothing left to delete
    EXPECT_EQ(table.GetRowCount(), 0);
}

TEST(Table, AColumnWidthMovesTheBoundsAndRefreshesToTheEnd)
{
    TestTable table;
    table.AddRow(2, -1);
    table.AddCol(3, -1);
    // New columns are 300 wide here, so they are narrowed first to make the sums below easy.
    table.SetColWidth(0, 50);
    table.SetColWidth(1, 50);
    table.SetColWidth(2, 50);
    EXPECT_EQ(Bounds(table).right, 150);
    // Drops the requests of the setup, so the first one left belongs to the width change.
    table.refreshed.clear();
    table.SetColWidth(0, 200);
    EXPECT_EQ(Bounds(table).right, 300);
    // The start of column 2 is the sum of the widths before it, 200 + 50.
    EXPECT_EQ(table.GetColStart(2), 250);
    ASSERT_FALSE(table.refreshed.empty());
    // The columns after the changed one move as well, so the redraw covers both rows from column 0
    // to the end.
    EXPECT_EQ(table.refreshed.front(), (Rect{0, 0, 2, 3}));
    // Setting a width past the last column throws, whereas reading a row height out of range gives
    // -1.
    EXPECT_THROW(table.SetColWidth(3, 10), LException);
}

TEST(Table, DrawsTextHighlightAndGridLines)
{
    // Four rows of 20 fill 80 of the 100 pixels, leaving a strip below for the check that it is
    // erased.
    TestTable table(200, 100);
    table.AddCol(2, -1);
    table.SetColWidth(0, 100);
    table.SetColWidth(1, 100);
    table.AddRow(4, -1);
    for (int16_t row = 0; row < 4; ++row)
        table.SetRowHeight(row, 20);
    // Lines one pixel thick; with a null pattern they come out in the palette's Mid colour.
    table.SetRowBorders(1, 0, nullptr);
    table.SetColBorders(1, 0, nullptr);
    table.SelectCell(Point{1, 1}, false, false);
    // The table's own text is its row and column. The printing test searches for the same text on
    // the pages.
    EXPECT_EQ(table.GetCellText(Point{0, 0}, 50), TCFString(QStringLiteral("0,0")));
    EXPECT_EQ(table.GetCellText(Point{2, 3}, 50), TCFString(QStringLiteral("2,3")));

    // Magenta is not among the colours expected below, so a pixel the table failed to paint would
    // show up.
    platform::OffscreenPort port(200, 100, Qt::magenta);
    Rect all{0, 0, 100, 200};
    table.Draw(&all);
    const QImage image = port.Finish();
    const QPalette palette = QGuiApplication::palette();
    const QRgb base = palette.color(QPalette::Active, QPalette::Base).rgb();
    const QRgb line = palette.color(QPalette::Mid).rgb();
    const QRgb highlight = palette.color(QPalette::Active, QPalette::Highlight).rgb();
    // A line at the start of every row and column but the first.
    for (int y : {20, 40, 60})
        EXPECT_EQ(image.pixel(50, y), line) << y;
    EXPECT_EQ(image.pixel(100, 10), line);
    EXPECT_EQ(image.pixel(50, 0), base);
    EXPECT_EQ(image.pixel(0, 10), base);
    // Cell (1, 1) covers 100 to 200 across and 20 to 40 down. The probe sits near its right edge,
    // away from the text.
    EXPECT_EQ(image.pixel(198, 30), highlight);  // the selected cell
    EXPECT_EQ(image.pixel(198, 10), base);
    // Past the last row the area is erased.
    EXPECT_EQ(image.pixel(50, 90), base);
    // Each cell shows its text: some pixels differ from the background near its start.
    int inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            inked += image.pixel(x, y) != base ? 1 : 0;
    // The limit is low on purpose: it shows that something was written without depending on the
    // font's shapes.
    EXPECT_GT(inked, 5);
}

TEST(Table, ALongTableFindsAndDrawsRowsPast16Bits)
{
    TestTable table(100, 100);
    table.AddCol(1, -1);
    // The defaults must be set before the rows are added, because the rows take their height from
    // them.
    table.SetDefaults(0, 20);
    table.AddRow(3000, -1);
    // Three thousand equal heights are kept as one run, so the cost does not grow with the rows.
    EXPECT_EQ(table.GetRowHeights().GetNumRuns(), 1);
    // 3000 * 20 is beyond the 32767 of a signed 16-bit coordinate, so bounds and row starts have
    // to be 32 bits wide.
    EXPECT_EQ(Bounds(table).bottom, 60000);
    EXPECT_EQ(table.FindRow(59990), 2999);
    EXPECT_EQ(table.GetRowStart(2999), 59980);
    table.SelectCell(Point{2998, 0}, false, false);

    platform::OffscreenPort port(100, 100, Qt::magenta);
    // Brings table pixel 59900 to the top of the image. Row 2998 starts at 59960 and appears at
    // 60, row 2999 at 80.
    port.Painter().translate(0, -59900);
    // The area is a LongRect because the 16-bit sides of a Rect cannot hold these positions.
    table.DrawArea(LongRect{59900, 0, 60000, 100});
    const QImage image = port.Finish();
    const QPalette palette = QGuiApplication::palette();
    EXPECT_EQ(image.pixel(90, 65), palette.color(QPalette::Active, QPalette::Highlight).rgb());  // row 2998
    EXPECT_EQ(image.pixel(90, 85), palette.color(QPalette::Active, QPalette::Base).rgb());       // row 2999
}

TEST(Table, ReadsItsTemplate)
{
    std::vector<uint8_t> bytes;
    // The template is read as big-endian fields without names, so the order of the writes below is
    // the format.
    platform::Writer<platform::ByteOrder::kBigEndian> out(bytes);
    // The view: visible, active, wants clicks.
    out.U16(1);
    out.U16(1);
    out.U16(1);
    for (int16_t value : {200, 100, 0, 0, 0, 2, 1, 0})  // the pane
        out.S16(value);
    for (int16_t value : {0, 0, 0, 0, 1, 1, 0, 0})  // the panorama
        out.S16(value);
    // Four rows of 18 and two columns of 60, as the checks after loading confirm.
    for (int16_t value : {4, 18, 2, 60})
        out.S16(value);
    out.S32(kSelDragRects);
    out.S32(1234);
    for (int16_t value : {1, 1, 0, 0, 2, 0, 0})
        out.S16(value);
    // The parts add up to 6 + 16 + 16 + 8 + 8 + 14 bytes. The offsets patched and cut below hold
    // for this layout alone.
    ASSERT_EQ(bytes.size(), 68u);

    CTable table;
    table.IViewTemp(nullptr, nullptr, bytes.data(), bytes.size());
    EXPECT_EQ(table.GetRowCount(), 4);
    EXPECT_EQ(table.GetColCount(), 2);
    EXPECT_EQ(table.GetRowHeight(3), 18);
    EXPECT_EQ(table.GetColWidth(1), 60);
    EXPECT_EQ(table.GetSelectionFlags(), kSelDragRects);
    EXPECT_EQ(table.GetDblClickCmd(), 1234);
    EXPECT_TRUE(table.GetDrawActiveBorder());
    // The bounds follow from the template: 4 * 18 down and 2 * 60 across.
    EXPECT_EQ(Bounds(table), (LongRect{0, 0, 72, 120}));

    // A border pattern that is not among the resources, and a template cut short.
    bytes[60] = 0x7F;
    // A new table for each failure, so that neither starts from what an earlier load set up.
    CTable missing;
    EXPECT_EQ(ErrorOf([&] { missing.IViewTemp(nullptr, nullptr, bytes.data(), bytes.size()); }), -192);
    CTable shortOne;
    // Sixty bytes end after three of the seven last values. The byte changed above is at offset 60
    // and so is not part of this one.
    EXPECT_EQ(ErrorOf([&] { shortOne.IViewTemp(nullptr, nullptr, bytes.data(), 60); }), -50);
}

TEST(Table, PageBreaksFallOnCellEdges)
{
    TestTable table;
    table.AddRow(1, -1);
    table.AddCol(3, -1);
    for (int16_t col = 0; col < 3; ++col)
        table.SetColWidth(col, 100);
    std::vector<int32_t> across;
    std::vector<int32_t> down;
    table.CalcPageBreaks(250, 1000, &across, &down);
    // Breaks are the pixel positions where pages end. Two columns of 100 fit into 250, so the
    // first page ends at 200, and the last break is the end of the table.
    EXPECT_THAT(across, testing::ElementsAre(200, 300));
    EXPECT_THAT(down, testing::ElementsAre(table.GetRowHeight(0)));
    // A column wider than a page is cut where the page ends, and the walk goes on.
    table.SetColWidth(1, 600);
    table.CalcPageBreaks(250, 1000, &across, &down);
    // The first page stops at 100, before the wide column. That column runs from 100 to 700 and is
    // cut at 350 and 600; its remaining 100 pixels and the last column then fit on one page ending
    // at 800.
    EXPECT_THAT(across, testing::ElementsAre(100, 350, 600, 800));
    TestTable empty;
    // The lists still hold the earlier breaks, so this also shows that they are cleared for a
    // table without cells.
    empty.CalcPageBreaks(250, 250, &across, &down);
    EXPECT_TRUE(across.empty());
    EXPECT_TRUE(down.empty());
}

namespace {

class TableDocument : public CDocument {
public:
    // Uses gApplication, so an application has to be set up before a document is made.
    TableDocument() : CDocument(true) { IDocument(gApplication, true); }
    void SetupPrinter() override { MakePrinter(); }
    void NewFile() override {}
    void OpenFile(const TFSSpec&) override {}
};

}  // namespace

TEST(Table, PrintsWholeRowsOnEachPage)
{
    CApplication application;
    application.InitializeApp();
    TempFolder folder;
    auto* document = new TableDocument;
    CPrinter* printer = document->GetPrinter();
    ASSERT_NE(printer, nullptr);
    Rect page;
    // The page size is asked of the printer, and the expected counts are worked out from it and
    // not fixed.
    printer->GetPageInfo(nullptr, &page, nullptr, nullptr);
    TestTable table;
    table.AddCol(1, -1);
    table.SetColWidth(0, 120);
    // Rows of 70 points do not divide the page height, so a plain cut would split one.
    table.AddRow(40, -1);
    for (int16_t row = 0; row < 40; ++row)
        table.SetRowHeight(row, 70);
    document->SetMainPane(&table);
    // Whole rows only, as the division drops the remainder: a page 700 high would hold 10, one of
    // 690 holds 9.
    const int16_t rowsPerPage = int16_t(page.bottom / 70);
    // Rounds up so that a part-filled last page counts: 9 rows a page give 48 / 9, which is 5
    // pages.
    const int expectedPages = (40 + rowsPerPage - 1) / rowsPerPage;
    EXPECT_EQ(document->PageCount(), expectedPages);

    // Sends the output to a file in the temporary folder, where the PDF tools can read it.
    printer->GetPrintSettings().destination = TFSSpec::FromPOSIXPath((folder / "table.pdf").string());
    // The upper limit is far above the page count; printing ends with the last page, as the count
    // below shows.
    printer->PrintPageRange(1, 9999);
    const std::string pdf = (folder / "table.pdf").string();
    EXPECT_EQ(ShellOutput("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p'"),
              std::to_string(expectedPages) + "\n");
    // Every row's text is on exactly one page, the page its row belongs to.
    for (int16_t row : {int16_t(0), int16_t(rowsPerPage - 1), rowsPerPage, int16_t(39)}) {
        // The rows tried sit on both sides of the first page break and at both ends of the table.
        // Pages count from 1, hence the + 1.
        const int onPage = row / rowsPerPage + 1;
        const std::string text = ShellOutput("pdftotext -f " + std::to_string(onPage) + " -l " +
                                             std::to_string(onPage) + " '" + pdf + "' -");
        EXPECT_NE(text.find(std::to_string(row) + ",0"), std::string::npos) << row;
    }
    // The table is a local, so the document must let go of it before it is destroyed.
    document->SetMainPane(nullptr);

    // The breaks handed to the printer itself.
    table.Paginate(printer, 500, 300);
    int16_t rows = 0;
    int16_t columns = 0;
    printer->GetStripCount(&rows, &columns);
    EXPECT_EQ(columns, 1);
    // Four rows make 280 and a fifth would pass 300, so 40 rows need 10 strips, while the 120 wide
    // column fits into 500.
    EXPECT_EQ(rows, 10);  // four rows of 70 a page
    LongRect area;
    printer->SetPrintDir(1);
    printer->GetPageArea(2, &area);
    // Page 2 holds rows 4 to 7, from 4 * 70 to 8 * 70.
    EXPECT_EQ(area.top, 280);
    EXPECT_EQ(area.bottom, 560);
}
