#pragma once

#include "export/tracks/CAudioEncoderSettings.h"
#include "export/tracks/CSoundFileExporter.h"

// A media asset's sound into a FLAC file ('flac').
class CFlacExporter : public CSoundFileExporter {
public:
    // `settings`, when given, is a settings container of this format; -50 for an asset without sound.
    CFlacExporter(IMediaConverterAsset* asset, const VeskoExportSettingsData* settings);
    ~CFlacExporter() override;

    VeskoExportSettingsData CopySettings() const override;
    bool EditSettings(int32_t* error) override;
    void GetDestInfo(VeskoDestInfo& info) override;

    CFLACSettings& GetSettings() { return fSettings; }

protected:
    std::unique_ptr<CSoundStreamWriter> MakeWriter(CBigFile& file) override;

private:
    CFLACSettings fSettings;
};
