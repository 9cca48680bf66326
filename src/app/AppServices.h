#pragma once

#include "core/CProgressIndicator.h"
#include "core/prefs/CVeskoPrefs.h"
#include "dvdcopy/QuilvarAlerts.h"
#include "recording/devices/UDevices.h"

#include <memory>

// What the lower layers ask of the window layer: the copy's messages and folder choices, and the
// device layer's messages. The application installs them for its run and takes them back at its end.
class CAppAlerts : public IQuilvarAlerts, public CDeviceMessenger {
public:
    void PostMessage(int16_t list, int16_t index, const QuilvarParams& params) override;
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
    IQuilvarAlerts* fPreviousAlerts = nullptr;
    CDeviceMessenger* fPreviousMessenger = nullptr;
};
