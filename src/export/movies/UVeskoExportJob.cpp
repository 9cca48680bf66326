/*
 * Runs one export from a media asset to a target file and describes its settings for the log. Run
 * logs the settings, hands a conversion job the inputs, time range, target, progress and exporter,
 * then drives it in a fixed order: prepare, first pass, write. The exporter is given up to the job
 * before preparation, so whatever is read from it must be read earlier. A failure in either pass
 * is logged and thrown on to the caller.
 */
#include "export/movies/UVeskoExportJob.h"

#include "core/LException.h"
#include "core/Log.h"
#include "export/divx/CDivXExporter.h"
#include "export/movies/CQTExporter.h"
#include "export/tracks/CSoundFileExporter.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "videodisc/VeskoMediaAsset.h"

#include <mutex>
#include <string>

namespace {

std::string CodeText(uint32_t code)
{
    // A code without a text form comes back empty and is shown as its decimal number instead.
    const std::string letters = platform::FourCharText(int32_t(code));
    return letters.empty() ? std::to_string(code) : letters;
}

}  // namespace

// What a report of a failed export needs to meet it again.
std::string UVeskoExportJob::SettingsText(CVeskoExporter& exporter, const TFSSpec& source,
                                          const TFSSpec& sound, const TFSSpec& target)
{
    VeskoDestInfo info;
    exporter.GetDestInfo(info);
    // The frame rate is held in 1/65536 frames per second: 1638400 is logged as 25.000000.
    std::string text = "export settings: format " + CodeText(exporter.GetExportFormat()) + ", video " +
                       CodeText(info.videoCodec) + " " + std::to_string(info.width) + "x" +
                       std::to_string(info.height) + " at " + std::to_string(info.frameRate / 65536.0) +
                       " frames/s, " + std::to_string(info.videoDataRate) + " bit/s, quality " +
                       std::to_string(info.spatialQuality) + ", audio " + CodeText(info.audioFormat) + " " +
                       std::to_string(info.channels) + " channels at " + std::to_string(info.sampleRate) +
                       " Hz, " + std::to_string(info.audioDataRate) + " bit/s" +
                       (exporter.IsMultiPass() ? ", multi-pass" : "");
    text += "\n  source " + source.GetPOSIXPath();
    // Sound is named only when it comes from a file of its own; an invalid spec or the source's
    // own path adds nothing.
    if (sound.IsValid() && sound.GetPOSIXPath() != source.GetPOSIXPath())
        text += ", sound " + sound.GetPOSIXPath();
    text += "\n  target " + target.GetPOSIXPath();
    return text;
}

void UVeskoExportJob::InstallExporters()
{
    // The flag is shared by all callers, so the registrations run once even when several threads
    // get here together.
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
    // Without a separate audio file this stays a default spec, which SettingsText sorts out with
    // IsValid.
    const TFSSpec audioFile = sound ? sound->GetFSSpec() : TFSSpec();
    platform::Log(SettingsText(*exporter, videoFile, audioFile, target));
    CMediaConverter job;
    // An input is set only when the file has that kind of media and the exporter wants it.
    if (main->HasVideo() && exporter->IsUsingVideo())
        job.SetVideoTFSSpec(&videoFile, main, false);
    if (sound && sound->HasAudio() && exporter->IsUsingAudio())
        job.SetAudioTFSSpec(&audioFile, sound);
    job.SetAudioStreamIndex(asset.GetAudioStreamIndex());
    job.SetStartTime90000(asset.GetStartTime90000());
    job.SetEndTime90000(asset.GetEndTime90000());
    job.SetupForExport(target, &asset);
    job.SetProgressIndicator(progress, progressBase);
    // After release() the local pointer is null, so nothing below may use the exporter through it.
    job.SetExporter(exporter.release());
    platform::Log("export: preparing");
    // This stands outside the try, so a failure to prepare reaches the caller without the "export
    // failed" line.
    job.DoPrepare();
    try {
        platform::Log("export: first pass");
        job.DoPass0();
        platform::Log("export: writing");
        job.DoExport(asset.GetAssetDescription(1));
        platform::Log("export: done");
    } catch (LException& failure) {
        // This comes before the log line and the bare throw, which both work on the exception as
        // this call leaves it.
        CMediaConverter::NameTheInputThatEndedEarly(failure, asset.GetAssetDescription(1));
        platform::Log("export failed: " + platform::DescribeCaught());
        throw;
    }
}
