#include "media/convert/CVeskoExportThread.h"

#include "core/LException.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/CVeskoExporter.h"
#include "media/convert/CVeskoExporterDataSource.h"
#include "platform/Errors.h"
#include "platform/media/MediaFile.h"

namespace {
constexpr int kSourceWaitMilliseconds = 10;
}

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
    if (fExporter && fExporter->IsCancelled())
        error = kErrUserCanceled;
    if (fExporter && !fExporter->IsCancelled()) {
        try {
            Initialize();
            Export();
            Finalize();
        } catch (const LException& e) {
            error = e.GetErrorCode() != 0 ? e.GetErrorCode() : kErrAssertion;
            message = e.GetErrorString();
            try {
                Finalize();
            } catch (...) {
            }
        }
    }
    try {
        StXMutex lock(fMutex);
        fDone = true;
        if (fDataSource) {
            fDataSource->ForgetExporter();
            fDataSource = nullptr;
        }
    } catch (...) {
    }
    if (fExporter) {
        fExporter->SetExportResult(error, message);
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
            if (!fLetGo)
                fCondition.Wait(fMutex, LXTimeStamp::MillisecondsFromNow(kSourceWaitMilliseconds));
            letGo = fLetGo;
        } catch (...) {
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
