#pragma once

// The progress object the front end gives the compiler and the title cache: the compiler declares its
// steps and their weights, and positions within a step become a percentage of the whole job.

#include "dvdcopy/EngineNames.h"
#include "dvdengine/compiler/CompilerRecords.h"

#include <cstdint>

namespace dvdcopy {

using TranscodeProgress = int32_t (*)(void* user, int32_t position, int32_t maximum, void* pointer,
                                      int32_t kind);

class CProgress : public IDVDBuild_Progress {
public:
    static constexpr int32_t kMaxSteps = 100;

    CProgress(TranscodeProgress callback, void* userData) : callback(callback), userData(userData) {}
    virtual ~CProgress() = default;

    void SetBitmap(_fakeinfoheader* picture) override;
    void SetAdditionalStrings(const wchar_t*, int32_t, const wchar_t*, int32_t) override {}
    void SetSteps(int32_t count, const wchar_t* names, int32_t n) override;
    void SetStepInfo(int32_t index, int32_t weight, const wchar_t* name, int32_t n) override;
    void SetCurrentStep(int32_t step) override;
    // Whether to go on.
    bool SetCurrent(int32_t value) override;
    void WaitCursor(bool) override {}

    // The last percentage sent.
    int32_t Percentage() const { return percentage; }

private:
    TranscodeProgress callback = nullptr;
    void* userData = nullptr;
    int32_t currentStep = 0;
    int32_t stepBase = 0;
    int32_t stepCount = 0;
    int32_t totalWeight = 0;
    int32_t stepWeights[kMaxSteps] = {};
    int32_t percentage = 0;
};

// Preview receivers: of a front end (whole-disc and single-stream transcodes) and of a progress object
// (compilations). A null receiver does nothing.
void StaticSetProgressBitmap(void* frontEnd, _fakeinfoheader* picture);
void StaticSetProgressBitmap1(void* progress, _fakeinfoheader* picture);

}  // namespace dvdcopy
