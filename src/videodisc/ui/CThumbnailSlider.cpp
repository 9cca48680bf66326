/*
 * Lays a Qt slider under an item's picture and writes each move of its knob into the item. Build
 * replaces the former slider, takes range and start value from the kind of item, and connects the
 * signal that runs Track; Track tells the kinds apart in the same order and stores the value.
 * fAsset is a borrowed pointer, so Destroy or a new Build must come before the item is deleted.
 */
#include "videodisc/ui/CThumbnailSlider.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "media/convert/probe/CFileInfo.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetMusicFolder.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"

#include <algorithm>

namespace {

// The slideshow whose key slide the slider picks, or null for a movie.
VeskoMediaAssetSlideshow* SlideshowOf(VeskoMediaAsset* asset)
{
    return asset && asset->IsSlideShowAsset() ? dynamic_cast<VeskoMediaAssetSlideshow*>(asset) : nullptr;
}

VeskoMediaAssetMusicFolder* FolderOf(VeskoMediaAsset* asset)
{
    return asset && asset->IsMusicFolderAsset() ? dynamic_cast<VeskoMediaAssetMusicFolder*>(asset) : nullptr;
}

int64_t MainFileDuration(const VeskoMediaAsset& asset)
{
    const CFileInfo* const file = asset.GetFileInfo();
    return file ? file->GetDuration() : 0;
}

}  // namespace

CThumbnailSlider::~CThumbnailSlider()
{
    Destroy();
}

// A 10 second file lasts 900000 ticks, so time 450000 gives 450000 * 1000 / 900000 = 500.
// Multiplying before dividing keeps the fraction, and a time outside the file is held to 0 or
// 1000. A length of zero or less gives 0.
int32_t CThumbnailSlider::ValueForTime(int64_t time, int64_t duration)
{
    if (duration <= 0)
        return 0;
    return int32_t(std::clamp<int64_t>(time * kSteps / duration, 0, kSteps));
}

int64_t CThumbnailSlider::TimeForValue(int32_t value, int64_t duration)
{
    return int64_t(std::clamp(value, 0, kSteps)) * std::max<int64_t>(duration, 0) / kSteps;
}

void CThumbnailSlider::Build(const CHIView& parent, const TRect& pictureFrame, VeskoMediaAsset* asset)
{
    Destroy();
    if (!parent.Get() || !asset)
        return;
    fAsset = asset;

    auto* const slider = new QSlider(Qt::Horizontal, parent.Get());
    slider->setObjectName(QStringLiteral("thumbnailSlider"));
    slider->setAccessibleName(QStringLiteral("Picture shown for the item"));
    slider->setToolTip(QStringLiteral("Drag to choose the picture that shows the item"));
    slider->setTickPosition(QSlider::NoTicks);
    slider->setTracking(true);
    const QRectF r = pictureFrame.ToQRectF();
    // A picture at left 10, bottom 80 and width 64 gets a strip at 3, 76 of 78 by 20.
    slider->setGeometry(int(r.left()) - kWider, int(r.bottom()) - kOverlap, int(r.width()) + 2 * kWider,
                        kOverlap + kBelow);

    bool hidden = false;
    if (VeskoMediaAssetSlideshow* const slideshow = SlideshowOf(asset)) {
        const int32_t slides = slideshow->GetNumberOfItems();
        // The range comes before the value, because QSlider clamps a value to the range it has at
        // that moment; an empty slideshow gets 1 to 1.
        slider->setRange(1, std::max(slides, 1));
        slider->setValue(slideshow->KeySlide());
        hidden = slides < 2;
    } else if (VeskoMediaAssetMusicFolder* const folder = FolderOf(asset)) {
        const int32_t songs = folder->GetNumberOfItems();
        slider->setRange(1, std::max(songs, 1));
        slider->setValue(folder->GetKeySongIndex());
        hidden = songs < 2;
    } else {
        slider->setRange(0, kSteps);
        slider->setValue(ValueForTime(asset->GetPreviewTime(), MainFileDuration(*asset)));
    }
    // Connected only once the value is set: building picks nothing.
    QObject::connect(slider, &QSlider::valueChanged, slider, [this] { Track(); });
    slider->setVisible(!hidden);
    slider->raise();
    fSlider = slider;
}

void CThumbnailSlider::Destroy()
{
    if (QSlider* const slider = fSlider.data()) {
        QObject::disconnect(slider, nullptr, nullptr, nullptr);
        slider->hide();
        slider->setParent(nullptr);
        // Deferred, so that a call made from inside the slider's own signal does not delete the
        // widget under it. The guarded pointer is cleared by hand below, since the widget still
        // exists until the event loop deletes it.
        slider->deleteLater();
    }
    fSlider = nullptr;
    fAsset = nullptr;
}

bool CThumbnailSlider::GetPartHit(const CGPoint& windowPoint) const
{
    const QSlider* const slider = fSlider.data();
    if (!slider)
        return false;
    const QPoint inSlider = slider->mapFrom(slider->window(), QPoint(int(windowPoint.x), int(windowPoint.y)));
    return slider->rect().contains(inSlider);
}

void CThumbnailSlider::Track()
{
    if (!fAsset || !fSlider)
        return;
    const int32_t value = fSlider->value();
    // Runs inside the widget's signal: nothing may be thrown through it.
    try {
        if (VeskoMediaAssetSlideshow* const slideshow = SlideshowOf(fAsset)) {
            slideshow->SetKeySlide(value);
        } else if (VeskoMediaAssetMusicFolder* const folder = FolderOf(fAsset)) {
            folder->SetKeySongIndex(value);
        } else if (fAsset->GetFileInfo()) {
            fAsset->SetPreviewTime(TimeForValue(value, MainFileDuration(*fAsset)));
        }
    } catch (const LException& error) {
        ErrorAlert(error);
    }
}
