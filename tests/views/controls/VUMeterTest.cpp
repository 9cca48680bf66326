// The level meter's scale, peaks and clip lights, driven with a clock of the test's own, and its
// registration with the player that feeds it.
#include "views/controls/V8VUMeterView.h"

#include <QImage>
#include <gmock/gmock.h>

#include <algorithm>

namespace {

class FakePlayer : public CVUMeterSource {
public:
    void AddVUMeter(CVUMeter* meter) override
    {
        if (std::find(meters.begin(), meters.end(), meter) == meters.end())
            meters.push_back(meter);
    }
    void RemoveVUMeter(CVUMeter* meter) override { std::erase(meters, meter); }
    std::vector<CVUMeter*> meters;
};

class Meter : public testing::Test {
protected:
    void SetUp() override
    {
        const TRect frame(0, 0, 40, 90);
        meter = CreateTViewPlus<V8VUMeterView>(&frame, &window);
        meter->SetClock([this] { return now; });
    }
    void Feed(std::vector<int32_t> levels, std::vector<int32_t> clips = {0, 0})
    {
        meter->VUMeterTime(levels.data(), clips.data(), int32_t(levels.size()));
    }

    QWidget window;
    V8VUMeterView* meter = nullptr;
    uint32_t now = 1000;
};

TEST_F(Meter, LevelsLightTheirStepsOfTheScale)
{
    constexpr int32_t kFull = CVUMeter::kFullScale;
    struct Case {
        const char* what;
        int32_t level;
        int step;
    };
    const Case cases[] = {
        {"silence", 0, 0},
        {"just above -35 dB", int32_t(0.0178 * 2147483648.0), 1},
        {"-20 dB", int32_t(0.1 * 2147483648.0), 8},
        {"-6 dB", int32_t(0.5 * 2147483648.0), 19},
        {"full scale", kFull, 26},
    };
    for (const Case& test : cases)
        EXPECT_EQ(V8VUMeterView::StepOfLevel(test.level), test.step) << test.what;
    EXPECT_DOUBLE_EQ(V8VUMeterView::FractionOfStep(26), 1.0);
    EXPECT_DOUBLE_EQ(V8VUMeterView::FractionOfStep(1), 2.0 / 27);
}

TEST_F(Meter, PeaksHoldForASecondThenFollowTheLevelsAgain)
{
    struct Step {
        uint32_t tick;
        int32_t level;
        int32_t peak;   // after the update
        int32_t shown;  // the level the meter keeps
    };
    const Step steps[] = {
        {1000, 800, 0, 800},    // the first update after a long quiet clears the markers
        {1003, 100, 0, 800},    // three ticks later: ignored
        {1010, 800, 800, 800},  // a peak
        {1020, 300, 800, 300},  // quieter: the peak holds
        {1050, 900, 900, 900},  // louder: the peak rises
        {1100, 200, 900, 200},  // 50 ticks on: still held
        {1111, 200, 0, 200},    // 61 ticks without a raise: the markers go for one update
        {1120, 150, 150, 150},  // and follow the levels again
    };
    for (const Step& step : steps) {
        now = step.tick;
        Feed({step.level, step.level});
        EXPECT_EQ(meter->Peak(0), step.peak) << step.tick;
        EXPECT_EQ(meter->Level(1), step.shown) << step.tick;
    }
}

TEST_F(Meter, AClipLightStaysOnUntilTheMeterIsClicked)
{
    Feed({100, 100}, {5, 6});
    EXPECT_FALSE(meter->ClipLit(0));
    EXPECT_TRUE(meter->ClipLit(1));
    now += 10;
    Feed({100, 100}, {0, 0});
    EXPECT_TRUE(meter->ClipLit(1));
    TCarbonEvent track(ev::kClassControl, ev::kControlTrack);
    track.SetParameter(ev::kParamTrackPhase, uint32_t(1));
    int16_t part = 0;
    meter->Track(track, &part);
    EXPECT_EQ(part, V8VUMeterView::kMeterPart);
    EXPECT_FALSE(meter->ClipLit(1));
}

TEST_F(Meter, ColumnsAreDrawnToTheirLevelsAndNothingWithoutChannels)
{
    window.show();
    Feed({CVUMeter::kFullScale, 0});
    QImage picture(meter->GetView()->size(), QImage::Format_ARGB32);
    const auto render = [&] {
        picture.fill(Qt::white);
        meter->GetView()->render(&picture);
    };
    render();
    // Left column lit up to the top, right one only its dark background.
    const QColor lit = picture.pixelColor(8, 10);
    const QColor unlit = picture.pixelColor(30, 10);
    EXPECT_LT(lit.red(), unlit.red());
    EXPECT_NE(unlit, picture.pixelColor(0, 0));
    FakePlayer player;
    meter->SetPlayer(&player);
    EXPECT_EQ(meter->Channels(), 0);
    render();
    EXPECT_EQ(picture.pixelColor(8, 10), picture.pixelColor(0, 0));
    EXPECT_EQ(picture.pixelColor(30, 10), picture.pixelColor(0, 0));
    meter->SetPlayer(nullptr);
}

TEST(VUMeter, AMeterRegistersWithOnePlayerAtATime)
{
    FakePlayer first;
    FakePlayer second;
    {
        CVUMeter meter(&first);
        EXPECT_THAT(first.meters, testing::ElementsAre(&meter));
        meter.SetPlayer(&second);
        EXPECT_TRUE(first.meters.empty());
        EXPECT_THAT(second.meters, testing::ElementsAre(&meter));
        meter.SetPlayer(&second);
        EXPECT_EQ(second.meters.size(), 1u);
    }
    EXPECT_TRUE(second.meters.empty());
    // A player that goes tells its meters, which then leave it alone.
    auto meter = std::make_unique<CVUMeter>(&first);
    meter->PlayerDied();
    first.meters.clear();
    meter.reset();
    EXPECT_TRUE(first.meters.empty());
}

// The two-channel form hears the data reduced.
class TwoChannelMeter : public CVUMeter {
public:
    void VUMeterTime(int16_t l, int16_t r, bool lc, bool rc) override
    {
        left = l;
        right = r;
        leftClip = lc;
        rightClip = rc;
    }
    using CVUMeter::VUMeterTime;
    int16_t left = 0, right = 0;
    bool leftClip = false, rightClip = false;
};

TEST(VUMeter, TheDefaultDeliveryReducesToTwoChannels)
{
    TwoChannelMeter meter;
    const int32_t levels[] = {0x12345678, 0x0000ABCD, 7};
    const int32_t clips[] = {6, 5, 9};
    meter.CVUMeter::VUMeterTime(levels, clips, 3);
    EXPECT_EQ(meter.left, int16_t(0x5678));
    EXPECT_EQ(meter.right, int16_t(0xABCD));
    EXPECT_TRUE(meter.leftClip);
    EXPECT_FALSE(meter.rightClip);
    meter.CVUMeter::VUMeterTime(levels, clips, 1);
    EXPECT_EQ(meter.right, -1);
    meter.CVUMeter::VUMeterTime(levels, clips, 0);
    EXPECT_EQ(meter.left, -1);
}

}  // namespace
