#pragma once

#include "app/MediaEngineServices.h"
#include "audio/items/ui/CSoundItemFileFinder.h"
#include "audio/player/USound.h"
#include "audio/sources/UGreatestHits.h"
#include "core/CProgressIndicator.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/prefs/PrefRecord.h"
#include "core/prefs/ui/CVeskoPrefsDLOG.h"
#include "core/prefs/ui/VeskoPrefsDialog.h"
#include "dvdcopy/QuilvarAlerts.h"
#include "recording/devices/UDevices.h"

#include <memory>
#include <vector>

// What the lower layers ask of the window layer: the copy's messages and folder choices, and the
// device layer's messages. The application installs them for its run and takes them back at its end.
class CAppAlerts : public IQuilvarAlerts, public CDeviceMessenger {
public:
    void PostMessage(int16_t list, int16_t index, const QuilvarParams& params) override;
    void PostFailure(int16_t list, int16_t index, const QuilvarParams& params, int32_t code) override;
    // As the error alert of any failure: the sentence, the number when it needs one, the place under
    // its details.
    void PostFailureAt(int16_t list, int16_t index, const QuilvarParams& params, int32_t code,
                       const std::string& place) override;
    int16_t PresentAlert(int16_t alertID, int16_t cancelItem, const QuilvarParams& params) override;
    // The window's own save and write paths hand the build their progress sheet; a build asked for
    // without one runs without a picture of its progress.
    std::unique_ptr<CProgressIndicator> MakeProgressSheet() override { return nullptr; }
    // Asked on the main thread, also for a worker, which waits for the answer.
    bool ChooseFolder(const TCFString& prompt, TFSSpec& folder) override;

    void ShowDeviceMessage(int16_t listID, int16_t index, int32_t error) override;
};

// What the settings ask of the windows: changes go to the main window and the burn documents.
class CAppPrefsServices : public CVeskoPrefs::Services {
public:
    void UpdateGUI(int32_t flags) override;
    void SendCommandToEachBurnDocument(int32_t command) override;
    bool GetUsableScreenArea(Rect& area) override;
    // The dithered-audio setting switches the dither of every 16-bit quantizer.
    void SetDitheringActive(bool active) override;
    // The media engine encodes AC-3 itself, so DVD sound can always be AC-3.
    bool IsAC3EncoderAvailable() override { return true; }
    // The folder the exports go to while the user chose none: the settings name it, so that the
    // descriptions written beside the exports there are read back.
    int32_t GetDefaultConvertedItemsFolder(int16_t volume, TFSSpec& folder) override;
};

// What the settings window asks of the features above it: the completion sound, the burn documents and
// the sound output devices.
class CAppPrefsDialogServices : public VeskoPrefsDialog::Services {
public:
    int32_t PlayCompletionSound() override;
    void SendCommandToEachBurnDocument(int32_t command) override;
    std::vector<VeskoPrefsDialog::SoundDevice> SoundOutputDevices() override;
    int32_t SetSoundOutputDevice(size_t device) override;

private:
    // The devices as last listed, which the pop-up's items count.
    USound::Menu fDevices;
};

// What the settings dialog asks of the audio side: the drives of the CD pool and their test of digital
// audio extraction.
class CAppPrefsDLOGServices : public CVeskoPrefsDLOG::Services {
public:
    std::vector<tCDDriverIdentification> Drives() override;
    std::vector<TCFString> DriveNames() override;
    int32_t TestAudioExtraction(const tCDDriverIdentification& drive) override;
};

// What a question for an audio CD needs of the write in progress: whether the main document writes,
// for real, and the confirmation of stopping it.
class CAppWriteInProgress : public IWriteInProgress {
public:
    bool MainIsWriting() override;
    bool ReallyWriting() override;
    // The recorders do not tell their drive: no drive counts as the recorder's.
    TDriver GetRecorderDriver() override;
    bool ConfirmCancelWrite() override;
};

// Installs the services for as long as it lives, and puts back what was there before. The main
// document is the one that hears the windows' notifications first.
class StAppServices {
public:
    StAppServices();
    ~StAppServices();
    StAppServices(const StAppServices&) = delete;
    StAppServices& operator=(const StAppServices&) = delete;

private:
    CAppAlerts fAlerts;
    CAppPrefsServices fPrefsServices;
    CAppPrefsDialogServices fPrefsDialogServices;
    CAppPrefsDLOGServices fPrefsDLOGServices;
    CAppWriteInProgress fWriteInProgress;
    // Sound files that moved while their project was closed are looked for, and asked about.
    CSoundItemFileFinder fFileFinder;
    StMediaEngineServices fMediaEngine;
    IQuilvarAlerts* fPreviousAlerts = nullptr;
    CDeviceMessenger* fPreviousMessenger = nullptr;
    VeskoPrefsDialog::Services* fPreviousPrefsDialogServices = nullptr;
    CVeskoPrefsDLOG::Services* fPreviousPrefsDLOGServices = nullptr;
    IWriteInProgress* fPreviousWriteInProgress = nullptr;
    ISoundItemFileFinder* fPreviousFileFinder = nullptr;
};
