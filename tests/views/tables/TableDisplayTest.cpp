// A table in a real window under Xvfb, driven by real clicks, keys and drags. The TableViewDisplay
// suite starts Xvfb and openbox and runs the OnTableViewDisplay test in a child of this program; run
// on its own, without a display, that skips.
#include "TableFixture.h"
#include "platform/windowing/DragDrop.h"
#include "support/ui/RealDrags.h"
#include "support/ui/XDisplay.h"
#include "views/tables/CDragTask.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

#include <fstream>

namespace {

using namespace tablefixture;
using realdrag::At;
using realdrag::DragFrom;
using realdrag::Xdo;
using testing::ElementsAre;

const QStringList kNames = {"Alpha",  "Bravo",  "Charlie", "Delta",  "Echo",   "Foxtrot", "Golf",
                            "Hotel",  "India",  "Juliet",  "Kilo",   "Lima",   "Mike",    "November",
                            "Oscar",  "Papa",   "Quebec",  "Romeo",  "Sierra", "Tango",   "Uniform",
                            "Victor", "Whisky", "Xray",    "Yankee", "Zulu"};

// The middle of a row, in the table's own coordinates (the table moves as it scrolls).
QPoint Row(STableIndex row)
{
    return QPoint(40, int((row - 1) * kRowHeight + kRowHeight / 2));
}

TEST(OnTableViewDisplay, RowsAreSelectedTypedToReorderedAndDroppedOnByRealInput)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("TABLE_VIEW_DISPLAY");
    QWidget window;
    window.resize(340, 260);
    auto* area = new QWidget(&window);
    area->setGeometry(10, 10, 220, 8 * int(kRowHeight));
    NameTable* table = MakeTable(area, kNames);
    table->AcceptFlavors({TTableViewCell::kCellFlavor, flavors::kFiles});
    // A folder of this run's own: runs side by side must not share or remove each other's files.
    const QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const std::string file = scratch.filePath(QStringLiteral("table-display-drop.txt")).toStdString();
    std::ofstream(file) << "dropped";
    auto* source = new realdrag::FileSource(&window, {file});
    source->setGeometry(260, 10, 60, 60);
    auto* trash = new realdrag::Trash(&window, CDragTask::kTrashProperty);
    trash->setGeometry(260, 100, 60, 60);
    EventLog log(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(xdisplay::WaitUntilSettled(&window));
    QWidget* view = table->GetView();
    const auto click = [&](STableIndex row, const QString& modifier = {}) {
        if (!modifier.isEmpty())
            Xdo({"keydown", modifier}, 50);
        xdisplay::ClickAt(view, Row(row).x(), Row(row).y());
        if (!modifier.isEmpty())
            Xdo({"keyup", modifier}, 50);
    };

    // Clicks: plain, shift for a range, ctrl to toggle one row; the window hears of each change.
    click(2);
    EXPECT_THAT(table->Selection(), ElementsAre(2));
    EXPECT_GE(log.Count(tableevents::kSelectionChanged), 1);
    click(5, "shift");
    EXPECT_THAT(table->Selection(), ElementsAre(2, 3, 4, 5));
    click(3, "ctrl");
    EXPECT_THAT(table->Selection(), ElementsAre(2, 4, 5));
    // A plain click inside a multiple selection leaves that row alone once the button is up.
    click(4);
    EXPECT_THAT(table->Selection(), ElementsAre(4));
    click(2);
    click(5, "shift");
    click(3, "ctrl");
    EXPECT_TRUE(table->GetCHIView().HasKeyboardFocus());

    // Keys: arrows move and extend; type-ahead finds a row by its first letters and scrolls to it.
    click(1);
    xdisplay::PressKey("Down");
    xdisplay::PressKey("Down");
    EXPECT_THAT(table->Selection(), ElementsAre(3));
    xdisplay::PressKey("shift+Down");
    EXPECT_THAT(table->Selection(), ElementsAre(3, 4));
    xdisplay::TypeText("ro");
    EXPECT_THAT(table->Selection(), ElementsAre(18)) << "Romeo";
    EXPECT_GT(table->GetScrollPosition().y, 0) << "scrolled to it";
    xdisplay::PressKey("Escape");
    EXPECT_TRUE(table->Selection().empty());
    table->ScrollToTop();
    RunEventsFor(100);

    // A double click reports the row.
    log.Clear();
    Xdo(QStringList{"mousemove", "--sync"} + At(view, Row(4)) +
        QStringList{"click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_GE(log.Count(tableevents::kDoubleClicked), 1);

    // A row dragged down into the upper half of row 5 lands just above it, at row 4.
    click(2);
    log.Clear();
    Xdo(DragFrom(view, Row(2), view, Row(5) - QPoint(0, 4)), 500);
    EXPECT_EQ(table->Names()->names.mid(0, 5), (QStringList{"Alpha", "Charlie", "Delta", "Bravo", "Echo"}));
    EXPECT_THAT(table->Selection(), ElementsAre(4));
    EXPECT_EQ(log.Count(tableevents::kReordered), 1);
    EXPECT_EQ(TViewPlus::DragEnteredViews(), 0);

    // A file from another widget dropped between rows 1 and 2 reaches the window with that gap.
    log.Clear();
    Xdo(DragFrom(source, QPoint(30, 30), view, Row(2) - QPoint(0, 4)), 500);
    const auto dropped = std::find_if(log.entries.begin(), log.entries.end(),
                                      [](const EventLog::Entry& entry) { return entry.drop != nullptr; });
    ASSERT_NE(dropped, log.entries.end());
    EXPECT_EQ(dropped->code, TViewPlus::kDropCommand);
    ASSERT_EQ(dropped->drop->files.size(), 1u);
    EXPECT_EQ(dropped->drop->files[0].GetPOSIXPath(), file);
    EXPECT_EQ(dropped->drop->insertionIndex, 2);

    // Held just below the table while dragging, the rows scroll; the drop outside cancels.
    const QPoint below(Row(1).x(), area->height() + 30);
    bool scrolled = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { scrolled |= table->GetScrollPosition().y > 0; });
    watch.start(20);
    Xdo(QStringList{"mousemove", "--sync"} + At(source, QPoint(30, 30)) +
            QStringList{"mousedown", "1", "sleep", "0.2"} + QStringList{"mousemove"} + At(view, Row(4)) +
            QStringList{"sleep", "0.2", "mousemove"} + At(view, Row(7)) +
            QStringList{"sleep", "0.2", "mousemove"} + At(view, below) +
            QStringList{"sleep", "1.2", "mousemove"} + At(&window, QPoint(330, 250)) +
            QStringList{"sleep", "0.2", "mouseup", "1"},
        400);
    watch.stop();
    EXPECT_TRUE(scrolled);
    EXPECT_FALSE(table->IsAutoScrolling());
    EXPECT_EQ(table->GetNumRows(), kNames.size()) << "nothing dropped";

    // Two rows dragged to the waste basket go from the table.
    table->ScrollToTop();
    RunEventsFor(100);
    click(1);
    click(3, "ctrl");
    ASSERT_THAT(table->Selection(), ElementsAre(1, 3));
    Xdo(DragFrom(view, Row(3), trash, QPoint(30, 30)), 500);
    EXPECT_THAT(table->Names()->removed, ElementsAre(3, 1));
    EXPECT_EQ(table->GetNumRows(), kNames.size() - 2);
}

TEST(TableViewDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnTableViewDisplay.*", "TABLE_VIEW_DISPLAY", 710, {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
