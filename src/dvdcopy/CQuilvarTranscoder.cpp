#include "dvdcopy/CQuilvarTranscoder.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "core/threads/LXThreadController.h"
#include "core/types/CBigFile.h"
#include "core/types/Formatting.h"
#include "core/types/UHFS.h"
#include "dvdcopy/QuilvarAlerts.h"
#include "dvdengine/FileLayer.h"
#include "dvdengine/reader/DvdCheckRecords.h"
#include "media/convert/UPauseEncoder.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"
#include "recording/CThreadSafeProgressIndicator.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kPausePollMilliseconds = 10;
constexpr int64_t kFirstEstimateSeconds = 15;
constexpr int64_t kEstimateIntervalSeconds = 5;
constexpr double kNewRateWeight = 0.1;

constexpr int32_t kEngineCancelled = -12091;
constexpr int32_t kEngineOutOfMemory = -12099;
constexpr int16_t kMessageUnknownFailure = 98;

// The message of each engine code that has one.
struct EngineMessage {
    int32_t code;
    int16_t message;
};
constexpr EngineMessage kEngineMessages[] = {
    {-12100, 80},
    {kEngineOutOfMemory, 81},
    {-12098, 82},
    {-12097, 83},
    {-12096, 84},
    {-12095, 85},
    {-12094, 86},
    {-12093, 87},
    {-12092, 88},
    {-12090, 90},
    {-12089, 91},
    {-12088, 92},
    {-12087, 93},
    {-12086, 94},
    {-12085, 95},
    {-12084, 96},
    {-12083, 97},
    {-12082, 172},
    {-12081, 174},
    {-12080, 87},
    {-11100, 79},
    // The re-muxer's refusals.
    {static_cast<int32_t>(0x80000100u), 173},
    {static_cast<int32_t>(0x80000101u), 174},
    {static_cast<int32_t>(0x80000102u), 183},
};

// Message 178: the copy cannot fit even at its smallest, which it names with the target's room; 193, it
// cannot because its video is not DVD-Video's and does not shrink.
constexpr int16_t kMessageBelowSmallest = 178;
constexpr int16_t kMessageNotDvdVideo = 193;
constexpr int32_t kCopyDoesNotFit = -12081;
constexpr int32_t kCopyVideoNotDvdVideo = -12079;
// The needed room of the last refused run, for the report of its code, which may come on another
// thread of the job's.
std::atomic<int64_t> sNeededRoom{0};
std::atomic<int64_t> sRefusedRoom{0};

// The source file behind the last failed run, which the report of its code names; as the needed room,
// it is told on the job's thread and reported on another.
std::mutex sFailedFileMutex;
std::string sFailedFile;
// The read or write that the system failed in the last failed run, told as the run's cause.
dvdengine::TransferFailure sTransferFailure;

// Messages that name the source file behind a failure: ^0 the file, ^1 its backup.
constexpr int16_t kMessageDamagedWithBackup = 99;
constexpr int16_t kMessageFileCutShort = 181;
constexpr int16_t kMessageFileMissing = 182;
constexpr int32_t kFileCutShort = -12093;
constexpr int32_t kFileMissing = -12082;

dvdengine::TransferFailure TakeRunTransferFailure()
{
    std::lock_guard<std::mutex> lock(sFailedFileMutex);
    return std::exchange(sTransferFailure, dvdengine::TransferFailure());
}

// Messages of what the system failed: ^0 the file (or the read error's own words); ^1 the byte, or the
// full disk's own words; ^2 the volume, ^3 the system's words.
constexpr int16_t kMessageReadError = 194;
constexpr int16_t kMessageDiskFull = 195;
constexpr int16_t kMessageWriteError = 196;
constexpr int16_t kMessageNotEnoughMemory = 197;

// The codes by which the engine, the system and the program say that memory ran out.
bool IsOutOfMemory(int32_t code)
{
    return code == dvdengine::E_OUTOFMEMORY || code == -ENOMEM || code == kErrNotEnoughMemory ||
           code == kEngineOutOfMemory;
}

// The volume that holds the file a write failed on, which the user is told of.
int16_t VolumeOf(const std::string& path)
{
    return TFSSpec::FromPOSIXPath(path).GetVolume();
}

std::string TakeFailedFile()
{
    std::lock_guard<std::mutex> lock(sFailedFileMutex);
    std::string file;
    file.swap(sFailedFile);
    return file;
}

// Posts the message that names the file behind `code`, when the failed run named a DVD-Video file
// for a code that is about one. A path names its file.
bool ReportNamedFile(int32_t code, const std::string& failed, const std::string& place)
{
    const std::string name = failed.substr(failed.find_last_of('/') + 1);
    if (!dvdengine::IsDvdFileName(name.c_str()))
        return false;
    const TCFString file(name.c_str());
    if (code == dvdengine::kDvdInformationFileDamaged && name.size() > 3 &&
        name.compare(name.size() - 3, 3, "IFO") == 0) {
        PostQuilvarMessage(kMessageDamagedWithBackup,
                           {file, TCFString((name.substr(0, name.size() - 3) + "BUP").c_str())}, place);
        return true;
    }
    if (code != kFileCutShort && code != kFileMissing)
        return false;
    PostQuilvarMessage(code == kFileCutShort ? kMessageFileCutShort : kMessageFileMissing, {file}, place);
    return true;
}

int16_t MessageOf(int32_t code)
{
    for (const EngineMessage& entry : kEngineMessages)
        if (entry.code == code)
            return entry.message;
    return 0;
}

// The job's settings as its log shows them: what a report of a failed copy needs to be met again.
std::string SettingsText(const QuilvarAnalyzer& analyzer, const QuilvarSettings& settings,
                         const TFSSpec& destination, const CQuilvarTargetSize& target)
{
    std::string text =
        "copy settings: mode " + std::to_string(settings.copyMode) + ", effective mode " +
        std::to_string(settings.ComputeEffectiveCopyMode()) +
        (settings.deviceExport ? ", for a device" : "") +
        (settings.copyDVDROMContent
             ? ", DVD-ROM content of " + std::to_string(settings.dvdromContentSectors) + " sectors"
             : std::string()) +
        "\n  target " + (destination.IsValid() ? destination.GetPOSIXPath() : std::string("none")) + ", " +
        std::to_string(target.bytes) + " bytes, " +
        std::to_string(CQuilvarTranscoder::ConverterSectors(target.bytes)) + " sectors for the video";
    for (int32_t i = 0; i < analyzer.handles.Count(); ++i) {
        const QuilvarAnalyzer::Disc& disc = analyzer.handles[i];
        text += "\n  source " + std::to_string(i + 1) + ": " + (disc.glue ? disc.glue->SourcePath() : "");
        if (i < settings.discs.Count()) {
            const QuilvarDiscInfo& info = settings.discs[i];
            text += ", " + std::to_string(info.size) + " bytes, " + std::to_string(info.titles.Count()) +
                    " titles";
        }
    }
    return text;
}

}  // namespace

CQuilvarTranscoder::CQuilvarTranscoder(const QuilvarAnalyzer& analyzer, const QuilvarSettings& settings,
                                       const TFSSpec& destination, CProgressIndicator* progress,
                                       const CQuilvarTargetSize& target)
    : LXThread::Runner(LXThread::Group::kFreeLevel, nullptr, nullptr), fAnalyzer(&analyzer),
      fConverter(std::make_unique<QuilvarConverter>(analyzer, settings, this)), fDestination(destination),
      fProgress(progress), fTarget(target),
      fSettingsText(SettingsText(analyzer, settings, destination, target))
{
}

CQuilvarTranscoder::~CQuilvarTranscoder()
{
    // Whoever waits may free what the converter reads as soon as it hears of the end.
    fConverter.reset();
    fOutcome->done = true;
}

int32_t CQuilvarTranscoder::ConverterSectors(int64_t bytes)
{
    const int64_t room = bytes >> 11;
    const int64_t sectors =
        room - std::min<int64_t>(kTranscoderReserveSectors, room / kTranscoderReserveDivisor);
    return static_cast<int32_t>(std::clamp<int64_t>(sectors, 0, INT32_MAX));
}

void CQuilvarTranscoder::StartClock()
{
    fStartTime = Now();
    fPausedFor = LXDuration(0);
    fNextEstimateTime = fStartTime + LXDuration::Seconds(kFirstEstimateSeconds);
}

void CQuilvarTranscoder::Run()
{
    int32_t result = kTranscoderNoDestination;
    platform::Log(fSettingsText);
    // Only what this run gives up on is its failure.
    TakeGivenUpFailure();
    try {
        if (fDestination.IsValid() && fDestination.Exists() && fDestination.IsFolder()) {
            StartClock();
            // Only what fails in this run is its cause.
            dvdengine::TakeTransferFailures();
            result = fConverter->Run(fDestination.GetPOSIXPath().c_str(), ConverterSectors(fTarget.bytes));
            const int64_t smallest = result == kCopyDoesNotFit || result == kCopyVideoNotDvdVideo
                                         ? fConverter->SmallestTarget()
                                         : 0;
            sNeededRoom = smallest > 0 ? RoomFor(smallest) * 2048 : 0;
            sRefusedRoom = fTarget.bytes;
            std::lock_guard<std::mutex> lock(sFailedFileMutex);
            sFailedFile = result != 0 ? fConverter->FailedFile() : std::string();
            // A read the system failed is never the end of the data: a run that went on past one made
            // its copy without those bytes, unless the backup of the file was read in its place.
            dvdengine::TransferFailure transfer = fAnalyzer->FirstUnmended(dvdengine::TakeTransferFailures());
            if (result == 0 && transfer.kind == dvdengine::TransferFailure::Kind::Read &&
                transfer.error == EIO)
                result = kErrIO;
            sTransferFailure = result != 0 ? std::move(transfer) : dvdengine::TransferFailure();
        }
    } catch (const LException& failure) {
        LogCaught();
        result = failure.GetErrorCode();
    } catch (...) {
        LogCaught();
        result = kTranscoderUnexpected;
    }
    platform::Log("copy ended: result " + std::to_string(result));
    // The engine and the converter answer codes: the place is what their catches kept on this thread.
    if (result != 0)
        fOutcome->failure = TakeGivenUpFailure();
    fOutcome->result = result;
    SetError(result);
}

void CQuilvarTranscoder::SetMax(uint32_t max)
{
    if (fProgress)
        fProgress->SetTotalToDo(kTranscoderProgressScale);
    fMax = max;
}

bool CQuilvarTranscoder::SetCurrent(uint32_t current)
{
    fCurrent = current;
    // Unsigned and in doubles: the counts of a whole dual-layer disc stay right.
    if (current > 0 && fMax > 0 && fProgress) {
        const double fraction = static_cast<double>(current) / static_cast<double>(fMax);
        const int64_t value =
            fraction > 1.0 ? kTranscoderProgressScale
                           : static_cast<int64_t>(fraction * static_cast<double>(kTranscoderProgressScale));
        fProgress->SetProgress(value);
        const LXTimeStamp now = Now();
        if (now >= fNextEstimateTime) {
            // Time spent paused did no work: counted, it would make the rate too low and the time left
            // too long.
            const double elapsed = static_cast<double>((now - fStartTime - fPausedFor).Value()) /
                                   static_cast<double>(LXDuration::kNanosPerSecond);
            if (elapsed > 0) {
                double rate = static_cast<double>(value) / elapsed;
                // A rate that went wrong once starts afresh rather than spoiling every later one.
                if (fRate != 0 && std::isfinite(fRate))
                    rate = kNewRateWeight * rate + (1 - kNewRateWeight) * fRate;
                fProgress->SetTimer(rate);
                fRate = rate;
            }
            fNextEstimateTime = now + LXDuration::Seconds(kEstimateIntervalSeconds);
        }
    }
    std::optional<LXTimeStamp> pausedAt;
    for (;;) {
        try {
            if (fProgress)
                fProgress->CheckCancelCondition();
        } catch (...) {
            LogCaught();
            return false;
        }
        if (!UPauseEncoder::IsPaused()) {
            if (pausedAt)
                fPausedFor = fPausedFor + (Now() - *pausedAt);
            return true;
        }
        if (!pausedAt)
            pausedAt = Now();
        LXThreadSleep(kPausePollMilliseconds);
    }
}

int32_t CQuilvarTranscoder::RunToEnd(CQuilvarTranscoder* transcoder, std::optional<GivenUpFailure>* failure)
{
    const std::shared_ptr<Outcome> outcome = transcoder->GetOutcome();
    LXThread* thread = transcoder->GetThread();
    TXControllerAutoPtr<LXThreadController> controller(LXThreadController::MakeThreadController(thread));
    thread->Resume();
    const bool serving = LXThreadInMainThread();
    while (!outcome->done) {
        if (serving) {
            CThreadSafeProgressIndicator::ReplayAll();
            LXMainThreadSwitcher::ProcessRequestsToMain();
            platform::ProcessPendingEvents(0);
        }
        LXThreadSleep(kPausePollMilliseconds);
    }
    if (serving) {
        CThreadSafeProgressIndicator::ReplayAll();
        LXMainThreadSwitcher::ProcessRequestsToMain();
    }
    if (failure != nullptr)
        *failure = outcome->result != 0 ? outcome->failure : std::nullopt;
    return outcome->result;
}

int64_t CQuilvarTranscoder::NeededRoomOfLastRefusal()
{
    return sNeededRoom;
}

int64_t CQuilvarTranscoder::TakeRoomBelowFloor(int32_t code)
{
    return code == kCopyDoesNotFit ? sNeededRoom.exchange(0) : 0;
}

int64_t CQuilvarTranscoder::RoomFor(int64_t sectors)
{
    int64_t room = sectors;
    while (ConverterSectors(room * 2048) < sectors)
        room += std::max<int64_t>(1, sectors - ConverterSectors(room * 2048));
    return room;
}

bool CQuilvarTranscoder::ReportSystemFailure(int32_t code, const std::string& place)
{
    dvdengine::TransferFailure failure = TakeRunTransferFailure();
    if (failure.kind == dvdengine::TransferFailure::Kind::None) {
        const std::vector<dvdengine::TransferFailure> failures = dvdengine::TakeTransferFailures();
        if (!failures.empty())
            failure = failures.front();
    }
    return ReportTransferFailure(failure, code, place);
}

bool CQuilvarTranscoder::ReportTransferFailure(const dvdengine::TransferFailure& failure, int32_t code,
                                               const std::string& place)
{
    using Kind = dvdengine::TransferFailure::Kind;
    const TCFString file(failure.path.c_str());
    const TCFString byte = TCFString::CFPrintf("%lld", static_cast<long long>(failure.offset));
    const TCFString why(std::strerror(failure.error));
    if (failure.kind == Kind::Read) {
        PostQuilvarMessage(kMessageReadError, {ReadErrorText(failure.path, failure.offset)}, place);
    } else if (failure.kind == Kind::Write && (failure.error == ENOSPC || failure.error == EDQUOT)) {
        PostQuilvarMessage(kMessageDiskFull, {file, FullVolumeMessage(VolumeOf(failure.path))}, place);
    } else if (failure.kind == Kind::Write && failure.error != ENOMEM) {
        PostQuilvarMessage(kMessageWriteError, {file, byte, UHFS::GetVolName(VolumeOf(failure.path)), why},
                           place);
    } else if (failure.error == ENOMEM || IsOutOfMemory(code)) {
        PostQuilvarMessage(kMessageNotEnoughMemory, {}, place);
    } else {
        return false;
    }
    return true;
}

int32_t CQuilvarTranscoder::ReportQuilvarLibError(int32_t code, bool report, const std::string& place)
{
    // What the system failed is the cause of what the engine answered after it.
    if (ReportSystemFailure(code, place))
        return report ? 0 : 1;
    const bool notDvd = code == kCopyVideoNotDvdVideo;
    if (const int64_t needed = code == kCopyDoesNotFit || notDvd ? sNeededRoom.exchange(0) : 0; needed > 0) {
        PostQuilvarMessage(notDvd ? kMessageNotDvdVideo : kMessageBelowSmallest,
                           {BytesToSmartMBString(Int64(needed), true),
                            BytesToSmartMBString(Int64(sRefusedRoom.load()), true)},
                           place);
        return report ? 0 : 1;
    }
    // The file that the last job named is that job's to report, and no one else's.
    if (const std::string failed = TakeFailedFile(); !report && ReportNamedFile(code, failed, place))
        return 1;
    // Without the room it needs, video that cannot shrink is told as any copy that does not fit.
    if (const int16_t message = MessageOf(notDvd ? kCopyDoesNotFit : code)) {
        PostQuilvarMessage(message, {TCFString::CFPrintf("%d", code)}, place);
        return report ? 0 : 1;
    }
    if (code == kEngineCancelled && !report)
        return 1;
    if (!report)
        return code;
    PostQuilvarFailure(kMessageUnknownFailure, code, place);
    return 0;
}
