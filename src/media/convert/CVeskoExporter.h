#pragma once

#include "core/GivenUpFailure.h"
#include "core/types/TCFString.h"
#include "media/convert/threads/CMediaCancelCheck.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CMediaConverter;
class CProgressIndicator;
class CVeskoExportThread;
class ExportLauncher;
class IMediaConverterAsset;
class TMediaSettingsSystem;

// The four-character code of an export format: it picks the exporter class, the file type, the
// extension and the stored settings.
using VeskoExportFormat = uint32_t;

// An exporter's settings travel as opaque bytes: only the class that wrote them reads them. Empty
// bytes mean "none".
using VeskoExportSettingsData = std::vector<uint8_t>;

// The description of an export's output shown in the save panel. Rates are bits a second, the frame
// rate 16.16 fixed.
struct VeskoDestInfo {
    uint32_t videoCodec = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t spatialDepth = 0;
    int32_t spatialQuality = 0;
    int32_t temporalQuality = 0;
    int32_t frameRate = 0;
    int32_t videoDataRate = 0;
    uint32_t audioFormat = 0;
    int32_t channels = 0;
    int32_t sampleRate = 0;
    int32_t audioDataRate = 0;
};

// A file exporter: one media asset into one file of one format. The conversion job decodes the asset
// and hands the pictures and samples to the exporter's thread, which writes the file. The exporter
// answers what the job and the thread ask, reports progress to the main thread and holds the cancel
// flag that every party polls: once set it stays set.
//
// The classes of the formats live above the engine; they register their makers with RegisterMaker,
// so that every layer that can reach an asset can make an exporter through CreateExporter without
// depending on the export library.
class CVeskoExporter : public CMediaCancelCheck {
public:
    using Maker = std::unique_ptr<CVeskoExporter> (*)(IMediaConverterAsset* asset, VeskoExportFormat format,
                                                      const VeskoExportSettingsData* settings);

    // Throws 'nilP' for a null asset.
    CVeskoExporter(IMediaConverterAsset* asset, VeskoExportFormat format);
    ~CVeskoExporter() override;
    CVeskoExporter(const CVeskoExporter&) = delete;
    CVeskoExporter& operator=(const CVeskoExporter&) = delete;

    // The exporter of the format's class; `settings` may be null (the class's defaults). -50 for a code
    // no class has registered.
    static std::unique_ptr<CVeskoExporter> CreateExporter(IMediaConverterAsset* asset,
                                                          VeskoExportFormat format,
                                                          const VeskoExportSettingsData* settings);
    // The default settings of the format for the asset; empty on any failure.
    static VeskoExportSettingsData CreateDefaultSettings(IMediaConverterAsset* asset,
                                                         VeskoExportFormat format);
    static void RegisterMaker(VeskoExportFormat format, Maker maker);
    static bool HasMaker(VeskoExportFormat format);

    virtual VeskoExportFormat GetExportFormat() const { return fFormat; }
    virtual VeskoExportSettingsData CopySettings() const = 0;
    // The thread that writes the file; the job starts it, and it ends itself.
    virtual CVeskoExportThread* CreateExportThread(CMediaConverter* job) = 0;
    // The decoding target the job must deliver.
    virtual std::unique_ptr<TMediaSettingsSystem> CreateMediaSettings() = 0;
    virtual void GetDestInfo(VeskoDestInfo& info) = 0;
    // Runs the format's options; true when they changed. `error` receives the dialog's result.
    virtual bool EditSettings(int32_t* error);
    virtual bool IsUsingVideo() const { return true; }
    virtual bool IsUsingAudio() const { return true; }
    virtual double GetDisplayAspectRatio() const { return 4.0 / 3.0; }
    virtual bool IsTopFieldFirst() const { return true; }
    virtual bool IsTurboTask() const { return false; }
    virtual bool CouldBeTurboTask() const { return false; }
    virtual bool IsMultiPass() const { return false; }
    // 90 kHz.
    virtual int64_t GetDuration() const { return 0; }
    // The extension (without its ".") of a cached conversion that depends on the settings.
    virtual TCFString GetCacheExtension() const = 0;

    // The first output is the creator, the second the file type.
    void GetFileTypeCreator(uint32_t& creator, uint32_t& fileType) const;
    bool IsM4AFormat() const;
    // The name followed by the format's extension (an extension it has already stays).
    TCFString GetSuffixedName(const TCFString& name) const;
    static TCFString GetFormatSuffix(VeskoExportFormat format);

    IMediaConverterAsset* GetConverterAsset() const { return fAsset; }
    ExportLauncher* GetLauncher() const { return fLauncher; }
    void SetLauncher(ExportLauncher* launcher) { fLauncher = launcher; }

    // Progress: the export moves the indicator from `start` over `range` units.
    void SetProgressIndicator(CProgressIndicator* indicator, int32_t start, int32_t range);
    // From any thread, 0 to 100; at most one report every 3 ticks reaches the main thread, and a cancel
    // there sets the cancelled flag instead of throwing. The export thread waits for its report to be
    // shown, unless the export is cancelled meanwhile.
    void SetProgress(double percent);
    void SetCancelled(bool cancelled)
    {
        if (cancelled)
            fCancelled = true;
    }
    bool IsCancelled() const { return fCancelled; }
    // Throws -128 once cancelled.
    void CheckCancel() override;

    // How the export thread ended: 0, or the failure with its message and the place that raised it on
    // the thread, for the one who started the job (the thread itself cannot tell the user: the caller
    // reports it once, with its context, and raises it again with that place).
    void SetExportResult(int32_t code, const TCFString& message, const platform::SourceLocation& where)
    {
        fExportFailure = GivenUpFailure{code, message, where};
        fExportResult = code;
    }
    int32_t GetExportResult() const { return fExportResult; }
    // The failure as the thread handed it on; read once the thread is done.
    const GivenUpFailure& GetExportFailure() const { return fExportFailure; }

protected:
    // Subclasses may change their format (the DV options switch between the wide and the plain kind).
    void SetExportFormat(VeskoExportFormat format) { fFormat = format; }

private:
    friend class CVeskoExporterProgressRequest;
    // On the main thread: shows the value, handles one event and asks the indicator for a cancel.
    void SetProgressPrivate(double percent);

    IMediaConverterAsset* fAsset = nullptr;
    VeskoExportFormat fFormat = 0;
    std::atomic<bool> fCancelled{false};
    CProgressIndicator* fIndicator = nullptr;
    int32_t fProgressStart = 0;
    int32_t fProgressRange = 0;
    std::atomic<uint32_t> fLastReportTicks{0};
    std::atomic<bool> fReported{false};
    int64_t fLastShown = 0;
    ExportLauncher* fLauncher = nullptr;
    std::atomic<int32_t> fExportResult{0};
    GivenUpFailure fExportFailure;
};
