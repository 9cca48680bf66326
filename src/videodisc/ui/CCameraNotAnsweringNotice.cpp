/*
 * Shows the dialog from the constructor and has it painted before control returns to the blocked
 * main thread. Install gives the liveness check a maker, so each notice it asks for is built here.
 */
#include "videodisc/ui/CCameraNotAnsweringNotice.h"

#include "framework/app/CApplication.h"
#include "framework/app/Globals.h"
#include "framework/dialogs/CDLOGDialog.h"
#include "framework/views/CWindow.h"

#include <QCoreApplication>
#include <QWidget>

CCameraNotAnsweringNotice::CCameraNotAnsweringNotice()
{
    // Without an application there is no dialog, and GetDirector answers null.
    if (gApplication == nullptr)
        return;
    fDirector = std::make_unique<CDLOGDirector>(gApplication);
    fDirector->IDLOGDirector(kDLOG, gApplication, false);
    if (QWidget* window =
            fDirector->GetWindow() != nullptr ? fDirector->GetWindow()->GetMacWindow() : nullptr) {
        window->show();
        window->raise();
        window->repaint();
    }
    // Lets the dialog paint while clicks and keys stay undelivered.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

CCameraNotAnsweringNotice::~CCameraNotAnsweringNotice() = default;

void CCameraNotAnsweringNotice::Install()
{
    FWDV_AliveCheck::SetNoticeMaker([]() -> std::unique_ptr<FWDV_AliveCheck::Notice> {
        return std::make_unique<CCameraNotAnsweringNotice>();
    });
}
