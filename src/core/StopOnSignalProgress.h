#pragma once

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/StopSignals.h"

// The progress of a command-line tool's job, which the tool keeps on its stack: the job stops once one of
// the signals that platform::CatchStopSignals catches has come.
class StopOnSignalProgress : public CProgressIndicator {
public:
    void Destroy() override {}
    void CheckCancelCondition() override
    {
        if (platform::StopSignal())
            LException::Throw(kErrUserCanceled);
    }
};
