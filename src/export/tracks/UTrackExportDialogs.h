#pragma once

class CFLACSettings;
class COggVorbisSettings;

// The settings dialogs of the exporters, which the window library provides: the exporters have no
// windows of their own. Without a provider there is nothing to edit and the dialogs answer false.
namespace UTrackExportDialogs {

struct Provider {
    bool (*runOggVorbis)(COggVorbisSettings& settings) = nullptr;
    bool (*runFLAC)(CFLACSettings& settings) = nullptr;
};

void SetProvider(const Provider& provider);
// True when the user confirmed; the settings change only then.
bool RunOggVorbisSettings(COggVorbisSettings& settings);
bool RunFLACSettings(CFLACSettings& settings);

}  // namespace UTrackExportDialogs
