#include "export/movies/UVeskoExportJob.h"

#include "core/LException.h"
#include "export/divx/CDivXExporter.h"
#include "export/movies/CQTExporter.h"
#include "export/tracks/CSoundFileExporter.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "videodisc/VeskoMediaAsset.h"

#include <mutex>

void UVeskoExportJob::InstallExporters()
{
    static std::once_flag once;
    std::call_once(once, [] {
        CQTExporter::Register();
        CSoundFileExporter::Register();
        CDivXExporter::Register();
    });
}

void UVeskoExportJob::Run(VeskoMediaAsset& asset, std::unique_ptr<CVeskoExporter> exporter,
                          const TFSSpec& target, CProgressIndicator* progress, int32_t progressBase)
{
    if (!exporter)
        LException::Throw(kErrNilPointer);
    const CFileInfo* main = asset.GetFileInfo();
    const CFileInfo* sound = asset.GetAudioFileInfo();
    if (!main)
        LException::Throw(kErrParam);
    const TFSSpec videoFile = main->GetFSSpec();
    const TFSSpec audioFile = sound ? sound->GetFSSpec() : TFSSpec();
    CMediaConverter job;
    if (main->HasVideo() && exporter->IsUsingVideo())
        job.SetVideoTFSSpec(&videoFile, main, false);
    if (sound && sound->HasAudio() && exporter->IsUsingAudio())
        job.SetAudioTFSSpec(&audioFile, sound);
    job.SetAudioStreamIndex(asset.GetAudioStreamIndex());
    job.SetStartTime90000(asset.GetStartTime90000());
    job.SetEndTime90000(asset.GetEndTime90000());
    job.SetupForExport(target, &asset);
    job.SetProgressIndicator(progress, progressBase);
    job.SetExporter(exporter.release());
    job.DoPrepare();
    try {
        job.DoPass0();
        job.DoExport(asset.GetAssetDescription(1));
    } catch (LException& failure) {
        CMediaConverter::NameTheInputThatEndedEarly(failure, asset.GetAssetDescription(1));
        throw;
    }
}
