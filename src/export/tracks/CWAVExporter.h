#pragma once

#include "export/tracks/CAIFFExporter.h"

// A media asset's sound into a WAVE file: the AIFF exporter in its WAVE mode.
class CWAVExporter : public CAIFFExporter {
public:
    CWAVExporter(IMediaConverterAsset* asset, const VeskoExportSettingsData* settings)
        : CAIFFExporter(asset, settings, true)
    {
    }
};
