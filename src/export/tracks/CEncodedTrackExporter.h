#pragma once

#include "export/tracks/CTrackExporter.h"
#include "export/tracks/CTrackSampleSource.h"

#include <cstdint>

// The part of the Ogg Vorbis and FLAC track exporters that is the same for both: their encoder settings,
// the options dialog that edits them, and the rate and channels the track is brought to.
template <class Settings>
class CEncodedTrackExporter : public CTrackExporter {
public:
    using Dialog = bool (*)(Settings& settings);

    CEncodedTrackExporter(TrackExportFormat format, const TFSSpec& target, Dialog dialog)
        : CTrackExporter(format, target), fSettings(format), fDialog(dialog)
    {
    }

    // The options dialog; confirmed settings are saved for the next export and taken at once.
    bool EditSettings(CDisc*, CTrack*) override
    {
        if (!fDialog(fSettings))
            return false;
        fSettings.SaveToPrefs();
        AdoptSettings();
        return true;
    }

    Settings& GetSettings() { return fSettings; }
    // Takes the rate and channels of the settings (0: 44,100 Hz and stereo).
    void AdoptSettings()
    {
        fSampleRate = fSettings.sampleRate > 0 ? fSettings.sampleRate : kTrackSourceFormat.rate;
        fChannels = fSettings.channels > 0 ? fSettings.channels : kTrackSourceFormat.channels;
    }
    // 16-bit samples in the machine's byte order, as the encoders take them.
    TrackPCMFormat GetUserSettings() const
    {
        TrackPCMFormat format;
        format.rate = fSampleRate;
        format.channels = fChannels;
        return format;
    }

protected:
    Settings fSettings;
    int32_t fSampleRate = kTrackSourceFormat.rate;
    int32_t fChannels = kTrackSourceFormat.channels;

private:
    Dialog fDialog = nullptr;
};
