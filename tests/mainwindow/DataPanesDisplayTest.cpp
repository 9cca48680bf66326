// The data-disc controller and its contents pane in a real window under Xvfb, edited by real drags, clicks
// and keys; the disc the pane shows is then built as an image that outside tools read back. The
// DataPanesDisplay suite starts Xvfb and openbox and runs the OnDataPanesDisplay test in a child of this
// program; run on its own, without a display, that skips. Pictures of each step go into the folder that
// PANES_SHOTS names, when it is set.
#include "DataDiscFixture.h"
#include "builders/CISOBuilder.h"
#include "builders/ISONames.h"
#include "core/threads/LPeriodical.h"
#include "framework/app/CApplication.h"
#include "framework/views/CWindow.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ui/RealDrags.h"
#include "support/ui/XDisplay.h"
#include "views/tables/CDragTask.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;
using datadiscfixture::Document;
using datadiscfixture::RowPoint;
using datadiscfixture::Rows;
using realdrag::DragFrom;
using realdrag::Xdo;
using testing::ElementsAre;

// The window as people see it, at 100% and 200%, after the idle step of the application's event loop.
void Shots(QWidget* window, const QString& step)
{
    LPeriodical::DevoteTimeToIdlers(EventRecord());
    RunEventsFor(100);
    const QString folder = qEnvironmentVariable("PANES_SHOTS");
    if (folder.isEmpty())
        return;
    for (const int ratio : {1, 2}) {
        QImage image(window->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(window->palette().color(QPalette::Window));
        window->render(&image);
        image.save(QDir(folder).filePath(QStringLiteral("data-pane-%1-%2x.png").arg(step).arg(ratio)));
    }
}

class ImageFile : public CSectorSink {
public:
    explicit ImageFile(const fs::path& path) : fOut(path, std::ios::binary) {}
    void PutSectors(std::span<const uint8_t> sectors) override
    {
        fOut.write(reinterpret_cast<const char*>(sectors.data()), std::streamsize(sectors.size()));
    }

private:
    std::ofstream fOut;
};

// The files and folders below a folder, "/"-separated, folders ending in "/".
std::set<std::string> TreeOf(const fs::path& top)
{
    std::set<std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        const std::string path = fs::relative(entry.path(), top).string();
        tree.insert(entry.is_directory() ? path + "/" : path);
    }
    return tree;
}

// The same from `isoinfo -l`: each "Directory listing of /X/" heading, then its entries.
std::set<std::string> TreeOfListing(const std::string& listing)
{
    std::set<std::string> tree;
    std::string folder;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const std::string heading = "Directory listing of /";
        if (line.rfind(heading, 0) == 0) {
            folder = line.substr(heading.size());
            continue;
        }
        const size_t close = line.find("] ");
        if (line.size() < 2 || close == std::string::npos)
            continue;
        std::string name = line.substr(close + 2);
        name.erase(0, name.find_first_not_of(' '));
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (name == "." || name == ".." || name.empty())
            continue;
        tree.insert(folder + name + (line[0] == 'd' ? "/" : ""));
    }
    return tree;
}

TEST(OnDataPanesDisplay, FilesDroppedRenamedMovedAndRemovedByRealInputBuildTheImageThePaneShows)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("DATA_PANES_DISPLAY");
    CApplication app;
    app.InitializeApp();
    TempFolder temp;
    WriteText(temp / "alpha.txt", "alpha, dropped and then deleted\n");
    WriteText(temp / "beta.txt", "beta moves into Photos\n");
    WriteText(temp / "gamma.txt", "gamma gets a longer name\n");
    WriteText(temp / "Photos" / "one.txt", "one goes to the trash\n");
    WriteText(temp / "Photos" / "two.txt", "two stays\n");
    std::vector<std::string> dropped;
    for (const char* name : {"alpha.txt", "beta.txt", "gamma.txt", "Photos"})
        dropped.push_back((temp / name).string());

    Document document;
    QWidget* content = document.window->GetWidget();
    QWidget* window = document.window->GetMacWindow();
    auto* source =
        new realdrag::FileSource(content, dropped, QStringLiteral("alpha, beta, gamma and Photos"));
    source->setGeometry(Document::kWidth - 168, 12, 156, 90);
    auto* trash = new realdrag::Trash(content, CDragTask::kTrashProperty, QStringLiteral("Trash"));
    trash->setGeometry(Document::kWidth - 168, 120, 156, 90);
    CISOBuilderPane* pane = document.pane->GetISOBuilderPane();
    ASSERT_NE(pane, nullptr);
    document.controller->SwapIn();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(xdisplay::WaitUntilSettled(window));
    QWidget* table = pane->GetView();
    EXPECT_EQ(pane->GetNumNodeRows(), 0);
    Shots(window, "1-empty");

    // Four items from the file source land on the empty disc, which gets its root first.
    Xdo(DragFrom(source, QPoint(60, 40), table, QPoint(200, 60), 8, 0.4), 800);
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return pane->GetNumNodeRows() >= 5; }));
    EXPECT_THAT(Rows(*pane), ElementsAre("", "alpha.txt", "beta.txt", "gamma.txt", "Photos"));
    EXPECT_GT(document.changes, 0);
    // The idle steps after a change update the summary once.
    const int32_t updates = document.controller->GetSummaryUpdates();
    LPeriodical::DevoteTimeToIdlers(EventRecord());
    LPeriodical::DevoteTimeToIdlers(EventRecord());
    EXPECT_EQ(document.controller->GetSummaryUpdates(), updates + 1);
    EXPECT_THAT(document.pane->GetSummaryCaption()->text().toStdString(), testing::StartsWith("6 items"));
    Shots(window, "2-dropped");

    // Renamed in place: a click selects, Ctrl+Return opens the name, typing and Return commit it.
    const QPoint gamma = RowPoint(*pane, "gamma.txt");
    xdisplay::ClickAt(table, gamma.x(), gamma.y());
    RunEventsFor(300);
    xdisplay::PressKey("ctrl+Return");
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return pane->IsInlineEditing(); }));
    xdisplay::PressKey("ctrl+a");
    xdisplay::TypeText("Notes about the trip.txt");
    Shots(window, "3-renaming");
    xdisplay::PressKey("Return");
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return !pane->IsInlineEditing(); }));
    EXPECT_THAT(Rows(*pane), ElementsAre("", "alpha.txt", "beta.txt", "Notes about the trip.txt", "Photos"));
    Shots(window, "4-renamed");

    // Moved by a drag of its row onto the folder's row.
    const QPoint beta = RowPoint(*pane, "beta.txt");
    xdisplay::ClickAt(table, beta.x(), beta.y());
    RunEventsFor(300);
    Xdo(DragFrom(table, beta, table, RowPoint(*pane, "Photos"), 8, 0.4), 800);
    ASSERT_TRUE(xdisplay::WaitUntil([&] {
        const auto rows = Rows(*pane);
        return std::find(rows.begin(), rows.end(), "Photos/beta.txt") != rows.end();
    }));
    EXPECT_THAT(Rows(*pane), ElementsAre("", "alpha.txt", "Notes about the trip.txt", "Photos",
                                         "Photos/beta.txt", "Photos/one.txt", "Photos/two.txt"));
    Shots(window, "5-moved");

    // Removed: one file by the Delete key, one by a drag to the waste basket.
    const QPoint alpha = RowPoint(*pane, "alpha.txt");
    xdisplay::ClickAt(table, alpha.x(), alpha.y());
    RunEventsFor(300);
    xdisplay::PressKey("Delete");
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return Rows(*pane).size() == 6; }));
    const QPoint one = RowPoint(*pane, "Photos/one.txt");
    xdisplay::ClickAt(table, one.x(), one.y());
    RunEventsFor(300);
    Xdo(DragFrom(table, one, trash, QPoint(70, 40), 8, 0.4), 800);
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return Rows(*pane).size() == 5; }));
    const std::vector<std::string> shown = Rows(*pane);
    EXPECT_THAT(shown,
                ElementsAre("", "Notes about the trip.txt", "Photos", "Photos/beta.txt", "Photos/two.txt"));
    Shots(window, "6-removed");

    // The image of the disc reads back as the pane shows it, names, folders and bytes.
    const fs::path image = temp / "disc.iso";
    {
        ImageFile sink(image);
        document.builder->PrepareToBuild(nullptr);
        document.builder->Build(sink, nullptr);
    }
    std::set<std::string> wanted;
    for (const std::string& path : shown)
        if (!path.empty())
            wanted.insert(path == "Photos" ? path + "/" : path);
    EXPECT_EQ(TreeOfListing(ShellOutput("isoinfo -l -R -J -i " + Quoted(image.string()))), wanted);
    const fs::path out = temp / "out";
    ASSERT_EQ(Shell("7z x -y -o" + Quoted(out.string()) + " " + Quoted(image.string())).status, 0);
    EXPECT_EQ(TreeOf(out), wanted);
    const std::map<std::string, fs::path> from = {{"Photos/beta.txt", temp / "beta.txt"},
                                                  {"Photos/two.txt", temp / "Photos" / "two.txt"},
                                                  {"Notes about the trip.txt", temp / "gamma.txt"}};
    for (const auto& [path, original] : from)
        EXPECT_EQ(ReadBytes(out / path), ReadBytes(original)) << path;

    // A disc for Mac and PC shows each item's file systems as check boxes, which a click flips.
    document.subtype = 1;
    document.controller->UpdateSummary();
    RunEventsFor(300);
    CColumnDescriptor pc(CISOBuilderPane::kPCColumn, CColumnDescriptor::kKindText, 1, false, false,
                         TCFString(), 1);
    ASSERT_TRUE(pane->GetColumnDescriptor(CISOBuilderPane::kPCColumn, pc));
    const QPoint two = RowPoint(*pane, "Photos/two.txt");
    xdisplay::ClickAt(table, pc.offset + pc.width / 2, two.y());
    RunEventsFor(300);
    bool onMac = false;
    bool onPC = true;
    const std::vector<std::string> rows = Rows(*pane);
    const int32_t row = int32_t(std::find(rows.begin(), rows.end(), "Photos/two.txt") - rows.begin());
    pane->GetISOManager()->GetHybridFileSystems(pane->GetNodeIDAt(row), onMac, onPC);
    EXPECT_TRUE(onMac);
    EXPECT_FALSE(onPC) << "the click took two.txt off the PC file system";
    Shots(window, "7-hybrid");

    // A right click on a row opens its menu, which is run by keys: the second item renames.
    bool menuShown = false;
    QTimer::singleShot(900, [&] {
        menuShown = QApplication::activePopupWidget() != nullptr;
        if (menuShown && !qEnvironmentVariable("PANES_SHOTS").isEmpty())
            window->screen()->grabWindow(0).save(QDir(qEnvironmentVariable("PANES_SHOTS"))
                                                     .filePath(QStringLiteral("data-pane-8-menu-1x.png")));
        xdisplay::PressKey("Down");
        xdisplay::PressKey("Down");
        xdisplay::PressKey("Return");
    });
    const QPoint notes = RowPoint(*pane, "Notes about the trip.txt");
    Xdo(QStringList{"mousemove"} + realdrag::At(table, notes) + QStringList{"click", "3"}, 1500);
    EXPECT_TRUE(menuShown);
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return pane->IsInlineEditing(); }));
    xdisplay::PressKey("Escape");
    EXPECT_FALSE(pane->IsInlineEditing());
    EXPECT_THAT(Rows(*pane), testing::Contains("Notes about the trip.txt")) << "the name stays as it was";
}

TEST(DataPanesDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnDataPanesDisplay.*", "DATA_PANES_DISPLAY", 760,
                   {"Xvfb", "openbox", "xdotool", "isoinfo", "7z"});
}

}  // namespace
