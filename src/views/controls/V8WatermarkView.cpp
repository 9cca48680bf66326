#include "views/controls/V8WatermarkView.h"

#include "views/controls/UControlSkins.h"

namespace {

constexpr int32_t kDVDTab = 1;
constexpr int32_t kDeviceTab = 2;

V8WatermarkView::TabOfSubtype& Lookup()
{
    static V8WatermarkView::TabOfSubtype lookup;
    return lookup;
}

}  // namespace

void V8WatermarkView::SetTabLookup(TabOfSubtype lookup)
{
    Lookup() = std::move(lookup);
}

int32_t V8WatermarkView::TabFromDiscSubType(int16_t discSubtype)
{
    return Lookup() ? Lookup()(discSubtype) : 0;
}

void V8WatermarkView::UpdateWatermark(int16_t discSubtype, bool faint)
{
    UpdateWatermarkForTab(TabFromDiscSubType(discSubtype), faint);
}

void V8WatermarkView::UpdateWatermarkForTab(int32_t tab, bool faint)
{
    TCGImage image;
    if (tab == kDVDTab)
        image = GetControlSkin("V6WMQuilvarDVD.fscaled.png");
    else if (tab == kDeviceTab)
        image = GetControlSkin("V6WMQuilvarDevice.fscaled.png");
    Show();
    SetHasBackground(bool(image));
    SetBackgroundImage(image);
    SetBackgroundImageAlpha(faint ? kFaintAlpha : kPlainAlpha);
    InvalidateScrollingView();
}

void V8WatermarkView::Draw(const QRegion&, CGContext* context)
{
    if (context == nullptr || !fHasBackground || !fBackgroundImage)
        return;
    // Scaled to fit the view, kept in proportion and centred.
    const QRectF bounds = Bounds().ToQRectF();
    const QSizeF size = QSizeF(fBackgroundImage.Get()->size()).scaled(bounds.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(bounds.center());
    DrawImageInRect(context, fBackgroundImage, target, fBackgroundAlpha);
}
