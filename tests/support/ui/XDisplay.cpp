#include "support/ui/XDisplay.h"

#include "support/Shell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QWidget>
#include <QWindow>

#include <gmock/gmock.h>
#include <utility>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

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
        server.start("Xvfb", {name, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-r"});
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
    usleep(500000);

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

// Counts the presses of the first button that reach a widget or one of its children.
class PressWatch : public QObject {
public:
    explicit PressWatch(QWidget* widget) : fWidget(widget)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PressWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    int Presses() const { return fPresses; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && fWidget) {
            auto* const target = qobject_cast<QWidget*>(receiver);
            if (target != nullptr && (target == fWidget || fWidget->isAncestorOf(target)))
                ++fPresses;
        }
        return false;
    }

private:
    QPointer<QWidget> fWidget;
    int fPresses = 0;
};

}  // namespace

void ClickAt(QWidget* widget, int x, int y)
{
    // On a loaded machine the pointer can reach the window late, a grab that has just been let go can
    // still hold it, and a window the manager has just moved or resized can stand elsewhere than Qt last
    // heard. So the click waits until the widget has seen the pointer come in, aiming again from where
    // it stands now when it has not; and a click inside the widget that never reached it (a grab or a
    // stale position took it) is made again. A click that did reach it is never repeated.
    const bool inside = widget->rect().contains(x, y);
    PressWatch watch(widget);
    QPointer<QWidget> target(widget);
    for (int click = 0; click < 3 && target; ++click) {
        for (int attempt = 0; attempt < 3 && target; ++attempt) {
            const QPointF global = QPointF(target->mapToGlobal(QPoint(x, y))) * target->devicePixelRatioF();
            // Without --sync, which waits for a move that never comes when the pointer is there already.
            RunTool("xdotool",
                    {"mousemove", QString::number(qRound(global.x())), QString::number(qRound(global.y()))});
            RunEventsFor(100);
            if (WaitUntil([&target] { return !target || target->underMouse(); }, 1500))
                break;
            if (attempt == 2)
                fprintf(stderr, "xdisplay: the pointer never came into %s\n",
                        qPrintable(target->objectName()));
        }
        RunTool("xdotool", {"click", "1"});
        RunEventsFor(200);
        if (!inside || WaitUntil([&watch] { return watch.Presses() > 0; }, 2000))
            break;
        fprintf(stderr, "xdisplay: a click never reached %s; clicking again\n",
                target ? qPrintable(target->objectName()) : "a widget that has gone");
    }
}

void ClickMiddle(QWidget* widget)
{
    const QPoint middle = widget->rect().center();
    ClickAt(widget, middle.x(), middle.y());
}

void TypeText(const QString& text)
{
    RunTool("xdotool", {"type", "--delay", "30", text});
    RunEventsFor(200);
}

void PressKey(const QString& key)
{
    RunTool("xdotool", {"key", key});
    RunEventsFor(200);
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
