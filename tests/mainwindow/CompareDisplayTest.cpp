// The compare window on a real display: a real click on Start finds a changed byte, a missing file and
// an extra one; Select All and Copy by real keys put the three on the system clipboard, which xclip
// reads. The window's pictures, light and dark, at 1x and 2x, go to the gallery folder when one is set.
#include "framework/app/CApplication.h"
#include "mainwindow/CCompareDialog.h"
#include "mainwindow/CCompareDirector.h"
#include "support/ui/EventLoopTools.h"
#include "support/ui/XDisplay.h"

#include "support/ui/AlertLog.h"
#include "support/ui/GallerySupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace xdisplay;

// The temporary stream closes at the end of its statement, so the file is complete on return.
// Binary mode keeps the byte counts exact, and an existing file is replaced.
void Write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Two trees that differ in three ways: one byte deep in a big file, a file missing from the copy and
// a file only in the copy.
void MakeTrees(const fs::path& root)
{
    std::string movie(1'500'000, 'm');
    Write(root / "Original/VIDEO_TS/VTS_01_1.VOB", movie);
    // Both versions are 1,500,000 bytes long, so their sizes tell nothing; only a comparison that
    // reads as far as offset 1,234,567 finds the difference.
    movie[1'234'567] = 'M';
    Write(root / "Copy/VIDEO_TS/VTS_01_1.VOB", movie);
    // An equal pair, which must not be reported: it makes the expected count of three a check
    // against false differences too.
    Write(root / "Original/VIDEO_TS/VIDEO_TS.IFO", "ifo");
    Write(root / "Copy/VIDEO_TS/VIDEO_TS.IFO", "ifo");
    Write(root / "Original/notes.txt", "kept notes");
    Write(root / "Copy/stray.tmp", "left over");
}

// Sets both sides but starts nothing, so a test can press Start in its own way. The caller closes
// the director.
CCompareWindowDirector* CompareWindowOver(const fs::path& root)
{
    CCompareWindowDirector* director = CCompareWindowDirector::RunCompareDialog();
    CCompareDialog* window = director->GetCompareDialog();
    window->SetComparedItems(CCompareWindowDirector::kWhichOriginal,
                             TFSSpec::FromPOSIXPath((root / "Original").string()));
    window->SetComparedItems(CCompareWindowDirector::kWhichCopy,
                             TFSSpec::FromPOSIXPath((root / "Copy").string()));
    return director;
}

}  // namespace

TEST(OnCompareDisplay, AClickFindsTheThreeDifferencesAndCopyPutsThemOnTheClipboard)
{
    // Skipped in an ordinary run; UnderXvfbWithAWindowManager below names this suite for its child
    // process, where a display exists.
    if (!OnX())
        GTEST_SKIP();
    // This has to come before the application is made, since Qt connects to its display at that
    // point. The name must match the one given to RunChildOnXvfb.
    UseChildDisplay("COMPARE_DISPLAY");
    QTemporaryDir folder;
    const fs::path root(folder.path().toStdString());
    MakeTrees(root);
    CApplication app;
    app.InitializeApp();
    AlertLog alerts;
    CCompareWindowDirector* director = CompareWindowOver(root);
    CCompareDialog* window = director->GetCompareDialog();
    QWidget* widget = window->GetMacWindow();
    ASSERT_TRUE(WaitUntilSettled(widget));
    widget->activateWindow();
    RunEventsFor(300);

    QPushButton* start = window->GetStartButton();
    ASSERT_TRUE(start->isEnabled());
    ClickAt(start, start->width() / 2, start->height() / 2);
    // The comparison goes on after the click returns, so the rows and the status text are read
    // only once this state is reached, within 30 seconds.
    ASSERT_TRUE(WaitUntil(
        [&] { return director->GetCompareStatus() == CCompareWindowDirector::kStatusHanded; }, 30000));
    EXPECT_EQ(window->GetTable()->GetNumRows(), 3);
    EXPECT_THAT(window->GetStatusText().toStdString(), testing::StartsWith("3 differences found."));
    RunEventsFor(200);
    Screenshot("compare-window.png");

    QWidget* table = window->GetTable()->GetView();
    // What the screen shows of the selection: pixels of the highlight colour in the table.
    const auto highlighted = [table] {
        const QPoint origin = table->mapToGlobal(QPoint(0, 0));
        // Window 0 is the whole screen, so this takes the pixels really on display rather than
        // having the table draw itself again; hence the global coordinates.
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, origin.x(), origin.y(), table->width(), table->height())
                                .toImage();
        const QRgb active = table->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        // The highlight may have either colour, depending on whether the window is active, so both
        // count.
        const QRgb inactive = table->palette().color(QPalette::Inactive, QPalette::Highlight).rgb();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                count += (shot.pixel(x, y) | 0xFF000000) == (active | 0xFF000000) ||
                         (shot.pixel(x, y) | 0xFF000000) == (inactive | 0xFF000000);
        return count;
    };
    ClickAt(table, table->width() / 2, table->height() - 10);
    ClickAt(table, 20, 10);  // the first row
    RunEventsFor(200);
    // The baseline for Select All: with 5,000 highlighted pixels for one row, three rows must give
    // more than 10,000. A factor of two leaves room for pixels covered by text, which differ from
    // row to row.
    const int oneRow = highlighted();
    PressKey("ctrl+a");
    EXPECT_TRUE(WaitUntil([&] { return highlighted() > oneRow * 2; }))
        << "all three rows show their selection at once";
    PressKey("ctrl+c");
    RunEventsFor(200);
    // xclip is a process of its own, so the text must have reached the system clipboard and not
    // just the application's memory.
    const QString pasted = QString::fromStdString(RunTool("xclip", {"-o", "-selection", "clipboard"}));
    EXPECT_TRUE(pasted.contains("VTS_01_1.VOB")) << pasted.toStdString();
    EXPECT_TRUE(pasted.contains("notes.txt")) << pasted.toStdString();
    EXPECT_TRUE(pasted.contains("stray.tmp")) << pasted.toStdString();
    // The wording comes from the string list rather than being spelled out here. Exactly one match
    // means that the two files found on one side only are not described as changed.
    EXPECT_EQ(pasted.count(TCFString(227, 12).Ref()), 1) << "the changed byte, as changed contents";
    EXPECT_TRUE(alerts.messages.empty());
    director->Close(false);
}

TEST(CompareDisplay, UnderXvfbWithAWindowManager)
{
    // The filter picks the test above, which does the real work; the last list names the programs
    // the run relies on.
    RunChildOnXvfb("OnCompareDisplay.*", "COMPARE_DISPLAY", 2630, {"Xvfb", "openbox", "xdotool", "xclip"});
}

TEST(CompareGallery, TheWindowWithResultsLightAndDark)
{
    QTemporaryDir folder;
    const fs::path root(folder.path().toStdString());
    MakeTrees(root);
    CApplication app;
    app.InitializeApp();
    // A new window first, as a person meets it.
    CCompareWindowDirector* fresh = CCompareWindowDirector::RunCompareDialog();
    gallery::Keep(gallery::Snapshot(*fresh->GetCompareDialog()->GetMacWindow(), 1.0), "compare-new", false,
                  1.0);
    // This window is told to close before CompareWindowOver calls RunCompareDialog again for the
    // one with results.
    fresh->Close(false);

    CCompareWindowDirector* director = CompareWindowOver(root);
    CCompareDialog* window = director->GetCompareDialog();
    QWidget* widget = window->GetMacWindow();
    widget->resize(620, 480);
    // The button is clicked through Qt, not with a real pointer, so this test needs no window
    // manager or input tool.
    window->GetStartButton()->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return director->GetCompareStatus() == CCompareWindowDirector::kStatusHanded; }, 30000));
    // One row is selected so that the pictures show the highlight in both palettes.
    window->GetTable()->SelectCell(1, false, true);
    for (const bool dark : {false, true}) {
        widget->setPalette(gallery::Palette(dark));
        // Lets the events of the palette change be handled before the window is drawn.
        QTest::qWait(50);
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage picture = gallery::Snapshot(*widget, ratio);
            EXPECT_FALSE(picture.isNull());
            // Two palettes at two ratios give four pictures under one name, told apart by the last
            // two arguments.
            gallery::Keep(picture, "compare", dark, ratio);
        }
    }
    director->Close(false);
}
