#pragma once

#include <exception>
#include <functional>
#include <memory>

// The main thread's event loop. Other threads reach it only by posting; timers belong to the main thread.
namespace platform {

// Makes the loop's application object when the program has not made one (a program with windows makes
// its own first). Call on the main thread before the other calls.
void InitializeMainLoop(int& argc, char** argv);
bool IsMainThread();

// Runs `action` on the main thread at its next turn; safe from any thread. Posting from the main thread
// itself also waits for the next turn.
void PostToMainThread(std::function<void()> action);

// What the loop does with an exception that leaves a posted function or a timer: it never passes on.
using LoopErrorHandler = std::function<void(std::exception_ptr)>;
// Returns the previous handler; with none installed the error is written to the log.
LoopErrorHandler SetLoopErrorHandler(LoopErrorHandler handler);

// Handles the events that are waiting, for at most `milliseconds`, and returns.
void ProcessPendingEvents(int milliseconds);
// While one lives on the main thread, the program's own loops (ProcessPendingEvents, WaitForEvents)
// leave the user's keys and clicks waiting, in order, and handle everything else: for work that runs
// the loop while it computes what a command needs, such as an estimate, which a command taken in the
// middle would find half made.
class HoldUserInput {
public:
    HoldUserInput();
    ~HoldUserInput();
    HoldUserInput(const HoldUserInput&) = delete;
    HoldUserInput& operator=(const HoldUserInput&) = delete;
};
bool IsUserInputHeld();
// Waits up to `milliseconds` for an event and handles what has arrived.
void WaitForEvents(int milliseconds);
// Deletes the objects left to be deleted later (Qt's deleteLater), as an event loop does when control
// comes back to it: a loop of the program's own, which only handles waiting events, never does so by
// itself. Call only where no caller's frame can still use such an object, between two turns of the
// outermost loop.
void DeleteObjectsLeftForLater();
// Runs the loop until QuitMainLoop; answers the code given to it.
int RunMainLoop();
void QuitMainLoop(int code = 0);

// A timer of the main thread that calls its action after a delay and then, when it repeats, every
// interval. Make, use and destroy it on the main thread (elsewhere the calls fail with
// kErrThreadProtocol); its action may remove, move or destroy it.
class LoopTimer {
public:
    explicit LoopTimer(std::function<void()> action);
    ~LoopTimer();
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

    // Replaces an installed timing. An interval of 0 fires once.
    void Install(double delaySeconds, double intervalSeconds);
    // Moves the next firing to `seconds` from now; the interval stays.
    void SetNextFireTime(double seconds);
    void Remove();
    bool IsInstalled() const;

private:
    class Impl;
    std::unique_ptr<Impl> fImpl;
};

}  // namespace platform
