/*
 * Presents a connected camcorder as a media asset and turns its tape into a video asset. Transport
 * presses go through a console and a reader opened on first need. ConvertToVideo drops that
 * reader, imports the tape to a file, splits the file when the sound format changed and marks the
 * scenes in a new video asset. One camera at a time is primary: file-wide pointers hold it, the
 * monitor and the announcer, and CameraConnected uses them to create the asset or to renew its
 * device during an import.
 */
#include "videodisc/dv/VeskoMediaAssetCamera.h"

#include "videodisc/dv/SplitDV.h"

#include "core/CProgressIndicator.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/TMediaSettings.h"
#include "platform/Errors.h"
#include "videodisc/VeskoMediaAssetVideo.h"

namespace {

constexpr int16_t kCameraNamesList = 18101;
constexpr int16_t kCameraNamePAL = 66;
constexpr int16_t kCameraNameNTSC = 67;
constexpr int16_t kCameraTextsList = 8117;
constexpr int16_t kCameraTapeSuffix = 1;
constexpr int16_t kTapeFileSuffix = 24;
constexpr int16_t kTapeFileName = 25;
constexpr int32_t kUnlimitedSeconds = 3600;
constexpr int32_t kShortestLimit = 4;
constexpr double kFrameRateNTSC = 29.97;
constexpr int32_t kFrameRatePAL = 25;
constexpr int64_t kTicksPerFramePAL = 3600;
constexpr int64_t kTicksPerFrameNTSC = 3003;
constexpr int32_t kFixed25 = 25 << 16;

// Borrowed pointers: the asset belongs to whoever the announcer hands it to, and its destructor
// clears sPrimaryCamera.
FWDV_CameraMonitor* sMonitor = nullptr;
VeskoMediaAssetCamera* sPrimaryCamera = nullptr;
VeskoMediaAssetCamera::Announce sAnnounce = nullptr;

// The buttons in console order.
size_t ButtonIndex(FWDV_TransportConsole::ButtonCode code)
{
    switch (code) {
    case FWDV_TransportConsole::kButtonRewind: return 0;
    case FWDV_TransportConsole::kButtonStop: return 1;
    case FWDV_TransportConsole::kButtonPlayPause: return 2;
    case FWDV_TransportConsole::kButtonFastForward: return 3;
    }
    LException::Throw(kErrParam);
}

}  // namespace

VeskoMediaAssetCamera::VeskoMediaAssetCamera() = default;

VeskoMediaAssetCamera::VeskoMediaAssetCamera(FWDV_Camera* camera) : fCamera(camera)
{
    SetAssetType(kMediaAssetCamcorder);
    if (!camera)
        return;
    fDevice = camera->GetDevice();
    fPAL = camera->IsPAL();
    fCameraName = camera->GetName();
    fDefaultName = TCFString::Res(kCameraNamesList, fPAL ? kCameraNamePAL : kCameraNameNTSC) +
                   TCFString::Res(kCameraTextsList, kCameraTapeSuffix);
    SetAssetDescriptionsToDefaults(false);
}

VeskoMediaAssetCamera::~VeskoMediaAssetCamera()
{
    // Another asset may be the primary one, so an asset clears only its own entry.
    if (sPrimaryCamera == this)
        sPrimaryCamera = nullptr;
}

void VeskoMediaAssetCamera::InitializeWithDictionary(CFDictionaryRef)
{
    LException::Throw(kErrParam);
}

void VeskoMediaAssetCamera::Save(CFMutableDictionaryRef) const
{
    LException::Throw(kErrParam);
}

void VeskoMediaAssetCamera::InitializeWithFileInfo(CFileInfo& info)
{
    SetFileInfo(&info);
}

int32_t VeskoMediaAssetCamera::GetDurationSeconds()
{
    return fDurationLimit;
}

int64_t VeskoMediaAssetCamera::GetEstimatedSize(TMediaSettingsSystem& settings)
{
    const int64_t seconds = fDurationLimit > 0 ? fDurationLimit : kUnlimitedSeconds;
    // The product is widened to 64 bits first: an hour at 10,000,000 bits a second is
    // 36,000,000,000 bits, far beyond 32-bit range, and gives 4,500,000,000 bytes.
    return seconds * int64_t(settings.mMux.mMuxRate) / 8;
}

void VeskoMediaAssetCamera::SetAssetDescriptionsToDefaults(bool broadcast)
{
    // The base class is kept quiet so that listeners are told once, after all three texts are set.
    VeskoMediaAsset::SetAssetDescriptionsToDefaults(false);
    SetDefaultAssetDescription(1, fDefaultName, false);
    SetDefaultAssetDescription(2, fCameraName, false);
    SetDefaultAssetDescription(3, TCFString(), false);
    if (broadcast)
        AssetChanged();
}

// ---- Cameras ---------------------------------------------------------------------------------------

void VeskoMediaAssetCamera::SetMonitor(FWDV_CameraMonitor* monitor)
{
    sMonitor = monitor;
}

void VeskoMediaAssetCamera::SetAnnouncer(Announce announce)
{
    sAnnounce = announce;
}

VeskoMediaAssetCamera* VeskoMediaAssetCamera::GetPrimaryCamera()
{
    return sPrimaryCamera;
}

bool VeskoMediaAssetCamera::CanAddCamera()
{
    return sMonitor && !sPrimaryCamera && !sMonitor->GetCameras().empty();
}

void VeskoMediaAssetCamera::DoAddCamera()
{
    if (!sMonitor)
        return;
    const std::vector<FWDV_Camera*> cameras = sMonitor->GetCameras();
    if (!cameras.empty())
        CameraConnected(cameras.front());
}

void VeskoMediaAssetCamera::CameraConnected(FWDV_Camera* camera)
{
    if (!camera)
        return;
    // During an import, a camera that connects hands over its device to the existing asset; at
    // other times a second one is ignored.
    if (sPrimaryCamera) {
        if (sPrimaryCamera->fImporting)
            sPrimaryCamera->fDevice = camera->GetDevice();
        return;
    }
    auto asset = std::make_unique<VeskoMediaAssetCamera>(camera);
    // Set before the announcement, so that code called by it already finds the primary camera.
    sPrimaryCamera = asset.get();
    if (sAnnounce)
        sAnnounce(std::move(asset));
    else
        sPrimaryCamera = nullptr;  // nobody takes it: it goes at once
}

// ---- Transport -------------------------------------------------------------------------------------

bool VeskoMediaAssetCamera::BeginControl()
{
    if (fControlReader)
        return true;
    auto reader = std::make_unique<FWDV_Reader>(nullptr);
    if (reader->Open() != kNoErr)
        return false;  // no camera answers: the button does nothing
    // The transport is built on the reader object, and moving the owning pointer below leaves that
    // object in place. The members are set only after Open succeeds, so a failed press leaves
    // nothing behind and the next one tries again.
    fTransport = std::make_unique<FWDV_CameraTransport>(*reader);
    fConsole =
        std::make_unique<FWDV_TransportConsole>(&fButtons[0], &fButtons[1], &fButtons[2], &fButtons[3]);
    fControlReader = std::move(reader);
    return true;
}

void VeskoMediaAssetCamera::PressButton(FWDV_TransportConsole::ButtonCode code)
{
    if (!BeginControl())
        return;
    fTransport->Set(fConsole->ButtonAction(code));
    // The camera may not have followed the command, so the buttons are set from the state it
    // reports, not from the one requested.
    FWDV_Transport::State state = FWDV_Transport::kTransportUnknown;
    fTransport->Get(state);
    fConsole->AdjustState(state);
}

void VeskoMediaAssetCamera::DoPlay()
{
    PressButton(FWDV_TransportConsole::kButtonPlayPause);
}

void VeskoMediaAssetCamera::DoStop()
{
    PressButton(FWDV_TransportConsole::kButtonStop);
}

void VeskoMediaAssetCamera::DoFastRewind()
{
    PressButton(FWDV_TransportConsole::kButtonRewind);
}

void VeskoMediaAssetCamera::DoFastForward()
{
    PressButton(FWDV_TransportConsole::kButtonFastForward);
}

void VeskoMediaAssetCamera::WindNow(FWDV_Transport::State state)
{
    if (!BeginControl())
        return;
    fTransport->Set(state);
    FWDV_Transport::State now = FWDV_Transport::kTransportUnknown;
    fTransport->Get(now);
    fConsole->AdjustState(now);
}

void VeskoMediaAssetCamera::DoFastForwardNow()
{
    WindNow(FWDV_Transport::kTransportFastForward);
}

void VeskoMediaAssetCamera::DoFastRewindNow()
{
    WindNow(FWDV_Transport::kTransportRewind);
}

void VeskoMediaAssetCamera::Suspend()
{
    if (!fTransport)
        return;
    FWDV_Transport::State state = FWDV_Transport::kTransportUnknown;
    // Control ends only when the state can be read and does not rank above stopped in the enum's
    // order; otherwise the console, transport and reader stay for the next press.
    if (fTransport->Get(state) == kNoErr && state <= FWDV_Transport::kTransportStopped) {
        fConsole.reset();
        fTransport.reset();
        fControlReader.reset();
    }
}

const VeskoCameraTransportButton&
VeskoMediaAssetCamera::GetButton(FWDV_TransportConsole::ButtonCode code) const
{
    return fButtons[ButtonIndex(code)];
}

void VeskoMediaAssetCamera::SetButtonsActive(bool active)
{
    for (VeskoCameraTransportButton& button : fButtons)
        button.SetActiveState(active);
}

// ---- Import ----------------------------------------------------------------------------------------

int32_t VeskoMediaAssetCamera::GetImportFrameLimit() const
{
    // Limits of 4 seconds or less give -1, the importer's default. A limit of 10 gives 250 frames
    // for PAL and 299 for NTSC, as 299.7 is cut down.
    if (fDurationLimit <= kShortestLimit)
        return -1;
    return fPAL ? fDurationLimit * kFrameRatePAL : int32_t(fDurationLimit * kFrameRateNTSC);
}

bool VeskoMediaAssetCamera::ManualImportPoll(void* asset)
{
    return asset && static_cast<VeskoMediaAssetCamera*>(asset)->fStopRequested;
}

std::unique_ptr<VeskoMediaAssetVideo> VeskoMediaAssetCamera::ConvertToVideo(CProgressIndicator* progress,
                                                                            bool manualPoll)
{
    // The import has a reader of its own, so the one behind the buttons is given up first, after
    // the objects built on it.
    fConsole.reset();
    fTransport.reset();
    fControlReader.reset();
    if (fCamera)
        fCamera->SetIsBusy(true);
    fConverting = true;
    SetButtonsActive(false);
    // Called on success and on failure alike; otherwise a failed import would leave the buttons
    // inactive and the camera marked busy.
    auto restore = [this] {
        SetButtonsActive(true);
        fConverting = false;
        if (fCamera)
            fCamera->SetIsBusy(false);
    };
    try {
        // ManualImportPoll casts the last argument back to this asset to read fStopRequested;
        // without manual polling no query is passed.
        std::unique_ptr<VeskoMediaAssetVideo> video = RunConversion(
            progress, nullptr, fRewindBeforeImport, manualPoll ? ManualImportPoll : nullptr, this);
        restore();
        return video;
    } catch (...) {
        restore();
        throw;
    }
}

std::unique_ptr<VeskoMediaAssetVideo>
VeskoMediaAssetCamera::RunConversion(CProgressIndicator* progress, FWDV_Reader::Receiver* receiver,
                                     bool rewindFirst, FWDV_CancelQuery cancelQuery, void* cancelData)
{
    std::vector<int64_t> sceneFrames;
    std::vector<SVideoSegment> segments;
    TFSSpec file;
    if (!ImportFromCamera(progress, receiver, rewindFirst, cancelQuery, cancelData, sceneFrames, segments,
                          file))
        return nullptr;
    // Each run of one sound format gets tracks of its own. A file that cannot be split stays as it was
    // captured, so that the footage is not lost with the error.
    if (segments.size() > 1)
        SplitDV(file, segments);
    return BuildVideoAsset(file, std::move(sceneFrames));
}

bool VeskoMediaAssetCamera::ImportFromCamera(CProgressIndicator* progress, FWDV_Reader::Receiver* receiver,
                                             bool rewindFirst, FWDV_CancelQuery cancelQuery, void* cancelData,
                                             std::vector<int64_t>& sceneFrames,
                                             std::vector<SVideoSegment>& segments, TFSSpec& file)
{
    if (progress) {
        progress->SetTotalToDo(1000);
        progress->SetProgress(0);
    }
    const TCFString name = sPrimaryCamera ? sPrimaryCamera->GetAssetDescription(2) +
                                                TCFString::Res(kCameraTextsList, kTapeFileSuffix)
                                          : TCFString::Res(kCameraTextsList, kTapeFileName);
    // The unique name keeps an earlier tape file of the same name from being overwritten.
    const TFSSpec tapeFile = UFSSpec::MakeUniqueName(UMediaConvertedItems::GetItemSpec(name, 0));
    if (sPrimaryCamera)
        sPrimaryCamera->fImporting = true;
    TRackPtr<FWDV_StoreArray> output;
    const int32_t result =
        FWDV_DoAutomaticImport(progress, output, segments, &tapeFile, rewindFirst, cancelQuery, cancelData,
                               receiver, GetImportFrameLimit(), fPAL);
    // Cleared before the result is judged, so that the throw below does not leave the flag set.
    if (sPrimaryCamera)
        sPrimaryCamera->fImporting = false;
    // This covers 1 as well, the code for a cancelled import or no ready camera.
    if (result != kNoErr)
        LException::Throw(result);
    if (!output)
        return false;
    // The scenes lie over one tape file, so the first member of the first scene leads to its file
    // store.
    const TRackPtr<FWDV_Store> first = output->GetMember(0);
    auto* tape = first ? dynamic_cast<FWDV_FileStore*>(first->GetMember(0).Get()) : nullptr;
    if (!tape)
        return false;
    // Otherwise the store could take the file with it when its last reference goes.
    tape->SetDeleteWhenDestroyed(false);
    file = tape->GetFile();
    // The counts are copied out because `output` is released when this method returns.
    for (int32_t i = 0; i < output->GetMemberCount(); ++i)
        sceneFrames.push_back(output->GetMember(i)->GetFrameCount());
    return true;
}

std::unique_ptr<VeskoMediaAssetVideo> VeskoMediaAssetCamera::BuildVideoAsset(const TFSSpec& file,
                                                                             std::vector<int64_t> sceneFrames)
{
    auto video = std::make_unique<VeskoMediaAssetVideo>();
    CFileInfo info(file);
    video->InitializeWithFileInfo(info);
    video->CopyVideoAssetDescriptionsFromCameraAsset(this);
    // The rate comes from the file, not from fPAL, and any rate but exactly 25 is timed as NTSC.
    const int64_t ticksPerFrame = info.GetFrameRate() == kFixed25 ? kTicksPerFramePAL : kTicksPerFrameNTSC;
    int64_t frames = 0;
    for (size_t i = 0; i < sceneFrames.size(); ++i) {
        // Marks stand where a scene starts, except for the first one at 0. PAL scenes of 250, 100
        // and 50 frames give marks at 900000 and 1260000 ticks, or 10 and 14 seconds.
        if (i > 0)
            video->AddSceneIndexTime(frames * ticksPerFrame);
        frames += sceneFrames[i];
    }
    return video;
}
