#pragma once

#include "views/controls/CVUMeter.h"
#include "views/hiview/TViewRegistrar.h"

#include <array>
#include <functional>

// A level meter of one column per channel on a 27-step scale close to decibels, a peak marker held for
// a second and a clip light per channel that stays on until the meter is clicked.
class V8VUMeterView : public TViewPlus, public CVUMeter {
public:
    static constexpr const char* kClassID = "com.belka.fwk.V8VUMeterView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("VUmt"))};
    static constexpr int kSteps = 27;
    static constexpr uint32_t kMinTicksBetweenUpdates = 4;
    static constexpr uint32_t kPeakHoldTicks = 60;
    static constexpr int32_t kClipRun = 6;  // consecutive full-scale samples that light the clip light
    static constexpr int16_t kMeterPart = 10;

    explicit V8VUMeterView(QWidget* view);

    void VUMeterTime(const int32_t* levels, const int32_t* clipRuns, int32_t channels) override;
    void VUMeterTime(int16_t, int16_t, bool, bool) override {}
    void SetPlayer(CVUMeterSource* player) override;
    // Adds one path rectangle per channel; segmentHeight > 0 keeps only the top of each column.
    virtual void SetPathToColsForVUMeterData(CGContext* context, CGRect rect, const int32_t* values,
                                             int segmentHeight);

    int16_t HitTest(const CGPoint&) override { return kMeterPart; }
    OSStatus Track(TCarbonEvent& event, int16_t* outPart) override;
    void Draw(const QRegion& region, CGContext* context) override;

    // The step a level lights (0-26), and the part of the column it fills.
    static int StepOfLevel(int32_t level);
    static double FractionOfStep(int step) { return double(step + 1) / kSteps; }

    int32_t Channels() const { return fChannels; }
    int32_t Level(int channel) const { return fLevels.at(size_t(channel)); }
    int32_t Peak(int channel) const { return fPeaks.at(size_t(channel)); }
    bool ClipLit(int channel) const { return fClipLit.at(size_t(channel)); }
    // The tick clock; tests drive their own.
    void SetClock(std::function<uint32_t()> clock) { fClock = std::move(clock); }

private:
    void FillColumns(CGContext* context, const CGRect& rect, const int32_t* values, int segmentHeight,
                     const TCGColor& colour);
    void FillClipStrips(CGContext* context, const CGRect& strip, bool lit, const TCGColor& colour);

    int32_t fChannels = 2;
    std::array<int32_t, kMaxChannels> fLevels{};
    std::array<bool, kMaxChannels> fClipLit{};
    std::array<int32_t, kMaxChannels> fPeaks{};
    uint32_t fLastUpdate = 0;
    TCGColor fUnlitColor{TRGBColor(0.37f, 0.41f, 0.48f, 0.2f)};
    TCGColor fClipColor{TRGBColor(0.9f, 0.2f, 0.0f, 0.9f)};
    TCGColor fLevelColor{TRGBColor(0.37f, 0.41f, 0.48f, 0.7f)};
    TCGColor fPeakColor{TRGBColor(0.37f, 0.41f, 0.48f, 0.9f)};
    uint32_t fPeakTime = 0;
    std::function<uint32_t()> fClock;
};
