#include "export/divx/CDivXExportThread.h"

#include "core/LException.h"
#include "export/divx/CDivXExporter.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/CVeskoExporterDataSource.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/media/MovieExportComponent.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

using platform::media::MovieExportComponent;

// Bytes of sound asked of the data source at a time.
constexpr int32_t kAudioBlockBytes = 4096;
// The data source's time scale for pictures: a frame lasts this many units.
constexpr int32_t kFrameUnits = 100;

void Check(int32_t error)
{
    if (error != 0)
        LException::Throw(error);
}

// The file being written beside the target. It is removed unless it was put in place, so every way
// out of the export (a failure, a cancel) leaves nothing behind.
class AsideFile : public platform::media::ExportByteSink {
public:
    explicit AsideFile(const std::string& target)
    {
        for (;;) {
            fPath = CDivXExporter::AsidePath(target);
            const int32_t result = fFile.Open(fPath, platform::OpenMode::kCreate, 0644);
            if (result == kNoErr)
                break;
            if (result != kErrDuplicateName)
                LException::Throw(result);
        }
    }
    ~AsideFile() override
    {
        if (fFile.IsOpen())
            fFile.Close();
        if (!fPlaced)
            platform::DeleteFile(fPath);
    }
    AsideFile(const AsideFile&) = delete;
    AsideFile& operator=(const AsideFile&) = delete;

    int32_t Write(std::span<const uint8_t> data, int64_t offset) override
    {
        return fFile.WriteAt(offset, data);
    }
    int32_t Read(std::span<uint8_t> data, int64_t offset, int64_t& got) override
    {
        size_t count = 0;
        const int32_t result = fFile.ReadAt(offset, data, count);
        got = int64_t(count);
        return result;
    }
    // The bytes reach the disk before the file takes the target's place.
    void PlaceAt(const std::string& target)
    {
        const int32_t synced = fFile.Sync();
        const int32_t closed = fFile.Close();
        Check(synced != kNoErr ? synced : closed);
        Check(platform::RenameItem(fPath, target));
        fPlaced = true;
    }

private:
    std::string fPath;
    platform::File fFile;
    bool fPlaced = false;
};

}  // namespace

CDivXExportThread::CDivXExportThread(CDivXExporter* exporter, CMediaConverter* job)
    : CVeskoExportThread(exporter, job), fDivXExporter(exporter)
{
    if (job)
        fTarget = job->GetFSSpecForExport();
    if (exporter)
        fDuration = exporter->GetDuration();
}

void CDivXExportThread::Initialize()
{
    if (!fDivXExporter)
        LException::Throw(kErrNilPointer);
    fFrameRate = fSettings.mVideo.mFrameRate;
    fSampleRate = fSettings.mAudio.mSampleRate;
    fBytesPerFrame = 2 * std::max<int32_t>(fSettings.mAudio.mChannels, 1);
    fUseAudio = fDivXExporter->IsUsingAudio() && fSampleRate > 0 && fSettings.mAudio.mChannels > 0;
    if (fSettings.mVideo.mWidth <= 0 || fSettings.mVideo.mHeight <= 0 || fFrameRate <= 0)
        LException::Throw(kErrParam);
}

bool CDivXExportThread::NextPicture(int64_t index, std::vector<uint8_t>& picture)
{
    for (;;) {
        fExporter->CheckCancel();
        CVeskoExporterDataSource* source = GetDataSource();
        fExporter->CheckCancel();
        if (!source || !source->HasVideo())
            return false;
        const int16_t answer = source->ObtainVideoImage(index * kFrameUnits, kFrameUnits, picture.data(),
                                                        int32_t(picture.size()));
        if (answer == kExportSourceRestart)
            continue;
        if (answer == kErrUserCanceled)
            fExporter->CheckCancel();
        // Other answers keep the previous picture: a damaged stream still gives a file of full length.
        return true;
    }
}

void CDivXExportThread::NextSamples(int64_t time, std::vector<uint8_t>& block)
{
    const int32_t wanted = (kAudioBlockBytes / fBytesPerFrame) * fBytesPerFrame;
    block.resize(size_t(wanted));
    for (;;) {
        fExporter->CheckCancel();
        CVeskoExporterDataSource* source = GetDataSource();
        fExporter->CheckCancel();
        int32_t length = wanted;
        const int16_t answer =
            source && source->HasAudio() ? source->ObtainAudioFrame(time, block.data(), length) : -1;
        if (answer == kExportSourceRestart)
            continue;
        // Sound that ends or breaks before the pictures becomes silence up to the export's length.
        if (answer != 0 || length <= 0) {
            std::fill(block.begin(), block.end(), 0);
            length = wanted;
        }
        block.resize(size_t((length / fBytesPerFrame) * fBytesPerFrame));
        return;
    }
}

void CDivXExportThread::Pump(MovieExportComponent& component)
{
    std::vector<uint8_t> picture(size_t(component.GetPictureBytes()));
    std::vector<uint8_t> block;
    const int64_t totalFrames = (fDuration * fFrameRate + 90000000 - 1) / 90000000;
    const int64_t totalSamples = fUseAudio ? int64_t(fSampleRate) * fDuration / 90000 : 0;
    int64_t samplesDone = 0;
    const auto soundUpTo = [&](int64_t until) {
        until = std::min(until, totalSamples);
        while (samplesDone < until) {
            NextSamples(samplesDone, block);
            const int64_t frames =
                std::min<int64_t>(int64_t(block.size()) / fBytesPerFrame, totalSamples - samplesDone);
            if (frames <= 0)
                break;
            Check(component.PutSamples({block.data(), size_t(frames * fBytesPerFrame)}, int32_t(frames)));
            samplesDone += frames;
        }
    };
    for (int64_t i = 0; i < totalFrames; ++i) {
        if (!NextPicture(i, picture))
            break;
        Check(component.PutPicture(picture));
        soundUpTo((i + 1) * int64_t(fSampleRate) * 1000 / fFrameRate);
        fExporter->SetProgress(100.0 * double(i + 1) / double(totalFrames));
    }
    soundUpTo(totalSamples);
}

void CDivXExportThread::Export()
{
    const std::string target = fTarget.GetPOSIXPath();
    fDivXExporter->CheckTarget(target);
    platform::media::ExportComponentSettings settings = fDivXExporter->GetComponentSettings(fSettings);
    if (!fUseAudio)
        settings.audio = {};
    AsideFile file(target);
    std::unique_ptr<MovieExportComponent> component;
    Check(MovieExportComponent::Open(settings, file, component));
    Pump(*component);
    fExporter->CheckCancel();
    Check(component->Finish());
    component.reset();
    fExporter->CheckCancel();
    file.PlaceAt(target);
    fExporter->SetProgress(100.0);
}
