#include "export/tracks/CSoundFileExportThread.h"

#include "core/LException.h"
#include "export/tracks/CSoundFileExporter.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/CVeskoExporterDataSource.h"
#include "platform/Errors.h"

#include <vector>

namespace {

constexpr int16_t kSourceEnd = -39;
// A block of samples pulled at a time: a fraction of a second at any rate.
constexpr int32_t kBlockBytes = 65536;

}  // namespace

CSoundFileExportThread::CSoundFileExportThread(CSoundFileExporter* exporter, CMediaConverter* job)
    : CVeskoExportThread(exporter, job), fSoundExporter(exporter),
      fTarget(job != nullptr ? job->GetFSSpecForExport() : TFSSpec()),
      fDuration(exporter != nullptr ? exporter->GetDuration() : 0)
{
}

CSoundFileExportThread::CSoundFileExportThread(CSoundFileExporter* exporter, const TFSSpec& target,
                                               const TMediaSettingsSystem& settings)
    : CVeskoExportThread(exporter, settings), fSoundExporter(exporter), fTarget(target),
      fDuration(exporter != nullptr ? exporter->GetDuration() : 0)
{
}

void CSoundFileExportThread::Export()
{
    CVeskoExporterDataSource* source = GetDataSource();
    if (source == nullptr)
        LException::Throw(kErrUserCanceled);
    if (!source->HasAudio())
        LException::Throw(kErrParam);
    fSoundExporter->OpenTargetFile(fTarget);
    const int64_t bytesPerSecond = int64_t(fSettings.mAudio.mSampleRate) * fSettings.mAudio.mChannels * 2;
    std::vector<uint8_t> block(size_t(kBlockBytes), 0);
    fSoundExporter->Initialize();
    int64_t total = 0;
    for (int64_t index = 0;; ++index) {
        int32_t length = kBlockBytes;
        const int16_t answer = source->ObtainAudioFrame(index, block.data(), length);
        if (answer == kSourceEnd || (answer == kNoErr && length < 1))
            break;
        // A failed decoder, a refused request or a restart is no end of the sound: the file would be short.
        if (answer != kNoErr)
            LException::Throw(answer);
        fSoundExporter->PushSourceData(std::span<const uint8_t>(block.data(), size_t(length)));
        total += length;
        if (bytesPerSecond != 0)
            fPosition = total * 90000 / bytesPerSecond;
        if (UpdateProgress() != kNoErr)
            LException::Throw(kErrUserCanceled);
    }
    fSoundExporter->Finalize();
    // A cancel that came while the file was being finished keeps the old target.
    if (UpdateProgress() != kNoErr)
        LException::Throw(kErrUserCanceled);
    fSoundExporter->CommitTarget();
}

void CSoundFileExportThread::Finalize()
{
    // After a finished export there is nothing left to drop.
    fSoundExporter->AbandonTarget();
}

int32_t CSoundFileExportThread::UpdateProgress()
{
    if (fSoundExporter == nullptr || fSoundExporter->IsCancelled())
        return kErrUserCanceled;
    if (fDuration > 0)
        fSoundExporter->SetProgress(double(fPosition) * 100.0 / double(fDuration));
    return kNoErr;
}
