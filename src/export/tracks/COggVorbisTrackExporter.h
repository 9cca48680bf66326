#pragma once

#include "export/tracks/CAudioEncoderSettings.h"
#include "export/tracks/CTrackExporter.h"
#include "export/tracks/CTrackSampleSource.h"

#include <cstdint>

// Encodes a track into an Ogg Vorbis file with libvorbis and libogg, tagged with the CD-Text title,
// performer and album.
class COggVorbisTrackExporter : public CTrackExporter {
public:
    COggVorbisTrackExporter(TrackExportFormat format, const TFSSpec& target);
    ~COggVorbisTrackExporter() override;

    bool EditSettings(CDisc* disc, CTrack* track) override;
    TCFString GetDescription() override;
    TCFString GetSuffixedName(const TCFString& baseName) override;

    COggVorbisSettings& GetSettings() { return fSettings; }
    // Takes the rate and channels of the settings (0: 44,100 Hz and stereo).
    void AdoptSettings();
    TrackPCMFormat GetUserSettings() const;

protected:
    void ExportTrack() override;

private:
    COggVorbisSettings fSettings;
    int32_t fSampleRate = 44100;
    int32_t fChannels = 2;
};
