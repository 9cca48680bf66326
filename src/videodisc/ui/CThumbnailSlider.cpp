#include "videodisc/ui/CThumbnailSlider.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "videodisc/VeskoMediaAsset.h"

#include <algorithm>

namespace {
constexpr int kSliderHeight = 18;
constexpr int kSliderMargin = 4;
}  // namespace

CThumbnailSlider::~CThumbnailSlider()
{
    Destroy();
}

void CThumbnailSlider::Build(const CHIView& cell, const TRect& pictureFrame, VeskoMediaAsset* asset)
{
    Destroy();
    if (!cell.Get() || !asset)
        return;
    fAsset = asset;
    fStart = asset->GetStartTime90000();
    fEnd = asset->GetEndTime90000();
    if (fEnd <= fStart)
        fEnd = fStart + int64_t(std::max(asset->GetDurationSeconds(), 1)) * 90000;

    auto* const slider = new QSlider(Qt::Horizontal, cell.Get());
    slider->setObjectName(QStringLiteral("thumbnailSlider"));
    slider->setAccessibleName(QStringLiteral("Picture shown for the item"));
    slider->setToolTip(QStringLiteral("Drag to choose the picture that shows the item"));
    slider->setRange(0, kSteps);
    slider->setValue(ValueForTime(asset->GetPreviewTime()));
    const QRectF frame = pictureFrame.ToQRectF();
    slider->setGeometry(int(frame.left()) + kSliderMargin,
                        int(frame.bottom()) - kSliderHeight - kSliderMargin,
                        std::max(int(frame.width()) - 2 * kSliderMargin, kSliderHeight), kSliderHeight);
    // The picture follows when the user lets go, not at every step: a frame takes a decode.
    QObject::connect(slider, &QSlider::sliderReleased, slider, [this] { ValueChosen(fSlider->value()); });
    QObject::connect(slider, &QSlider::actionTriggered, slider, [this](int action) {
        if (action != QAbstractSlider::SliderMove)
            QTimer::singleShot(0, fSlider, [this] { ValueChosen(fSlider->value()); });
    });
    slider->show();
    slider->raise();
    slider->setFocus(Qt::OtherFocusReason);
    fSlider = slider;
}

void CThumbnailSlider::Destroy()
{
    if (fSlider) {
        fSlider->hide();
        fSlider->deleteLater();
    }
    fSlider = nullptr;
    fAsset = nullptr;
}

int16_t CThumbnailSlider::GetPartHit(const CGPoint& windowPoint) const
{
    if (!fSlider)
        return kPartNone;
    const QPoint inSlider =
        fSlider->mapFrom(fSlider->window(), QPoint(int(windowPoint.x), int(windowPoint.y)));
    return fSlider->rect().contains(inSlider) ? kPartSlider : kPartNone;
}

int64_t CThumbnailSlider::TimeForValue(int32_t value) const
{
    const int32_t step = std::clamp(value, 0, kSteps);
    return fStart + (fEnd - fStart) * step / kSteps;
}

int32_t CThumbnailSlider::ValueForTime(int64_t time) const
{
    if (fEnd <= fStart)
        return 0;
    const int64_t clamped = std::clamp(time, fStart, fEnd);
    return int32_t((clamped - fStart) * kSteps / (fEnd - fStart));
}

void CThumbnailSlider::ValueChosen(int32_t value)
{
    if (!fAsset || !fSlider)
        return;
    try {
        fAsset->SetPreviewTime(TimeForValue(value));
        fAsset->UpdatePreview();
        fAsset->AssetChanged();
    } catch (const LException& error) {
        ErrorAlert(error);
    }
}
