#include "app/CQuilvarApp.h"

#include "app/QuilvarSetupAssistant.h"
#include "app/VeskoSetupAssistant.h"

#include "app/CQuilvarDoc.h"

#include "app/RecordingsExporterChoice.h"
#include "browser/readers/MediaReaders.h"
#include "core/ui/UDigitalHub.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "dvdcopy/UVeskoConvertedItems.h"
#include "dvdcopy/ui/CQuilvarPrefsDialog.h"
#include "export/divx/CDivXExporter.h"
#include "export/ui/DeviceExportNotices.h"
#include "export/ui/Q2DeviceOutputSettingsSheet.h"
#include "framework/app/CBartender.h"
#include "framework/app/Globals.h"
#include "images/UImageMounter.h"
#include "images/compressed/CImageFileFormats.h"
#include "videodisc/disc/CVideoDisc.h"
#include "videodisc/ui/MediaAssetEncoderWindowServices.h"

#include <string>
#include <vector>

namespace {

constexpr int16_t kAppNamesList = 200;
constexpr int16_t kCopyProductNameIndex = 1;
constexpr uint32_t kCopySignature = uint32_t(platform::FourCharCode("Qlvr"));

}  // namespace

CQuilvarApp::CQuilvarApp() = default;

CQuilvarApp::~CQuilvarApp()
{
    UninstallQuilvarModeControllers();
    fEncoderServices.reset();
}

void CQuilvarApp::InitializeApp()
{
    CVeskoApp::InitializeApp();
    // Inserted video DVDs are not handed to the desktop's player while the program runs.
    UVeskoDigitalHub::SaveUserDefault(UVeskoDigitalHub::kVideoDVD);
    UVeskoDigitalHub::SetToIgnore(UVeskoDigitalHub::kVideoDVD);
    NoteStartupStep("inserted discs");
    // The disc factory makes the copy's disc kinds, and image files of every kind we write.
    InstallQuilvarDiscs();
    InstallVideoDiscs();
    // A DivX disc's items tell in their cells what the DivX export makes of them.
    CDivXExporter::InstallForDivXDiscs();
    fEncoderServices = std::make_unique<StMediaAssetEncoderWindowServices>();
    CImageFileFormats::InstallDefault();
    // Media files are read through the readers of VOB sets and byte ranges.
    MediaReaders::Install();
    InstallDeviceExportNotices();
    Q2DeviceOutputSettingsSheet::Install();
    InstallRecordingsExporterChoice();
    InstallQuilvarModeControllers();
    NoteStartupStep("disc kinds");
    // What ended runs left behind: their temporary copies, the half-made items of the converted-items
    // folder unless another window may be making them, and mounts whose helper died.
    CQuilvarDisc::CleanTempItems();
    UVeskoConvertedItems::ClaimFolderAndRemoveLeftovers();
    UImageMounter::RemoveStaleMounts();
    NoteStartupStep("leftovers");
}

void CQuilvarApp::DoPreferences()
{
    CQuilvarPrefsDialog::ShowQuilvarPrefsDialog();
}

void CQuilvarApp::UpdateMenus()
{
    CVeskoApp::UpdateMenus();
    gBartender->EnableCmd(cmdAppPreferences);
}

void CQuilvarApp::FetchAppName()
{
    fAppName = TCFString(kAppNamesList, kCopyProductNameIndex);
}

void CQuilvarApp::SetUpFileParameters()
{
    CVeskoApp::SetUpFileParameters();
    gSignature = kCopySignature;
}

CVeskoDoc* CQuilvarApp::NewMainDocument()
{
    return new CQuilvarDoc;
}

void CQuilvarApp::Exit()
{
    // The images this run mounted go with it, before anything else shuts down.
    std::vector<std::string> images;
    if (UImageMounter::GetAttachedImages(images) == 0)
        for (const std::string& image : images)
            UImageMounter::EjectImage(image);
    NoteExitStep("mounts");
    CVeskoApp::Exit();
    UVeskoDigitalHub::RestoreUserDefault(UVeskoDigitalHub::kVideoDVD);
    NoteExitStep("inserted discs");
}

bool CQuilvarApp::RunSetupAssistant(bool required)
{
    if (!required && VeskoSetupAssistant::FirstStartDone())
        return true;
    const bool completed = QuilvarSetupAssistant::RunQuilvarSetupAssistant(required);
    if (completed)
        VeskoSetupAssistant::RecordFirstStartDone();
    return completed;
}
