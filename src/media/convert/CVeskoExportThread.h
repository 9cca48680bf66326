#pragma once

#include "core/threads/CThread.h"
#include "core/threads/LXCondition.h"
#include "core/threads/LXMutex.h"
#include "media/convert/settings/TMediaSettings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

class CMediaConverter;
class CVeskoExporter;
class CVeskoExporterDataSource;
namespace platform::media {
class MediaFile;
class MovieExportComponent;
}  // namespace platform::media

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
    // What a pump hands to a movie export component: the export's length (90 kHz), pictures at a frame
    // rate (frames per 1000 s) and 16-bit sound at a rate, each only when the export takes it.
    struct PumpPlan {
        int64_t duration = 0;
        bool video = false;
        int32_t frameRate = 0;
        bool audio = false;
        int32_t sampleRate = 0;
        int32_t channels = 0;
    };
    // Called with each picture once the component took it, and its index.
    using PictureSeen = std::function<void(int64_t index, std::span<const uint8_t> picture)>;

    // Pulls the pictures from the data source and, after each, the sound up to its end, and hands them
    // to the component until the export's length; sound-only exports pull sound alone. Reports the
    // progress to the exporter. Throws the component's error, or the cancel.
    void PumpInto(platform::media::MovieExportComponent& component, const PumpPlan& plan,
                  const PictureSeen& seen = {});
    // The picture of that index into `picture`; false once no source or no video is left. Answers other
    // than a picture keep the previous one, so a damaged stream still gives a file of full length.
    bool PullPicture(int64_t index, std::span<uint8_t> picture);
    // Up to `block` of whole sample frames from that time; the byte count. Sound that ends or breaks
    // before the pictures is silence, so the file keeps the export's length.
    int32_t PullSamples(int64_t time, std::span<uint8_t> block, int32_t bytesPerFrame);

    CVeskoExporter* fExporter = nullptr;
    CMediaConverter* fJob = nullptr;
    TMediaSettingsSystem fSettings{};
    std::unique_ptr<platform::media::MediaFile> fSrcMovie;
    int64_t fSrcStart = 0;
    int64_t fSrcEnd = 0;
    // How often the data source started its pass again under the pump.
    int32_t fSourceRestarts = 0;

private:
    LXMutex fMutex;
    LXCondition fCondition;
    CVeskoExporterDataSource* fDataSource = nullptr;
    bool fDone = false;   // under fMutex: no source is taken any more
    bool fLetGo = false;  // under fMutex
    std::atomic<bool> fStarted{false};
};
