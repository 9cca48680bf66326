#pragma once

#include "export/tracks/CAIFFTrackExporter.h"

// The AIFF exporter in WAVE form: little-endian samples, 8-bit ones unsigned, and the WAVE header.
class CWAVTrackExporter : public CAIFFTrackExporter {
public:
    CWAVTrackExporter(TrackExportFormat format, const TFSSpec& target) : CAIFFTrackExporter(format, target) {}
};
