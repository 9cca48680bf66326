#pragma once

// One copy job of the copy engine on a worker thread of the thread layer. The engine's progress calls
// become the indicator's progress (0 to 10,000), a smoothed rate for the time left, the pause switch and
// the cancel check. ReportQuilvarLibError turns the engine's codes into the user's messages.

#include "core/GivenUpFailure.h"
#include "core/threads/LXThread.h"
#include "core/threads/LXTimeStamp.h"
#include "core/types/TFSSpec.h"
#include "dvdcopy/CQuilvarCache.h"
#include "dvdcopy/QuilvarConverter.h"
#include "dvdengine/FileLayer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CProgressIndicator;

// The converter is given this many sectors less than the room, or on a small medium a
// hundred-and-fiftieth of the room (as much as 15,000 is of a layer), whichever is less; the volume's
// own structures are measured and kept out of the room before.
constexpr int32_t kTranscoderReserveSectors = 15000;
constexpr int32_t kTranscoderReserveDivisor = 150;
constexpr int64_t kTranscoderProgressScale = 10000;
// A destination that is gone; an exception that carried no code of its own.
constexpr int32_t kTranscoderNoDestination = -43;
constexpr int32_t kTranscoderUnexpected = -9913;

class CQuilvarTranscoder : public LXThread::Runner, public MacProgress {
public:
    // What the thread leaves for whoever waits for it; it outlives the transcoder.
    struct Outcome {
        std::atomic<bool> done{false};
        std::atomic<int32_t> result{0};
        // The failure behind a result other than 0, as it was raised on the thread; read once done.
        std::optional<GivenUpFailure> failure;
    };

    // The thread is made suspended, at the free level.
    CQuilvarTranscoder(const QuilvarAnalyzer& analyzer, const QuilvarSettings& settings,
                       const TFSSpec& destination, CProgressIndicator* progress,
                       const CQuilvarTargetSize& target);
    ~CQuilvarTranscoder() override;

    void Run() override;
    void SetMax(uint32_t max) override;
    bool SetCurrent(uint32_t current) override;
    void SetCompressionRate(uint32_t) override {}

    // The run's start: the first time estimate comes 15 seconds later. Run calls it. The estimates count
    // the time worked, not the time paused.
    void StartClock();
    std::shared_ptr<Outcome> GetOutcome() const { return fOutcome; }
    // The sectors the converter gets for a room of `bytes`.
    static int32_t ConverterSectors(int64_t bytes);

    // Starts the transcoder's thread under a controller and, on the main thread, keeps serving progress,
    // requests and events until it ends; answers its result. The thread owns the transcoder. A failed
    // run gives, in `failure` when asked, what raised it on the thread, when anything did.
    static int32_t RunToEnd(CQuilvarTranscoder* transcoder, std::optional<GivenUpFailure>* failure = nullptr);

    // Posts the message of an engine code. Known codes: 1 after posting without `report`, else 0. A
    // cancel: 1 quietly. Other codes: posting message 98 and 0 with `report`, else the code unchanged.
    // With the place that raised the failure, the messages show it under their details.
    // A read or write that the system failed during the last run is told before the code, as its cause.
    static int32_t ReportQuilvarLibError(int32_t code, bool report, const std::string& place = {});
    // Posts, in words, what the system failed that a job's failure with `code` came from: a read or a
    // write, with its file and the place in it (met by the last run, else since the layer's record was
    // last taken), or memory that ran out. False when there is none: nothing was posted.
    static bool ReportSystemFailure(int32_t code, const std::string& place = {});
    // The same for a failure taken from the record already.
    static bool ReportTransferFailure(const dvdengine::TransferFailure& failure, int32_t code,
                                      const std::string& place = {});
    // The room, in bytes, that the last run that did not fit would have needed: the converter's least
    // target with this transcoder's reserve on top; 0 when the last run was not refused that way. The
    // report of the refusal names it.
    static int64_t NeededRoomOfLastRefusal();
    // For a failure with `code` that is the last run's refusal of a target below the engine's floor:
    // that room, in bytes, which is then taken, so that no later report names it again; else 0. Video
    // that is no DVD-Video's, which cannot shrink at all, is no such refusal.
    static int64_t TakeRoomBelowFloor(int32_t code);
    // The room that holds `sectors` for the converter once its reserve is taken.
    static int64_t RoomFor(int64_t sectors);

protected:
    // The clock of the time estimate.
    virtual LXTimeStamp Now() const { return LXTimeStamp::Now(); }

private:
    const QuilvarAnalyzer* fAnalyzer = nullptr;
    std::unique_ptr<QuilvarConverter> fConverter;
    TFSSpec fDestination;
    CProgressIndicator* fProgress = nullptr;
    uint32_t fCurrent = 0;
    uint32_t fMax = 0;
    CQuilvarTargetSize fTarget;
    std::string fSettingsText;  // for the log, as the job starts
    LXTimeStamp fStartTime{0};
    LXTimeStamp fNextEstimateTime{0};
    LXDuration fPausedFor{0};  // of the run so far
    double fRate = 0;
    std::shared_ptr<Outcome> fOutcome = std::make_shared<Outcome>();
};
