/*
 * Holds what the exporters of all formats share: the registry of makers, the file types and
 * suffixes, and the way progress and cancelling travel between threads. CreateExporter looks up
 * the maker for a format and lets it build the object. SetProgress, called on the export thread,
 * posts a request to the main thread, where SetProgressPrivate moves the indicator and handles
 * events. A cancel raised there comes back as the report's result and sets the cancelled flag,
 * which CheckCancel turns into an exception.
 */
#include "media/convert/CVeskoExporter.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/EventRecord.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "core/threads/LXThread.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

namespace {

using platform::FourCharCode;

constexpr uint32_t kMinTicksBetweenReports = 3;

std::mutex sMakersLock;
// A slot is free while its maker is null, whatever its format says. sMakersLock guards the whole
// table.
std::array<std::pair<VeskoExportFormat, CVeskoExporter::Maker>, 64> sMakers{};

CVeskoExporter::Maker FindMaker(VeskoExportFormat format)
{
    std::lock_guard lock(sMakersLock);
    for (const auto& [code, maker] : sMakers)
        if (maker && code == format)
            return maker;
    return nullptr;
}

struct TypeCreator {
    uint32_t format;
    uint32_t creator;
    uint32_t type;
};

constexpr uint32_t kCreatorMovies = FourCharCode("RORO");
constexpr uint32_t kCreatorDevices = FourCharCode("hook");
constexpr uint32_t kCreatorSound = FourCharCode("VAd3");

// The first entry that matches counts. A format that is not listed keeps the movie creator and
// file type 0.
constexpr TypeCreator kTypeCreators[] = {
    {FourCharCode("mpg4"), kCreatorMovies, FourCharCode("mpg4")},
    {FourCharCode("h264"), kCreatorMovies, FourCharCode("mpg4")},
    {FourCharCode("PSP "), kCreatorMovies, FourCharCode("mpg4")},
    {FourCharCode("PSPH"), kCreatorMovies, FourCharCode("mpg4")},
    {FourCharCode("MooV"), kCreatorMovies, FourCharCode("MooV")},
    {FourCharCode("HD72"), kCreatorMovies, FourCharCode("MooV")},
    {FourCharCode("HD18"), kCreatorMovies, FourCharCode("MooV")},
    {FourCharCode("Dvc+"), kCreatorMovies, FourCharCode("dvc!")},
    {FourCharCode("dvc!"), kCreatorMovies, FourCharCode("dvc!")},
    {FourCharCode("3gpp"), kCreatorMovies, FourCharCode("3gpp")},
    {FourCharCode("ASF_"), kCreatorMovies, FourCharCode("ASF_")},
    {FourCharCode("WINM"), kCreatorMovies, FourCharCode("WINM")},
    {FourCharCode("DivX"), kCreatorMovies, FourCharCode("VfW ")},
    {FourCharCode("AIFF"), kCreatorMovies, FourCharCode("AIFF")},
    {FourCharCode("WAVE"), kCreatorMovies, FourCharCode("WAVE")},
    {FourCharCode("iPod"), kCreatorDevices, FourCharCode("M4V ")},
    {FourCharCode("iPdM"), kCreatorDevices, FourCharCode("M4V ")},
    {FourCharCode("ApTV"), kCreatorDevices, FourCharCode("M4VH")},
    {FourCharCode("iPhn"), kCreatorDevices, FourCharCode("M4VP")},
    {FourCharCode("ITun"), kCreatorDevices, FourCharCode("M4A ")},
    {FourCharCode("PSPA"), kCreatorDevices, FourCharCode("M4A ")},
    {FourCharCode("aac "), kCreatorDevices, FourCharCode("M4A ")},
    {FourCharCode("alac"), kCreatorDevices, FourCharCode("M4A ")},
    {FourCharCode("oggv"), kCreatorSound, FourCharCode("OggS")},
    {FourCharCode("flac"), kCreatorSound, FourCharCode("fLaC")},
};

struct Suffix {
    uint32_t format;
    const char* suffix;
};

constexpr Suffix kSuffixes[] = {
    {FourCharCode("Dvc+"), ".dv"},  {FourCharCode("dvc!"), ".dv"},   {FourCharCode("MooV"), ".mov"},
    {FourCharCode("HD72"), ".mov"}, {FourCharCode("HD18"), ".mov"},  {FourCharCode("mpg4"), ".mp4"},
    {FourCharCode("h264"), ".mp4"}, {FourCharCode("PSPA"), ".mp4"},  {FourCharCode("PSP "), ".MP4"},
    {FourCharCode("PSPH"), ".MP4"}, {FourCharCode("3gpp"), ".3gp"},  {FourCharCode("ASF_"), ".wmv"},
    {FourCharCode("WINM"), ".wmv"}, {FourCharCode("DivX"), ".divx"}, {FourCharCode("iPod"), ".m4v"},
    {FourCharCode("iPdM"), ".m4v"}, {FourCharCode("iPhn"), ".m4v"},  {FourCharCode("ApTV"), ".m4v"},
    {FourCharCode("ITun"), ".m4a"}, {FourCharCode("aac "), ".m4a"},  {FourCharCode("alac"), ".m4a"},
    {FourCharCode("oggv"), ".ogg"}, {FourCharCode("flac"), ".flac"}, {FourCharCode("AIFF"), ".aif"},
    {FourCharCode("WAVE"), ".wav"},
};

}  // namespace

// One progress report on its way to the main thread. The export thread waits for it to be shown,
// so that a stop asked for there reaches the export at once, but gives up waiting once the export is
// cancelled: the pass's stop after a failure makes the main thread wait for threads that wait for the
// export thread. A report given up on does nothing when the main thread comes to it.
struct CVeskoExporterProgressReport {
    // Null once the waiting thread has given up.
    std::atomic<CVeskoExporter*> exporter{nullptr};
    double percent = 0;
    std::atomic<int32_t> result{0};
    // Set last by the main thread; the result may be read only after it.
    std::atomic<bool> done{false};
};

class CVeskoExporterProgressRequest : public LXMainThreadSwitcher {
public:
    explicit CVeskoExporterProgressRequest(std::shared_ptr<CVeskoExporterProgressReport> report)
        : fReport(std::move(report))
    {
    }
    int Run() override
    {
        // The exporter goes on the main thread only, so it cannot go while this runs.
        if (CVeskoExporter* exporter = fReport->exporter.load()) {
            try {
                exporter->SetProgressPrivate(fReport->percent);
            } catch (const LException& e) {
                // The result must not be 0 here, or the waiting thread would take the cancel for a
                // shown report.
                fReport->result = e.GetErrorCode() != 0 ? e.GetErrorCode() : kErrUserCanceled;
            }
        }
        // Also set when the exporter is gone or the report failed, because the waiting thread
        // looks for nothing else but a cancel.
        fReport->done = true;
        return 0;
    }

private:
    // Shared with the waiting thread, so the report outlives whichever side finishes first.
    std::shared_ptr<CVeskoExporterProgressReport> fReport;
};

CVeskoExporter::CVeskoExporter(IMediaConverterAsset* asset, VeskoExportFormat format)
    : fAsset(asset), fFormat(format)
{
    if (!asset)
        LException::Throw(kErrNilPointer);
}

CVeskoExporter::~CVeskoExporter() = default;

void CVeskoExporter::RegisterMaker(VeskoExportFormat format, Maker maker)
{
    std::lock_guard lock(sMakersLock);
    // The first pass replaces the maker of a known format, so that a format never takes two slots;
    // only then is a free slot used. A full table throws.
    for (auto& entry : sMakers)
        if (entry.second && entry.first == format) {
            entry.second = maker;
            return;
        }
    for (auto& entry : sMakers)
        if (!entry.second) {
            entry = {format, maker};
            return;
        }
    LException::Throw(kErrAssertion);
}

bool CVeskoExporter::HasMaker(VeskoExportFormat format)
{
    return FindMaker(format) != nullptr;
}

std::unique_ptr<CVeskoExporter> CVeskoExporter::CreateExporter(IMediaConverterAsset* asset,
                                                               VeskoExportFormat format,
                                                               const VeskoExportSettingsData* settings)
{
    // FindMaker has released the lock by the time the maker runs, so a maker may itself use the
    // registry.
    const Maker maker = FindMaker(format);
    if (!maker)
        LException::Throw(kErrParam);
    return maker(asset, format, settings);
}

VeskoExportSettingsData CVeskoExporter::CreateDefaultSettings(IMediaConverterAsset* asset,
                                                              VeskoExportFormat format)
{
    try {
        // The exporter is made only to be asked for its settings and goes away on return. Null
        // settings tell the maker to use its defaults.
        if (std::unique_ptr<CVeskoExporter> exporter = CreateExporter(asset, format, nullptr))
            return exporter->CopySettings();
    } catch (...) {
        LogCaught();
    }
    return {};
}

bool CVeskoExporter::EditSettings(int32_t* error)
{
    // The base has no options to show, so it reports no error and no change; `error` may be null.
    if (error)
        *error = 0;
    return false;
}

void CVeskoExporter::GetFileTypeCreator(uint32_t& creator, uint32_t& fileType) const
{
    const VeskoExportFormat format = GetExportFormat();
    creator = kCreatorMovies;
    fileType = 0;
    for (const TypeCreator& entry : kTypeCreators)
        if (entry.format == format) {
            creator = entry.creator;
            fileType = entry.type;
            break;
        }
    // Overrides the table for formats that turn into sound files: iPod is listed as "M4V ", but
    // without video it gets "M4A ".
    if (IsM4AFormat()) {
        creator = kCreatorDevices;
        fileType = FourCharCode("M4A ");
    }
}

bool CVeskoExporter::IsM4AFormat() const
{
    // The first group is sound whatever the settings; the device formats count as sound only while
    // video is off.
    switch (GetExportFormat()) {
    case FourCharCode("ITun"):
    case FourCharCode("PSPA"):
    case FourCharCode("aac "):
    case FourCharCode("alac"): return true;
    case FourCharCode("ApTV"):
    case FourCharCode("iPod"):
    case FourCharCode("iPdM"):
    case FourCharCode("iPhn"): return !IsUsingVideo();
    default: return false;
    }
}

TCFString CVeskoExporter::GetFormatSuffix(VeskoExportFormat format)
{
    for (const Suffix& entry : kSuffixes)
        if (entry.format == format)
            return TCFString(entry.suffix);
    return {};
}

TCFString CVeskoExporter::GetSuffixedName(const TCFString& name) const
{
    // Nothing is stripped first: "clip.avi" exported as mpg4 becomes "clip.avi.mp4". A format
    // without a suffix leaves the name as it is.
    return TCFString(name.UTF8() + GetFormatSuffix(GetExportFormat()).UTF8());
}

void CVeskoExporter::SetProgressIndicator(CProgressIndicator* indicator, int32_t start, int32_t range)
{
    fIndicator = indicator;
    fProgressStart = start;
    fProgressRange = range;
}

void CVeskoExporter::SetProgress(double percent)
{
    if (fCancelled)
        return;
    const uint32_t now = TickCount();
    // fReported lets the first report through whatever the tick count. The unsigned difference
    // stays right when the counter wraps: from 0xFFFFFFFF to 2 is 3 ticks. Reports that come too
    // early are dropped, not queued.
    if (fReported && now - fLastReportTicks < kMinTicksBetweenReports)
        return;
    fReported = true;
    fLastReportTicks = now;
    // The main thread shows the report itself; waiting for a request that only it can serve would
    // never end.
    if (LXThreadInMainThread()) {
        try {
            SetProgressPrivate(percent);
        } catch (const LException&) {
            // Any failure while showing progress counts as a cancel, so that callers of
            // SetProgress need not expect an LException from it.
            fCancelled = true;
        }
        return;
    }
    auto report = std::make_shared<CVeskoExporterProgressReport>();
    report->exporter = this;
    report->percent = percent;
    // The main thread destroys the request once it has run it.
    (new CVeskoExporterProgressRequest(report))->RunAsMain(true);
    while (!report->done) {
        if (fCancelled) {
            // Cleared so that the request does nothing when it runs later, when the exporter may
            // be gone.
            report->exporter = nullptr;
            return;
        }
        LXThreadSleep(1);
    }
    if (report->result != 0)
        fCancelled = true;
}

void CVeskoExporter::SetProgressPrivate(double percent)
{
    // The export thread may wait for this; a request served inside it could wait in turn for the
    // export thread. Other requests wait for the main thread's next turn.
    const StXInhibitRunAsMain noNestedRequests(true);
    LXThread::Yield(nullptr);
    LXThread::Yield(nullptr);
    const double clamped = std::max(percent, 0.0);
    // The percentage becomes units of the indicator: with start 100 and range 50, 30 percent shows
    // 115. Negative values count as 0, and anything above 100 stops at the range, here 150.
    const int64_t share =
        std::min<int64_t>(fProgressRange, static_cast<int64_t>(double(fProgressRange) * clamped / 100.0));
    const int64_t value = share + fProgressStart;
    // The bar only moves forward; a value equal to or below the last one shown is skipped, which
    // also saves the redraw.
    if (fIndicator && value > fLastShown) {
        fIndicator->SetProgress(value);
        fLastShown = value;
        fIndicator->Update();
    }
    // Events are handled before the indicator is asked, so a stop the user has just requested can
    // already be noticed in this report.
    platform::ProcessPendingEvents(0);
    if (fIndicator)
        fIndicator->CheckCancelCondition();
}

void CVeskoExporter::CheckCancel()
{
    if (fCancelled)
        LException::Throw(kErrUserCanceled);
}
