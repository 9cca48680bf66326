#pragma once

#include "export/tracks/CAudioEncoderSettings.h"
#include "export/tracks/CEncodedTrackExporter.h"

#include <cstdint>

// Encodes a track into an Ogg Vorbis file with libvorbis and libogg, tagged with the CD-Text title,
// performer and album.
class COggVorbisTrackExporter : public CEncodedTrackExporter<COggVorbisSettings> {
public:
    COggVorbisTrackExporter(TrackExportFormat format, const TFSSpec& target);
    ~COggVorbisTrackExporter() override;

    TCFString GetDescription() override;
    TCFString GetSuffixedName(const TCFString& baseName) override;

protected:
    void ExportTrack() override;
};
