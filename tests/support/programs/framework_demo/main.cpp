// The framework's test application. Options: --log=FILE writes what reached which object to FILE.
#include "CDemoApplication.h"
#include "DemoLog.h"

#include "core/threads/LXThread.h"
#include "platform/MainLoop.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    platform::InitializeMainLoop(argc, argv);
    if (LXThread::Init() != 0)
        return 1;
    QString logPath;
    for (const QString& argument : QCoreApplication::arguments())
        if (argument.startsWith(QStringLiteral("--log=")))
            logPath = argument.mid(6);
    DemoLog log(logPath);
    const int result = RunApplication([]() -> CApplication* { return new CDemoApplication; });
    Log(QStringLiteral("result %1").arg(result));
    return result == 0 ? 0 : 1;
}
