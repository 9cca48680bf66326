#pragma once

#include "core/prefs/ui/ZivaCommonPrefsDialog.h"
#include "core/types/UHFS.h"

#include <array>
#include <cstdint>
#include <vector>

// The copy program's preferences window: where the copy's temporary files go, what a partial copy
// takes by default, the update check, and a few settings shared with the burning side. Every control
// writes its setting at once; there is no OK or Cancel, and closing keeps what was set.
class CQuilvarPrefsDialog : public ZivaCommonPrefsDialog {
public:
    static constexpr int16_t kStringsID = 8190;
    enum : int16_t { kVolumeItemIndex = 1, kNoExporterIndex = 2, kTitleIndex = 3 };

    // The control signatures, each also the command its control sends.
    static constexpr uint32_t kScratchPopup = 0x54656D70;    // 'Temp'
    static constexpr uint32_t kAutoUpdate = 0x41757443;      // 'AutC'
    static constexpr uint32_t kIncludeExtras = 0x69457874;   // 'iExt'
    static constexpr uint32_t kIncludeAudio = 0x69417564;    // 'iAud'
    static constexpr uint32_t kIncludeSubs = 0x69537562;     // 'iSub'
    static constexpr uint32_t kPlugin = 0x4D6E7443;          // 'MntC'
    static constexpr uint32_t kPlayBing = 0x426E6743;        // 'BngC'
    static constexpr uint32_t kChapterPopup = 0x4D41524B;    // 'MARK'
    static constexpr uint32_t kTurbo = 0x54323634;           // 'T264'
    static constexpr uint32_t kSystemH264 = 0x51543236;      // 'QT26', optional in the window
    static constexpr uint32_t kExporterText = 0x54697654;    // 'TivT'
    static constexpr uint32_t kExporterButton = 0x54697642;  // 'TivB'

    // The chapter interval of each item of the 'MARK' pop-up, item n at index n - 1: none, at the
    // movie's own scene markers, then every so many minutes.
    static constexpr std::array<int32_t, 7> kChapterMinutes = {-1, 0, 1, 5, 10, 15, 30};
    // The item of a stored interval: its own, else the largest interval below it; item 1 for none.
    static int16_t ChapterMinutesToMenuItem(int32_t minutes);
    // 0 (the scene markers) for an item outside 1 to 7.
    static int32_t MenuItemToChapterMinutes(int32_t item);

    // The exporter that recordings from a digital video recorder go to by default. Exporting to
    // devices is a feature above this folder; until it installs itself, there is no exporter and
    // choosing one answers kErrUnimplemented.
    class Exporters {
    public:
        virtual ~Exporters() = default;
        // Empty when none is chosen.
        virtual TCFString SelectedRecordingExporterName();
        // Runs the exporter's settings sheet on `window`; true when the user chose one.
        virtual int32_t ChooseRecordingExporter(QWidget* window, bool& chosen);
        // The export settings follow the encoder preference.
        virtual void SetUseSystemEncoder(bool useSystem);
    };
    // Not owned; null puts back the built-in one. Answers the one before (null for the built-in).
    static Exporters* SetExporters(Exporters* exporters);
    static Exporters& GetExporters();

    // Opens the one window, or brings it to the front.
    static CQuilvarPrefsDialog* ShowQuilvarPrefsDialog();

    CQuilvarPrefsDialog();
    ~CQuilvarPrefsDialog() override;

    // Called by ShowPrefsDialog: makes the window from nib "Quilvar", window "Preferences", and sets
    // each control from its setting.
    void IPrefsDialog();
    int32_t ProcessHICommand(uint32_t command) override;

    virtual void DoRecordingsExporterChange();
    virtual void RecordingsExporterChanged();

    // The volumes the scratch pop-up lists from its third item on.
    const std::vector<tVolume>& GetVolumes() const { return fVolumes; }

private:
    int32_t HandleCommand(uint32_t command);
    void BuildVolumesPopup();
    CHIView View(uint32_t signature, bool required = false) const;

    CHIView fScratchPopup;
    std::vector<tVolume> fVolumes;
};
