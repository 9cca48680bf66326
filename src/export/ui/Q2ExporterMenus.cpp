/*
 * Fills the device and preset popups and carries the chosen preset back into the exporter. A popup
 * row is the position in the exporter or preset list, while the exporter's own indexes start at 1,
 * so conversions add or take 1. Choosing the custom preset can lead straight into
 * DoEditCustomSettings, whose answer decides whether the choice stands.
 */
#include "export/ui/Q2ExporterMenus.h"

#include "core/LException.h"
#include "core/ui/UStandardAlerts.h"
#include "export/device/UQ2Exporter.h"
#include "export/movies/CQTExporter.h"
#include "export/ui/CMovieExportOptionsDialog.h"
#include "platform/Errors.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QWidget>

namespace {

// The alert of a custom preset without settings to change: for an export the hardware encoder would
// make, and for any other.
constexpr int16_t kTurboTitle = 1;
constexpr int16_t kTurboText = 2;
constexpr int16_t kNoSettingsTitle = 3;
constexpr int16_t kNoSettingsText = 4;

}  // namespace

void Q2ExporterMenus::BuildDeviceMenu(QComboBox* popup, bool tivo)
{
    if (!popup)
        return;
    // Clearing and refilling would otherwise send index changes to listeners while the list is
    // half built.
    const QSignalBlocker quiet(popup);
    popup->clear();
    for (const Q2Exporter* exporter : UQ2Exporter::GetExporters(tivo))
        popup->addItem(exporter->GetName(false).Ref());
}

void Q2ExporterMenus::BuildSettingsMenu(const Q2Exporter& exporter, QComboBox* popup)
{
    if (!popup)
        return;
    const QSignalBlocker quiet(popup);
    popup->clear();
    for (const Q2ExporterSettings& preset : exporter.GetPresets())
        popup->addItem(preset.name.Ref());
    const int32_t index = exporter.GetSelectedSettingsIndex();
    // Index 3 selects row 2; 0, for no chosen preset, falls back to row 0.
    popup->setCurrentIndex(index > 0 ? index - 1 : 0);
}

void Q2ExporterMenus::SettingsMenuChanged(Q2Exporter& exporter, QComboBox* popup, QWidget* customButton,
                                          bool allowEdit)
{
    const std::vector<Q2ExporterSettings>& presets = exporter.GetPresets();
    // A missing popup or an empty one gives -1, so the preset stays and only the button is
    // updated.
    const int row = popup ? popup->currentIndex() : -1;
    if (row >= 0 && row < int(presets.size())) {
        // Both must be read before SetSelectedPreset overwrites them: the code brings the preset
        // back, the index the popup's row.
        const uint32_t before = exporter.GetSelectedPreset();
        const int32_t beforeIndex = exporter.GetSelectedSettingsIndex();
        exporter.SetSelectedPreset(presets[size_t(row)].code);
        if (presets[size_t(row)].code == q2::kCustom) {
            // Shown before the dialog opens, so the button is already there while the user edits.
            if (customButton)
                customButton->setVisible(true);
            if (allowEdit && !DoEditCustomSettings(exporter)) {
                exporter.SetSelectedPreset(before);
                const QSignalBlocker quiet(popup);
                popup->setCurrentIndex(beforeIndex > 0 ? beforeIndex - 1 : 0);
            }
        }
    }
    // Reads the exporter again instead of the row, because a refused dialog may have brought back
    // a preset that is not custom.
    if (customButton)
        customButton->setVisible(exporter.GetSelectedPreset() == q2::kCustom);
}

// Edits the settings on a temporary exporter, so the stored ones change only on confirmation. The
// exporter's own dialog is tried first; a false answer with error 0 passes on to the movie dialog,
// or becomes kErrUnimplemented for other formats. Cancelling the movie dialog leaves the error at
// 0, so no alert follows.
bool Q2ExporterMenus::DoEditCustomSettings(Q2Exporter& exporter)
{
    try {
        VeskoMediaAsset* asset = Q2Exporter::GetDummyAsset();
        if (!asset)
            LException::Throw(kErrNilPointer);
        std::unique_ptr<CVeskoExporter> made = exporter.CreateExporter(asset);
        if (!made)
            LException::Throw(kErrNilPointer);
        int32_t error = 0;
        bool confirmed = made->EditSettings(&error);
        // The movie formats' settings are the options dialog of the export panel.
        if (!confirmed && error == 0) {
            if (auto* movie = dynamic_cast<CQTExporter*>(made.get()))
                confirmed = CMovieExportOptionsDialog::RunDialog(*movie);
            else
                error = kErrUnimplemented;
        }
        if (confirmed) {
            // Copied out because the temporary exporter is destroyed on return.
            exporter.SetCustomSettings(made->CopySettings());
            return true;
        }
        // Any other error answers false without an alert.
        if (error == kErrUnimplemented) {
            const bool turbo = made->IsTurboTask();
            UStandardAlerts::StandardAlert(
                0, TCFString(q2::kMoreNamesList, turbo ? kTurboTitle : kNoSettingsTitle),
                TCFString(q2::kMoreNamesList, turbo ? kTurboText : kNoSettingsText), false, nullptr, false, 0,
                nullptr);
        }
    } catch (const LException&) {
        // The earlier custom settings stay.
    }
    return false;
}
