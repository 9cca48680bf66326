// Multi-column tables in a real window under Xvfb, driven by real clicks and drags: the header sorts,
// resizes and reorders columns, a name is renamed in place, and a huge table selects across a scroll
// while it keeps views only for the rows in sight. The ColumnDisplay suite runs OnColumnDisplay in a
// child of this program; run on its own, without a display, that skips.
#include "ColumnFixture.h"
#include "support/ui/RealDrags.h"
#include "support/ui/XDisplay.h"
#include "views/edit/CInlineEdit.h"
#include "views/scroll/TScrollContainerView.h"

#include <QLabel>
#include <QLineEdit>
#include <gmock/gmock.h>

#include <cmath>

namespace {

using namespace columnfixture;
using realdrag::At;
using realdrag::Xdo;
using testing::ElementsAre;

// A press, moves in steps with the button held, and, unless asked to hold on, the release.
void DragIn(QWidget* view, QPoint start, QPoint end, bool release = true)
{
    QStringList drag = QStringList{"mousemove"} + At(view, start) +
                       QStringList{"sleep", "0.15", "mousedown", "1", "sleep", "0.15"};
    for (int step = 1; step <= 8; ++step) {
        const QPoint at = start + (end - start) * step / 8;
        drag += QStringList{"mousemove"} + At(view, at) + QStringList{"sleep", "0.08"};
    }
    drag += QStringList{"sleep", "0.2"};
    if (release)
        drag += QStringList{"mouseup", "1"};
    Xdo(drag, 500);
}

std::vector<uint32_t> Order(const TMultiColumnTableView& table)
{
    std::vector<uint32_t> ids;
    for (const CColumnDescriptor& column : table.Columns())
        ids.push_back(column.id);
    return ids;
}

// Keeps what a rename commits in the table's items.
class Renamer : public CInlineEditClient {
public:
    OSStatus CommitInlineEditData(TCFString& text, const SInlineRefCon* refCon, bool) override
    {
        if (table != nullptr && refCon != nullptr)
            table->Items()->items[size_t(refCon->item - 1)].name = text.Ref();
        return noErr;
    }
    double GetInlineEditDelay() const override { return 0.3; }
    ItemTable* table = nullptr;
};

TEST(OnColumnDisplay, TheHeaderSortsResizesAndReordersAndAHugeTableSelectsAcrossAScroll)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("COLUMN_DISPLAY");
    QWidget window;
    window.resize(720, 300);
    auto* left = new QWidget(&window);
    left->setGeometry(10, 10, 420, 200);
    ItemTable* table = MakeItemTable(left, SampleItems());
    table->SetSupportsColumnDragging(true);
    table->SetSortColumnID(kNameColumn);
    auto* right = new QWidget(&window);
    right->setGeometry(450, 10, 260, 200);
    NumberTable* huge = MakeNumberTable(right, 1'000'000);

    window.show();
    window.activateWindow();
    ASSERT_TRUE(xdisplay::WaitUntilSettled(&window));
    QWidget* header = CHIView(left).FindSubview(TMultiColumnTableView::kHeaderID, true).Get();

    const auto titleOf = [&](uint32_t id) {
        CColumnDescriptor column = table->Columns()[0];
        table->GetColumnDescriptor(id, column);
        return QPoint(column.offset + column.width / 2, header->height() / 2);
    };

    // A click on a title sorts by it; a second click reverses.
    xdisplay::ClickAt(header, titleOf(kSizeColumn).x(), titleOf(kSizeColumn).y());
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return table->SortColumnID() == kSizeColumn; }));
    EXPECT_EQ(table->ItemAt(1)->size, 1);
    RunEventsFor(600);  // no double click
    xdisplay::ClickAt(header, titleOf(kSizeColumn).x(), titleOf(kSizeColumn).y());
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return !table->SortDirectionAscending(); }));
    EXPECT_EQ(table->ItemAt(1)->size, 4200);

    // The edge between name and size dragged 40 points right: name grows, size gives.
    DragIn(header, QPoint(201, header->height() / 2), QPoint(241, header->height() / 2));
    CColumnDescriptor name = table->Columns()[0];
    table->GetColumnDescriptor(kNameColumn, name);
    EXPECT_NEAR(name.width, 240, 2);
    EXPECT_EQ(name.width + table->Columns()[1].width, 280);
    EXPECT_EQ(table->SortColumnID(), kSizeColumn) << "a resize is not a click";

    // The size title dragged past the middle of the kind column: the two change places.
    const QPoint size = titleOf(kSizeColumn);
    DragIn(header, size, size + QPoint(110, 0), false);
    EXPECT_EQ(table->GetColumnBeingDragged(), kSizeColumn) << "held over the header";
    xdisplay::Screenshot("column-drag.png");
    Xdo({"mouseup", "1"}, 400);
    EXPECT_THAT(Order(*table), ElementsAre(kNameColumn, kKindColumn, kSizeColumn));
    EXPECT_EQ(table->GetColumnBeingDragged(), 0u);
    EXPECT_FALSE(table->SortDirectionAscending()) << "a drag is not a click";

    // A rename in place, of a name shown by a label in its cell: click the name, type, Return.
    Renamer renamer;
    renamer.table = table;
    ItemCell* readme = dynamic_cast<ItemCell*>(table->GetCell(6));
    ASSERT_NE(readme, nullptr);
    const int32_t indent = readme->GetDisclosureTriangleContentIndent(*table, table->Columns()[0]) + 20;
    auto* label = new QLabel(table->ItemAt(6)->name, readme->GetView());
    label->setPalette(readme->GetView()->palette());
    label->setGeometry(indent + table->GetColumnMarginPixels(), 0, 150, int(readme->Frame().Height()));
    label->setAutoFillBackground(true);
    label->show();
    SInlineParams params;
    params.client = &renamer;
    params.refCon.item = 6;
    CInlineText equip(CHIView(label), params, false);
    xdisplay::ClickAt(label, 8, label->height() / 2);
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return renamer.IsInlineEditing(); }));
    RunEventsFor(100);
    xdisplay::PressKey("ctrl+a");
    xdisplay::TypeText("Notes");
    xdisplay::PressKey("Return");
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return !renamer.IsInlineEditing(); }));
    EXPECT_EQ(table->ItemAt(6)->name, "Notes");
    EXPECT_EQ(label->text(), "Notes");
    TTableRowList selected;
    table->BuildSelectionList(selected);
    EXPECT_THAT(selected, ElementsAre(6)) << "the click on the name selected its row";

    // The huge table: a click on row 2, a scroll far down by the wheel and by the scroll bar's range,
    // and a shift-click select the rows between, most of them out of sight.
    QWidget* hugeView = huge->GetView();
    xdisplay::ClickAt(hugeView, 40, 30);
    EXPECT_EQ(huge->GetFirstSelectedIndex(), 2);
    Xdo(QStringList{"mousemove"} + At(hugeView, QPoint(40, 60)) + QStringList{"click", "--repeat", "5", "5"},
        400);
    EXPECT_GT(huge->GetScrollPosition().y, 0) << "the wheel scrolls";
    huge->ScrollTo(CGPoint{0, 20 * 600});
    RunEventsFor(100);
    const float visible = huge->GetScrollContainerView(true)->Frame().Height();
    EXPECT_EQ(huge->CountCellViews(), int32_t(std::ceil(visible / 20)) + 1);
    Xdo({"keydown", "shift"}, 50);
    xdisplay::ClickAt(hugeView, 40, 50);
    Xdo({"keyup", "shift"}, 50);
    EXPECT_EQ(huge->GetFirstSelectedIndex(), 2);
    EXPECT_EQ(huge->GetLastSelectedIndex(), 603);
    EXPECT_EQ(huge->GetNumSelectedCells(), 602);
    EXPECT_TRUE(huge->HaveSelection());
    huge->ScrollTo(CGPoint{0, 20 * 900'000});
    const int32_t shown = int32_t(std::ceil(visible / 20)) + 1;
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return huge->CountCellViews() == shown; }))
        << huge->CountCellViews();
    xdisplay::Screenshot("column-display.png");
}

TEST(ColumnDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnColumnDisplay.*", "COLUMN_DISPLAY", 750, {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
