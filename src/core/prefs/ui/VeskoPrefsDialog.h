#pragma once

#include "core/prefs/ui/CSetPasswordDialog.h"
#include "core/prefs/ui/ZivaCommonPrefsDialog.h"
#include "core/types/LListener.h"

#include <array>
#include <cstdint>
#include <vector>

// The preferences window of the burning application. Every control writes its setting at once;
// closing the window keeps what was set.
class VeskoPrefsDialog : public ZivaCommonPrefsDialog, public CSetPasswordDialogTarget, public LListener {
public:
    // Seconds of the preview pop-ups, item n at index n - 1.
    static constexpr std::array<int16_t, 10> kPreviewSeconds = {1, 2, 3, 4, 5, 6, 8, 10, 15, 20};
    // The message of a changed list of sound output devices.
    static constexpr int32_t kDeviceListChanged = 0x7343684C;  // 'sChL'
    static constexpr int32_t kShowLegacyCommand = 24908;
    static constexpr int32_t kShowHiddenCommand = 24909;
    static constexpr int16_t kStringsID = 8117;
    static constexpr int16_t kTitleIndex = 111;
    static constexpr int16_t kPromptStringsID = 8101;
    static constexpr int16_t kPasswordPromptIndex = 72;
    static constexpr uint32_t kSharingTag = 0x54696E64;  // 'Tind'

    // A sound output device as the pop-up lists it.
    struct SoundDevice {
        TCFString name;
        TCFString uid;
    };
    // What the window needs of the features above it: the completion sound, the burning documents and
    // the sound output devices. The application installs its own; until then there is no completion
    // sound and no burning document, and the only device is the system's default.
    class Services {
    public:
        virtual ~Services() = default;
        // 0, or kErrUnimplemented where there is no sound to play.
        virtual int32_t PlayCompletionSound();
        virtual void SendCommandToEachBurnDocument(int32_t command);
        // The devices after the system default, which is always item 1.
        virtual std::vector<SoundDevice> SoundOutputDevices();
        // Device 0 is the system default; 0 or the error.
        virtual int32_t SetSoundOutputDevice(size_t device);
    };
    static Services* SetServices(Services* services);
    static Services& GetServices();

    // The file manager's entry: whether it is installed, and installing or removing it. A failure
    // plays the alert sound and nothing else; `note`, when given, shows whether a restart is needed.
    static bool ContextualMenuPluginIsInstalled();
    static void SetContextualMenuPluginIsInstalled(bool install, const CHIView& note);

    // The item of the largest entry of kPreviewSeconds not above `seconds`; 1 below the second entry.
    static int16_t PreviewItemForSeconds(int32_t seconds);
    // The pause shown in whole seconds, and seconds stored as frames at 75 a second.
    static int32_t PauseSeconds(int32_t frames);
    static int32_t PauseFrames(double seconds);
    // The file system that stays when legacy formats are hidden: 1 becomes 3, 2 becomes 4.
    static uint8_t FileSystemWithoutLegacy(uint8_t type);

    VeskoPrefsDialog();
    ~VeskoPrefsDialog() override;

    void IPrefsDialog();
    int32_t ProcessHICommand(uint32_t command) override;
    void HandleVeskoGUINotification(int32_t flags) override;
    void ListenToMessage(int32_t message, void* param) override;
    void PasswordChanged(const TCFString& password, void* tag, bool cancelled) override;
    bool Close(bool quitting) override;
    void RemoveDirector(CDirector* director) override;

    void UpdateTindrelwaveControls();
    void UpdateAudioDevicePopup();
    // The open password sheet, null when none is.
    CSetPasswordDialog* GetPasswordSheet() const { return fPasswordSheet; }

private:
    int32_t HandleCommand(uint32_t command);
    void SetUpControls();
    void ConnectPopups();
    void AskTindrelwavePassword();
    void ShowLegacyFormats(bool on);
    bool IsChecked(uint32_t signature) const;
    CHIView View(uint32_t signature) const;

    CHIView fSaveAtQuit;
    CHIView fPlugin;
    CHIView fRestartNote;
    CHIView fSharingOnTitle;
    CHIView fSharingOffTitle;
    CHIView fSharingOnText;
    CHIView fSharingOffText;
    CHIView fSharingOn;
    CHIView fSharingOff;
    CHIView fSetPassword;
    CHIView fRequiresPassword;
    CHIView fAutoUpdate;
    CHIView fPromptEmptying;
    CHIView fPromptExtension;
    CHIView fAdvancedMastering;
    CHIView fAudioOutput;
    CHIView fPause;
    std::vector<SoundDevice> fDevices;
    CSetPasswordDialog* fPasswordSheet = nullptr;
};
