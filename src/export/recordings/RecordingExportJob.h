#pragma once

// What the copy of a recording into a movie file and the extraction of its sound share: the byte
// ranges of the recording that are kept, a worker thread that writes a file beside the target while
// the caller waits and shows progress, and the rule that the target is replaced only by a finished
// file. A failure or a cancel stops the worker, waits for it and removes what it wrote.

#include "core/types/TFSSpec.h"
#include "media/convert/probe/KavriMarkers.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CProgressIndicator;
class MPEGStreamInfo;

// A kept stretch of the recording in bytes, the end exclusive.
struct KavriMarkerListItem {
    int64_t start = 0;
    int64_t end = 0;
};

class RecordingRanges {
public:
    static constexpr int32_t kMinimumRecords = 2;
    static constexpr int32_t kMaximumRecords = 65536;
    static constexpr int32_t kMaximumRanges = KavriMarkers::kMaxMarkers;

    // The kept ranges of `recording` from its index side file (-43 when missing, -50 for too few or too
    // many records) and the markers (null: from the first picture to the end).
    void Setup(const TFSSpec& recording, const KavriMarkers* markers);
    // The ranges as the index gives them; sorted, without overlaps.
    void SetupFromIndex(const MPEGStreamInfo& index, const KavriMarkers* markers);
    const std::vector<KavriMarkerListItem>& Ranges() const { return fRanges; }

    // Walking the ranges for a stream of `length` bytes.
    void Begin(int64_t length);
    // The next range that holds data; false when none is left.
    bool SetNextMarker();
    const KavriMarkerListItem& Current() const { return fCurrent; }
    // A byte position of the recording as a position in the concatenated ranges.
    int64_t ConvertAbsolutePosition(int64_t position) const;
    // The bytes of all ranges together.
    int64_t KeptLength() const;

    // The index file of a recording: its name with ".kavrii" for its extension.
    static TFSSpec IndexFileOf(const TFSSpec& recording);

private:
    std::vector<KavriMarkerListItem> fRanges;
    std::vector<KavriMarkerListItem> fInUse;
    KavriMarkerListItem fCurrent;
    size_t fNext = 0;
    int64_t fLength = 0;
};

class RecordingExportJob {
public:
    RecordingExportJob() = default;
    virtual ~RecordingExportJob();
    RecordingExportJob(const RecordingExportJob&) = delete;
    RecordingExportJob& operator=(const RecordingExportJob&) = delete;

    void SetProgressIndicator(CProgressIndicator* indicator, int64_t start, int64_t range);
    // Stops the work from any thread: the export answers -128 and writes nothing.
    void Cancel() { fAbort = true; }

protected:
    // Refuses a target that is the recording or its index, then runs `work` on a worker with the aside
    // path to write, waits with progress and renames the file into place when whole. Throws the
    // worker's failure, or -128 after a cancel; either way nothing is left at the aside path and an old
    // target stays.
    void Run(const TFSSpec& recording, const TFSSpec& target,
             const std::function<void(const TFSSpec& aside)>& work);
    // The same for a job that writes several files: `work` gets an aside path for each target, in order,
    // and all of them are renamed into place once the work is done.
    void Run(const TFSSpec& recording, const std::vector<TFSSpec>& targets,
             const std::function<void(const std::vector<TFSSpec>& asides)>& work);
    // The worker's progress, in any unit.
    void ReportProgress(int64_t done, int64_t total);
    bool Aborted() const { return fAbort.load(std::memory_order_relaxed); }
    const std::atomic<bool>* AbortFlag() const { return &fAbort; }

private:
    void WaitForCompletion(std::atomic<bool>& finished);

    std::atomic<bool> fAbort{false};
    std::atomic<int64_t> fDone{-1};
    std::atomic<int64_t> fTotal{1};
    CProgressIndicator* fIndicator = nullptr;
    int64_t fProgressStart = 0;
    int64_t fProgressRange = 0;
};

// Throws -50 with a message when `target` names the same file as one of `sources`.
void RefuseTargetIsSource(const TFSSpec& target, const std::vector<TFSSpec>& sources);
