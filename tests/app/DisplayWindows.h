#pragma once

#include "framework/app/CApplication.h"
#include "framework/app/CDirector.h"
#include "framework/views/CWindow.h"
#include "support/ui/XDisplay.h"

// A document window in front on the display, for sheets to belong to; deleting the director closes it.
inline CDirector* ShowDocumentWindow(CApplication* app, const char* title)
{
    const Rect bounds{80, 80, 460, 700};
    auto* owner = new CDirector(app);
    auto* document = new CWindow(&bounds, false, CWindow::kDocumentProc, true, true, owner);
    owner->SetWindow(document);
    document->SetTitle(TCFString(title));
    document->Select();
    document->GetMacWindow()->show();
    xdisplay::WaitUntilSettled(document->GetMacWindow());
    return owner;
}
