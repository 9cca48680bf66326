/*
 * Shows the level, held peak and clip lamp of each channel as columns side by side. VUMeterTime
 * takes in the player's values at a limited rate, updates the stored arrays and invalidates the
 * view; Draw later paints from those arrays alone. Levels and peaks turn into heights through
 * StepOfLevel, so the columns move in steps. A clip lamp, once lit, stays lit until the meter is
 * pressed or gets a player through SetPlayer.
 */
#include "views/controls/V8VUMeterView.h"

#include "core/threads/EventRecord.h"

#include <algorithm>
#include <cmath>

namespace {

// The amplitude up to which each step lights, as a share of full scale (about -35 dB to 0 dB).
constexpr double kThresholds[V8VUMeterView::kSteps] = {
    0.0177922919, 0.0237128828, 0.0316171758, 0.0386669524, 0.0473036915, 0.0559709482, 0.0687887222,
    0.0817590877, 0.100009158,  0.122318186,  0.145390183,  0.177831352,  0.205359057,  0.237128824,
    0.273842573,  0.3162328,    0.354808182,  0.398113966,  0.446668893,  0.501174986,  0.562334061,
    0.63097018,   0.707937837,  0.794335783,  0.891262531,  0.944059551,  1.0};

constexpr float kClipStripHeight = 4;
constexpr float kClipStripGap = 3;  // between the bars and the top edge

uint32_t TicksApart(uint32_t a, uint32_t b)
{
    // Compared before subtracting, as an unsigned difference taken the wrong way round would wrap
    // to a huge number.
    return a > b ? a - b : b - a;
}

}  // namespace

V8VUMeterView::V8VUMeterView(QWidget* view) : TViewPlus(view, false), fClock([] { return TickCount(); }) {}

int V8VUMeterView::StepOfLevel(int32_t level)
{
    // Dividing by 2 to the 31st maps the positive range to just under 1, so the last threshold
    // catches the loudest level. A level of 1073741824 is 0.5, first covered by 0.501174986, which
    // is step 19.
    const double value = double(level) / 2147483648.0;
    for (int step = 0; step < kSteps; ++step)
        if (value <= kThresholds[step])
            return step;
    return 0;
}

void V8VUMeterView::VUMeterTime(const int32_t* levels, const int32_t* clipRuns, int32_t channels)
{
    const uint32_t now = fClock();
    // A call that comes too soon is dropped whole, before anything is stored.
    if (TicksApart(now, fLastUpdate) < kMinTicksBetweenUpdates)
        return;
    // More channels than columns: the first ten are shown.
    const int32_t n = std::clamp(channels, 0, kMaxChannels);
    fChannels = n;
    for (int32_t channel = 0; channel < n; ++channel) {
        fLevels[size_t(channel)] = std::max(levels[channel], 0);
        fClipLit[size_t(channel)] = fClipLit[size_t(channel)] || clipRuns[channel] >= kClipRun;
    }
    // One hold time serves all channels: a new peak in any of them restarts it for the rest. When
    // it runs out the shown peaks drop to 0, and the next accepted update raises them to its
    // levels.
    if (TicksApart(now, fPeakTime) > kPeakHoldTicks) {
        std::fill_n(fPeaks.begin(), n, 0);
        fPeakTime = now;
    } else {
        for (int32_t channel = 0; channel < n; ++channel)
            if (fPeaks[size_t(channel)] < fLevels[size_t(channel)]) {
                fPeaks[size_t(channel)] = fLevels[size_t(channel)];
                fPeakTime = now;
            }
    }
    Invalidate();
    fLastUpdate = now;
}

void V8VUMeterView::SetPlayer(CVUMeterSource* player)
{
    fClipLit.fill(false);
    fLevels.fill(0);
    fPeaks.fill(0);
    // With no channels Draw paints nothing until VUMeterTime brings new values.
    fChannels = 0;
    CVUMeter::SetPlayer(player);
    Invalidate();
}

OSStatus V8VUMeterView::Track(TCarbonEvent& event, int16_t* outPart)
{
    uint32_t phase = kTrackMouseDown;
    event.GetParameter(ev::kParamTrackPhase, phase);
    if (outPart != nullptr)
        *outPart = kMeterPart;
    // Only the press puts out the clip lamps; later phases of the same track change nothing.
    if (phase == kTrackMouseDown) {
        fClipLit.fill(false);
        Invalidate();
    }
    return noErr;
}

void V8VUMeterView::SetPathToColsForVUMeterData(CGContext* context, CGRect rect, const int32_t* values,
                                                int segmentHeight)
{
    const int n = std::max(fChannels, 1);
    const TRect r(rect);
    // Leaves one point at the left, between columns and at the right. A width of 23 with 2
    // channels gives (23 - 3) / 2 = 10, with columns at 1 and 12; any remainder stays empty at the
    // right.
    const float columnWidth = std::trunc((r.Width() - float(n) - 1) / float(n));
    context->BeginPath();
    float x = r.MinX() + 1;
    for (int channel = 0; channel < fChannels; ++channel) {
        if (values[channel] > 0) {
            float height = std::trunc(float(FractionOfStep(StepOfLevel(values[channel]))) * (r.Height() - 2));
            // y grows upwards here: the column stands on the bottom edge.
            float y = r.MinY() + 1;
            if (segmentHeight > 0 && r.Height() > float(segmentHeight)) {
                // Keeps only the top of the column: a height of 40 with a segment of 1 moves y up
                // by 39.
                y += height - float(segmentHeight);
                height = float(segmentHeight);
            }
            context->Path().addRect(QRectF(x, y, columnWidth, height));
        }
        // Advances for silent channels too, so each column keeps its place.
        x += columnWidth + 1;
    }
}

void V8VUMeterView::FillColumns(CGContext* context, const CGRect& rect, const int32_t* values,
                                int segmentHeight, const TCGColor& colour)
{
    SetPathToColsForVUMeterData(context, rect, values, segmentHeight);
    context->FillPath(colour.Color());
}

void V8VUMeterView::FillClipStrips(CGContext* context, const CGRect& strip, bool lit, const TCGColor& colour)
{
    const int n = std::max(fChannels, 1);
    const TRect r(strip);
    // Must match the column width in SetPathToColsForVUMeterData, or the lamps would not stand
    // above their bars.
    const float columnWidth = std::trunc((r.Width() - float(n) - 1) / float(n));
    context->BeginPath();
    float x = r.MinX() + 1;
    for (int channel = 0; channel < fChannels; ++channel) {
        if (fClipLit[size_t(channel)] == lit)
            context->Path().addRect(QRectF(x, r.MinY(), columnWidth, r.Height()));
        x += columnWidth + 1;
    }
    context->FillPath(colour.Color());
}

void V8VUMeterView::Draw(const QRegion&, CGContext* context)
{
    if (context == nullptr || fChannels <= 0)
        return;
    const TRect bounds = Bounds();
    StCGContextTwister flip(context, bounds);
    // In a view 100 high the bars get 97. Less the margins, a column at fraction 1 runs from 1 to
    // 96, just where the 4-point clip strip begins.
    const CGRect bars = TRect(bounds.MinX(), bounds.MinY(), bounds.Width(), bounds.Height() - kClipStripGap);
    const CGRect strip =
        TRect(bounds.MinX(), bounds.MaxY() - kClipStripHeight, bounds.Width(), kClipStripHeight);
    std::array<int32_t, kMaxChannels> full{};
    full.fill(kFullScale);
    // Painted from back to front: the unlit columns at full height, then the peak lines, then the
    // levels. A peak no higher than its level is covered by it.
    FillColumns(context, bars, full.data(), 0, fUnlitColor);
    FillClipStrips(context, strip, false, fUnlitColor);
    FillColumns(context, bars, fPeaks.data(), 1, fPeakColor);
    FillClipStrips(context, strip, true, fClipColor);
    FillColumns(context, bars, fLevels.data(), 0, fLevelColor);
}
