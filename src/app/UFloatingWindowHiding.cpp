#include "app/UFloatingWindowHiding.h"

namespace {

IFloatingToolWindow* sMediaBrowser = nullptr;
IFloatingToolWindow* sEffectsWindow = nullptr;
int32_t sMediaBrowserHides = 0;
// The browser the outermost scope hid, to be shown again when the last scope ends.
bool sMediaBrowserWasShowing = false;

}  // namespace

IFloatingToolWindow* UFloatingWindowHiding::GetMediaBrowser()
{
    return sMediaBrowser;
}

void UFloatingWindowHiding::SetMediaBrowser(IFloatingToolWindow* browser)
{
    sMediaBrowser = browser;
    if (browser == nullptr)
        sMediaBrowserWasShowing = false;
    else if (sMediaBrowserHides > 0 && browser->IsToolWindowVisible())
        browser->HideToolWindow();
}

IFloatingToolWindow* UFloatingWindowHiding::GetEffectsWindow()
{
    return sEffectsWindow;
}

void UFloatingWindowHiding::SetEffectsWindow(IFloatingToolWindow* window)
{
    sEffectsWindow = window;
}

int32_t UFloatingWindowHiding::GetMediaBrowserHideCount()
{
    return sMediaBrowserHides;
}

StHideMediaBrowser::StHideMediaBrowser()
{
    if (sMediaBrowserHides++ > 0 || sMediaBrowser == nullptr)
        return;
    sMediaBrowserWasShowing = sMediaBrowser->IsToolWindowVisible();
    if (sMediaBrowserWasShowing)
        sMediaBrowser->HideToolWindow();
}

StHideMediaBrowser::~StHideMediaBrowser()
{
    if (--sMediaBrowserHides > 0)
        return;
    if (sMediaBrowser != nullptr && sMediaBrowserWasShowing)
        sMediaBrowser->ShowToolWindow();
    sMediaBrowserWasShowing = false;
}

StHideEffectsUIWindow::StHideEffectsUIWindow()
{
    fWasVisible = sEffectsWindow != nullptr && sEffectsWindow->IsToolWindowVisible();
    if (fWasVisible)
        sEffectsWindow->HideToolWindow();
}

StHideEffectsUIWindow::~StHideEffectsUIWindow()
{
    if (fWasVisible && sEffectsWindow != nullptr)
        sEffectsWindow->ShowToolWindow();
}

int32_t USearchIndex::SetExclusion(const char* /*path*/, bool /*exclude*/)
{
    return kErrNoExclusionService;
}

bool USearchIndex::IsExcluded(const char* /*path*/)
{
    return true;
}

int32_t USearchIndex::ExcludeIfNeeded(const char* path)
{
    return IsExcluded(path) ? 0 : SetExclusion(path, true);
}
