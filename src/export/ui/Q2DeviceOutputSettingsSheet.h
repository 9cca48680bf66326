#pragma once

#include "core/types/TFSSpec.h"
#include "export/ui/CMediaPreviewExportLauncher.h"
#include "views/dialogs/CNibDialog.h"

#include <cstdint>

class IQ2ExportDocument;
class Q2Exporter;
class QComboBox;

// The sheet in which the user chooses a device export's target, its preset, where the files go and
// the custom preset's settings; it shows the summary of what the export will make and can show 15
// seconds of it made with those settings. OK keeps the choices in the preferences, Cancel brings back
// every choice the sheet changed.
class Q2DeviceOutputSettingsSheet : public CNibDialogDirector, public CMediaPreviewExportLauncherOwner {
public:
    static constexpr uint32_t kDeviceMenu = 0x4465764D;    // 'DevM'
    static constexpr uint32_t kSettingsMenu = 0x5365744D;  // 'SetM'
    static constexpr uint32_t kSettingsEdit = 0x53657443;  // 'SetC'
    static constexpr uint32_t kSaveToMenu = 0x5361764D;    // 'SavM'
    static constexpr uint32_t kSaveToChoose = 0x53617643;  // 'SavC'
    static constexpr uint32_t kOtherText = 0x4F746854;     // 'OthT'
    static constexpr uint32_t kSummary = 0x53756D6D;       // 'Summ'
    static constexpr uint32_t kPreview = 0x50525657;       // 'PRVW'
    static constexpr uint32_t kOK = 0x6F6B2020;            // 'ok  '
    static constexpr uint32_t kCancel = 0x6E6F7421;        // 'not!'
    // The save-to menu's items in order: 1 the music library, 2 the videos folder, 3 the Desktop, 4
    // another folder.
    static constexpr uint32_t kSaveToCodes[4] = {0x6954756E, 0x4D6F7669, 0x4465736B, 0x4F746865};
    // How long the preview is, in 90 kHz ticks.
    static constexpr int64_t kPreviewTicks = 1350000;

    // Runs the sheet on `window` (the document's when null); true when the user confirmed it.
    static bool RunQ2DeviceOutputSettingsSheet(IQ2ExportDocument& document, QWidget* window,
                                               bool exportButton, bool tivo);
    // Makes the device export run this sheet; the program calls it at start-up.
    static void Install();
    // The sheet now up, if any (for tests).
    static Q2DeviceOutputSettingsSheet* GetCurrent() { return sCurrent; }

    Q2DeviceOutputSettingsSheet(IQ2ExportDocument& document, QWidget* window, bool exportButton, bool tivo);
    ~Q2DeviceOutputSettingsSheet() override;
    void IQ2DeviceOutputSettingsSheet();

    int32_t ProcessHICommand(uint32_t command) override;
    void SelectedDeviceChanged();
    void SelectedSettingsChanged(bool allowEdit);
    void DoSettingsChangeOther();
    void SelectedSaveToChanged();
    void DoSaveToChangeOther();
    void SaveToOtherTargetChanged();
    void SetupSaveToMenu();
    void UpdateSummary();
    void DoExportPreview();

    void MediaPreviewExportLauncherLaunched(CMediaPreviewExportLauncher* launcher) override;
    void MediaPreviewExportLauncherFinished(CMediaPreviewExportLauncher* launcher,
                                            const TFSSpec& file) override;
    void GetMediaPreviewExportLauncherStartEndRects(QRect& start, QRect& end) override;

    bool HasPreviewFile() const { return fHasPreviewFile; }
    const TFSSpec& GetPreviewFile() const { return fPreviewFile; }
    QWidget* View(uint32_t code) const;
    QComboBox* Popup(uint32_t code) const;

private:
    Q2Exporter* Exporter() const;
    void DeletePreviewFile();
    bool IsVisible() const;

    IQ2ExportDocument& fDocument;
    QWidget* fParentWindow;
    bool fExportButton;
    bool fTivo;
    bool fOtherRowShown = true;
    bool fHasPreviewFile = false;
    TFSSpec fPreviewFile;
    static inline Q2DeviceOutputSettingsSheet* sCurrent = nullptr;
};
