#pragma once

#include "export/tracks/CAudioEncoderSettings.h"
#include "views/dialogs/CNibDialog.h"

#include <cstdint>

class QWidget;

// The shared parts of the two encoder dialogs: the rate and channel menus, and controls found by id.
class CAudioEncoderSettingsDialog : public CNibDialogDirector {
public:
    static constexpr char kNibFile[] = "AudioSettings";
    static constexpr uint32_t kSampleRateMenu = uint32_t(platform::FourCharCode("SmpR"));
    static constexpr uint32_t kChannelsMenu = uint32_t(platform::FourCharCode("Chnl"));

    // The menu item that shows a value: the first whose value it is, else item 1.
    static int32_t SampleRateItem(int32_t rate);
    static int32_t ChannelsItem(int32_t channels);

    QWidget* Control(uint32_t code) const;

protected:
    // Makes the dialog from its nib and connects the menus; the subclass connects its own controls.
    void Make(const char* windowName);
    void InitializeSoundMenus(int32_t rate, int32_t channels);
    // Sliders report while they are dragged, menus when an item is chosen.
    void TrackSlider(uint32_t code);
    void TrackMenu(uint32_t code);
    void SetSlider(uint32_t code, int32_t value);
    void SetText(uint32_t code, const TCFString& text);
    // 'SmpR' and 'Chnl': the item's value; other items change nothing.
    void ProcessSoundMenu(uint32_t command, int32_t item, int32_t& rate, int32_t& channels);
    virtual void ProcessCommand(uint32_t command, int32_t value) = 0;
};

// Edits the Ogg Vorbis settings: variable bit rate by quality, or managed bit rate with a nominal and a
// maximum rate (the maximum never below the nominal), and the output's rate and channels.
class COggVorbisSettingsDialog : public CAudioEncoderSettingsDialog {
public:
    static constexpr char kWindowName[] = "OggVorbisSettings";
    static constexpr uint32_t kModeGroup = uint32_t(platform::FourCharCode("OVmn"));
    static constexpr uint32_t kQualitySlider = uint32_t(platform::FourCharCode("OVqS"));
    static constexpr uint32_t kQualityText = uint32_t(platform::FourCharCode("OVqT"));
    static constexpr uint32_t kNominalSlider = uint32_t(platform::FourCharCode("OVnS"));
    static constexpr uint32_t kNominalText = uint32_t(platform::FourCharCode("OVnT"));
    static constexpr uint32_t kMaximumSlider = uint32_t(platform::FourCharCode("OVmS"));
    static constexpr uint32_t kMaximumText = uint32_t(platform::FourCharCode("OVmT"));
    static constexpr uint32_t kQualityGroup = uint32_t(platform::FourCharCode("ssVC"));
    static constexpr uint32_t kBitRateGroup = uint32_t(platform::FourCharCode("ssMC"));

    // True, with every field copied back, when the user confirmed; else the settings stay.
    static bool RunDialog(COggVorbisSettings& settings);

    explicit COggVorbisSettingsDialog(const COggVorbisSettings& settings);
    // Makes the window and shows the settings in it.
    void Initialize();
    void ProcessCommand(uint32_t command, int32_t value) override;
    const COggVorbisSettings& GetSettings() const { return fSettings; }

private:
    void ManagedChanged();
    void UpdateQualityText();

    COggVorbisSettings fSettings;
};

// Edits the FLAC compression level and the output's rate and channels.
class CFLACSettingsDialog : public CAudioEncoderSettingsDialog {
public:
    static constexpr char kWindowName[] = "FLACSettings";
    static constexpr uint32_t kLevelSlider = uint32_t(platform::FourCharCode("FLcS"));
    static constexpr uint32_t kLevelText = uint32_t(platform::FourCharCode("FLcT"));

    static bool RunDialog(CFLACSettings& settings);

    explicit CFLACSettingsDialog(const CFLACSettings& settings);
    void Initialize();
    void ProcessCommand(uint32_t command, int32_t value) override;
    const CFLACSettings& GetSettings() const { return fSettings; }

private:
    void UpdateCompressionText();

    CFLACSettings fSettings;
};
