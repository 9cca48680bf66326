/*
 * Connects the video-disc project to CMPEG4Exporter through an adapter that picks the container
 * and runs one copy per call. Install hands the project a raw pointer and keeps the ownership in a
 * static, so the adapter lives on after the call.
 */
#include "export/recordings/RecordingExporters.h"

#include "core/CProgressIndicator.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "export/movies/VeskoExportSettings.h"
#include "export/recordings/CMPEG4Exporter.h"
#include "videodisc/VeskoMediaAssetMPEG.h"

#include <memory>
#include <utility>

namespace {

class RecordingCopier : public VeskoMediaAssetMPEG::TransportStreamExporter {
public:
    explicit RecordingCopier(std::function<bool()> useAVIContainer) : fUseAVI(std::move(useAVIContainer)) {}

    bool UseAVIContainer() const override
    {
        // An empty function means no override, so the setting is read afresh at each call.
        return fUseAVI ? fUseAVI() : VeskoExportSettings::GetUseAVIContainer();
    }

    void Export(const TFSSpec& source, const TCFString& title, bool avi, const TFSSpec& destination,
                CProgressIndicator* progress, int32_t start, int32_t range) override
    {
        // Each export gets its own exporter, so no abort or progress state carries over to the
        // next one.
        CMPEG4Exporter exporter(source, title, nullptr, CMPEG4Exporter::FromExportSettings(avi));
        exporter.SetProgressIndicator(progress, start, range);
        exporter.DoExport(destination);
    }

private:
    std::function<bool()> fUseAVI;
};

}  // namespace

void RecordingExporters::Install(std::function<bool()> useAVIContainer)
{
    static std::unique_ptr<RecordingCopier> installed;
    auto copier = std::make_unique<RecordingCopier>(std::move(useAVIContainer));
    VeskoMediaAssetMPEG::SetTransportStreamExporter(copier.get());
    // The one installed before goes only once the project no longer points at it.
    installed = std::move(copier);
}
