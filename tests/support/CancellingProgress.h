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
