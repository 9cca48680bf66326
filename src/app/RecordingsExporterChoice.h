#pragma once

// Gives the preferences window its choice of the device that recordings from a video recorder are
// exported for: the recordings' list of device targets and their settings sheet. The program installs
// it at start-up.
void InstallRecordingsExporterChoice();
