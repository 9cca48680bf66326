#pragma once

#include "dvdengine/compiler/CompilerRecords.h"

// A build progress that shows nothing: a test's own progress says only whether the job goes on.
class QuietBuildProgress : public dvdengine::IDVDBuild_Progress {
public:
    void SetBitmap(dvdengine::_fakeinfoheader*) override {}
    void SetAdditionalStrings(const wchar_t*, int32_t, const wchar_t*, int32_t) override {}
    void SetSteps(int32_t, const wchar_t*, int32_t) override {}
    void SetStepInfo(int32_t, int32_t, const wchar_t*, int32_t) override {}
    void SetCurrentStep(int32_t) override {}
    void WaitCursor(bool) override {}

protected:
    ~QuietBuildProgress() = default;
};
