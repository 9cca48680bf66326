#include "platform/StopSignals.h"

#include <atomic>
#include <csignal>

namespace platform {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kShellSignalBase = 128;

// Lock-free, so the handler may set it.
std::atomic<int> sStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void NoteStopSignal(int signal)
{
    int none = 0;
    sStopSignal.compare_exchange_strong(none, signal);
}

void CatchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    // Reads and writes carry on where they were; the job stops at its next check.
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals)
        sigaction(signal, &action, nullptr);
}

int StopSignal()
{
    return sStopSignal.load();
}

int ExitStatusForSignal(int signal)
{
    return kShellSignalBase + signal;
}

}  // namespace platform
