#include "app/CZivaCommonApp.h"

#include "app/TDropContainerView.h"
#include "core/LException.h"
#include "mainwindow/CThermometerPane.h"
#include "mainwindow/UPaneFactory.h"
#include "platform/media/MediaFile.h"
#include "views/compositions/TQuartzComposerView.h"
#include "views/scroll/TScrollingView.h"
#include "views/skins/SkinnedViewClasses.h"
#include "views/wells/WellViewClasses.h"

namespace {

void Check(OSStatus status)
{
    if (status != noErr)
        LException::Throw(status);
}

}  // namespace

void CZivaCommonApp::InstallWindowClasses()
{
    static bool installed = false;
    if (installed)
        return;
    // The classes the window files name must be known before the first window is read.
    Check(RegisterScrollingViewClasses());
    Check(RegisterSkinnedViewClasses());
    Check(RegisterWellViewClasses());
    TQuartzComposerView::InitializeQuartzComposer();
    UPaneFactory::Install();
    Check(CThermometerPane::RegisterClass());
    Check(TDropContainerView::Register());
    platform::media::InstallPictureDecoder();
    installed = true;
}
