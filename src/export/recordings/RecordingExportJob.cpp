#include "export/recordings/RecordingExportJob.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "export/ExportTexts.h"
#include "media/streams/recordings/MPEGStreamInfo.h"
#include "platform/Errors.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <random>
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
        if (startIndex < 0 || endIndex < 0 || startIndex == endIndex)
            continue;
        const int64_t end = endIndex == index.Count() - 1 ? kToTheEnd : int64_t(endRecord.position);
        if (end > startRecord.position)
            fRanges.push_back({startRecord.position, end});
    }
    // Markers that fall into one picture group give the same bytes: one copy of them is kept.
    std::sort(fRanges.begin(), fRanges.end(),
              [](const KavriMarkerListItem& a, const KavriMarkerListItem& b) { return a.start < b.start; });
    std::vector<KavriMarkerListItem> merged;
    for (const KavriMarkerListItem& range : fRanges) {
        if (!merged.empty() && range.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, range.end);
        else
            merged.push_back(range);
    }
    fRanges = std::move(merged);
}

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
        if (range.end > range.start && range.start >= fCurrent.end) {
            fCurrent = range;
            return true;
        }
    }
    return false;
}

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
    const fs::path to = fs::weakly_canonical(fs::path(target.GetPOSIXPath()));
    for (const TFSSpec& source : sources) {
        std::error_code error;
        const fs::path from = fs::weakly_canonical(fs::path(source.GetPOSIXPath()), error);
        if (to == from || fs::equivalent(to, from, error))
            LException::Throw(kErrParam, TCFString(exporttexts::kList, exporttexts::kRecordingIsTarget));
    }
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
    fTotal = std::max<int64_t>(total, 1);
    fDone = std::clamp<int64_t>(done, 0, fTotal);
}

namespace {

// A name beside the target that no file has, hidden while it is written.
// A folder entry holds at most 255 bytes: a long target's name is shortened for its sibling, between
// characters, so that the sibling's name still fits.
constexpr size_t kNameRoom = 255 - std::char_traits<char>::length("..000000.part");

fs::path AsidePath(const fs::path& target)
{
    std::string name = target.filename().string();
    if (name.size() > kNameRoom) {
        size_t cut = kNameRoom;
        while (cut > 0 && (uint8_t(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    std::random_device seed;
    std::mt19937 random(seed());
    for (;;) {
        const fs::path aside =
            target.parent_path() / ("." + name + "." + std::to_string(random() % 1000000) + ".part");
        std::error_code error;
        if (!fs::exists(aside, error))
            return aside;
    }
}

}  // namespace

void RecordingExportJob::WaitForCompletion(std::atomic<bool>& finished)
{
    int64_t shown = -1;
    while (!finished.load()) {
        std::this_thread::sleep_for(kWaitStep);
        if (fIndicator == nullptr)
            continue;
        const int64_t total = fTotal.load();
        const int64_t done = fDone.load();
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
    std::vector<fs::path> finals, asides;
    std::vector<TFSSpec> asideSpecs;
    for (const TFSSpec& target : targets) {
        RefuseTargetIsSource(target, {recording, RecordingRanges::IndexFileOf(recording)});
        finals.emplace_back(target.GetPOSIXPath());
        asides.push_back(AsidePath(finals.back()));
        asideSpecs.push_back(TFSSpec::FromPOSIXPath(asides.back().string()));
    }
    std::atomic<bool> finished{false};
    std::exception_ptr failure;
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
        waiting = std::current_exception();
        fAbort = true;
    }
    worker.join();
    std::error_code ignored;
    if (waiting || failure || Aborted()) {
        for (const fs::path& aside : asides)
            fs::remove(aside, ignored);
        if (waiting)
            std::rethrow_exception(waiting);
        if (failure)
            std::rethrow_exception(failure);
        LException::Throw(kErrUserCanceled);
    }
    for (size_t i = 0; i < asides.size(); ++i) {
        std::error_code renamed;
        fs::rename(asides[i], finals[i], renamed);
        if (renamed) {
            for (size_t j = i; j < asides.size(); ++j)
                fs::remove(asides[j], ignored);
            LException::Throw(kErrIO);
        }
    }
}
