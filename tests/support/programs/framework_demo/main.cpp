// The framework's test application. Options: --log=FILE writes what reached which object to FILE.
#include "CDemoApplication.h"
#include "DemoLog.h"

#include "framework/events/CScriptingObjects.h"

#include "core/threads/LXThread.h"
#include "platform/MainLoop.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>

namespace {

// Writes the texts of every alert and dialog as it comes up, so that a driver can read what it says.
class AlertTexts : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && dialog != nullptr && dialog->isWindow()) {
            QStringList texts;
            for (const QLabel* label : dialog->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    texts << label->text().simplified();
            Log(QStringLiteral("alert %1: %2").arg(dialog->windowTitle(), texts.join(QStringLiteral(" | "))));
        }
        return false;
    }
};

}  // namespace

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
    AlertTexts alerts;
    application.installEventFilter(&alerts);
    CScripting::InstallWithApplication();
    const int result = RunApplication([]() -> CApplication* { return new CDemoApplication; });
    Log(QStringLiteral("result %1").arg(result));
    return result == 0 ? 0 : 1;
}
