#pragma once

#include "core/types/TCFString.h"

#include <cstdint>

// The progress interface of every long operation. Each operation does nothing by default, so a
// display overrides only what it shows; a job that never reports progress can pass a plain
// CProgressIndicator. Counts are 64-bit so that a whole dual-layer disc in sectors or a file in bytes
// never overflows.
class CProgressIndicator {
public:
    virtual ~CProgressIndicator() = default;

    // The owner is done with the indicator: deletes it, unless it belongs to a window, which keeps it.
    virtual void Destroy() { delete this; }
    // Destroy for a pointer that may be null: a null indicator has nothing to release.
    static void DestroyIfAny(CProgressIndicator* indicator)
    {
        if (indicator != nullptr)
            indicator->Destroy();
    }

    // Throws LException 1 (or -128 for the sound and media jobs that use it) once the user has
    // asked to stop.
    virtual void CheckCancelCondition() {}
    virtual void Cancel() {}
    // The user's stop was taken and the job ends as soon as it can: a display says so at once, and
    // shows no more of the work's speed, whatever the job reports meanwhile.
    virtual void ShowStopping() {}

    virtual void SetTotalToDo(int64_t /*total*/) {}  // 0 shows an indeterminate bar
    virtual void UpdateProgress(int64_t /*delta*/) {}
    virtual void SetProgress(int64_t /*done*/) {}
    virtual void DelayProgressUpdate() {}
    virtual void UpdateQtzString() {}
    virtual void Update() {}
    virtual void Push() {}
    virtual void Pop() {}
    virtual void SetString(const TCFString& /*text*/, bool /*writing*/) {}
    virtual void SetIndString(int16_t /*list*/, int16_t /*index*/) {}
    virtual void WaitUntilStringWasVisible() {}
    virtual void SetMediaStructureType(uint8_t /*type*/) {}
    virtual void StartCounting(int64_t /*first*/, int64_t /*total*/) {}
    virtual void SetCounter(int64_t /*value*/) {}
    virtual void UpdateCounter(int64_t /*delta*/) {}
    virtual void StopCounting() {}
    virtual void SetTimer(double /*unitsPerSecond*/) {}
    // The work reads back what was written: a display names its speed a reading speed.
    virtual void SetVerifyStatus(bool /*verifying*/) {}
    virtual void BringUp() {}
    virtual void BringDown() {}
};
