#pragma once

#include "export/tracks/CSoundFileExporter.h"

// A media asset's sound into an uncompressed AIFF-C file ('AIFF') or, in its WAVE mode, a WAVE file
// ('WAVE'): 16-bit samples at the sound's own rate and channels. There are no options.
class CAIFFExporter : public CSoundFileExporter {
public:
    CAIFFExporter(IMediaConverterAsset* asset, const VeskoExportSettingsData* settings, bool wave = false);

    VeskoExportSettingsData CopySettings() const override { return {}; }
    bool EditSettings(int32_t* error) override;
    void GetDestInfo(VeskoDestInfo& info) override;

protected:
    std::unique_ptr<CSoundStreamWriter> MakeWriter(CBigFile& file) override;

private:
    bool fWave = false;
};
