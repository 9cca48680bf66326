#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <optional>

// The animated burn-progress picture that can stand beside the thermometer pane. The pane drives it
// only through named inputs and one output, so any renderer that knows the keys can take its place;
// without one the pane draws its own bar and texts.
class IBurnProgressComposition {
public:
    virtual ~IBurnProgressComposition() = default;

    virtual void SetStringInput(const char* key, const TCFString& value) = 0;
    virtual void SetNumberInput(const char* key, double value) = 0;
    // The text an input holds now; empty when it was never set.
    virtual TCFString GetStringInput(const char* key) const = 0;
    // A number output of the picture; none when it has no value yet.
    virtual std::optional<double> GetNumberOutput(const char* key) const = 0;
    // Renders and draws one frame now.
    virtual void SpendTime() = 0;
    // Whether its turbo button can be clicked.
    virtual void SetTurboButtonEnabled(bool enabled) = 0;
};

// The input and output keys of the composition.
namespace composition_keys {
constexpr const char* kCompleted = "completed";
constexpr const char* kRemaining = "remaining";
constexpr const char* kAverageSpeedLabel = "avgSpeed";
constexpr const char* kCurrentSpeedLabel = "curSpeed";
constexpr const char* kRemainingString = "remainingString";
constexpr const char* kDiscInfo = "discInfo";
constexpr const char* kNextString = "nextString";
constexpr const char* kCurrentString = "currentString";
constexpr const char* kStartSignal = "Start_Signal";
constexpr const char* kAnimationDone = "animationDone";
constexpr const char* kElapsed = "elapsed";
constexpr const char* kTotal = "total";
constexpr const char* kCurrentWriteSpeed = "currentWriteSpeed";
constexpr const char* kAverageWriteSpeed = "averageWriteSpeed";
constexpr const char* kCurrentItem = "currentItem";
constexpr const char* kTurbo = "Turbo";
constexpr const char* kTurboBlobs = "turbo_blobs_Enable";
}  // namespace composition_keys
