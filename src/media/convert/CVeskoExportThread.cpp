/*
 * Drives an export from start to result on its own thread. RunExceptionSafe calls the subclass's
 * steps, and an Export step can use PumpInto, which pulls pictures and sound from the attached
 * data source and puts them into the component. The source pointer and the done and let-go flags
 * are shared with other threads under fMutex, while cancelling goes through the exporter's flag,
 * which the waits for a source and the pulls poll.
 */
#include "media/convert/CVeskoExportThread.h"

#include "core/LException.h"
#include "core/Log.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/CVeskoExporter.h"
#include "media/convert/CVeskoExporterDataSource.h"
#include "platform/Errors.h"
#include "platform/media/MediaFile.h"
#include "platform/media/MovieExportComponent.h"

#include <algorithm>
#include <vector>

namespace {
constexpr int kSourceWaitMilliseconds = 10;
// The data source's time scale for pictures: a frame lasts this many units.
constexpr int32_t kFrameUnits = 100;
// Bytes of sound asked of the data source at a time.
constexpr int32_t kAudioBlockBytes = 4096;

void Check(int32_t error)
{
    if (error != 0)
        LException::Throw(error);
}
}  // namespace

CVeskoExportThread::CVeskoExportThread(CVeskoExporter* exporter, CMediaConverter* job)
    : CThread(LXThread::Group::kTaskLevel, nullptr), fExporter(exporter), fJob(job)
{
    if (job)
        fSettings = job->GetSettings();
}

CVeskoExportThread::CVeskoExportThread(CVeskoExporter* exporter, const TMediaSettingsSystem& settings)
    : CThread(LXThread::Group::kTaskLevel, nullptr), fExporter(exporter), fSettings(settings)
{
}

CVeskoExportThread::~CVeskoExportThread() = default;

void CVeskoExportThread::RunExceptionSafe()
{
    int32_t error = 0;
    TCFString message;
    platform::SourceLocation where;
    // An export cancelled before it began runs none of the three steps but still leaves a result
    // and tells the job.
    if (fExporter && fExporter->IsCancelled())
        error = kErrUserCanceled;
    if (fExporter && !fExporter->IsCancelled()) {
        try {
            Initialize();
            Export();
            Finalize();
        } catch (const LException& e) {
            // A failure with code 0 would read as success, so it gets a code of its own.
            error = e.GetErrorCode() != 0 ? e.GetErrorCode() : kErrAssertion;
            message = e.GetErrorString();
            where = e.GetWhere();
            try {
                // Finalize also runs after a failure, even when Initialize did not complete or
                // Finalize itself threw, so overrides must cope with a half-built state and a
                // second call. Its own failure is only logged, which keeps the first error as the
                // result.
                Finalize();
            } catch (...) {
                LogCaught();
            }
        }
    }
    try {
        StXMutex lock(fMutex);
        // Set under the same lock that releases the source: a source attached earlier is released
        // here, and a later one is turned away by SetDataSource.
        fDone = true;
        if (fDataSource) {
            fDataSource->ForgetExporter();
            fDataSource = nullptr;
        }
    } catch (...) {
        LogCaught();
    }
    if (fExporter) {
        // The result is stored before the job is told, so the job can read it from then on.
        fExporter->SetExportResult(error, message, where);
        if (error != 0)
            fExporter->SetCancelled(true);
    }
    if (!fJob)
        return;
    fJob->SetExportDone();
    // Ending now would free the thread while a data source of the job's pass may still attach to it.
    bool letGo = false;
    while (!letGo) {
        try {
            StXMutex lock(fMutex);
            // The flag is tested before each wait, so a LetGo that came before this point is not
            // missed.
            if (!fLetGo)
                fCondition.Wait(fMutex, LXTimeStamp::MillisecondsFromNow(kSourceWaitMilliseconds));
            letGo = fLetGo;
        } catch (...) {
            LogCaught();
            // A kill while waiting: the job still reaches the thread, so it waits on.
        }
    }
}

void CVeskoExportThread::SetSrcQTMovie(platform::media::MediaFile* movie, int64_t start, int64_t end)
{
    fSrcMovie.reset(movie);
    fSrcStart = start;
    fSrcEnd = end;
}

void CVeskoExportThread::Resume()
{
    if (!fStarted.exchange(true))
        Start();
}

void CVeskoExportThread::LetGo()
{
    StXMutex lock(fMutex);
    fLetGo = true;
    fCondition.Signal();
}

void CVeskoExportThread::AdvancePassIndex()
{
    if (fJob)
        fJob->AdvanceExportPassIndex();
}

void CVeskoExportThread::SetDataSource(CVeskoExporterDataSource* source)
{
    StXMutex lock(fMutex);
    if (source && fDone) {
        source->ForgetExporter();
        return;
    }
    fDataSource = source;
    fCondition.Signal();
}

CVeskoExporterDataSource* CVeskoExportThread::GetDataSource()
{
    StXMutex lock(fMutex);
    // A signal nobody waits for is lost, so the wait is a short poll that also sees a cancel.
    while (!fDataSource) {
        if (fExporter && fExporter->IsCancelled())
            return nullptr;
        fCondition.Wait(fMutex, LXTimeStamp::MillisecondsFromNow(kSourceWaitMilliseconds));
    }
    return fDataSource;
}

CVeskoExporterDataSource* CVeskoExportThread::PeekDataSource()
{
    StXMutex lock(fMutex);
    return fDataSource;
}

bool CVeskoExportThread::PullPicture(int64_t index, std::span<uint8_t> picture)
{
    for (;;) {
        fExporter->CheckCancel();
        // The source is fetched anew in every round, since a restarted pass may have attached
        // another one; the same index is then asked again.
        CVeskoExporterDataSource* source = GetDataSource();
        fExporter->CheckCancel();
        if (!source || !source->HasVideo())
            return false;
        const int16_t answer = source->ObtainVideoImage(index * kFrameUnits, kFrameUnits, picture.data(),
                                                        int32_t(picture.size()));
        if (answer == kExportSourceRestart) {
            ++fSourceRestarts;
            continue;
        }
        // This throws only if the exporter is cancelled too; otherwise the answer counts as a
        // delivered picture, like the other codes.
        if (answer == kErrUserCanceled)
            fExporter->CheckCancel();
        return true;
    }
}

int32_t CVeskoExportThread::PullSamples(int64_t time, std::span<uint8_t> block, int32_t bytesPerFrame)
{
    // Rounds down to whole sample frames: with 12 bytes per frame, 4096 gives 341 frames or 4092
    // bytes.
    const int32_t wanted =
        int32_t(std::min<size_t>(block.size(), kAudioBlockBytes)) / bytesPerFrame * bytesPerFrame;
    for (;;) {
        fExporter->CheckCancel();
        CVeskoExporterDataSource* source = GetDataSource();
        fExporter->CheckCancel();
        int32_t length = wanted;
        // Without a source or sound the answer is -1, which leads to the silence below.
        const int16_t answer =
            source && source->HasAudio() ? source->ObtainAudioFrame(time, block.data(), length) : -1;
        if (answer == kExportSourceRestart) {
            ++fSourceRestarts;
            continue;
        }
        if (answer != 0 || length <= 0 || length > wanted) {
            std::fill_n(block.begin(), wanted, uint8_t(0));
            length = wanted;
        }
        return length / bytesPerFrame * bytesPerFrame;
    }
}

void CVeskoExportThread::PumpInto(platform::media::MovieExportComponent& component, const PumpPlan& plan,
                                  const PictureSeen& seen)
{
    const bool video = plan.video && plan.frameRate > 0;
    const bool audio = plan.audio && plan.sampleRate > 0 && plan.channels > 0;
    const int32_t bytesPerFrame = 2 * std::max(plan.channels, 1);
    std::vector<uint8_t> picture(video ? size_t(component.GetPictureBytes()) : 0);
    std::vector<uint8_t> block(static_cast<size_t>(kAudioBlockBytes));
    // The duration is in 1/90000 s and the rate in frames per 1000 s, hence 90000000. Rounding up
    // keeps a last partial frame: one second at 29970 is 29.97 and gives 30 pictures.
    const int64_t totalFrames = video ? (plan.duration * plan.frameRate + 90000000 - 1) / 90000000 : 0;
    const int64_t totalSamples = audio ? int64_t(plan.sampleRate) * plan.duration / 90000 : 0;
    const auto report = [&](int64_t done, int64_t total) {
        if (total > 0)
            fExporter->SetProgress(100.0 * double(done) / double(total));
    };
    int64_t samplesDone = 0;
    // samplesDone lives across calls, and whole blocks may run past `until`. At 48000 Hz stereo
    // and 29970, the first picture asks for 1601 frames and gets two blocks of 1024; the next call
    // goes on from 2048. Only the export's total cuts a block short.
    const auto soundUpTo = [&](int64_t until) {
        until = std::min(until, totalSamples);
        while (samplesDone < until) {
            const int64_t frames = std::min<int64_t>(
                PullSamples(samplesDone, block, bytesPerFrame) / bytesPerFrame, totalSamples - samplesDone);
            if (frames <= 0)
                break;
            Check(component.PutSamples({block.data(), size_t(frames * bytesPerFrame)}, int32_t(frames)));
            samplesDone += frames;
            // With video the pictures alone report progress, so the two counts do not compete.
            if (!video)
                report(samplesDone, totalSamples);
        }
    };
    for (int64_t i = 0; i < totalFrames; ++i) {
        if (!PullPicture(i, picture))
            break;
        Check(component.PutPicture(picture));
        if (seen)
            seen(i, picture);
        soundUpTo((i + 1) * int64_t(plan.sampleRate) * 1000 / plan.frameRate);
        report(i + 1, totalFrames);
    }
    // Delivers all the sound of an export without pictures, and the remainder when the pictures
    // broke off early.
    soundUpTo(totalSamples);
}
