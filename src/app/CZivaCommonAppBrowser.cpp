#include "app/CMediaBrowserHost.h"
#include "app/CZivaCommonApp.h"
#include "app/CZivaCommonDoc.h"
#include "app/UFloatingWindowHiding.h"
#include "browser/ui/window/CMediaBrowserDirector.h"
#include "framework/app/Globals.h"

namespace {

// The browser as the hiding scopes see it: a scope's hide and show are one hide request.
class CMediaBrowserToolWindow : public IFloatingToolWindow {
public:
    bool IsToolWindowVisible() const override
    {
        CMediaBrowserDirector* director = CMediaBrowserDirector::GetDirector();
        return director != nullptr && director->IsMediaBrowserVisible();
    }
    void HideToolWindow() override
    {
        if (CMediaBrowserDirector* director = CMediaBrowserDirector::GetDirector())
            director->IncrementHide();
    }
    void ShowToolWindow() override
    {
        if (CMediaBrowserDirector* director = CMediaBrowserDirector::GetDirector())
            director->DecrementHide();
    }
};

CMediaBrowserDirector* MakeDirector(CZivaCommonApp* application)
{
    if (CMediaBrowserDirector* director = CMediaBrowserDirector::GetDirector())
        return director;
    CMediaBrowserHost::Install();
    auto* director = new CMediaBrowserDirector(application);
    try {
        director->IMediaBrowserDirector(application);
    } catch (...) {
        delete director;
        throw;
    }
    static CMediaBrowserToolWindow toolWindow;
    UFloatingWindowHiding::SetMediaBrowser(&toolWindow);
    return director;
}

}  // namespace

void CZivaCommonApp::InitializeMediaBrowser()
{
    if (!CMediaBrowserDirector::GetVisiblePreference())
        return;
    CMediaBrowserDirector* director = MakeDirector(this);
    // Where the screen has no room beside the main window (a small screen, a large scale), the browser
    // waits closed for the Window menu rather than cover the window it serves.
    if (!director->StandsClearOfMainWindow()) {
        CMediaBrowserDirector::SetVisiblePreference(false);
        // The menu makes a new one when it is asked for; none stays behind unseen till the program ends.
        delete director;
        return;
    }
    director->ShowMediaBrowser(false);
}

void CZivaCommonApp::DoShowMediaBrowser()
{
    if (CZivaCommonDoc::MainIsWriting())
        return;
    CMediaBrowserDirector::SetVisiblePreference(true);
    MakeDirector(this)->ShowMediaBrowser(true);
}

void CZivaCommonApp::DoHideMediaBrowser()
{
    CMediaBrowserDirector::SetVisiblePreference(false);
    if (CMediaBrowserDirector* director = CMediaBrowserDirector::GetDirector())
        director->HideMediaBrowser(true);
}

void CZivaCommonApp::HideMediaBrowserForWriting()
{
    if (CMediaBrowserDirector* director = CMediaBrowserDirector::GetDirector())
        director->HideMediaBrowser(false);
}

void CZivaCommonApp::CheckMediaBrowserAfterWriting()
{
    if (CMediaBrowserDirector* director = CMediaBrowserDirector::GetDirector())
        director->ShowMediaBrowser(true);
}

bool CZivaCommonApp::IsMediaBrowserVisible()
{
    CMediaBrowserDirector* director = CMediaBrowserDirector::GetDirector();
    return director != nullptr && director->IsMediaBrowserVisible();
}

void CZivaCommonApp::InformMediaBrowserDiskTypeHasChanged()
{
    if (CMediaBrowserDirector* director = CMediaBrowserDirector::GetDirector())
        director->DiskTypeHasChanged();
}
