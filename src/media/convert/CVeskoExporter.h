#pragma once

#include "core/types/TCFString.h"
#include "media/convert/threads/CMediaCancelCheck.h"
#include "media/convert/threads/CMediaMuxer.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CMediaConverter;
class CProgressIndicator;
class TMediaSettingsSystem;
namespace platform::media {
class MediaFile;
}

// The thread of a file export, which takes the job's decoded pictures and samples. The exporters
// implement it; the job resumes it when it made it and learns through SetExportDone when it ends.
class CVeskoExportThread {
public:
    virtual ~CVeskoExportThread() = default;
    // True when the thread reads the movies itself instead of taking decoded frames.
    virtual bool IsQTExporter() const { return false; }
    virtual void SetSrcQTMovie(platform::media::MediaFile* movie, int64_t start, int64_t end) = 0;
    virtual void Resume() = 0;
};

// A file exporter: it makes the settings of its target and its export thread, and says which
// streams it uses. Cancelling it stops every thread that polls its CheckCancel.
class CVeskoExporter : public CMediaCancelCheck {
public:
    ~CVeskoExporter() override = default;
    virtual std::unique_ptr<TMediaSettingsSystem> CreateMediaSettings() = 0;
    virtual CVeskoExportThread* CreateExportThread(CMediaConverter* job) = 0;
    virtual bool IsUsingVideo() const = 0;
    virtual bool IsUsingAudio() const = 0;
    virtual double GetDisplayAspectRatio() const = 0;
    virtual void SetProgressIndicator(CProgressIndicator* indicator, int32_t base, int32_t span) = 0;
    // The extension (without its ".") of the files it leaves in the converted-items folder.
    virtual TCFString GetCacheExtension() const = 0;

    void SetCancelled(bool cancelled) { fCancelled = cancelled; }
    bool IsCancelled() const { return fCancelled; }
    // Throws -128 once cancelled.
    void CheckCancel() override;

private:
    std::atomic<bool> fCancelled{false};
};

// The thread that feeds an export thread in place of the multiplexer. The exporters provide it; until
// one is installed the job fails with kErrMediaNotAvailable when asked for one.
struct CVeskoExporterDataSource {
    using Factory = CMediaMuxer* (*)(CVeskoExportThread* thread, int64_t* firstVideoTime,
                                     int64_t* firstAudioTime);
    static void SetFactory(Factory factory);
    // A new source thread; throws kErrMediaNotAvailable without a factory.
    static CMediaMuxer* Create(CVeskoExportThread* thread, int64_t* firstVideoTime, int64_t* firstAudioTime);
};
