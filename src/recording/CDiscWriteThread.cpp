/*
 * Takes one disc from its source media to a reported result. EncodeAndRun claims the single write
 * slot, imports and encodes on the calling thread, then runs a job on the write thread; for
 * WriteDisc that job is the disc's own write, whose body is WriteOnCurrentRecorder. That body
 * brings the sources online, writes, verifies, asks what to do with the disc and cleans up.
 * Failures become result codes, while their words and places go to the installed notices, which
 * StWriteFailureText can stack on top of to keep the last failure.
 */
#include "recording/CDiscWriteThread.h"
#include "recording/Installed.h"

#include "core/CProgressIndicator.h"
#include "core/GivenUpFailure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/ScopeExit.h"
#include "core/StFlag.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "media/convert/UPauseEncoder.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "recording/CRecorder.h"
#include "recording/RecordableDisc.h"
#include "recording/WorkerThread.h"

#include <memory>
#include <optional>

// Doubles as the lock on writing: null means that no write is running, and EncodeAndRun swaps its
// disc in atomically.
std::atomic<CRecordableDisc*> CDiscWriteThread::sCurrentDisc{nullptr};
std::atomic<bool> CDiscWriteThread::sImporting{false};
std::atomic<bool> CDiscWriteThread::sEncoding{false};

namespace {

IWriteNotices* sNotices = nullptr;

// The code of the exception being handled, and its text and place when it has them.
int32_t FailureOf(TCFString& message, platform::SourceLocation& where) noexcept
{
    // The bare rethrow needs an exception in flight, so this may be called from a catch block
    // alone; elsewhere it would end the program. For anything but an LException, message and place
    // keep what the caller had in them.
    try {
        throw;
    } catch (const LException& failure) {
        message = failure.GetErrorString();
        where = failure.GetWhere();
        return failure.GetErrorCode();
    } catch (...) {
        return CurrentExceptionCode();
    }
}

// Tells the notices of the failure being handled, with its words and place; answers its code.
int32_t PostCaughtFailure(CRecordableDisc& disc)
{
    LogCaught();
    TCFString message;
    platform::SourceLocation where;
    const int32_t code = FailureOf(message, where);
    if (IWriteNotices* notices = GetWriteNotices())
        notices->PostWriteResult(code, disc.GetName(), message, where);
    return code;
}

// A recorder answers a code and keeps the words and the place of the failure behind it; what its catches
// gave up on, on this thread, says them otherwise; without either, the call that answered is the place.
void TakeRecorderFailure(const CRecorder& recorder, TCFString& message, platform::SourceLocation& where,
                         const platform::SourceLocation& call)
{
    const std::optional<GivenUpFailure> failure = TakeGivenUpFailure();
    // Words and place are settled separately, the recorder's own coming first. A recorder with
    // words but no place keeps its words and takes the place of the given-up failure, or the
    // call's when there is none.
    message = recorder.GetFailureMessage();
    where = recorder.GetFailureWhere();
    if (*where.file_name() == '\0')
        where = failure ? failure->where : call;
    if (message.IsEmpty() && failure)
        message = failure->message;
}

// What the disc-written dialog says: a disc already verified says so.
TCFString WrittenMessage(const TCFString& discName, bool verified)
{
    // For a disc named Backup that was verified this gives: The disc “Backup” was written and
    // verified. Without a name and unverified it gives: The disc was written.
    const std::string name = discName.UTF8();
    const std::string done = verified ? " was written and verified." : " was written.";
    if (name.empty())
        return TCFString("The disc" + done);
    return TCFString("The disc \u201c" + name + "\u201d" + done);
}

// The disc-written dialog, run on the main thread.
class CDiscWrittenRequest : public LXMainThreadSwitcher {
public:
    CDiscWrittenRequest(IWriteNotices& notices, int32_t afterWriting, const TCFString& discName,
                        bool canVerify, bool verified)
        : fNotices(notices), fAfterWriting(afterWriting), fDiscName(discName), fCanVerify(canVerify),
          fVerified(verified)
    {
    }
    int Run() override
    {
        return fNotices.DoDiscWrittenDialog(fAfterWriting, WrittenMessage(fDiscName, fVerified), fCanVerify);
    }

private:
    IWriteNotices& fNotices;
    int32_t fAfterWriting = kAfterWritingEject;
    TCFString fDiscName;
    bool fCanVerify = false;
    bool fVerified = false;
};

}  // namespace

IWriteNotices* GetWriteNotices()
{
    return sNotices;
}

IWriteNotices* SetWriteNotices(IWriteNotices* notices)
{
    return ExchangeInstalled(sNotices, notices);
}

// Installs itself and remembers what was there, so these objects nest. They must be destroyed in
// the reverse order of their making, or a destructor would reinstall the wrong notices.
StWriteFailureText::StWriteFailureText() : fPrevious(SetWriteNotices(this)) {}

StWriteFailureText::~StWriteFailureText()
{
    SetWriteNotices(fPrevious);
}

EDiscWrittenResult StWriteFailureText::DoDiscWrittenDialog(int32_t afterWriting, const TCFString& message,
                                                           bool canVerify)
{
    // The outer notices decide when there are any. Otherwise nobody is asked and the after-writing
    // setting is the answer: mount for mount, eject for every other value.
    if (fPrevious)
        return fPrevious->DoDiscWrittenDialog(afterWriting, message, canVerify);
    return afterWriting == kAfterWritingMount ? kDiscWrittenMount : kDiscWrittenEject;
}

void StWriteFailureText::PostWriteResult(int32_t code, const TCFString& discName, const TCFString& message,
                                         const platform::SourceLocation& where)
{
    // A success clears the text and place, so an earlier failure is not mistaken for the last
    // write's.
    fMessage = code == kNoErr ? TCFString() : message;
    fWhere = code == kNoErr ? platform::SourceLocation() : where;
    if (fPrevious)
        fPrevious->PostWriteResult(code, discName, message, where);
}

std::string StWriteFailureText::LastPlace() const
{
    return *fWhere.file_name() != '\0' ? platform::SourcePlace(fWhere) : std::string();
}

void StWriteFailureText::Throw(int32_t code, const platform::SourceLocation& here) const
{
    // An empty file name means that no place was recorded; the caller's place then stands in.
    LException::Throw(code, fMessage, *fWhere.file_name() != '\0' ? fWhere : here);
}

void StWriteFailureText::ReportVerifyMismatch(int64_t sector)
{
    if (fPrevious)
        fPrevious->ReportVerifyMismatch(sector);
}

void StWriteFailureText::EncodingStageOver()
{
    if (fPrevious)
        fPrevious->EncodingStageOver();
}

CRecordableDisc* CDiscWriteThread::CurrentDisc()
{
    return sCurrentDisc;
}

bool CDiscWriteThread::IsImporting()
{
    return sImporting;
}

bool CDiscWriteThread::IsEncoding()
{
    return sEncoding;
}

int32_t CDiscWriteThread::WriteDisc(CRecordableDisc* disc, tWriteOptions& options)
{
    if (!disc)
        return kErrParam;
    // The job works on a copy, because its progress must be the worker's and not the caller's. The
    // eject decision alone is copied back; if encoding fails, the job never runs and the caller's
    // value stays as it was.
    tWriteOptions threadOptions = options;
    const int32_t result = EncodeAndRun(disc, options.fProgress, [&](CProgressIndicator* workerProgress) {
        threadOptions.fProgress = workerProgress;
        return disc->WriteDisc(threadOptions);
    });
    options.fEject = threadOptions.fEject;
    return result;
}

int32_t CDiscWriteThread::EncodeAndRun(CRecordableDisc* disc, CProgressIndicator* given,
                                       const std::function<int32_t(CProgressIndicator*)>& job)
{
    if (!disc)
        return kErrParam;
    CRecordableDisc* expected = nullptr;
    // Claims the slot in one step, so of two callers at once one gets kErrThreadProtocol. The
    // release is set up after the claim succeeds, so a refused caller cannot clear the disc of the
    // write that is running.
    if (!sCurrentDisc.compare_exchange_strong(expected, disc))
        return kErrThreadProtocol;
    ScopeExit current([] { sCurrentDisc = nullptr; });

    // Lives in this frame because the job reports through it until RunWhileMainServes returns.
    CProgressIndicator plain;
    CProgressIndicator* progress = given ? given : &plain;
    try {
        {
            // The inner block ends the importing flag before the encoding flag is raised, so the
            // two are not set together. Encoding ends with the try block, before the job starts,
            // and both flags also drop when an exception leaves.
            StFlag importing(sImporting);
            platform::Log("write: importing the media of " + disc->GetName().UTF8());
            disc->ImportMedia(progress);
        }
        StFlag encoding(sEncoding);
        platform::Log("write: encoding and building " + disc->GetName().UTF8());
        disc->EncodeAndBuild(progress);
    } catch (...) {
        // The job has not started, so its own report will not come; the failure is posted here and
        // the slot is released on return.
        return PostCaughtFailure(*disc);
    }
    // Holds until this function returns, which covers the whole job.
    StDisablePauseEncoder noPausing;
    if (IWriteNotices* notices = GetWriteNotices())
        notices->EncodingStageOver();

    // A job that throws on the write thread is told from there, where its exception still is; a job
    // that reports its own end (a recorder's write) catches what it meets.
    const auto told = [&job, disc](CProgressIndicator* worker) -> int32_t {
        // FailureOf needs the exception while it is being handled, so it is turned into a code on
        // this thread, and the main thread receives a plain result.
        try {
            return job(worker);
        } catch (...) {
            return PostCaughtFailure(*disc);
        }
    };
    return RunWhileMainServes(told, progress);
}

int32_t CDiscWriteThread::WriteOnCurrentRecorder(CRecordableDisc& disc, tWriteOptions& options)
{
    CRecorder* recorder = gRecorder;
    if (!recorder)
        return kErrNoRecorder;
    CProgressIndicator* progress = options.fProgress;
    IWriteNotices* notices = GetWriteNotices();
    int32_t result = kNoErr;
    TCFString message;
    platform::SourceLocation where;
    // Only what this write gives up on is its failure.
    TakeGivenUpFailure();
    // A disk cache serves the verification too, which may come after the dialog; it goes at the end.
    recorder->KeepHardDiskCache(true);
    // Set up outside the try block, so it runs on failure too, after DoneWriting and the final
    // report.
    ScopeExit keptCache([&recorder] {
        recorder->KeepHardDiskCache(false);
        recorder->DropHardDiskCache();
    });
    const uint8_t medium = recorder->GetMediaType();
    platform::Log(
        "write settings: drive " + recorder->GetName().UTF8() +
        (recorder->GetTargetName().IsEmpty() ? std::string() : ", to " + recorder->GetTargetName().UTF8()) +
        ", medium class " + std::to_string(medium) + ", speed " +
        std::to_string(recorder->GetWriteSpeedFor(medium)) +
        (CRecorder::GetSimulationMode() ? ", simulated" : "") +
        (options.fCloseDisc ? ", closing the disc" : ", leaving the disc open") +
        (options.fVerify ? ", verifying" : "") + "\n  disc " + disc.GetName().UTF8() + ", " +
        std::to_string(disc.GetNumTracks()) + " tracks");
    try {
        // The user's Stop is the job's from its start: each stage before the write looks at it, as the
        // write does between its buffers.
        const auto checkStop = [&] {
            if (recorder->IsCancelled())
                LException::Throw(kErrUserCanceled);
            if (progress)
                progress->CheckCancelCondition();
        };
        // Every source is made readable (a disc asked for, a volume mounted) before any is prepared.
        for (int16_t n = 1; n <= disc.GetNumTracks(); ++n) {
            // Tracks count from 1. With three tracks, all three sources come online before
            // PrepareToWrite is called once for the disc, and a stop is looked for before each.
            checkStop();
            disc.NthRecordableTrack(n)->GetRecordableData()->BringOnline(progress);
        }
        checkStop();
        disc.PrepareToWrite(progress);
        checkStop();
        ShowWriteStage(progress, *recorder, disc, EWriteStage::kWriting);
        result = recorder->WriteDisc(&disc, options.fCloseDisc, CRecorder::GetSimulationMode(), progress);
        if (result != kNoErr)
            TakeRecorderFailure(*recorder, message, where, platform::SourceLocation::current());
        // A cancelled write may answer 0, as CDemoRecorder's does. Without this it would pass for
        // a success and go on to the verify and the dialog.
        if (recorder->IsCancelled())
            result = kErrUserCanceled;
        // A simulated write leaves nothing to read back, and a recorder such as a tape cannot
        // read, so neither is verified or offers it in the dialog.
        const bool canVerify = disc.CanVerify() && recorder->CanRead() && !CRecorder::GetSimulationMode();
        const auto verify = [&] {
            // Shared by the verify before the dialog and the one chosen in it. Its code replaces
            // the write's result, so a mismatch makes the whole job fail though the writing
            // succeeded.
            disc.SetVerifying(true);
            ShowWriteStage(progress, *recorder, disc, EWriteStage::kVerifying);
            result = recorder->VerifyDisc(&disc, progress);
            if (result != kNoErr)
                TakeRecorderFailure(*recorder, message, where, platform::SourceLocation::current());
            disc.SetVerifying(false);
            if (progress)
                progress->SetVerifyStatus(false);
            if (result == kErrVerifyMismatch && notices)
                notices->ReportVerifyMismatch(recorder->GetVerifyMismatch());
        };
        bool verified = false;
        if (result == kNoErr && options.fVerify && canVerify) {
            verify();
            // Set even when the verify failed; that does no harm, because a failed result skips
            // the dialog, the one place that uses it.
            verified = true;
        }
        if (result == kNoErr && options.fShowDiscWrittenDialog && notices) {
            CDiscWrittenRequest request(*notices, options.fAfterWriting, disc.GetName(),
                                        canVerify && !verified, verified);
            const int answer = request.RunAsMain(false);
            // Choosing to verify or to mount leaves the disc in. Without a dialog the
            // after-writing option decides, and after a failure fEject is left alone.
            options.fEject = answer == kDiscWrittenEject;
            if (answer == kDiscWrittenVerify && canVerify && !verified)
                verify();
        } else if (result == kNoErr) {
            options.fEject = options.fAfterWriting == kAfterWritingEject;
        }
    } catch (...) {
        LogCaught();
        result = FailureOf(message, where);
        // An exception out of the verify skips the lambda's own reset, so the disc's flag is
        // cleared here.
        disc.SetVerifying(false);
    }
    // Runs after success, failure and cancel alike, in its own try block so that the result is
    // still logged and posted. Its failure counts only when everything before it succeeded;
    // otherwise the first failure keeps its code and words.
    try {
        disc.DoneWriting();
    } catch (...) {
        LogCaught();
        if (result == kNoErr)
            result = FailureOf(message, where);
    }
    // A recorder's failure comes as a code: its place is logged here, with its words.
    platform::Log("write ended: result " + std::to_string(result) +
                  (result == kNoErr || message.IsEmpty() ? std::string() : ": " + message.UTF8()) +
                  (result == kNoErr || *where.file_name() == '\0'
                       ? std::string()
                       : ", raised at " + platform::SourcePlace(where)));
    // Comes last, so that it carries the final result, including a verify chosen in the dialog and
    // the cleanup. A success is posted too, with code 0 and no message.
    if (notices)
        notices->PostWriteResult(result, disc.GetName(), result == kNoErr ? TCFString() : message, where);
    return result;
}
