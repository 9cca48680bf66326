/*
 * Connects the service interfaces that other parts of the program call to the application's own
 * alerts, dialogs, documents, recorder and drive pool. StAppServices holds the service objects,
 * installs them when it is constructed and takes them out again when it is destroyed, so they
 * answer only during its lifetime. Most methods translate their arguments and pass the call on.
 * Where a call needs the main thread or can throw, the method hides that from its caller behind a
 * plain result. The sound device methods share a list: the one that reads the devices fills it,
 * and the one that sets a device looks its index up there.
 */
#include "app/AppServices.h"

#include "app/CCancelDiscZivaDLOG.h"
#include "app/CZivaCommonDoc.h"

#include "audio/items/CSoundItem.h"
#include "audio/items/KRVFQuantizer.h"
#include "audio/sources/UCDDriverPool.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "core/ui/UMessenger.h"
#include "core/ui/UVeskoGUI.h"
#include "disc/CDisc.h"
#include "dvdcopy/UVeskoConvertedItems.h"
#include "images/filters/CFileFilters.h"
#include "mainwindow/CDiscWrittenDLOG.h"
#include "platform/Errors.h"
#include "platform/windowing/Choosers.h"
#include "recording/CRecorder.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// The loop runs over the size of AlertParams, so QuilvarParams must hold at least as many entries.
AlertParams ToAlertParams(const QuilvarParams& params)
{
    AlertParams converted;
    for (size_t i = 0; i < converted.size(); ++i)
        converted[i] = params[i];
    return converted;
}

// The folder chooser, run by the main thread for whichever thread asked.
class ChooseFolderRequest : public LXMainThreadSwitcher {
public:
    ChooseFolderRequest(const TCFString& prompt, TFSSpec& folder) : fPrompt(prompt), fFolder(folder) {}
    // Answers 1 for a chosen folder and 0 otherwise, which ChooseFolder turns back into a bool.
    // The folder ID the chooser also gives is dropped.
    int Run() override
    {
        int32_t folderID = 0;
        return UNavigation::AskChooseFolder(fFolder, folderID, 0, &fPrompt) ? 1 : 0;
    }

private:
    TCFString fPrompt;
    // The caller's own variable, written directly by the chooser, so it must outlive the request.
    TFSSpec& fFolder;
};

UVeskoGUI::MainDocument* MainDocumentOfTheWindows()
{
    // Gives null both when there is no main document and when it does not implement MainDocument.
    return dynamic_cast<UVeskoGUI::MainDocument*>(CZivaCommonDoc::GetMain(false));
}

}  // namespace

void CAppAlerts::PostMessage(int16_t list, int16_t index, const QuilvarParams& params)
{
    UMessenger::PostError(list, index, ToAlertParams(params));
}

void CAppAlerts::PostFailure(int16_t list, int16_t index, const QuilvarParams& params, int32_t code)
{
    UMessenger::PostError(list, index, ToAlertParams(params), code);
}

// A code of 0 means a failure without a number: the number's slot stays empty and the alert for
// known errors is shown instead of the general one.
void CAppAlerts::PostFailureAt(int16_t list, int16_t index, const QuilvarParams& params, int32_t code,
                               const std::string& place)
{
    const ErrorAlertTexts texts = MakeErrorAlertTexts(
        code, TCFString(list, index).PlugParams(params[0], params[1], params[2], params[3]), place);
    const AlertParams alert{texts.message, code != 0 ? ErrorNumberText(code) : TCFString(), texts.details,
                            TCFString()};
    UMessenger::PresentAlert(code != 0 ? kErrorAlertID : kKnownErrorAlertID, 0, alert);
}

int16_t CAppAlerts::PresentAlert(int16_t alertID, int16_t cancelItem, const QuilvarParams& params)
{
    return UMessenger::PresentAlert(alertID, cancelItem, ToAlertParams(params));
}

bool CAppAlerts::ChooseFolder(const TCFString& prompt, TFSSpec& folder)
{
    ChooseFolderRequest request(prompt, folder);
    return request.RunAsMain(false) == 1;
}

void CAppAlerts::ShowDeviceMessage(int16_t listID, int16_t index, int32_t error)
{
    AlertParams params;
    params[0] = TCFString(QString::number(error));
    UMessenger::PostError(listID, index, params);
}

// Turns both ways of failing into a code: an LException gives its own, and a folder that is not
// valid gives kErrFileNotFound.
int32_t CAppPrefsServices::GetDefaultConvertedItemsFolder(int16_t volume, TFSSpec& folder)
{
    try {
        folder = UVeskoConvertedItems::GetDefaultConvertedItemsFolder(volume);
        return folder.IsValid() ? kNoErr : kErrFileNotFound;
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
}

void CAppPrefsServices::UpdateGUI(int32_t flags)
{
    UVeskoGUI::UpdateGUI(flags);
}

void CAppPrefsServices::SendCommandToEachBurnDocument(int32_t command)
{
    CZivaCommonDoc::SendCommandToEachZivaCommonDoc(command);
}

void CAppPrefsServices::SetDitheringActive(bool active)
{
    KRVFQuantizer::sDitheringActive = active;
}

bool CAppPrefsServices::GetUsableScreenArea(Rect& area)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the caller's area is left as it was.
    if (screen == nullptr)
        return false;
    const QRect available = screen->availableGeometry();
    // QRect's bottom and right are the last pixels inside, while Rect's edges lie just past them,
    // hence the + 1. A 1920 x 1040 area below a 40-pixel bar has bottom 1079 and right 1919, and
    // becomes top 40, left 0, bottom 1080, right 1920.
    area = Rect{int16_t(available.top()), int16_t(available.left()), int16_t(available.bottom() + 1),
                int16_t(available.right() + 1)};
    return true;
}

int32_t CAppPrefsDialogServices::PlayCompletionSound()
{
    CDiscWrittenDLOG::PlayCompletionSound();
    return kNoErr;
}

void CAppPrefsDialogServices::SendCommandToEachBurnDocument(int32_t command)
{
    CZivaCommonDoc::SendCommandToEachZivaCommonDoc(command);
}

std::vector<VeskoPrefsDialog::SoundDevice> CAppPrefsDialogServices::SoundOutputDevices()
{
    // The list is appended to, so without clearing it a second call would show each device twice.
    fDevices.clear();
    USound::AppendAudioOutputDeviceListToMenu(fDevices);
    std::vector<VeskoPrefsDialog::SoundDevice> devices;
    for (const USound::MenuItem& item : fDevices)
        devices.push_back({TCFString(item.name), TCFString(item.uid)});
    return devices;
}

// Index 0 stands for the default and passes device 0; index n stands for entry n - 1 of the list
// SoundOutputDevices last filled. With three devices 0 to 3 are valid, which is why the check uses
// > and not >=. Before that list is filled, only 0 is accepted.
int32_t CAppPrefsDialogServices::SetSoundOutputDevice(size_t device)
{
    if (device > fDevices.size())
        return kErrParam;
    USound::SetDefaultSoundDevice(device == 0 ? 0 : fDevices[device - 1].deviceId);
    return kNoErr;
}

std::vector<tCDDriverIdentification> CAppPrefsDLOGServices::Drives()
{
    UCDDriverPool::InitPool(false);
    std::vector<tCDDriverIdentification> drives;
    for (int16_t n = 0; n < UCDDriverPool::NumDrivers(); ++n) {
        tCDDriverIdentification ident{};
        // A position without a drive still adds its zeroed entry, so indexes here keep matching
        // those of DriveNames.
        if (const CCDDriver* drive = UCDDriverPool::NthDriver(n))
            UCDDriverPool::GetDriverInfo(drive->GetDriver(), ident);
        drives.push_back(ident);
    }
    return drives;
}

std::vector<TCFString> CAppPrefsDLOGServices::DriveNames()
{
    UCDDriverPool::InitPool(false);
    std::vector<TCFString> names;
    for (int16_t n = 0; n < UCDDriverPool::NumDrivers(); ++n)
        names.push_back(UCDDriverPool::GetDriveDescription(n));
    return names;
}

// Finds the drive by its identification, not its position in a list. kNoErr says that the test was
// run, not what it found.
int32_t CAppPrefsDLOGServices::TestAudioExtraction(const tCDDriverIdentification& drive)
{
    const int16_t n = UCDDriverPool::FindDriver(TDriver::Null, drive);
    if (n < 0)
        return kErrParam;
    // The test tells the user its finding itself.
    UGreatestHits::TestDriver(n);
    return kNoErr;
}

bool CAppWriteInProgress::MainIsWriting()
{
    return CZivaCommonDoc::MainIsWriting();
}

bool CAppWriteInProgress::ReallyWriting()
{
    // The null check must come first, as the recorder is used at the end. Simulated writes and
    // image files do not count as really writing.
    return gRecorder != nullptr && MainIsWriting() && !CRecorder::GetSimulationMode() &&
           !gRecorder->IsVirtual();
}

TDriver CAppWriteInProgress::GetRecorderDriver()
{
    // A virtual recorder, an image file, has no drive that could also read an audio CD.
    if (gRecorder == nullptr || gRecorder->IsVirtual())
        return TDriver::Null;
    return TDriver::GetDeviceDriver(gRecorder->GetDeviceRef());
}

bool CAppWriteInProgress::ConfirmCancelWrite()
{
    CZivaCommonDoc* const main = CZivaCommonDoc::GetMain(false);
    // The dialog also runs without a main document, then with a null disc. Any answer other than
    // stop returns false.
    return CCancelDiscZivaDLOG::RunDialog(main ? main->GetDisc() : nullptr,
                                          int32_t(EZivaCancelType::kBurn)) ==
           CCancelDiscZivaDLOG::kAnswerStop;
}

// The setters used here return what was installed before, which is kept for the destructor. The
// device messenger's predecessor is read separately, so it must be fetched before Install replaces
// it below.
StAppServices::StAppServices()
    : fPreviousAlerts(SetQuilvarAlerts(&fAlerts)), fPreviousMessenger(CDeviceMessenger::Installed()),
      fPreviousPrefsDialogServices(VeskoPrefsDialog::SetServices(&fPrefsDialogServices)),
      fPreviousPrefsDLOGServices(CVeskoPrefsDLOG::SetServices(&fPrefsDLOGServices)),
      fPreviousWriteInProgress(UGreatestHits::SetWriteInProgress(&fWriteInProgress)),
      fPreviousFileFinder(CSoundItem::SetFileFinder(&fFileFinder))
{
    CDeviceMessenger::Install(&fAlerts);
    // A video disc's moved movie is chosen among the files that play.
    fFileFinder.SetMovieFilter(std::make_unique<CQuickTimeFileFilter>());
    // These two keep no predecessor, so the destructor resets them to null.
    CVeskoPrefs::SetServices(&fPrefsServices);
    UVeskoGUI::SetMainDocumentLookup(MainDocumentOfTheWindows);
}

// The installed pointers lead into this object's members, so each must be replaced before the
// members are destroyed. Since predecessors are put back, nested instances must end in the reverse
// order of their creation.
StAppServices::~StAppServices()
{
    CSoundItem::SetFileFinder(fPreviousFileFinder);
    UVeskoGUI::SetMainDocumentLookup(nullptr);
    CVeskoPrefs::SetServices(nullptr);
    UGreatestHits::SetWriteInProgress(fPreviousWriteInProgress);
    CVeskoPrefsDLOG::SetServices(fPreviousPrefsDLOGServices);
    VeskoPrefsDialog::SetServices(fPreviousPrefsDialogServices);
    CDeviceMessenger::Install(fPreviousMessenger);
    SetQuilvarAlerts(fPreviousAlerts);
}
