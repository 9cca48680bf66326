// Scrolls a huge multi-column table of ROWS rows by STEPS steps of one page each, spread over the whole
// list, drawing it after every step, and prints the time per step and the most cell views it held:
//   huge_table_bench ROWS STEPS
#include "views/tables/THugeMultiColumnTableView.h"
#include "views/tables/TTableStorage.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The two codes serve both as the ids given to AddColumn and as the ids the cell is asked about,
// so they must stay distinct.
constexpr uint32_t kNumberColumn = uint32_t(platform::FourCharCode("Numb"));
constexpr uint32_t kNameColumn = uint32_t(platform::FourCharCode("Name"));

// Holds a row count and no row data, so a list of any length costs the same here. Moving and
// removing do nothing, which keeps the count fixed for the whole run.
class RowCount : public TTableStorage {
public:
    RowCount(TTableView* table, int32_t count) : TTableStorage(table), fCount(count) {}
    int32_t GetNumItems() override { return fCount; }
    void MoveItemToIndex(STableIndex, STableIndex) override {}
    void RemoveItem(STableIndex) override {}

private:
    int32_t fCount = 0;
};

class BenchCell : public THugeMultiColumnTableViewCell {
public:
    static constexpr const char* kClassID = "com.quilvar.bench.BenchCell";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Bnch")),
                                              uint32_t(platform::FourCharCode("Cell"))};
    explicit BenchCell(QWidget* view) : THugeMultiColumnTableViewCell(view) {}
    // Builds the text from the cell's current index at each call instead of storing it. An id
    // other than the number column's gets the name text.
    TCFString GetTextForColumn(uint32_t id) override
    {
        return id == kNumberColumn
                   ? TCFString(QString::number(GetCellIndex()))
                   : TCFString(QStringLiteral("Item number %1 of the list").arg(GetCellIndex()));
    }
};

class BenchTable : public THugeMultiColumnTableView {
public:
    static constexpr const char* kClassID = "com.quilvar.bench.BenchTable";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Bnch")),
                                              uint32_t(platform::FourCharCode("Tabl"))};
    static constexpr bool kDragFlag = true;
    using THugeMultiColumnTableView::THugeMultiColumnTableView;
    // The index can be ignored because the cell works out its text from GetCellIndex() when asked;
    // only the size is set here, the table's width by one row's height.
    CHIView CreateNewCellForData(STableIndex) override
    {
        const TRect frame(0, 0, Frame().Width(), float(GetRowHeight()));
        return CreateTView<BenchCell>(&frame, nullptr);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: huge_table_bench ROWS STEPS\n");
        return 2;
    }
    const int32_t rows = std::atoi(argv[1]);
    const int32_t steps = std::atoi(argv[2]);
    // Must come before the QApplication, which picks its platform plugin as it is constructed; the
    // last argument replaces a value already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    // Declared after the application so that it is destroyed first, as Qt requires of widgets; it
    // deletes its child host with it.
    QWidget window;
    window.resize(400, 300);
    auto* host = new QWidget(&window);
    host->setGeometry(0, 0, 400, 300);
    BenchTable* table = TScrollingView::CreateScrollingView<BenchTable>(
        CHIView(host), THIViewID{uint32_t(platform::FourCharCode("Bnch")), 1}, false);
    table->AddColumn(CColumnDescriptor(kNumberColumn, CColumnDescriptor::kKindText, 80, true, false,
                                       TCFString("Number"), 40));
    table->AddColumn(CColumnDescriptor(kNameColumn, CColumnDescriptor::kKindText, 280, true, false,
                                       TCFString("Name"), 40));
    table->SetTableStorage(new RowCount(table, rows), true);
    window.show();
    application.processEvents();

    // Made once, outside the timed loop, so that its allocation doesn't count towards a step.
    QImage canvas(window.size(), QImage::Format_ARGB32_Premultiplied);
    const float page = table->Frame().Height();
    // The furthest scroll offset, or 0 when the rows fit in one page.
    const float last = std::max(0.f, table->GetSumOfCellHeights() - page);
    int32_t mostViews = table->CountCellViews();
    const auto start = std::chrono::steady_clock::now();
    for (int32_t step = 1; step <= steps; ++step) {
        // A page down each step, wrapping round so the whole list is visited.
        const float y = std::fmod(float(step) * page, last + page);
        // The clamp keeps the last page full: with a page of 300 and rows of 1000 in all, last is
        // 700, and the steps go to 300, 600, 700 (from 900), then 200 (1200 wrapped).
        table->ScrollTo(CGPoint{0, std::min(y, last)});
        // Draws at once into the image, so the painting falls within the measured time.
        window.render(&canvas);
        application.processEvents();
        mostViews = std::max(mostViews, table->CountCellViews());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f us per step, at most %d cell views, %d rows\n", seconds / steps * 1e6, mostViews, rows);
    return 0;
}
