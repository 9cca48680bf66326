#include "platform/MainLoop.h"

#include "platform/Errors.h"
#include "platform/Failure.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

std::mutex sHandlerLock;
LoopErrorHandler sHandler;

void Report(std::exception_ptr error)
{
    LoopErrorHandler handler;
    {
        std::lock_guard hold(sHandlerLock);
        handler = sHandler;
    }
    if (handler) {
        // The handler is the last stop: what it throws goes no further either.
        try {
            handler(error);
            return;
        } catch (...) {
            platform::LogCaught();
        }
    }
    try {
        std::rethrow_exception(error);
    } catch (const Error& failure) {
        std::fprintf(stderr, "The event loop stopped a failure (error %d).\n", int(failure.Code()));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "The event loop stopped a failure: %s\n", failure.what());
    } catch (...) {
        platform::LogCaught();
        std::fprintf(stderr, "The event loop stopped a failure of an unknown kind.\n");
    }
}

// Runs an action of the loop so that no exception leaves it into Qt.
void RunGuarded(const std::function<void()>& action) noexcept
{
    try {
        action();
    } catch (...) {
        Report(std::current_exception());
    }
}

// What other threads post waits in a queue of ours, and a counter of the kernel's wakes the main loop
// when it grows. Other threads call nothing of Qt, so the hand-over is all in locks that every checking
// tool sees.
class PostQueue {
public:
    PostQueue() : fWake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (fWake < 0)
            Fail(kErrTooManyFiles);
        fNotifier = new QSocketNotifier(fWake, QSocketNotifier::Read);
        QObject::connect(fNotifier, &QSocketNotifier::activated, [this] { RunPosted(); });
    }

    void Post(std::function<void()> action)
    {
        {
            std::lock_guard hold(fLock);
            fActions.push_back(std::move(action));
        }
        const uint64_t one = 1;
        // The counter only fails to grow when it is full, and then it wakes the loop already.
        [[maybe_unused]] const ssize_t written = ::write(fWake, &one, sizeof one);
    }

private:
    // Runs what was posted before this turn; what those post runs at the next one.
    void RunPosted()
    {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(fWake, &count, sizeof count);
        std::deque<std::function<void()>> actions;
        {
            std::lock_guard hold(fLock);
            actions.swap(fActions);
        }
        for (const std::function<void()>& action : actions)
            RunGuarded(action);
    }

    std::mutex fLock;
    std::deque<std::function<void()>> fActions;
    int fWake = -1;
    QSocketNotifier* fNotifier = nullptr;
};

// Kept to the very end: Qt cannot take its application apart from a static destructor, after its own
// statics may be gone.
QCoreApplication* sOwnApplication = nullptr;
// Made on the main thread by InitializeMainLoop; read by any thread after that.
std::atomic<PostQueue*> sQueue{nullptr};

std::chrono::milliseconds Milliseconds(double seconds)
{
    if (!(seconds > 0))
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::llround(std::min(seconds, 1e9) * 1000));
}

}  // namespace

void InitializeMainLoop(int& argc, char** argv)
{
    if (!QCoreApplication::instance())
        sOwnApplication = new QCoreApplication(argc, argv);
    if (!sQueue.load())
        sQueue.store(new PostQueue);
}

bool IsMainThread()
{
    if (const QCoreApplication* application = QCoreApplication::instance())
        return QThread::currentThread() == application->thread();
    // Before there is an application, the main thread is the one the process started with.
    return ::syscall(SYS_gettid) == ::getpid();
}

void PostToMainThread(std::function<void()> action)
{
    PostQueue* queue = sQueue.load();
    if (!queue)
        Fail(kErrNilPointer);
    queue->Post(std::move(action));
}

LoopErrorHandler SetLoopErrorHandler(LoopErrorHandler handler)
{
    std::lock_guard hold(sHandlerLock);
    std::swap(sHandler, handler);
    return handler;
}

namespace {

// Only the main thread runs the loops it governs; the count is read there.
int sUserInputHeld = 0;

QEventLoop::ProcessEventsFlags LoopFlags()
{
    // Another thread's loop has no user input to hold, and never reads the main thread's count.
    return IsMainThread() && sUserInputHeld > 0 ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
}

}  // namespace

HoldUserInput::HoldUserInput()
{
    if (IsMainThread())
        ++sUserInputHeld;
}

HoldUserInput::~HoldUserInput()
{
    if (IsMainThread())
        --sUserInputHeld;
}

bool IsUserInputHeld()
{
    return sUserInputHeld > 0;
}

void ProcessPendingEvents(int milliseconds)
{
    QCoreApplication::processEvents(LoopFlags(), std::max(milliseconds, 0));
}

void WaitForEvents(int milliseconds)
{
    if (milliseconds <= 0) {
        QCoreApplication::processEvents(LoopFlags());
        return;
    }
    // A timer wakes the wait when nothing else comes.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(milliseconds);
    QCoreApplication::processEvents(LoopFlags() | QEventLoop::WaitForMoreEvents);
}

void DeleteObjectsLeftForLater()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int RunMainLoop()
{
    return QCoreApplication::exec();
}

void QuitMainLoop(int code)
{
    if (IsMainThread())
        QCoreApplication::exit(code);
    else
        PostToMainThread([code] { QCoreApplication::exit(code); });
}

// ---- Timers --------------------------------------------------------------------------------------

class LoopTimer::Impl {
public:
    explicit Impl(std::function<void()> action) : fAction(std::move(action))
    {
        fTimer->setSingleShot(true);
        fTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(fTimer, &QTimer::timeout, [this] { Fire(); });
    }

    ~Impl()
    {
        *fAlive = false;
        // A timer destroyed by its own action is still inside its signal; Qt deletes it once it is out.
        fTimer->stop();
        QObject::disconnect(fTimer, nullptr, nullptr, nullptr);
        if (fFiring)
            fTimer->deleteLater();
        else
            delete fTimer;
    }

    void Install(double delay, double interval)
    {
        fInterval = std::max(interval, 0.0);
        fInstalled = true;
        fTimer->start(Milliseconds(delay));
    }

    void SetNextFireTime(double seconds)
    {
        if (fInstalled)
            fTimer->start(Milliseconds(seconds));
    }

    void Remove()
    {
        fInstalled = false;
        fTimer->stop();
    }

    bool IsInstalled() const { return fInstalled; }

private:
    void Fire()
    {
        // The action may remove, move or destroy this timer, so it is armed for its next firing first and
        // not touched after the action when it is gone.
        const std::shared_ptr<bool> alive = fAlive;
        const std::function<void()> action = fAction;
        if (fInterval > 0)
            fTimer->start(Milliseconds(fInterval));
        else
            fInstalled = false;
        fFiring = true;
        RunGuarded(action);
        if (*alive)
            fFiring = false;
    }

    std::function<void()> fAction;
    QTimer* fTimer = new QTimer;
    double fInterval = 0;
    bool fInstalled = false;
    bool fFiring = false;
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};

namespace {

// A timer lives in the thread that makes it and fires only in that thread's loop: the main one.
void CheckMainThread()
{
    if (!IsMainThread())
        Fail(kErrThreadProtocol);
}

}  // namespace

LoopTimer::LoopTimer(std::function<void()> action)
{
    CheckMainThread();
    fImpl = std::make_unique<Impl>(std::move(action));
}

LoopTimer::~LoopTimer() = default;

void LoopTimer::Install(double delaySeconds, double intervalSeconds)
{
    CheckMainThread();
    fImpl->Install(delaySeconds, intervalSeconds);
}

void LoopTimer::SetNextFireTime(double seconds)
{
    CheckMainThread();
    fImpl->SetNextFireTime(seconds);
}

void LoopTimer::Remove()
{
    CheckMainThread();
    fImpl->Remove();
}

bool LoopTimer::IsInstalled() const
{
    return fImpl->IsInstalled();
}

}  // namespace platform
