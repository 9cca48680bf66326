/*
 * Turns time markers into byte ranges of a recording, and runs an export on a worker thread while
 * the calling thread shows progress. The ranges are set up once from the index, then Begin fits
 * them to the real stream length before they are walked or positions converted. During a run the
 * two threads share only atomics for abort, progress and completion; exceptions are carried across
 * and rethrown after the join. Outputs are committed only when neither side failed and no abort
 * was asked for.
 */
#include "export/recordings/RecordingExportJob.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "export/ExportTexts.h"
#include "media/streams/recordings/MPEGStreamInfo.h"
#include "platform/AsideFile.h"
#include "platform/Errors.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {
constexpr int64_t kToTheEnd = INT64_MAX;
constexpr auto kWaitStep = std::chrono::milliseconds(10);
}  // namespace

TFSSpec RecordingRanges::IndexFileOf(const TFSSpec& recording)
{
    fs::path path(recording.GetPOSIXPath());
    path.replace_extension(".kavrii");
    return TFSSpec::FromPOSIXPath(path.string());
}

void RecordingRanges::Setup(const TFSSpec& recording, const KavriMarkers* markers)
{
    const TFSSpec indexFile = IndexFileOf(recording);
    if (!indexFile.Exists() || indexFile.IsFolder())
        LException::Throw(kErrFileNotFound);
    MPEGStreamInfo index;
    index.SetFSSpec(indexFile);
    index.ReadAll();
    if (index.Count() < kMinimumRecords || index.Count() > kMaximumRecords)
        LException::Throw(kErrParam);
    SetupFromIndex(index, markers);
}

void RecordingRanges::SetupFromIndex(const MPEGStreamInfo& index, const KavriMarkers* markers)
{
    fRanges.clear();
    MPEGInfoPacket record;
    if (markers == nullptr || markers->Count() == 0) {
        const int32_t found = index.FindGOPPacket(record, false, int64_t(0));
        fRanges.push_back({found >= 0 ? int64_t(record.position) : int64_t(0), kToTheEnd});
        return;
    }
    // Consolidate works on a copy, as the caller's markers are const.
    KavriMarkers kept = *markers;
    kept.Consolidate();
    const int32_t count = std::min(kept.Count(), kMaximumRanges);
    for (int32_t i = 0; i < count; ++i) {
        const KavriMarker& marker = kept.Marker(i);
        if (marker.IsEmpty())
            continue;
        MPEGInfoPacket startRecord, endRecord;
        const int32_t startIndex = index.FindGOPPacket(startRecord, false, marker.Start());
        const int32_t endIndex = index.FindGOPPacket(endRecord, false, marker.End());
        // Start and end in the same record would give a range without bytes.
        if (startIndex < 0 || endIndex < 0 || startIndex == endIndex)
            continue;
        // The last record has no successor to mark its end, so a marker ending there runs to the
        // end of the stream; stopping at its position would lose its data.
        const int64_t end = endIndex == index.Count() - 1 ? kToTheEnd : int64_t(endRecord.position);
        if (end > startRecord.position)
            fRanges.push_back({startRecord.position, end});
    }
    // Markers that fall into one picture group give the same bytes: one copy of them is kept.
    std::sort(fRanges.begin(), fRanges.end(),
              [](const KavriMarkerListItem& a, const KavriMarkerListItem& b) { return a.start < b.start; });
    std::vector<KavriMarkerListItem> merged;
    for (const KavriMarkerListItem& range : fRanges) {
        // Touching ranges are joined too: {0, 500}, {500, 900} and {700, 800} become {0, 900}. The
        // maximum matters because the sort looks at starts only.
        if (!merged.empty() && range.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, range.end);
        else
            merged.push_back(range);
    }
    fRanges = std::move(merged);
}

// Must come before the walk and the conversions, which use fInUse. Clamping puts the real length
// in place of kToTheEnd and leaves ranges beyond the stream empty. fRanges stays untouched, so
// another length can follow; without ranges the whole stream is used.
void RecordingRanges::Begin(int64_t length)
{
    fLength = length;
    fInUse.clear();
    if (fRanges.empty())
        fInUse.push_back({0, length});
    for (const KavriMarkerListItem& range : fRanges)
        fInUse.push_back(
            {std::clamp<int64_t>(range.start, 0, length), std::clamp<int64_t>(range.end, 0, length)});
    fNext = 0;
    fCurrent = {};
}

bool RecordingRanges::SetNextMarker()
{
    while (fNext < fInUse.size()) {
        const KavriMarkerListItem range = fInUse[fNext++];
        // Ranges emptied by the clamping are stepped over here. When none is left, fCurrent keeps
        // the last range.
        if (range.end > range.start && range.start >= fCurrent.end) {
            fCurrent = range;
            return true;
        }
    }
    return false;
}

// Adds up the kept bytes in front of the position. With {100, 200} and {300, 400}, 350 becomes 100
// + 50 = 150; 250 lies in the gap and becomes 100, where the next range begins; 500 becomes 200,
// the kept length.
int64_t RecordingRanges::ConvertAbsolutePosition(int64_t position) const
{
    if (position < 0 || fInUse.empty())
        return position;
    int64_t before = 0;
    for (const KavriMarkerListItem& range : fInUse) {
        if (position < range.start)
            break;
        if (position < range.end)
            return before + position - range.start;
        before += range.end - range.start;
    }
    return before;
}

int64_t RecordingRanges::KeptLength() const
{
    int64_t total = 0;
    for (const KavriMarkerListItem& range : fInUse)
        total += std::max<int64_t>(0, range.end - range.start);
    return total;
}

void RefuseTargetIsSource(const TFSSpec& target, const std::vector<TFSSpec>& sources)
{
    for (const TFSSpec& source : sources)
        if (platform::RefuseOutputThatIsInput(source.GetPOSIXPath(), target.GetPOSIXPath()))
            LException::Throw(kErrParam, TCFString(exporttexts::kList, exporttexts::kRecordingIsTarget));
}

RecordingExportJob::~RecordingExportJob() = default;

void RecordingExportJob::SetProgressIndicator(CProgressIndicator* indicator, int64_t start, int64_t range)
{
    fIndicator = indicator;
    fProgressStart = start;
    fProgressRange = range;
}

void RecordingExportJob::ReportProgress(int64_t done, int64_t total)
{
    // At least 1, since the waiting thread divides by it.
    fTotal = std::max<int64_t>(total, 1);
    fDone = std::clamp<int64_t>(done, 0, fTotal);
}

// Runs on the caller's thread, so the indicator is never touched by the worker. Anything the
// cancel check throws leaves the loop and makes Run abort the work.
void RecordingExportJob::WaitForCompletion(std::atomic<bool>& finished)
{
    int64_t shown = -1;
    while (!finished.load()) {
        std::this_thread::sleep_for(kWaitStep);
        if (fIndicator == nullptr)
            continue;
        const int64_t total = fTotal.load();
        const int64_t done = fDone.load();
        // A negative fDone means nothing was reported yet. Range 100 with 250 of 1000 done gives
        // 25; the product is formed in double because it could overflow 64 bits.
        const int64_t value =
            done < 0 ? 0
                     : std::min<int64_t>(fProgressRange,
                                         int64_t(double(fProgressRange) * double(done) / double(total)));
        if (value > shown) {
            fIndicator->SetProgress(fProgressStart + value);
            shown = value;
        }
        fIndicator->CheckCancelCondition();
    }
}

void RecordingExportJob::Run(const TFSSpec& recording, const TFSSpec& target,
                             const std::function<void(const TFSSpec& aside)>& work)
{
    Run(recording, std::vector<TFSSpec>{target},
        [&work](const std::vector<TFSSpec>& asides) { work(asides.front()); });
}

void RecordingExportJob::Run(const TFSSpec& recording, const std::vector<TFSSpec>& targets,
                             const std::function<void(const std::vector<TFSSpec>& asides)>& work)
{
    // Each output is written into a file made aside for it, under a name nobody could have planted.
    std::vector<std::unique_ptr<platform::AsideFile>> asides;
    std::vector<TFSSpec> asideSpecs;
    for (const TFSSpec& target : targets) {
        RefuseTargetIsSource(target, {recording, RecordingRanges::IndexFileOf(recording)});
        asides.push_back(std::make_unique<platform::AsideFile>());
        if (const int32_t error = asides.back()->Create(target.GetPOSIXPath()))
            LException::Throw(error);
        asideSpecs.push_back(TFSSpec::FromPOSIXPath(asides.back()->OpenablePath()));
    }
    std::atomic<bool> finished{false};
    std::exception_ptr failure;
    // An exception leaving a thread function would end the process, so it is stored and read after
    // the join. finished is set on both paths, or the waiting loop would not end.
    std::thread worker([&] {
        try {
            work(asideSpecs);
        } catch (...) {
            failure = std::current_exception();
            fAbort = true;
        }
        finished = true;
    });
    std::exception_ptr waiting;
    try {
        WaitForCompletion(finished);
    } catch (...) {
        // Destroying a joinable thread would also end the process, so the exception is held until
        // the worker has seen fAbort and returned.
        waiting = std::current_exception();
        fAbort = true;
    }
    worker.join();
    // The waiting side's exception comes first, as a worker failure may only follow from the
    // abort. A failure comes before the cancel because it sets fAbort itself. Nothing clears
    // fAbort, so a job once aborted stays so.
    if (waiting || failure || Aborted()) {
        asides.clear();
        if (waiting)
            std::rethrow_exception(waiting);
        if (failure)
            std::rethrow_exception(failure);
        LException::Throw(kErrUserCanceled);
    }
    for (const std::unique_ptr<platform::AsideFile>& aside : asides)
        if (const int32_t error = aside->Commit())
            LException::Throw(error);
}
