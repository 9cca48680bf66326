#pragma once

#include "export/tracks/CTrackExporter.h"

#include <cstdint>

// Encodes a track to AAC or Apple Lossless in an MPEG-4 audio file ('M4A ' brand, the movie atom in
// front of the media data), tagged with the CD-Text title, performer and album. The codec library's
// muxer writes the file aside, and the file takes the target's name only when it is a whole M4A file
// and tagged, so a failed encoding, conversion or tagging leaves no file and reports the failure.
class CQTTrackExporter : public CTrackExporter {
public:
    // 'aac ', 'pTun', 'PSPA' and 'alac'; -50 for any other code.
    CQTTrackExporter(TrackExportFormat format, const TFSSpec& target);
    ~CQTTrackExporter() override;

    // False when the codec library has no encoder or muxer for the kind.
    bool CheckAvailability() override;
    TCFString GetDescription() override;

    bool IsLossless() const;

protected:
    void ExportTrack() override;
    void FinishOutput(const TFSSpec& written) override;

private:
    int32_t fBitRate = 128000;
};

class CAACTrackExporter : public CQTTrackExporter {
public:
    using CQTTrackExporter::CQTTrackExporter;
    // ".mp4" for the handheld kind, else ".m4a".
    TCFString GetSuffixedName(const TCFString& baseName) override;
};

class CAppleLosslessTrackExporter : public CQTTrackExporter {
public:
    using CQTTrackExporter::CQTTrackExporter;
    TCFString GetSuffixedName(const TCFString& baseName) override;
};
