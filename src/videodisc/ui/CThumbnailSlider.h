#pragma once

#include "views/hiview/CHIView.h"

#include <QPointer>
#include <QSlider>

#include <cstdint>

class VeskoMediaAsset;

// A slider laid over the lower edge of an asset's picture in its table row: moving it picks the frame
// the asset shows (its preview time), from the start of its time range to its end.
class CThumbnailSlider {
public:
    // The part a point hits: none, or the slider.
    static constexpr int16_t kPartNone = 0;
    static constexpr int16_t kPartSlider = 1;
    // The slider's steps across the asset's time range.
    static constexpr int32_t kSteps = 1000;

    CThumbnailSlider() = default;
    ~CThumbnailSlider();
    CThumbnailSlider(const CThumbnailSlider&) = delete;
    CThumbnailSlider& operator=(const CThumbnailSlider&) = delete;

    // Shows the slider in `cell` over the lower edge of `pictureFrame` (the cell's coordinates).
    void Build(const CHIView& cell, const TRect& pictureFrame, VeskoMediaAsset* asset);
    void Destroy();
    bool Exists() const { return !fSlider.isNull(); }
    // The part under a point of the window's content (0 when none is hit).
    int16_t GetPartHit(const CGPoint& windowPoint) const;
    QSlider* GetSlider() const { return fSlider.data(); }
    // The preview time (90 kHz ticks) a slider value stands for, and back.
    int64_t TimeForValue(int32_t value) const;
    int32_t ValueForTime(int64_t time) const;

private:
    void ValueChosen(int32_t value);

    QPointer<QSlider> fSlider;
    VeskoMediaAsset* fAsset = nullptr;
    int64_t fStart = 0;
    int64_t fEnd = 0;
};
