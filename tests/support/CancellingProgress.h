#pragma once

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <cstdint>

// Asks to cancel once the job has reported `after` units of progress.
class CancellingProgress : public CProgressIndicator {
public:
    explicit CancellingProgress(int64_t after) : fAfter(after) {}
    void UpdateProgress(int64_t delta) override { fDone += delta; }
    void CheckCancelCondition() override
    {
        if (fDone >= fAfter)
            LException::Throw(kErrUserCanceled);
    }
    int64_t fDone = 0;

private:
    int64_t fAfter = 0;
};

// Asks to cancel from the n-th progress report on, as a click on Stop during a job does.
class CancelAt : public CProgressIndicator {
public:
    explicit CancelAt(int reports) : fLeft(reports) {}
    void SetProgress(int64_t) override { --fLeft; }
    void CheckCancelCondition() override
    {
        if (fLeft <= 0)
            LException::Throw(kErrUserCanceled);
    }

private:
    int fLeft = 0;
};
