#include "export/movies/UVeskoExportJob.h"

#include "core/LException.h"
#include "export/divx/CDivXExporter.h"
#include "export/movies/CQTExporter.h"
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
    CVeskoExporter* running = exporter.release();
    job.SetExporter(running);
    job.DoPrepare();
    job.DoPass0();
    try {
        job.DoExport(asset.GetAssetDescription(1));
    } catch (const LException&) {
        // Once the writer fails, the decoders upstream are stopped and report that in their own words;
        // the writer's failure (a full disk) is the one that says what happened.
        if (const int32_t result = running->GetExportResult(); result != 0 && result != kErrUserCanceled)
            LException::Throw(result, running->GetExportMessage());
        throw;
    }
    if (const int32_t result = running->GetExportResult())
        LException::Throw(result, running->GetExportMessage());
    if (running->IsCancelled())
        LException::Throw(kErrUserCanceled);
}
