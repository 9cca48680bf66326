#include "support/ui/XDisplay.h"

#include "support/Shell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QWidget>
#include <gmock/gmock.h>

#include <cstdlib>
#include <unistd.h>

namespace xdisplay {

namespace {

constexpr char kDisplayVariable[] = "VIEWS_DISPLAY";

}  // namespace

bool OnX()
{
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

void UseGivenDisplay()
{
    // The test main keeps tests off the caller's display; the tools get the one this program was given.
    if (const char* display = getenv(kDisplayVariable))
        setenv("DISPLAY", display, 1);
}

ChildRun RunChildOnDisplay(const QString& filter, const QStringList& tools)
{
    ChildRun run;
    if (OnX()) {
        run.skipped = "already on a display";
        return run;
    }
    for (const QString& tool : QStringList{"Xvfb", "openbox", "xdotool"} + tools) {
        if (Shell("command -v " + tool.toStdString() + " >/dev/null").status != 0) {
            run.skipped = tool.toStdString() + " is not installed";
            return run;
        }
    }
    // A number that no other server holds: parallel suites each start their own.
    int display = 90 + getpid() % 100;
    while (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
        ++display;
    const QString name = QStringLiteral(":%1").arg(display);
    QProcess server;
    server.start("Xvfb", {name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    if (!server.waitForStarted(5000)) {
        run.output = "Xvfb did not start";
        return run;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", name);
    environment.insert(kDisplayVariable, name);
    environment.remove("QT_QPA_PLATFORM");
    bool ready = false;
    for (int i = 0; i < 50 && !ready; ++i) {
        ready =
            Shell("DISPLAY=" + name.toStdString() + " xdotool getmouselocation >/dev/null 2>&1").status == 0;
        if (!ready)
            usleep(100000);
    }
    QProcess manager;
    if (ready) {
        manager.setProcessEnvironment(environment);
        manager.start("openbox", {});
        manager.waitForStarted(5000);
        usleep(500000);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=" + filter, "--gtest_also_run_disabled_tests=0", "-platform", "xcb",
                     "-display", name});
        if (child.waitForStarted(5000)) {
            run.finished = child.waitForFinished(90000);
            if (!run.finished) {
                child.kill();
                child.waitForFinished(5000);
            }
            run.output = child.readAll().toStdString();
            run.exitCode = child.exitCode();
        }
        manager.kill();
        manager.waitForFinished(2000);
    } else {
        run.output = "Xvfb did not answer";
    }
    server.kill();
    server.waitForFinished(2000);
    return run;
}

void ExpectChildPasses(const QString& filter, const QStringList& tools)
{
    const ChildRun run = RunChildOnDisplay(filter, tools);
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(run.output, testing::HasSubstr("[  PASSED  ] 1 test")) << run.output;
}

void Screenshot(const QString& name)
{
    if (const char* folder = getenv("DISPLAY_SCREENSHOTS"))
        RunTool("import", {"-window", "root", QString::fromUtf8(folder) + "/" + name});
}

void Wait(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

std::string RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return "<not started>";
    QElapsedTimer timer;
    timer.start();
    while (process.state() != QProcess::NotRunning && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForFinished(20);
    }
    return process.readAllStandardOutput().toStdString();
}

void ClickAt(QWidget* widget, int x, int y)
{
    const QPoint global = widget->mapToGlobal(QPoint(x, y));
    // Without --sync, which waits for a move that never comes when the pointer is there already.
    RunTool("xdotool", {"mousemove", QString::number(global.x()), QString::number(global.y())});
    Wait(100);
    RunTool("xdotool", {"click", "1"});
    Wait(150);
}

void TypeText(const QString& text)
{
    RunTool("xdotool", {"type", "--delay", "30", text});
    Wait(150);
}

void PressKey(const QString& key)
{
    RunTool("xdotool", {"key", key});
    Wait(150);
}

}  // namespace xdisplay
