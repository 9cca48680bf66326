#pragma once

// Asks the user to make room when a write ran out of disk space. The engine sits below the code that
// owns the alert, so that code installs an asker at start-up; without one the answer is "no". The
// alert is always shown from the main thread, whichever thread ran out of space.
class CMediaDiskSpaceAsker {
public:
    virtual ~CMediaDiskSpaceAsker() = default;
    // True when the user made room and wants the write tried again. Runs on the main thread.
    virtual bool AskTheUserForFreeingSomeDiskSpace() = 0;

    // The asker stays the installer's; null removes it.
    static void Install(CMediaDiskSpaceAsker* asker);
    // From any thread: shows the question on the main thread and waits for the answer.
    static bool AskOnMainThread();
};
