// A list in a real window, driven by real clicks, drags and keys. The TableDisplay suite starts Xvfb and
// openbox and runs the OnTableDisplay tests in a child of this program on the X platform; run on their
// own, without a display, those skip.
#include "framework/tables/CArrayPane.h"

#include "SelectedCells.h"
#include "core/types/CArray.h"
#include "framework/app/Globals.h"
#include "framework/views/CPaneBorder.h"
#include "framework/views/CScrollPane.h"
#include "framework/views/CWindow.h"
#include "support/ui/XDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <gmock/gmock.h>

namespace {

constexpr int kRowHeight = 20;
constexpr int32_t kOpenCommand = 9001;

class TrackList : public CArrayPane {
public:
    TrackList(CView* enclosure)
    {
        IArrayPane(enclosure, enclosure, 0, 0, 0, 0, kSizingStretch, kSizingStretch);
        SetDefaults(0, kRowHeight);
    }
    TCFString GetCellText(Point cell, int16_t) const override
    {
        int32_t number = 0;
        GetArray()->GetArrayItem(&number, cell.v + 1);
        return TCFString(QStringLiteral("Track %1").arg(number));
    }
    void DoCommand(int32_t command) override
    {
        if (command == kOpenCommand)
            ++opened;
        else
            CArrayPane::DoCommand(command);
    }
    int opened = 0;
};

// xdotool, with the event loop going on so that the window sees what it does.
void Xdo(const QStringList& arguments)
{
    QProcess tool;
    tool.start("xdotool", arguments);
    QElapsedTimer timer;
    timer.start();
    // On a busy machine the tool may not have started yet; asking without waiting would end it unrun
    // below, and a lost key release leaves a modifier held for every later click.
    if (!tool.waitForStarted(5000)) {
        ADD_FAILURE() << "xdotool did not start";
        return;
    }
    // A mouse move that waits for the pointer gives up after a while rather than stall the test.
    while (!tool.waitForFinished(10) && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << "xdotool " << arguments.join(' ').toStdString();
    if (tool.state() != QProcess::NotRunning) {
        tool.kill();
        tool.waitForFinished(1000);
    }
    RunEventsFor(120);
}

class Screen {
public:
    explicit Screen(QWidget* view) : fView(view) {}
    // The global position of the middle of a row of the list.
    QStringList Row(int row) const
    {
        const QPoint at = fView->mapToGlobal(QPoint(30, row * kRowHeight + kRowHeight / 2));
        return {QString::number(at.x()), QString::number(at.y())};
    }
    void Click(int row, const QString& modifier = QString()) const
    {
        if (!modifier.isEmpty())
            Xdo({"keydown", modifier});
        Xdo(QStringList{"mousemove", "--sync"} + Row(row) + QStringList{"click", "1"});
        if (!modifier.isEmpty())
            Xdo({"keyup", modifier});
    }
    void Drag(int from, int to) const
    {
        Xdo(QStringList{"mousemove", "--sync"} + Row(from) + QStringList{"mousedown", "1"});
        for (int row = from + 1; row <= to; ++row)
            Xdo(QStringList{"mousemove", "--sync"} + Row(row));
        Xdo({"mouseup", "1"});
    }
    void Key(const QString& key, int times = 1) const
    {
        Xdo({"key", "--window", QString::number(fView->window()->winId()), "--repeat", QString::number(times),
             "--delay", "30", key});
    }

private:
    QWidget* fView = nullptr;
};

}  // namespace

TEST(OnTableDisplay, ClicksDragsAndKeysSelectRows)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("TABLES_DISPLAY");
    const Rect bounds{60, 60, 320, 360};
    CWindow window(&bounds, false, CWindow::kDocumentProc, true, true, nullptr);
    window.SetTitle(TCFString(QStringLiteral("Tracks")));
    auto* scroll = new CScrollPane(&window, &window, 260, 220, 20, 20, kSizingStretch, kSizingStretch, false,
                                   true, false);
    scroll->SetBorder(new CPaneBorder(CPaneBorder::kBorderFrame));
    auto* list = new TrackList(scroll);
    list->FitToEnclosure(true, true);
    scroll->InstallPanorama(list);
    list->SetDrawActiveBorder(true);
    list->SetDblClickCmd(kOpenCommand);
    CArray tracks(4, 8);
    for (int32_t number = 1; number <= 30; ++number)
        tracks.Add(&number);
    list->SetArray(&tracks, false);
    window.Select();
    QWidget* widget = window.GetMacWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
    RunEventsFor(300);
    QWidget* view = list->GetWidget();
    ASSERT_NE(view, nullptr);
    const Screen screen(view);

    // The server hands the window what the tool did when the window next reads its events: each step
    // waits for the selection it must make, and the last selection seen is what a failure shows.
    const auto selects = [&](const std::vector<int>& rows) {
        xdisplay::WaitUntil([&] { return SelectedRows(*list) == rows; });
        return SelectedRows(*list);
    };
    const auto focusShown = [&] {
        return view->hasFocus() && widget->grab().toImage().pixelColor(150, 20).rgb() ==
                                       view->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    };
    screen.Click(1);
    EXPECT_THAT(selects({1}), testing::ElementsAre(1));
    EXPECT_EQ(gGopher, list);
    // The gopher shows the focus on the scroll pane's border.
    EXPECT_TRUE(xdisplay::WaitUntil(focusShown));
    screen.Click(3, "shift");
    EXPECT_THAT(selects({1, 2, 3}), testing::ElementsAre(1, 2, 3));
    screen.Click(5, "ctrl");
    EXPECT_THAT(selects({1, 2, 3, 5}), testing::ElementsAre(1, 2, 3, 5));

    // Keys go from the window to the list, which is the gopher.
    screen.Key("Down");
    EXPECT_THAT(selects({6}), testing::ElementsAre(6));
    screen.Key("shift+Up");
    EXPECT_THAT(selects({5, 6}), testing::ElementsAre(5, 6));

    // A plain drag keeps the last row; a drag of rectangles keeps them all. Each press falls on another
    // row than the one before, so that none can be taken for the second click of a double click, however
    // soon the loaded machine delivers it.
    screen.Drag(2, 5);
    EXPECT_THAT(selects({5}), testing::ElementsAre(5));
    list->SetSelectionFlags(kSelDragRects);
    screen.Drag(3, 6);
    EXPECT_THAT(selects({3, 4, 5, 6}), testing::ElementsAre(3, 4, 5, 6));

    // A double click sends the list's command.
    Xdo(QStringList{"mousemove", "--sync"} + screen.Row(4) +
        QStringList{"click", "--repeat", "2", "--delay", "60", "1"});
    xdisplay::WaitUntil([&] { return list->opened > 0; });
    EXPECT_EQ(list->opened, 1);

    // A drag held below the list scrolls it on towards the pointer.
    const QPoint below = view->mapToGlobal(QPoint(30, view->height() + 40));
    Xdo(QStringList{"mousemove", "--sync"} + screen.Row(1) + QStringList{"mousedown", "1"});
    // On a busy machine the press may take a while to arrive; it must before the pointer leaves.
    EXPECT_TRUE(xdisplay::WaitUntil(
        [&] {
            const auto rows = SelectedRows(*list);
            return rows.size() == 1 && rows.front() == 1;
        },
        5000));
    Xdo({"mousemove", "--sync", QString::number(below.x()), QString::number(below.y())});
    LongPt scrolled;
    EXPECT_TRUE(xdisplay::WaitUntil(
        [&] {
            list->GetPosition(&scrolled);
            return scrolled.v > 2 * kRowHeight && SelectedRows(*list).size() > 12u;
        },
        10000));
    Xdo({"mouseup", "1"});
    RunEventsFor(200);
    list->GetPosition(&scrolled);
    EXPECT_GT(scrolled.v, 2 * kRowHeight);
    EXPECT_GT(SelectedRows(*list).size(), 12u);
    EXPECT_EQ(SelectedRows(*list).front(), 1);
    const LongPt home{0, 0};
    list->ScrollTo(&home, true);

    // Items come and go under the selection; it stays on its tracks.
    list->SelectCell(Point{2, 0}, false, true);
    const int32_t bonus = 99;
    tracks.InsertAtIndex(&bonus, 1);
    EXPECT_THAT(SelectedRows(*list), testing::ElementsAre(3));
    EXPECT_EQ(list->GetCellText(Point{3, 0}, 100), TCFString(QStringLiteral("Track 3")));
    // The item view's own model and selection say the same, for those who read the view.
    TableView* items = list->GetView();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->model()->rowCount(), 31);
    EXPECT_EQ(items->model()->index(3, 0).data().toString(), QStringLiteral("Track 3"));
    EXPECT_EQ(items->selectionModel()->selectedIndexes(), QModelIndexList{items->model()->index(3, 0)});
    EXPECT_EQ(items->indexAt(QPoint(10, 3 * kRowHeight + 5)), items->model()->index(3, 0));
    RunEventsFor(200);
    // The view paints the selected row in the highlight colour.
    const QImage shown = view->grab().toImage();
    EXPECT_EQ(shown.pixelColor(200, 3 * kRowHeight + 2).rgb(),
              view->palette().color(QPalette::Active, QPalette::Highlight).rgb());
    EXPECT_EQ(shown.pixelColor(200, 1 * kRowHeight + 2).rgb(), view->palette().color(QPalette::Base).rgb());

    // Walking down the list scrolls it to keep the selection in sight.
    screen.Key("Down", 15);
    EXPECT_THAT(selects({18}), testing::ElementsAre(18));
    LongPt position;
    list->GetPosition(&position);
    EXPECT_GT(position.v, 0);
    LongRect frame;
    list->GetFrame(&frame);
    EXPECT_LE(frame.top, 18 * kRowHeight);
    EXPECT_GE(frame.bottom, 19 * kRowHeight);

    EXPECT_TRUE(xdisplay::WaitUntil(focusShown));
    if (const char* shot = getenv("TABLES_SCREENSHOT")) {
        RunEventsFor(300);
        QProcess::execute("import", {"-window", "root", QString::fromUtf8(shot)});
    }
    list->SetArray(&tracks, false);
    gGopher = nullptr;
}

TEST(TableDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnTableDisplay.*", "TABLES_DISPLAY", 200, {"Xvfb", "openbox", "xdotool"});
}
