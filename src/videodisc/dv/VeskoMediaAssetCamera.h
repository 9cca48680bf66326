#pragma once

// The tape in a connected DV camcorder as an item of a video disc project. Its import turns the tape
// into a DV file in the converted-items folder and that file into a movie asset with a scene index at
// every scene break. Cameras come only from a camera monitor, and this system installs none: no
// camcorder asset with a camera is ever made, and none is saved in or read from a project.

#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/dv/FWDV_Reader.h"
#include "videodisc/dv/FWDV_TapeImport.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class VeskoMediaAssetVideo;

// A DV camera a monitor found.
class FWDV_Camera {
public:
    virtual ~FWDV_Camera() = default;
    virtual uint32_t GetDevice() const = 0;
    virtual bool IsPAL() const = 0;
    virtual TCFString GetName() const = 0;
    virtual bool IsAlive() const = 0;
    virtual void SetIsBusy(bool busy) = 0;
};

// The source of cameras; none exists in this system.
class FWDV_CameraMonitor {
public:
    virtual ~FWDV_CameraMonitor() = default;
    virtual std::vector<FWDV_Camera*> GetCameras() const = 0;
};

// A transport button as the asset keeps it until a cell shows it.
class VeskoCameraTransportButton : public FWDV_TransportConsole::Button {
public:
    explicit VeskoCameraTransportButton(FWDV_TransportConsole::IconCode icon) : fIcon(icon) {}
    FWDV_TransportConsole::IconCode GetIcon() const override { return fIcon; }
    void SetIcon(const FWDV_TransportConsole::IconCode& icon) override { fIcon = icon; }
    void SetActiveState(bool active) override { fActive = active; }
    bool IsActive() const { return fActive; }

private:
    FWDV_TransportConsole::IconCode fIcon;
    bool fActive = true;
};

class VeskoMediaAssetCamera : public VeskoMediaAsset {
public:
    VeskoMediaAssetCamera();
    explicit VeskoMediaAssetCamera(FWDV_Camera* camera);
    ~VeskoMediaAssetCamera() override;

    // -50: a camcorder asset is never part of a saved project.
    void InitializeWithDictionary(CFDictionaryRef dictionary) override;
    void Save(CFMutableDictionaryRef dictionary) const override;
    void InitializeWithFileInfo(CFileInfo& info) override;
    int64_t GetEstimatedSize(TMediaSettingsSystem& settings) override;
    int32_t GetDurationSeconds() override;
    bool ShouldShowEditButton() const override { return false; }
    void SetAssetDescriptionsToDefaults(bool broadcast) override;

    static void SetMonitor(FWDV_CameraMonitor* monitor);
    static bool CanAddCamera();
    static void DoAddCamera();
    static void CameraConnected(FWDV_Camera* camera);
    static VeskoMediaAssetCamera* GetPrimaryCamera();
    // Receives a new primary asset (the project takes it).
    using Announce = void (*)(std::unique_ptr<VeskoMediaAsset> asset);
    static void SetAnnouncer(Announce announce);

    // Transport: each press works the console and the camera's tape subunit.
    virtual void DoPlay();
    virtual void DoStop();
    virtual void DoFastRewind();
    virtual void DoFastForward();
    // Winds at once, whatever the buttons show (a held button).
    virtual void DoFastForwardNow();
    virtual void DoFastRewindNow();
    virtual void Suspend();
    bool BeginControl();
    const VeskoCameraTransportButton& GetButton(FWDV_TransportConsole::ButtonCode code) const;

    // Import.
    // The tape as a new movie asset, or null when no scene came; throws 1 for no camera or a stop.
    virtual std::unique_ptr<VeskoMediaAssetVideo> ConvertToVideo(CProgressIndicator* progress,
                                                                 bool manualPoll);
    virtual std::unique_ptr<VeskoMediaAssetVideo>
    RunConversion(CProgressIndicator* progress, FWDV_Reader::Receiver* receiver, bool rewindFirst,
                  FWDV_CancelQuery cancelQuery, void* cancelData);
    bool ImportFromCamera(CProgressIndicator* progress, FWDV_Reader::Receiver* receiver, bool rewindFirst,
                          FWDV_CancelQuery cancelQuery, void* cancelData, std::vector<int64_t>& sceneFrames,
                          std::vector<SVideoSegment>& segments, TFSSpec& file);
    std::unique_ptr<VeskoMediaAssetVideo> BuildVideoAsset(const TFSSpec& file,
                                                          std::vector<int64_t> sceneFrames);
    static bool ManualImportPoll(void* asset);
    void RequestStop() { fStopRequested = true; }

    // Frames to import: the duration limit in frames when it is above 4 seconds, else -1.
    int32_t GetImportFrameLimit() const;
    bool GetRewindBeforeDVImport() const { return fRewindBeforeImport; }
    void SetRewindBeforeDVImport(bool rewind) { fRewindBeforeImport = rewind; }
    int32_t GetDVImportDurationLimit() const { return fDurationLimit; }
    void SetDVImportDurationLimit(int32_t seconds) { fDurationLimit = seconds; }
    bool IsPAL() const { return fPAL; }
    bool IsImporting() const { return fImporting; }
    TCFString GetCameraName() const { return fCameraName; }

private:
    void SetButtonsActive(bool active);
    void PressButton(FWDV_TransportConsole::ButtonCode code);
    void WindNow(FWDV_Transport::State state);

    FWDV_Camera* fCamera = nullptr;
    uint32_t fDevice = 0;
    bool fPAL = false;
    bool fImporting = false;
    bool fConverting = false;
    std::atomic<bool> fStopRequested{false};  // set by the window while the import runs
    TCFString fDefaultName;
    TCFString fCameraName;
    int32_t fDurationLimit = 0;
    bool fRewindBeforeImport = true;
    std::unique_ptr<FWDV_Reader> fControlReader;
    std::unique_ptr<FWDV_CameraTransport> fTransport;
    std::unique_ptr<FWDV_TransportConsole> fConsole;
    std::array<VeskoCameraTransportButton, 4> fButtons{
        VeskoCameraTransportButton(FWDV_TransportConsole::kIconRewind),
        VeskoCameraTransportButton(FWDV_TransportConsole::kIconStop),
        VeskoCameraTransportButton(FWDV_TransportConsole::kIconPlay),
        VeskoCameraTransportButton(FWDV_TransportConsole::kIconFastForward)};
};
