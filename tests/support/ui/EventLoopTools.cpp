/*
 * Runs a process by short turns of event handling and waiting, so neither side blocks the other.
 */
#include "support/ui/EventLoopTools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

std::string RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return "<not started>";
    QElapsedTimer timer;
    timer.start();
    // After ten seconds the loop gives up, and the output so far is returned.
    while (process.state() != QProcess::NotRunning && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForFinished(20);
    }
    return process.readAllStandardOutput().toStdString();
}
