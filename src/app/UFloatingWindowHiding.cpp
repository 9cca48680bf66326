#include "app/UFloatingWindowHiding.h"

namespace {

IFloatingToolWindow* sMediaBrowser = nullptr;
IFloatingToolWindow* sEffectsWindow = nullptr;
int32_t sMediaBrowserHides = 0;
// The open scopes hold one hide request of the browser, given back when the last scope ends.
bool sMediaBrowserHeld = false;

void HoldMediaBrowser()
{
    if (sMediaBrowser == nullptr || sMediaBrowserHeld)
        return;
    sMediaBrowser->HideToolWindow();
    sMediaBrowserHeld = true;
}

}  // namespace

IFloatingToolWindow* UFloatingWindowHiding::GetMediaBrowser()
{
    return sMediaBrowser;
}

void UFloatingWindowHiding::SetMediaBrowser(IFloatingToolWindow* browser)
{
    sMediaBrowser = browser;
    sMediaBrowserHeld = false;
    if (sMediaBrowserHides > 0)
        HoldMediaBrowser();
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
    // Also a browser hidden now is held: the user must not bring it back while the task runs.
    if (sMediaBrowserHides++ == 0)
        HoldMediaBrowser();
}

StHideMediaBrowser::~StHideMediaBrowser()
{
    if (--sMediaBrowserHides > 0)
        return;
    if (sMediaBrowser != nullptr && sMediaBrowserHeld)
        sMediaBrowser->ShowToolWindow();
    sMediaBrowserHeld = false;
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
