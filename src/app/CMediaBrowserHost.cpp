/*
 * Answers the media browser's questions from the application's current state and keeps none of its
 * own, so a main document that opens or closes shows in the next answer. Destinations are the
 * assets of the main disc, when that is a video disc. Drops and the question whether items can be
 * added go on to the main document's current UI controller.
 */
#include "app/CMediaBrowserHost.h"

#include "app/CZivaCommonDoc.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CV5UIController.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/disc/CVideoDisc.h"

#include <QWidget>

namespace {

// The assets of the main document's video disc: the places the browser's items can go.
VeskoMediaAssetList* Destinations()
{
    CZivaCommonDoc* main = CZivaCommonDoc::GetMain(false);
    // The cast gives null for a disc of another kind as well as for no disc, so both read as no
    // destinations.
    auto* video = main != nullptr ? dynamic_cast<CVideoDisc*>(main->GetDisc()) : nullptr;
    return video != nullptr ? video->GetAssets(false) : nullptr;
}

}  // namespace

void CMediaBrowserHost::Install()
{
    static CMediaBrowserHost host;
    IMediaBrowserHost::SetHost(&host);
}

bool CMediaBrowserHost::HasMainDocument()
{
    return CZivaCommonDoc::GetMain(false) != nullptr;
}

QWidget* CMediaBrowserHost::GetMainWindow()
{
    CWindow* window = CZivaCommonDoc::GetMainWindow(false);
    return window != nullptr ? window->GetMacWindow() : nullptr;
}

bool CMediaBrowserHost::IsMainWindowCollapsed()
{
    QWidget* window = GetMainWindow();
    // A missing or hidden window counts as collapsed too, so callers need no null test first.
    return window == nullptr || window->isMinimized() || !window->isVisible();
}

bool CMediaBrowserHost::MainIsWriting()
{
    return CZivaCommonDoc::MainIsWriting();
}

bool CMediaBrowserHost::IsInBackground()
{
    return gInBackground;
}

int CMediaBrowserHost::GetNumberOfMBDestinations()
{
    VeskoMediaAssetList* assets = Destinations();
    return assets != nullptr ? int(assets->GetNumItems()) : 0;
}

TCFString CMediaBrowserHost::GetIndNameOfMBDestination(int index)
{
    VeskoMediaAssetList* assets = Destinations();
    // Indexes start at 1: with three assets 1 to 3 are valid, while 0 and 4 give an empty name.
    if (assets == nullptr || index < 1 || index > int(assets->GetNumItems()))
        return {};
    VeskoMediaAsset* asset = assets->GetNthAsset(index);
    return asset != nullptr ? asset->GetTitle() : TCFString();
}

bool CMediaBrowserHost::MediaBrowserCanAddItems(int32_t contentType)
{
    CZivaCommonDoc* main = CZivaCommonDoc::GetMain(false);
    CV5UIController* controller = main != nullptr ? main->GetCurrentUIController() : nullptr;
    return controller != nullptr && controller->MediaBrowserCanAddItems(contentType);
}

void CMediaBrowserHost::DoSimulateDrop(CDropData* drop, int destination)
{
    CZivaCommonDoc* main = CZivaCommonDoc::GetMain(false);
    // Without a controller the drop is ignored and the caller gets no sign of it.
    if (CV5UIController* controller = main != nullptr ? main->GetCurrentUIController() : nullptr)
        controller->DoSimulateDrop(drop, destination);
}
