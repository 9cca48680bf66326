/*
 * Shows the custom icon if there is one and the default icon otherwise, with a drag highlight or a
 * focus ring over it. The setters and DoClear only store the icon and invalidate; Draw and
 * FocusRegion each choose the icon anew. Drags are judged here, but a dropped item is not turned
 * into an icon by this code.
 */
#include "views/wells/TCustomIconView.h"

#include "views/images/UCGImage.h"
#include "views/wells/UWells.h"

#include <QPainterPath>

namespace {

}  // namespace

TCustomIconView::TCustomIconView(QWidget* view, bool dragAndDrop) : TWellView(view, dragAndDrop)
{
    SetAdditionalBehaviors(wells::kWellBehaviors);
}

void TCustomIconView::InitializeSelf(TCarbonEvent&)
{
    ActivateInterface(kKeyboardFocus);
    ActivateInterface(kDragAndDrop);
    AcceptFlavors({flavors::kFiles, flavors::kMediaBrowserItems});
}

void TCustomIconView::SetDefaultIcon(const TIconRef& icon)
{
    fDefaultIcon = icon;
    Invalidate();
}

void TCustomIconView::SetCustomIcon(const TIconRef& icon)
{
    fCustomIcon = icon;
    Invalidate();
}

void TCustomIconView::DoClear()
{
    fCustomIcon = TIconRef();
    Invalidate();
}

int16_t TCustomIconView::HitTest(const CGPoint& where)
{
    // The whole bounds count as the indicator part, also where the icon is transparent.
    return Bounds().Contains(where) ? kIndicatorPart : 0;
}

OSStatus TCustomIconView::ActivateInterface(Interface interface)
{
    const OSStatus status = TViewPlus::ActivateInterface(interface);
    // The flag follows only a successful activation; after a failure it keeps its earlier value.
    if (interface == kDragAndDrop && status == noErr)
        fDragEnabled = true;
    return status;
}

OSStatus TCustomIconView::DeactivateInterface(Interface interface)
{
    if (interface != kDragAndDrop)
        return TViewPlus::DeactivateInterface(interface);
    // Turning drag and drop off only clears our flag and does not reach the base class.
    // DragIsAcceptable tests the flag first, so drags are refused from then on.
    fDragEnabled = false;
    return noErr;
}

bool TCustomIconView::DragIsAcceptable(const DragRef& drag)
{
    if (!fDragEnabled || !TViewPlus::DragIsAcceptable(drag))
        return false;
    const std::unique_ptr<CDropData> drop = CreateDropData(drag);
    return drop && wells::IsOneDroppableItem(*drop);
}

QRegion TCustomIconView::FocusRegion() const
{
    const TRect bounds = Bounds();
    QRegion region(bounds.ToQRectF().toRect());
    const TIconRef& icon = HasCustomIcon() ? fCustomIcon : fDefaultIcon;
    // If the icon yields no image, nothing is subtracted and the ring follows the full bounds.
    if (const TCGImage rendered =
            UCGImage::CreateWithIcon(icon, bounds, kAlignAbsoluteCenter, kTransformNone)) {
        QRegion mask;
        UCGImage::LoadRegionFromCGImage(rendered, mask);
        region -= mask;
    }
    return region;
}

void TCustomIconView::Draw(const QRegion& region, CGContext* context)
{
    if (context == nullptr)
        return;
    const TIconRef& icon = HasCustomIcon() ? fCustomIcon : fDefaultIcon;
    if (!icon.IsNull())
        icon.Plot(context->Painter(), Bounds().ToQRectF().toRect());
    // The drag highlight takes the place of the focus ring; the two are not drawn together.
    if (HasDragHilite()) {
        DrawDragHilite(region, context);
        return;
    }
    if (FocusPart() != 0 && IsActive()) {
        QPainterPath shape;
        shape.addRegion(FocusRegion());
        // A region enters the path as separate rectangles; simplified() merges them, so the pen
        // follows the outline and not the seams between them.
        wells::DrawFocusRing(context, GetView(), shape.simplified());
    }
}
