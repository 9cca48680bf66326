#include "app/CZivaCommonApp.h"

#include "app/CDiscMessages.h"
#include "audio/files/ui/CQTConverterWindows.h"
#include "audio/sources/ui/CAudioCDTitleDLOG.h"
#include "audio/sources/ui/CGreatestHitsDLOG.h"
#include "core/LException.h"
#include "disc/CConvertedSoundTracks.h"
#include "disc/CSoundItemServices.h"
#include "dvdcopy/UVeskoConvertedItems.h"
#include "dvdcopy/ui/CCompareDiscsInRecorders.h"
#include "export/recordings/RecordingExporters.h"
#include "images/cd/CAudioCDFacts.h"
#include "images/cd/CBinFile.h"
#include "images/ui/CImagePassphraseDialog.h"
#include "mainwindow/CISODLOG.h"
#include "mainwindow/CThermometerPane.h"
#include "mainwindow/UBinCueChooser.h"
#include "mainwindow/UPaneFactory.h"
#include "media/convert/UMediaConvertedItems.h"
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
    // Converting sound into AIFF copies shows its progress, and asks about sound edited to another speed.
    CQTConverterWindows::Install();
    // A new audio CD without titles asks for its title in a sheet.
    CAudioCDTitleDLOG::Install();
    // A track read from an audio CD that is in no drive asks for the disc.
    CGreatestHitsDLOG::Install();
    // A sound copied from an audio CD keeps its samples and takes the CD database's titles.
    CAudioCDFacts::Install();
    // Converted copies become sound tracks; the disc model's notes reach the user.
    CConvertedSoundTracks::Install();
    CDiscMessages::Install();
    // Sound items learn about audio CDs from the disc model, and converted copies go to the folder the
    // user chose for them.
    CSoundItemServices::Install();
    CSoundItemServices::SetConvertedItemsFolder(
        [](int16_t volume) { return UVeskoConvertedItems::GetConvertedItemsFolder(volume); });
    // The media converters, the video disc's encoder among them, write where the browser and the
    // copies do: one converted-items folder for the whole program.
    UMediaConvertedItems::SetFolderSource(
        [] { return UVeskoConvertedItems::GetConvertedItemsFolder(0).GetPOSIXPath(); });
    // An image that holds one audio track opens as a sound file wherever sound files are read.
    CBinSoundFile::InstallImageTrackProbe();
    // A data track made from a bin/cue image asks for the image in a file chooser.
    UBinCueChooser::Install();
    // TV recordings with MPEG-4 or H.264 video are copied, not re-encoded, before a video disc uses them.
    RecordingExporters::Install();
    // The compare window offers the discs in the recorders as either side.
    CCompareDiscsInRecorders::Install();
    installed = true;
}
