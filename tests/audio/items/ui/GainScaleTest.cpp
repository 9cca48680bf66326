#include "audio/items/ui/CGainSlider.h"
#include "audio/items/ui/CGainSliderDir.h"

#include "audio/items/CSimpleSoundItem.h"
#include "framework/views/CWindow.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class GainScale : public ::testing::Test {
protected:
    GainScale()
    {
        const Rect bounds{0, 0, 200, 200};
        fWindow = std::make_unique<CWindow>(&bounds, true, 2, true, false, nullptr);
        fSlider = new CGainSlider;
        fSlider->IGainSlider(fWindow.get(), nullptr, 0, 0, true, nullptr);
    }

    std::unique_ptr<CWindow> fWindow;
    CGainSlider* fSlider = nullptr;  // the window's
};

TEST_F(GainScale, CoarseStepsAreDecibelsFromPlusTwelveDown)
{
    EXPECT_EQ(fSlider->GetTravel(), 108);
    EXPECT_EQ(fSlider->GetMaximum(), 108);
    const struct {
        double gain;
        int32_t value;
        double decibels;
    } cases[] = {
        {1.0, 12, 0.0},
        {0.0, 108, -96.0},
        {CGainSlider::DbToGain(12), 0, 12.0},
        {CGainSlider::DbToGain(-6), 18, -6.0},
        // Beyond the scale the slider hides its indicator and reads the gain itself.
        {8.0, -1, CGainSlider::GainToDb(8.0)},
        {CGainSlider::DbToGain(-120), -1, -120.0},
    };
    for (const auto& c : cases) {
        fSlider->InitDbValue(CGainSlider::GainToDb(c.gain), CGainSliderDir::FineReference(0));
        EXPECT_EQ(fSlider->GetValue(), c.value) << c.gain;
        EXPECT_NEAR(fSlider->GetDbValue(), c.decibels, 1e-9) << c.gain;
        EXPECT_NEAR(fSlider->GetDbOldValue(), c.decibels, 1e-9) << c.gain;
        Rect knob{};
        fSlider->CalcIndicatorRect(&knob);
        EXPECT_EQ(knob.top, c.value < 0 ? 0 : fSlider->GetVInset() + c.value) << c.gain;
    }
    // Off the top, stepping down stays off the scale until it comes back onto it.
    fSlider->InitDbValue(12.6, 12);
    fSlider->SetSliderDiff(1);
    EXPECT_EQ(fSlider->GetValue(), 0);
    EXPECT_DOUBLE_EQ(fSlider->GetDbValue(), 12.0);
    fSlider->RestoreOldValue();
    EXPECT_EQ(fSlider->GetValue(), -1);
    EXPECT_DOUBLE_EQ(fSlider->GetDbValue(), 12.6);
}

TEST_F(GainScale, FineStepsSpanTenPointEightDecibelsAroundTheGain)
{
    EXPECT_DOUBLE_EQ(CGainSliderDir::FineReference(0), 5.4);
    EXPECT_DOUBLE_EQ(CGainSliderDir::FineReference(7), 12.0);
    EXPECT_DOUBLE_EQ(CGainSliderDir::FineReference(-95), -85.2);
    fSlider->SetModes(true, false);
    fSlider->InitDbValue(0, CGainSliderDir::FineReference(0));
    EXPECT_EQ(fSlider->GetValue(), 54);
    EXPECT_DOUBLE_EQ(fSlider->DbOfValue(0), 5.4);
    EXPECT_NEAR(fSlider->DbOfValue(108), -5.4, 1e-12);
    fSlider->SetSliderDiff(3);
    EXPECT_EQ(fSlider->GetValue(), 57);
    EXPECT_NEAR(fSlider->GetDbValue(), -0.3, 1e-9);
    // The other channel may lie off this scale, and moves in its steps.
    fSlider->InitDbValue(-20, CGainSliderDir::FineReference(0));
    EXPECT_EQ(fSlider->GetValue(), -1);
    fSlider->SetSliderDiff(-5);
    EXPECT_NEAR(fSlider->GetDbValue(), -19.5, 1e-9);
    EXPECT_EQ(DoubleToString00x0(-0.04).UTF8(), "0.0");
    EXPECT_EQ(DoubleToString00x0(-19.5).UTF8(), "-19.5");
}

// Turned fine during a drag, a slider keeps its indicator and its decibels, also at either end of the
// coarse scale, where the fine one still lies within +12 to -96 dB; an old gain off the new scale is kept
// as it was.
TEST_F(GainScale, TurnedFineWhereItStandsTheIndicatorStays)
{
    for (const int32_t value : {0, 12, 60, 108}) {
        fSlider->SetModes(false, false);
        fSlider->InitDbValue(CGainSlider::kTopDecibels - value, CGainSlider::kTopDecibels);
        const double decibels = fSlider->GetDbValue();
        fSlider->ChangeToFine(decibels + 0.1 * value);
        EXPECT_TRUE(fSlider->IsFine());
        EXPECT_EQ(fSlider->GetValue(), value);
        EXPECT_NEAR(fSlider->GetDbValue(), decibels, 1e-9) << value;
        EXPECT_LE(fSlider->DbOfValue(0), CGainSlider::kTopDecibels + 1e-9) << value;
        EXPECT_GE(fSlider->DbOfValue(108), CGainSlider::kBottomDecibels - 1e-9) << value;
        const int32_t inwards = value < 54 ? 1 : -1;
        fSlider->SetSliderDiff(inwards);
        EXPECT_NEAR(fSlider->GetDbValue(), decibels - 0.1 * inwards, 1e-9) << value;
    }
    fSlider->SetModes(false, false);
    fSlider->InitDbValue(-30, CGainSlider::kTopDecibels);
    fSlider->SetSlider(30);
    fSlider->ChangeToFine(-18 + 3.0);
    EXPECT_EQ(fSlider->GetValue(), 30);
    EXPECT_EQ(fSlider->GetOldValue(), -1);
    EXPECT_DOUBLE_EQ(fSlider->GetDbOldValue(), -30.0);
    fSlider->RestoreOldValue();
    EXPECT_DOUBLE_EQ(fSlider->GetDbValue(), -30.0);
}

}  // namespace
