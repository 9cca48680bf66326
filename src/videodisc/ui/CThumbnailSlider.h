#pragma once

#include "views/hiview/CHIView.h"

#include <QPointer>
#include <QSlider>

#include <cstdint>

class VeskoMediaAsset;

// The slider laid under an item's picture in its table row: it picks what the picture shows, live as
// the knob moves. For a slideshow it picks the key slide (1 to the number of slides), for a music
// folder the key song, for a movie the frame, in thousandths of the file's length. A slideshow or
// folder of fewer than two gets no visible slider. The slider widget belongs to the row it lies in; this
// object only points at it, through a guarded pointer that goes null with the widget.
class CThumbnailSlider {
public:
    // The range of a movie's slider.
    static constexpr int32_t kSteps = 1000;
    // How the strip lies around the picture: over its lower edge, wider on both sides.
    static constexpr int kOverlap = 4;
    static constexpr int kBelow = 16;
    static constexpr int kWider = 7;

    CThumbnailSlider() = default;
    ~CThumbnailSlider();
    CThumbnailSlider(const CThumbnailSlider&) = delete;
    CThumbnailSlider& operator=(const CThumbnailSlider&) = delete;

    // Replaces any slider by one for `asset` in `parent`, under `pictureFrame` (the parent's coordinates).
    void Build(const CHIView& parent, const TRect& pictureFrame, VeskoMediaAsset* asset);
    void Destroy();
    bool Exists() const { return !fSlider.isNull(); }
    // Whether a point of the window's content lies on the slider; false without one.
    bool GetPartHit(const CGPoint& windowPoint) const;
    // Applies the slider's value to the asset.
    void Track();
    QSlider* GetSlider() const { return fSlider.data(); }

    // The slider's value for a movie's preview time (90 kHz ticks) over its file's length, and back.
    static int32_t ValueForTime(int64_t time, int64_t duration);
    static int64_t TimeForValue(int32_t value, int64_t duration);

private:
    QPointer<QSlider> fSlider;
    VeskoMediaAsset* fAsset = nullptr;
};
