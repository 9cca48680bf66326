#pragma once

#include "export/device/Q2Exporter.h"

class QComboBox;
class QWidget;

// The device export's menus and its custom preset's settings: the windows' side of the device targets.
namespace Q2ExporterMenus {

// The targets of the list by name; the selection is left to the caller.
void BuildDeviceMenu(QComboBox* popup, bool tivo);
// The target's presets by name, the chosen one selected (the first when none is).
void BuildSettingsMenu(const Q2Exporter& exporter, QComboBox* popup);
// The preset the menu shows becomes the chosen one. The custom preset, with `allowEdit`, asks for its
// settings at once, and a refusal brings the earlier preset back. The custom button shows exactly for
// the custom preset.
void SettingsMenuChanged(Q2Exporter& exporter, QComboBox* popup, QWidget* customButton, bool allowEdit);
// The custom preset's settings in the exporter's own dialog, on the stand-in item; true when the user
// confirmed them. A format without settings to change says so in an alert and answers false.
bool DoEditCustomSettings(Q2Exporter& exporter);

}  // namespace Q2ExporterMenus
