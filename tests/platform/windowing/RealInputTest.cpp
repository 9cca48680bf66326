#include "platform/windowing/Clipboard.h"
#include "platform/windowing/DragDrop.h"
#include "platform/windowing/EventHandlers.h"
#include "platform/windowing/Events.h"
#include "platform/windowing/Windows.h"

#include "platform/MainLoop.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QVBoxLayout>
#include <QWidget>
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

// Real clicks and keys from xdotool, in a run of this program on its own X server with a window
// manager; the run inside is told so by QUILVAR_X_TEST.
namespace {

// The test programs hide the session's display, so the run inside gets it again for xdotool.
bool InRealDisplay()
{
    const char* display = std::getenv("QUILVAR_X_TEST");
    if (display != nullptr)
        setenv("DISPLAY", display, 1);
    return display != nullptr;
}

ShellResult RunOnRealDisplay(const std::string& test)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const TempFolder folder;
    const std::string displayFile = (folder / "display").string();
    // The X server picks a free display and writes its number; both programs end with the script.
    const std::string script =
        "Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset -r 3>" + Quoted(displayFile) +
        " 2>/dev/null & xvfb=$!; "
        "for i in $(seq 300); do [ -s " +
        Quoted(displayFile) +
        " ] && break; sleep 0.1; done; "
        "export DISPLAY=:$(cat " +
        Quoted(displayFile) +
        "); "
        // The window manager is up once it has set up the screen's check window.
        "openbox >/dev/null 2>&1 & wm=$!; for i in $(seq 300); do "
        "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; "
        "sleep 0.1; done; "
        "QUILVAR_X_TEST=$DISPLAY " +
        Quoted(self) + " --gtest_filter=" + test +
        " -platform xcb -display $DISPLAY; status=$?; "
        "kill $wm $xvfb; wait 2>/dev/null; exit $status";
    return Shell("sh -c " + Quoted(script));
}

bool HaveDisplayTools()
{
    return Shell("command -v Xvfb && command -v openbox && command -v xdotool").status == 0;
}

void ExpectPassesOnRealDisplay(const std::string& test)
{
    const ShellResult run = RunOnRealDisplay(test);
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_THAT(run.output, testing::HasSubstr("[  PASSED  ] 1 test"));
}

void Pump(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        platform::WaitForEvents(int(std::max<qint64>(1, milliseconds - clock.elapsed())));
}

}  // namespace

TEST(RealInput, ClicksAndKeysFromTheWindowSystemBecomeRecords)
{
    if (!InRealDisplay()) {
        if (!HaveDisplayTools())
            GTEST_SKIP() << "Xvfb, openbox or xdotool is missing";
        ExpectPassesOnRealDisplay("RealInput.ClicksAndKeysFromTheWindowSystemBecomeRecords");
        return;
    }
    ASSERT_EQ(QString("xcb"), QGuiApplication::platformName());
    static int argc = 0;
    platform::InitializeMainLoop(argc, nullptr);
    platform::InstallEventStateSource();

    QWidget window;
    platform::MakeTopLevel(&window, platform::WindowKind::kDocument);
    auto* field = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    layout->addStretch();
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    Pump(800);
    field->setFocus();
    Pump(100);

    std::vector<EventRecord> records;
    const platform::EventFilterHook hook([&](QObject* target, QEvent* event) {
        if (target->isWidgetType() && static_cast<QWidget*>(target)->window() == &window)
            if (const std::optional<EventRecord> record = platform::ToEventRecord(event))
                records.push_back(*record);
        return false;
    });
    int cancels = 0;
    const EventTypeSpec keyType{kEventClassKeyboard, kEventRawKeyDown};
    LEventHandlerFunctor cancelWatch(field, 1, &keyType, [&](EventHandlerCallRef, EventRef event) {
        const std::optional<EventRecord> record = platform::ToEventRecord(event->qtEvent);
        if (record && IsCancelEvent(&*record)) {
            ++cancels;
            return noErr;
        }
        return eventNotHandledErr;
    });

    // The window manager has placed the window by now; its geometry is where its inside is on the screen.
    const QPoint inside = window.geometry().topLeft() + QPoint(150, 150);
    ASSERT_EQ(0, Shell("xdotool mousemove --sync " + std::to_string(inside.x()) + " " +
                       std::to_string(inside.y()) + " click 1")
                     .status);
    Pump(300);
    ASSERT_EQ(0, Shell("xdotool key --delay 30 shift+h i ctrl+period Escape").status);
    Pump(500);

    auto find = [&](uint16_t what, uint8_t character) {
        return std::find_if(records.begin(), records.end(), [&](const EventRecord& record) {
            return record.what == what && (what != keyDown || (record.message & charCodeMask) == character);
        });
    };
    const auto down = find(mouseDown, 0);
    ASSERT_NE(records.end(), down);
    EXPECT_NEAR(inside.x(), down->where.h, 1);
    EXPECT_NEAR(inside.y(), down->where.v, 1);
    EXPECT_EQ(0, down->modifiers & btnState);
    EXPECT_NE(records.end(), find(mouseUp, 0));
    const auto shifted = find(keyDown, 'H');
    ASSERT_NE(records.end(), shifted);
    EXPECT_EQ(shiftKey, shifted->modifiers & (shiftKey | cmdKey));
    const auto period = find(keyDown, '.');
    ASSERT_NE(records.end(), period);
    EXPECT_EQ(cmdKey, period->modifiers & cmdKey);
    EXPECT_TRUE(IsCancelEvent(&*period));
    EXPECT_EQ(2, cancels);  // Ctrl+period and Escape, kept from the text field
    EXPECT_EQ(QString("Hi"), field->text());
    const Point mouse = MakeCurrentEvent().where;
    EXPECT_NEAR(inside.x(), mouse.h, 1);
    EXPECT_NEAR(inside.y(), mouse.v, 1);
}

namespace {

class DropTarget : public QWidget {
public:
    std::optional<platform::DragToken> token;
    std::vector<std::string> files;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (platform::CanAcceptDrop(event->mimeData()))
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        token = platform::ReadDragToken(event->mimeData());
        files = platform::ReadDraggedFiles(event->mimeData());
        event->acceptProposedAction();
    }
};

}  // namespace

TEST(RealInput, ADragCarriesItsTokenToADropInTheSameProgram)
{
    if (!InRealDisplay()) {
        if (!HaveDisplayTools())
            GTEST_SKIP() << "Xvfb, openbox or xdotool is missing";
        ExpectPassesOnRealDisplay("RealInput.ADragCarriesItsTokenToADropInTheSameProgram");
        return;
    }
    static int argc = 0;
    platform::InitializeMainLoop(argc, nullptr);
    QWidget source;
    source.setGeometry(50, 50, 200, 200);
    source.show();
    DropTarget target;
    target.setAcceptDrops(true);
    target.setGeometry(400, 50, 200, 200);
    target.show();
    Pump(800);
    const QPoint from = source.geometry().center();
    const QPoint to = target.geometry().center();
    const auto at = [](QPoint point) {
        return QString::number(point.x()) + ' ' + QString::number(point.y());
    };
    // The pointer is held down over the source, moved in steps to the target and let go there, while
    // the drag's own loop runs.
    QProcess mover;
    mover.start("sh", {"-c", "sleep 0.3; xdotool mousemove " + at(from + QPoint(20, 0)) +
                                 " sleep 0.2 mousemove " + at(to - QPoint(40, 0)) + " sleep 0.2 mousemove " +
                                 at(to) + " sleep 0.3 mouseup 1"});
    ASSERT_EQ(0, Shell("xdotool mousemove --sync " + at(from).toStdString() + " mousedown 1").status);
    Pump(100);
    platform::DragToken token = 0;
    const Qt::DropAction action = platform::RunDrag(&source, {"/tmp/disc image.iso"}, QPixmap(), &token);
    mover.waitForFinished(5000);
    EXPECT_EQ(Qt::CopyAction, action);
    EXPECT_EQ(token, target.token);
    EXPECT_THAT(target.files, testing::ElementsAre("/tmp/disc image.iso"));
    // Over, the token is worth nothing.
    EXPECT_FALSE(platform::ReadDragToken(platform::MakeDragData(token, {}).get()));
}

TEST(RealInput, TheClipboardIsTheSystemsBothWays)
{
    if (!InRealDisplay()) {
        if (!HaveDisplayTools() || Shell("command -v xclip").status != 0)
            GTEST_SKIP() << "Xvfb, openbox, xdotool or xclip is missing";
        ExpectPassesOnRealDisplay("RealInput.TheClipboardIsTheSystemsBothWays");
        return;
    }
    static int argc = 0;
    platform::InitializeMainLoop(argc, nullptr);
    // Another program reads what we put there; we serve it while it asks.
    platform::SetClipboard(QString::fromUtf8("Ströme ^1 & more"), {{0x7472616B, {7, 8}}});
    QProcess reader;
    reader.start("xclip", {"-o", "-selection", "clipboard"});
    QElapsedTimer clock;
    clock.start();
    while (reader.state() != QProcess::NotRunning && clock.elapsed() < 5000)
        platform::WaitForEvents(20);
    EXPECT_EQ(QString::fromUtf8("Ströme ^1 & more"), QString::fromUtf8(reader.readAllStandardOutput()));

    // And we read what another program put there; our own flavour is gone with our ownership.
    const uint32_t changes = platform::ClipboardChangeCount();
    // xclip stays to serve its selection, so its output must not hold our pipe open.
    ASSERT_EQ(0, Shell("printf 'from outside' | xclip -i -selection clipboard >/dev/null 2>&1").status);
    Pump(300);
    EXPECT_EQ(QString("from outside"), platform::GetClipboardText());
    EXPECT_FALSE(platform::ClipboardHasFlavor(0x7472616B));
    EXPECT_GT(platform::ClipboardChangeCount(), changes);
}
