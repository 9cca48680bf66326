// The application: a folder or a disc image named on the command line opens as the source of a copy.
#include "app/CQuilvarApp.h"
#include "app/CVeskoDoc.h"
#include "app/CWindowSharingServices.h"
#include "app/CWindowWriteFlowDialogs.h"

#include "audio/sources/UAudioCDTitles.h"
#include "audio/sources/UCDDriverPool.h"
#include "audio/sources/UTitlePool.h"
#include "framework/events/CScriptingObjects.h"
#include "platform/FixedServiceBrowser.h"
#include "platform/MainLoop.h"
#include "platform/StopSignals.h"
#include "platform/events/OpenProjects.h"
#include "platform/windowing/Events.h"
#include "platform/windowing/GraphicsDrivers.h"
#include "platform/windowing/Windows.h"
#include "recording/CRecorder.h"
#include "recording/URecorder.h"
#include "sharing/CTindrelwaveHub.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

namespace {

// A start of the program given only projects that another start has open brings that one's window
// forward and ends: two windows on one file would each save over the other's changes.
bool ProjectsOpenElsewhere()
{
    const QStringList arguments = QCoreApplication::arguments();
    int files = 0;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i].startsWith(u'-'))
            continue;
        const QFileInfo file(arguments[i]);
        if (!file.isFile() || file.suffix().compare(CVeskoDoc::ProjectSuffix(), Qt::CaseInsensitive) != 0 ||
            !platform::BringForwardElsewhere(file.absoluteFilePath().toStdString()))
            return false;
        ++files;
    }
    return files > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quilvar"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quilvar"));
    QApplication::setApplicationVersion(QStringLiteral(QUILVAR_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quilvar"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/desktop/quilvar.svg")));
    platform::InitializeMainLoop(argc, argv);
    platform::KeepWindowsOnScreen();
    if (ProjectsOpenElsewhere())
        return 0;
    // A signal to end stops the running job, which removes what it wrote, before the program ends.
    platform::CatchStopSignals();
    // Timers and idle steps see the keys the user holds (Option at Write shows the recorder settings).
    platform::InstallEventStateSource();
    CScripting::InstallWithApplication();
    CWindowWriteFlowDialogs::Install();
    CWindowSharingServices::Install();
    platform::InstallFixedServicesFromEnvironment();
    const int result = RunApplication([]() -> CApplication* { return new CQuilvarApp; });
    // The drives let go of their devices while the device layer is still there: after main returns,
    // the order in which the layers' statics go is not ours.
    URecorder::SetCurrentRecorder(nullptr);
    CTindrelwaveHub::Get().Shutdown();
    // Titles still changed are saved without windows; then nobody is asked any more.
    UAudioCDTitles::SetWindows(nullptr);
    UTitlePool::Dispose();
    UCDDriverPool::DisposePool();
    platform::KeepGraphicsDriversLoaded();
    if (const int signal = platform::StopSignal())
        return platform::ExitStatusForSignal(signal);
    return result == 0 ? 0 : 1;
}
