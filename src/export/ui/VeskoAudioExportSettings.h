#pragma once

#include "core/types/TCFString.h"
#include "export/tracks/CTrackExporter.h"
#include "platform/windowing/Choosers.h"

#include <QPointer>

#include <array>
#include <cstdint>
#include <memory>

class CDisc;
class CTrack;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The export-track command's panel: the formats it offers, the names it proposes, and the save panel
// (one track) or folder panel (several) with a custom area for the format, its options and a summary.
namespace VeskoAudioExportSettings {

struct FormatRow {
    int16_t nameItem = 0;  // in string list 8127; 0 for the separator
    TrackExportFormat code = 0;
    uint32_t fileType = 0;
    const char* extension = "";
    bool hasOptions = false;
};

extern const std::array<FormatRow, 11> kAudioExportFormats;

// The row of a code, or -1.
int32_t RowOfFormat(TrackExportFormat format);
// The extension of the code's row; ".aif" for a code no row has.
TCFString GetExtensionForFormat(TrackExportFormat format);
// The track's name as a file name without a media extension ("Song.mp3" gives "Song", "Song.live"
// stays): one component, whatever the title holds.
TCFString GetDefaultBaseName(CTrack* track);
// Runs the panel and answers the exporter of the chosen format with its target set; throws the silent
// code 1 when the user cancels.
std::unique_ptr<CTrackExporter> NavSelectExport(CDisc* disc, CTrack* track, bool chooseFolder);

}  // namespace VeskoAudioExportSettings

// The custom area of the panel. Each change of the format makes a new exporter, so that its options and
// summary are the format's; the last one goes to the panel's caller.
class TrackExportCustomHandler : public CNavEventHandler {
public:
    static constexpr char kNibFile[] = "Vesko";
    static constexpr char kCustomView[] = "CustomExport";

    TrackExportCustomHandler(CDisc* disc, CTrack* track, TrackExportFormat format, bool launch);
    ~TrackExportCustomHandler() override;

    QWidget* MakeCustomArea(QWidget* parent) override;

    TrackExportFormat GetFormat() const { return fFormat; }
    bool GetLaunch() const { return fLaunch; }
    CTrackExporter* GetExporter() const { return fExporter.get(); }
    std::unique_ptr<CTrackExporter> TakeExporter() { return std::move(fExporter); }

    // What the controls do; public so that a test can drive the area without a chooser.
    void SelectMenuItem(int32_t item);
    void DoFormatChanged();
    void DoOptions();
    void DoDescriptionsChanged();

private:
    void BuildFormatsMenu();
    void UpdateSaveName(const TCFString& extension);

    CDisc* fDisc = nullptr;
    CTrack* fTrack = nullptr;
    TrackExportFormat fFormat = 0;
    bool fLaunch = false;
    std::unique_ptr<CTrackExporter> fExporter;
    QPointer<QWidget> fArea;
    QPointer<QComboBox> fMenu;
    QPointer<QPushButton> fOptions;
    QPointer<QLabel> fDescription;
    QPointer<QCheckBox> fLaunchBox;
    QPointer<QLabel> fWarning;
    QPointer<QWidget> fChooser;
};
