#pragma once

#include "core/types/TFSSpec.h"
#include "media/convert/CVeskoExporter.h"

#include <memory>
#include <string>

class CProgressIndicator;
class VeskoMediaAsset;

// Runs one export: a conversion job decodes the asset's time range and sound, and the exporter's
// thread writes `target`. Throws the failure (-128 when the user stopped it); the target is then
// untouched.
struct UVeskoExportJob {
    // Makes the movie and sound-file exporters known to the factory; safe to call more than once.
    static void InstallExporters();
    static void Run(VeskoMediaAsset& asset, std::unique_ptr<CVeskoExporter> exporter, const TFSSpec& target,
                    CProgressIndicator* progress, int32_t progressBase = 0);
    // An export's format, settings, source and target as the log shows them when it starts.
    static std::string SettingsText(CVeskoExporter& exporter, const TFSSpec& source, const TFSSpec& sound,
                                    const TFSSpec& target);
};
