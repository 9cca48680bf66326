// The application: a folder or a disc image named on the command line opens as the source of a copy.
#include "app/CQuilvarApp.h"
#include "app/CWindowWriteFlowDialogs.h"

#include "framework/events/CScriptingObjects.h"
#include "platform/MainLoop.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quilvar"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quilvar"));
    QApplication::setApplicationVersion(QStringLiteral(QUILVAR_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quilvar"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/desktop/quilvar.svg")));
    platform::InitializeMainLoop(argc, argv);
    CScripting::InstallWithApplication();
    CWindowWriteFlowDialogs::Install();
    return RunApplication([]() -> CApplication* { return new CQuilvarApp; }) == 0 ? 0 : 1;
}
