#pragma once

#include "export/tracks/CAudioEncoderSettings.h"
#include "export/tracks/CSoundFileExporter.h"

// A media asset's sound into an Ogg Vorbis file ('oggv').
class COggVorbisExporter : public CSoundFileExporter {
public:
    // `settings`, when given, is a settings container of this format; -50 for an asset without sound.
    COggVorbisExporter(IMediaConverterAsset* asset, const VeskoExportSettingsData* settings);
    ~COggVorbisExporter() override;

    VeskoExportSettingsData CopySettings() const override;
    bool EditSettings(int32_t* error) override;
    void GetDestInfo(VeskoDestInfo& info) override;

    COggVorbisSettings& GetSettings() { return fSettings; }

protected:
    std::unique_ptr<CSoundStreamWriter> MakeWriter(CBigFile& file) override;

private:
    COggVorbisSettings fSettings;
};
