#pragma once

#include "core/threads/CThread.h"
#include "core/threads/LXCondition.h"
#include "core/threads/LXMutex.h"
#include "media/convert/settings/TMediaSettings.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CMediaConverter;
class CVeskoExporter;
class CVeskoExporterDataSource;
namespace platform::media {
class MediaFile;
}

// The thread of a file export. It pulls pictures and samples by time from the data source that the
// job attaches in each pass-1 run, and writes the file. The job starts it once (Resume). Once the
// export is done the thread tells the job, then waits for the job's LetGo before it ends: until the
// job has stopped the pass's threads, a data source may still reach it.
class CVeskoExportThread : public CThread {
public:
    // Takes a copy of the job's settings.
    CVeskoExportThread(CVeskoExporter* exporter, CMediaConverter* job);
    // For a thread fed without a job (a caller that attaches the data source itself).
    CVeskoExportThread(CVeskoExporter* exporter, const TMediaSettingsSystem& settings);
    ~CVeskoExportThread() override;

    // Initialize, Export, Finalize unless cancelled; then the data source is released, the result left
    // with the exporter and the job told; with a job, the thread then waits for LetGo.
    void RunExceptionSafe() override;

    virtual bool IsQTExporter() const { return false; }
    // A movie the thread exports by itself instead of pulling from a data source; the thread owns it.
    virtual void SetSrcQTMovie(platform::media::MediaFile* movie, int64_t start, int64_t end);
    virtual void Initialize() = 0;
    virtual void Export() = 0;
    virtual void Finalize() = 0;

    // Starts the thread the first time; later calls do nothing.
    void Resume();
    // The job no longer reaches the thread: once the export is done, it may end.
    void LetGo();
    const TMediaSettingsSystem& GetSettings() const { return fSettings; }
    void AdvancePassIndex();
    // A source that comes after the export is done is sent away at once, so that its run can end.
    void SetDataSource(CVeskoExporterDataSource* source);
    // Waits until a data source is attached (the job reaches pass 1); null once the export is cancelled.
    CVeskoExporterDataSource* GetDataSource();
    // Null while none is attached; never waits.
    CVeskoExporterDataSource* PeekDataSource();

    CVeskoExporter* GetExporter() const { return fExporter; }
    CMediaConverter* GetJob() const { return fJob; }

protected:
    CVeskoExporter* fExporter = nullptr;
    CMediaConverter* fJob = nullptr;
    TMediaSettingsSystem fSettings{};
    std::unique_ptr<platform::media::MediaFile> fSrcMovie;
    int64_t fSrcStart = 0;
    int64_t fSrcEnd = 0;

private:
    LXMutex fMutex;
    LXCondition fCondition;
    CVeskoExporterDataSource* fDataSource = nullptr;
    bool fDone = false;   // under fMutex: no source is taken any more
    bool fLetGo = false;  // under fMutex
    std::atomic<bool> fStarted{false};
};
