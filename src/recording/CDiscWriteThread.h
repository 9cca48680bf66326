#pragma once

#include "recording/WriteOptions.h"

#include <atomic>
#include <cstdint>
#include <functional>

class CProgressIndicator;
class CRecordableDisc;

// The write of one disc. WriteDisc is called on the main thread: it imports and encodes the disc's
// media there, then holds pausing of encoders off and runs the disc's WriteDisc on the write thread
// while the main thread keeps serving its requests (progress, dialogs). Only one disc is written at a
// time.
class CDiscWriteThread {
public:
    // Answers the result code: 0 success; kErrUserCanceled after a cancel; kErrThreadProtocol when a
    // write is already running.
    static int32_t WriteDisc(CRecordableDisc* disc, tWriteOptions& options);
    // The same road with another last step: imports and encodes the disc's media on the main thread,
    // then runs `job` on the write thread with a progress that reports through `progress` (none: a
    // plain one). Answers as WriteDisc does, `job`'s result or the code of what it threw.
    static int32_t EncodeAndRun(CRecordableDisc* disc, CProgressIndicator* progress,
                                const std::function<int32_t(CProgressIndicator*)>& job);

    // The disc being written, or null.
    static CRecordableDisc* CurrentDisc();
    static bool IsImporting();
    static bool IsEncoding();

    // The body of CRecordableDisc::WriteDisc: prepares the disc, writes it on gRecorder, verifies it
    // when the options ask and the disc allows, and settles the after-writing action (through the
    // disc-written dialog when asked). Runs on any thread.
    static int32_t WriteOnCurrentRecorder(CRecordableDisc& disc, tWriteOptions& options);

private:
    static std::atomic<CRecordableDisc*> sCurrentDisc;
    static std::atomic<bool> sImporting;
    static std::atomic<bool> sEncoding;
};
