#pragma once

#include "export/tracks/CAudioEncoderSettings.h"
#include "export/tracks/CEncodedTrackExporter.h"

#include <cstdint>

// Encodes a track into a FLAC file with libFLAC's stream encoder, tagged with the CD-Text title,
// performer and album. Writes, seeks and tells go to the output file, whose errors end the export.
class CFLACTrackExporter : public CEncodedTrackExporter<CFLACSettings> {
public:
    CFLACTrackExporter(TrackExportFormat format, const TFSSpec& target);
    ~CFLACTrackExporter() override;

    TCFString GetDescription() override;
    TCFString GetSuffixedName(const TCFString& baseName) override;

protected:
    void ExportTrack() override;
};
