/*
 * Decides what happens when a project needs an audio CD that is in no drive, and whether the
 * drives at hand can read one. Windows and the state of the write are reached through two
 * installed interfaces, and each function has an answer for when its interface is absent. Refusals
 * and declined questions travel as an LException with code 1. A worker's request passes through
 * AskForDiscOnMain, which runs the question on the main thread and carries a failure back as a
 * number.
 */
#include "audio/sources/UGreatestHits.h"

#include "audio/sources/CAudioExtractor.h"
#include "audio/sources/UCDDriverPool.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "core/threads/LXThread.h"
#include "platform/Errors.h"

#include <atomic>

namespace {

// Thrown once the user has seen a message or given up, and also when no windows are installed to
// ask with.
constexpr int32_t kErrAlreadyReported = 1;

// Not owned: the installed object has to outlive its use here. Atomic because workers read these
// pointers too.
std::atomic<IOfflineDiscWindows*> sWindows{nullptr};
std::atomic<IWriteInProgress*> sWrite{nullptr};

void Post(int16_t index, const TCFString& drive = TCFString(), bool refusal = false)
{
    // Loaded once, so the null test and the call use the same object even if SetWindows runs in
    // between.
    IOfflineDiscWindows* const windows = sWindows.load();
    if (!windows)
        return;
    // The drive's name sits at index 1, where the strings expect it as ^1.
    const std::array<TCFString, 4> params{TCFString(), drive, TCFString(), TCFString()};
    if (refusal)
        windows->PostError(UGreatestHits::kStrings, index, params);
    else
        windows->PostMessage(UGreatestHits::kStrings, index, params);
}

// The question for the disc, asked on the main thread for a worker that reads.
class AskForDiscOnMain : public LXMainThreadSwitcher {
public:
    AskForDiscOnMain(uint32_t id, const TCFString& name) : fID(id), fName(name) {}
    int Run() override
    {
        // The exception is turned into a code here, on the main thread, and
        // AskForDiscFromAnyThread throws it again on the worker: a refusal arrives there as 1.
        try {
            UGreatestHits::AskForDisc(fID, fName);
        } catch (...) {
            LogCaught();
            return CurrentExceptionCode();
        }
        return 0;
    }

private:
    uint32_t fID = 0;
    TCFString fName;
};

// Without windows the message is dropped, but the throw still stops the caller.
[[noreturn]] void Refuse(int16_t index)
{
    Post(index, TCFString(), true);
    LException::Throw(kErrAlreadyReported, TCFString(UGreatestHits::kStrings, index));
}

}  // namespace

// Answers the interface installed before, so a caller can put it back.
IOfflineDiscWindows* UGreatestHits::SetWindows(IOfflineDiscWindows* windows)
{
    return sWindows.exchange(windows);
}

IWriteInProgress* UGreatestHits::SetWriteInProgress(IWriteInProgress* write)
{
    return sWrite.exchange(write);
}

bool UGreatestHits::MainIsWriting()
{
    IWriteInProgress* write = sWrite.load();
    return write && write->MainIsWriting();
}

bool UGreatestHits::ReallyWriting()
{
    IWriteInProgress* write = sWrite.load();
    return write && write->ReallyWriting();
}

TDriver UGreatestHits::GetRecorderDriver()
{
    IWriteInProgress* write = sWrite.load();
    return write ? write->GetRecorderDriver() : TDriver::Null;
}

bool UGreatestHits::ConfirmCancelWrite()
{
    IWriteInProgress* write = sWrite.load();
    // With no write installed there is nothing to protect, so the answer is yes; the other queries
    // answer false or the null handle.
    return !write || write->ConfirmCancelWrite();
}

void UGreatestHits::FailIfNotEnoughDAEHardware()
{
    UCDDriverPool::InitPool(false);
    if (UCDDriverPool::NumDrivers() == 0)
        Refuse(kStrNoDrive);
    // Goes by the count: with a recorder chosen, one drive is refused and two pass.
    if (GetRecorderDriver() != TDriver::Null && UCDDriverPool::NumDrivers() == 1)
        Refuse(kStrOnlyDrive);
}

void UGreatestHits::ReportOfflineItems(const std::vector<uint32_t>& offline)
{
    if (!offline.empty())
        RunOfflineItemsDLOG(offline);
}

void UGreatestHits::RunOfflineItemsDLOG(const std::vector<uint32_t>& ids)
{
    // Checked before the list is shown, so nobody is asked for discs that no drive could read.
    FailIfNotEnoughDAEHardware();
    IOfflineDiscWindows* windows = sWindows.load();
    // Having no window to ask in counts as the user declining.
    if (!windows || !windows->ShowOfflineDiscs(ids))
        LException::Throw(kErrAlreadyReported);
}

void UGreatestHits::AskForDisc(uint32_t id, const TCFString& name)
{
    if (!UCDDriverPool::DiscIsOnline(id))
        if (IOfflineDiscWindows* windows = sWindows.load())
            windows->AskForDisc(id, name);
    // Checked again because the window's AskForDisc returns nothing: only the disc's presence
    // tells whether the user inserted it or gave up.
    if (!UCDDriverPool::DiscIsOnline(id))
        LException::Throw(kErrAlreadyReported);
    if (MainIsWriting())
        UCDDriverPool::LockDisc(id);
}

void UGreatestHits::AskForDiscFromAnyThread(uint32_t id, const TCFString& name)
{
    // A disc already in a drive spares the worker the switch to the main thread.
    if (UCDDriverPool::DiscIsOnline(id))
        return;
    const StXTaskLevel taskLevel;
    AskForDiscOnMain question(id, name);
    if (const int result = question.RunAsMain(false))
        LException::Throw(result);
}

// Looks at the pool as it stands and does not fill it; an empty pool, or one with only the
// recorder, gives the null handle.
TDriver UGreatestHits::DriveForTheDisc()
{
    const TDriver recorder = GetRecorderDriver();
    for (int16_t n = 0; n < UCDDriverPool::NumDrivers(); ++n)
        if (const CCDDriver* drive = UCDDriverPool::NthDriver(n); drive && drive->GetDriver() != recorder)
            return drive->GetDriver();
    return TDriver::Null;
}

void UGreatestHits::TestDriver(int16_t n)
{
    // Fills the pool if needed and refreshes the tables, so the test uses the disc that is in the
    // drive now.
    UCDDriverPool::CheckAllDrives();
    CCDDriver* drive = UCDDriverPool::NthDriver(n);
    if (!drive)
        return;
    const TCFString description = UCDDriverPool::GetDriveDescription(n);
    const CTOC& toc = drive->GetTOC();
    // Only the first audio track is tried: on a disc with data in track 1 and audio in track 2,
    // track 2 decides.
    for (int16_t track = 1; track <= toc.GetNumTracks(); ++track) {
        if (!toc.IsAudioTrack(track))
            continue;
        if (toc.TrackStart(track) < 0)
            break;
        const bool reads = CAudioExtractor::TestDrive(drive->GetDriver(), toc.TrackStart(track)) == kNoErr;
        Post(reads ? kStrReadsAudio : kStrNoAudio, description);
        return;
    }
    // The user is asked to test with an audio CD; a data disc in the way comes out.
    if (toc.GetNumTracks() > 0)
        UCDDriverPool::Eject(drive);
    // An empty drive has 0 tracks, so nothing is ejected, but the message still appears.
    Post(kStrDataCD, description);
}
