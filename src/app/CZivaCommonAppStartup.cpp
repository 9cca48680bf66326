#include "app/CZivaCommonApp.h"

#include "core/LException.h"
#include "images/ui/CImagePassphraseDialog.h"
#include "mainwindow/CISODLOG.h"
#include "mainwindow/CThermometerPane.h"
#include "mainwindow/UBinCueChooser.h"
#include "mainwindow/UPaneFactory.h"
#include "platform/media/MediaFile.h"
#include "views/dnd/TDropContainerView.h"
#include "views/toolkit/UViews.h"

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
    Check(UViews::Initialize());
    UPaneFactory::Install();
    CISODLOG::Install();
    Check(CThermometerPane::RegisterClass());
    Check(TDropContainerView::Register());
    platform::media::InstallPictureDecoder();
    // Encrypted disc images ask for their passphrase in a window of their own.
    CImagePassphraseDialog::Install();
    // A data track made from a bin/cue image asks for the image in a file chooser.
    UBinCueChooser::Install();
    installed = true;
}
