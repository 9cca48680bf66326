#pragma once

#include "export/tracks/CAudioEncoderSettings.h"
#include "export/tracks/CTrackExporter.h"
#include "export/tracks/CTrackSampleSource.h"

#include <cstdint>

// Encodes a track into a FLAC file with libFLAC's stream encoder, tagged with the CD-Text title,
// performer and album. Writes, seeks and tells go to the output file, whose errors end the export.
class CFLACTrackExporter : public CTrackExporter {
public:
    CFLACTrackExporter(TrackExportFormat format, const TFSSpec& target);
    ~CFLACTrackExporter() override;

    bool EditSettings(CDisc* disc, CTrack* track) override;
    TCFString GetDescription() override;
    TCFString GetSuffixedName(const TCFString& baseName) override;

    CFLACSettings& GetSettings() { return fSettings; }
    // Takes the rate and channels of the settings (0: 44,100 Hz and stereo).
    void AdoptSettings();
    TrackPCMFormat GetUserSettings() const;

protected:
    void ExportTrack() override;

private:
    CFLACSettings fSettings;
    int32_t fSampleRate = 44100;
    int32_t fChannels = 2;
};
