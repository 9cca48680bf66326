/*
 * Holds a network burn at the media check until the user has confirmed the medium and the size of
 * the burn is known. The session thread goes through VetHints and ExchangeHints while the main
 * thread runs the dialog and the periodic check; they meet in the state and the burn total,
 * guarded by one mutex. Both sides poll instead of signalling, and the mutex is released for
 * sleeps, network traffic and the dialog. WatchSession has to come before the dialog, because
 * SpendTime takes a missing session for one that has gone.
 */
#include "sharing/CTindrelwaveExchanger.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/Log.h"
#include "sharing/CTindrelwaveHub.h"
#include "sharing/SharingServices.h"

#include <chrono>
#include <thread>

namespace {

constexpr int kPollMs = 50;
constexpr int kGiveUpMs = 2000;

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

CTindrelwaveExchanger::CTindrelwaveExchanger(const CTindrelwaveHints& clientHints) : fClientHints(clientHints)
{
    StartRepeating();
}

CTindrelwaveExchanger::~CTindrelwaveExchanger()
{
    // Stopped first, so that SpendTime is not called on an exchanger that is being torn down.
    StopRepeating();
    // A session still in the check stops at its next report or wait; one that hangs is not waited for long.
    for (int waited = 0; waited < kGiveUpMs; waited += kPollMs) {
        {
            const std::lock_guard lock(fMutex);
            if (fState == kCreated || fState == kFinished || !fSession || fSession->ended.load())
                return;
            // The session answers the cancel by setting kFinished, which ends this loop on a later
            // pass; 40 passes of 50 ms make the limit of 2000 ms.
            fState = kCancelled;
        }
        SleepMs(kPollMs);
    }
}

void CTindrelwaveExchanger::WatchSession(std::shared_ptr<const CTindrelwaveClient::Status> status)
{
    const std::lock_guard lock(fMutex);
    fSession = std::move(status);
}

bool CTindrelwaveExchanger::VetHints(const CTindrelwaveHints& hints)
{
    std::unique_lock lock(fMutex);
    // Stored before the state changes, so the hints are there once RunDialog sees kFirstReport.
    // This takes the hints mutex inside fMutex; code holding the hints mutex must not take fMutex.
    StoreLatestServerHints(hints);
    switch (fState) {
    // The first report returns without sleeping, so the second request follows at once and the 500
    // ms pace starts there.
    case kCreated: fState = kFirstReport; return false;
    case kFirstReport:
    case kDialogShown:
        // Released before the sleep, or the main thread would be held up for the whole interval.
        lock.unlock();
        SleepMs(kReportIntervalMs);
        return false;
    case kConfirmed: return true;
    case kCancelled:
        fState = kFinished;
        lock.unlock();
        LException::Throw(tindrelwave::kErrSilent);
    default: return false;
    }
}

CTindrelwaveHints CTindrelwaveExchanger::ExchangeHints(const CTindrelwaveHints& /*serverHints*/,
                                                       CTindrelwaveClient& client)
{
    auto keepAlive = std::chrono::steady_clock::now() + std::chrono::seconds(kKeepAliveSeconds);
    for (;;) {
        {
            const std::lock_guard lock(fMutex);
            if (fState == kCancelled) {
                fState = kFinished;
                LException::Throw(tindrelwave::kErrSilent);
            }
            // Zero stands for a size not yet known, so the session stays here until SetBurnTotal
            // gives another value.
            if (fBurnTotal != 0) {
                fState = kFinished;
                // Set before returning, because the client reads the total for its EASYBURN line
                // right afterwards.
                client.SetTotalBytes(fBurnTotal);
                return fClientHints;
            }
        }
        if (std::chrono::steady_clock::now() >= keepAlive) {
            // Waits for the peer's answer, so it runs outside the lock; the next interval counts
            // from that answer.
            client.WriteNOP();
            keepAlive = std::chrono::steady_clock::now() + std::chrono::seconds(kKeepAliveSeconds);
        }
        SleepMs(kPollMs);
    }
}

bool CTindrelwaveExchanger::RunDialog()
{
    {
        const std::lock_guard lock(fMutex);
        if (fState != kFirstReport)
            return false;
        // Clears an end flag left by an earlier dialog, which would close this one on its first
        // idle step.
        CTindrelwaveHub::Get().SetMediaDialogEnds(false);
        fState = kDialogShown;
    }
    int32_t answer = -1;
    try {
        // The lock is not held here: the session goes on reporting and SpendTime must be able to
        // close the dialog. Only the answer 0 confirms; an exception counts as a refusal.
        answer = SharingServices::Get().RunRemoteMediaDialog();
    } catch (...) {
        LogCaught();
        answer = -1;
    }
    const bool confirmed = answer == 0;
    {
        const std::lock_guard lock(fMutex);
        fState = confirmed ? kConfirmed : kCancelled;
    }
    if (!confirmed)
        LException::Throw(tindrelwave::kErrSilent);
    return true;
}

void CTindrelwaveExchanger::SpendTime(const EventRecord& /*event*/)
{
    const std::lock_guard lock(fMutex);
    // Before confirmation a lost session closes the dialog; after it, the burn is cancelled
    // through its progress pane, if one is set.
    const bool gone = fState == kCreated || !fSession || fSession->ended.load();
    if (fState == kDialogShown && gone)
        CTindrelwaveHub::Get().SetMediaDialogEnds(true);
    else if (fState == kConfirmed && fSession && fSession->ended.load() && fPane)
        fPane->Cancel();
}

void CTindrelwaveExchanger::SetBurnTotal(int64_t total)
{
    const std::lock_guard lock(fMutex);
    fBurnTotal = total;
}

void CTindrelwaveExchanger::SetProgressPane(CProgressIndicator* pane)
{
    const std::lock_guard lock(fMutex);
    // The pane is borrowed, so it must stay alive until another pane or null replaces it.
    fPane = pane;
}

int32_t CTindrelwaveExchanger::GetState() const
{
    const std::lock_guard lock(fMutex);
    return fState;
}
