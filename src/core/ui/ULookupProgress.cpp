/*
 * Shows a small modal window during a host lookup and turns its Stop button into an error. The
 * lookup is expected to call Advance repeatedly, as the window draws and takes clicks only then.
 * Stop sets a flag that Advance checks after handling events, and Fail then ends the lookup.
 */
#include "core/ui/ULookupProgress.h"

#include "core/Failure.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

class CLookupProgressWindow::Impl {
public:
    Impl()
    {
        fWindow.setObjectName("lookupProgress");
        fWindow.setWindowTitle(QApplication::applicationDisplayName());
        auto* const layout = new QVBoxLayout(&fWindow);
        layout->addWidget(
            new QLabel(QStringLiteral("Looking up the network address. This can take a while.")));
        auto* const bar = new QProgressBar;
        bar->setRange(0, 0);  // busy: the lookup cannot say how far it is
        layout->addWidget(bar);
        auto* const stop = new QPushButton(QStringLiteral("Stop"));
        stop->setObjectName("stop");
        // Only notes the click: an exception must not leave a slot through Qt's event delivery, so
        // Advance raises it.
        QObject::connect(stop, &QPushButton::clicked, [this] { fStopped = true; });
        auto* const row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(stop);
        layout->addLayout(row);
        fWindow.setWindowModality(Qt::ApplicationModal);
        // Unlike exec, show returns at once and leaves the thread to the lookup.
        fWindow.show();
    }

    QDialog fWindow;
    bool fStopped = false;
};

CLookupProgressWindow::CLookupProgressWindow() : fImpl(std::make_unique<Impl>()) {}

// Defined here, where Impl is complete, as unique_ptr needs that to delete it.
CLookupProgressWindow::~CLookupProgressWindow() = default;

void CLookupProgressWindow::Advance()
{
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (fImpl->fStopped)
        Fail(kErrProgressProcAborted);
}

QWidget* CLookupProgressWindow::Window() const
{
    return &fImpl->fWindow;
}

void InstallLookupProgress()
{
    SetLookupProgressMaker([]() -> std::unique_ptr<ILookupProgress> {
        // Checked for each lookup, not at installation, so installing before the application
        // object exists works.
        if (!QApplication::instance())
            return nullptr;
        return std::make_unique<CLookupProgressWindow>();
    });
}

void RemoveLookupProgress()
{
    SetLookupProgressMaker(nullptr);
}
