#include "support/ui/XDisplay.h"

#include "support/Shell.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <gmock/gmock.h>
#include <utility>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <xcb/xcb.h>

bool OnX()
{
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

void RunEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void UseChildDisplay(const char* variable)
{
    if (const char* display = getenv(variable))
        setenv("DISPLAY", display, 1);
}

namespace {

// A display whose lock names a live server. A lock left by a server that was killed does not count:
// the next server takes it over.
bool DisplayInUse(int number)
{
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(number));
    if (!lock.open(QIODevice::ReadOnly))
        return false;
    const pid_t owner = pid_t(lock.readAll().trimmed().toLong());
    return owner > 0 && (kill(owner, 0) == 0 || errno == EPERM);
}

}  // namespace

void RunChildOnXvfb(const char* filter, const char* variable, int displayBase,
                    std::initializer_list<const char*> tools)
{
    if (OnX())
        GTEST_SKIP() << "already on a display";
    for (const char* tool : tools) {
        if (Shell(std::string("command -v ") + tool + " >/dev/null").status != 0)
            GTEST_SKIP() << tool << " is not installed";
    }
    // A display of our own: a number whose lock is taken is skipped, and one that another server won
    // in a race makes ours exit, so the next number is tried. A probe that a foreign server answers
    // must not count, or the test would click into another test's windows.
    QProcess server;
    QString name;
    bool ready = false;
    for (int offset = 0; offset < 100 && !ready; ++offset) {
        const int number = displayBase + (getpid() + offset) % 100;
        if (DisplayInUse(number))
            continue;
        name = QStringLiteral(":%1").arg(number);
        // Without autorepeat: a key that a busy machine releases late is still one key press.
        server.start("Xvfb", {name, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset", "-r"});
        if (!server.waitForStarted(5000))
            continue;
        const std::string probe =
            "DISPLAY=" + name.toStdString() + " xdotool getmouselocation >/dev/null 2>&1";
        for (int attempt = 0; attempt < 50 && server.state() == QProcess::Running; ++attempt) {
            if (Shell(probe).status == 0) {
                ready = server.state() == QProcess::Running && !server.waitForFinished(200);
                break;
            }
            usleep(100000);
        }
        if (!ready) {
            server.kill();
            server.waitForFinished(2000);
        }
    }
    ASSERT_TRUE(ready) << "Xvfb did not start";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", name);
    environment.insert(QString::fromUtf8(variable), name);
    environment.remove("QT_QPA_PLATFORM");
    QProcess manager;
    manager.setProcessEnvironment(environment);
    manager.start("openbox", {});
    ASSERT_TRUE(manager.waitForStarted(5000));
    // The window manager is up once it has set up the screen's check window; a loaded machine may take
    // long to start it, and a window shown before then is never given the keyboard.
    const std::string managed = "DISPLAY=" + name.toStdString() +
                                " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'";
    bool managerReady = false;
    for (int attempt = 0; attempt < 300 && !managerReady && manager.state() == QProcess::Running; ++attempt) {
        managerReady = Shell(managed).status == 0;
        if (!managerReady)
            usleep(100000);
    }
    EXPECT_TRUE(managerReady) << "the window manager did not start";

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1").arg(QString::fromUtf8(filter)),
                 "--gtest_also_run_disabled_tests=0", "-platform", "xcb", "-display", name});
    const bool finished = child.waitForStarted(5000) && child.waitForFinished(90000);
    const std::string output = child.readAll().toStdString();
    // Ended, not killed, so the server takes its lock with it.
    for (QProcess* process : {&manager, &server}) {
        process->terminate();
        if (!process->waitForFinished(2000)) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
    ASSERT_TRUE(finished) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_THAT(output, testing::HasSubstr("[  PASSED  ] 1 test")) << output;
}

namespace xdisplay {

namespace {

// Counts the presses of the first button that reach a widget or one of its children, and the releases
// that reach any window of the program (the release of a press that opened a popup goes to the popup).
class PressWatch : public QObject {
public:
    explicit PressWatch(QWidget* widget) : fWidget(widget)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PressWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    int Presses() const { return fPresses; }
    int Releases() const { return fReleases; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && fWidget) {
            auto* const target = qobject_cast<QWidget*>(receiver);
            if (target != nullptr && (target == fWidget || fWidget->isAncestorOf(target)))
                ++fPresses;
        }
        if (event->type() == QEvent::MouseButtonRelease && qobject_cast<QWidget*>(receiver) != nullptr)
            ++fReleases;
        return false;
    }

private:
    QPointer<QWidget> fWidget;
    int fPresses = 0;
    int fReleases = 0;
};

}  // namespace

void ClickAt(QWidget* widget, int x, int y)
{
    // On a loaded machine the pointer can reach the window late, a grab that has just been let go can
    // still hold it, and a window the manager has just moved or resized can stand elsewhere than Qt last
    // heard. Each of these shows as the widget not having seen the pointer come in, so the click waits
    // for that: the pointer is sent to the point as Qt places it now, again whenever Qt learns the
    // window has moved, until the widget has it. Then the click is made once.
    QPointer<QWidget> target(widget);
    if (!WaitUntil([&target] {
            QWindow* const window = target ? target->window()->windowHandle() : nullptr;
            return !target || (window != nullptr && window->isExposed());
        }))
        fprintf(stderr, "xdisplay: %s was never shown\n", qPrintable(widget->objectName()));
    const bool inside = target && target->rect().contains(x, y);
    PressWatch watch(widget);
    QPoint aimed(-1, -1);
    const bool came = WaitUntil(
        [&] {
            if (!target)
                return true;
            const QPointF global = QPointF(target->mapToGlobal(QPoint(x, y))) * target->devicePixelRatioF();
            const QPoint point(qRound(global.x()), qRound(global.y()));
            if (point != aimed) {
                // Without --sync, which waits for a move that never comes when the pointer is there already.
                RunTool("xdotool", {"mousemove", QString::number(point.x()), QString::number(point.y())});
                aimed = point;
            }
            return !inside || target->underMouse();
        },
        10000);
    if (!came)
        fprintf(stderr, "xdisplay: the pointer never came into %s\n", qPrintable(widget->objectName()));
    RunTool("xdotool", {"click", "1"});
    if (!inside) {
        // A click outside the widget may land outside the program, which then hears nothing of it.
        RunEventsFor(200);
        return;
    }
    // The click has done its work once its release has been handled as well as its press.
    QElapsedTimer sinceClick;
    sinceClick.start();
    if (!WaitUntil([&watch] { return watch.Presses() > 0 && watch.Releases() > 0; }, 10000))
        fprintf(stderr, "xdisplay: a click never reached %s\n",
                target ? qPrintable(target->objectName()) : "a widget that has gone");
    // It is one click: a press the caller makes next, a drag's among them, must not count as its second.
    RunEventsFor(std::max(0, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50 -
                                 int(sinceClick.elapsed())));
}

namespace {

// Tells when this program has taken the input that a tool made before: the tool has ended, so the server
// has taken its input, and a property then changed on a window of this program's own comes back to it
// behind that input, which Qt hands to the widgets as it reads it. The window is never mapped.
class InputMark : public QAbstractNativeEventFilter {
public:
    explicit InputMark(xcb_connection_t* connection) : fConnection(connection)
    {
        xcb_screen_t* const screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        fWindow = xcb_generate_id(connection);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, fWindow, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_flush(connection);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY ||
            static_cast<const xcb_property_notify_event_t*>(message)->window != fWindow)
            return false;
        ++fSeen;
        return true;
    }

    // Whether what the tools sent before has reached the widgets within `ms` milliseconds.
    bool Reached(int ms)
    {
        const uint32_t wanted = ++fSent;
        xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, fWindow, XCB_ATOM_WM_NAME, XCB_ATOM_CARDINAL,
                            32, 1, &wanted);
        xcb_flush(fConnection);
        const bool reached = WaitUntil([this, wanted] { return fSeen >= wanted; }, ms);
        // The input read with the mark is handed to the widgets on the pass after.
        QCoreApplication::processEvents();
        return reached;
    }

private:
    xcb_connection_t* fConnection = nullptr;
    xcb_window_t fWindow = 0;
    uint32_t fSent = 0;
    uint32_t fSeen = 0;
};

// The program's mark, made with the first input; none off X.
InputMark* Mark()
{
    static QPointer<QCoreApplication> madeFor;
    static InputMark* mark = nullptr;
    if (madeFor != QCoreApplication::instance()) {
        // A new application has a new connection; the old mark went with the old one.
        madeFor = QCoreApplication::instance();
        auto* x11 =
            qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        mark = x11 != nullptr && x11->connection() != nullptr ? new InputMark(x11->connection()) : nullptr;
    }
    return mark;
}

// Waits until the program has taken what a tool typed, or says that it never did, and then lets the
// events run as long as before there was a mark: the framework's own loops, a modal dialog's among them,
// hand on one event of theirs a cycle, and a dialog answered by two keys in a row never saw the second
// without that time.
void AwaitInput(const QString& what)
{
    if (InputMark* const mark = Mark(); mark != nullptr && !mark->Reached(10000))
        fprintf(stderr, "xdisplay: the program never took %s\n", qPrintable(what));
    RunEventsFor(200);
}

}  // namespace

void ClickMiddle(QWidget* widget)
{
    const QPoint middle = widget->rect().center();
    ClickAt(widget, middle.x(), middle.y());
}

void TypeText(const QString& text)
{
    RunTool("xdotool", {"type", "--delay", "30", text});
    AwaitInput(QStringLiteral("the text '%1'").arg(text));
}

void PressKey(const QString& key)
{
    RunTool("xdotool", {"key", key});
    AwaitInput(QStringLiteral("the key %1").arg(key));
}

bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool WaitUntilSettled(QWidget* window)
{
    if (!WaitUntil([window] {
            return window->isVisible() && window->windowHandle() != nullptr &&
                   window->windowHandle()->isExposed();
        }))
        return false;
    QPoint last = window->mapToGlobal(QPoint(0, 0));
    return WaitUntil([window, &last] {
        RunEventsFor(150);
        const QPoint now = window->mapToGlobal(QPoint(0, 0));
        return std::exchange(last, now) == now;
    });
}

void Screenshot(const QString& name)
{
    if (const char* folder = getenv("DISPLAY_SCREENSHOTS"))
        RunTool("import", {"-window", "root", QString::fromUtf8(folder) + "/" + name});
}

}  // namespace xdisplay
