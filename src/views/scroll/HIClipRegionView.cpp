/*
 * Tracks where a view lies in its window's content and which part of it is visible, and tells one
 * client when either changes. Clip watcher messages, bounds changes and draws all lead to
 * VerifyCoordinates, which compares fresh rectangles with the stored pair. The client then does
 * the drawing and may answer region requests.
 */
#include "views/scroll/HIClipRegionView.h"

#include "views/helpers/UHIView.h"
#include "views/scroll/HIClipWatcherAttachment.h"

void HIClipRegionView::InitializeSelf(TCarbonEvent&)
{
    VerifyCoordinates();
    auto* watcher = new HIClipWatcherAttachment(GetCHIView(), kWatcherSignature);
    watcher->AddListener(this);
}

void HIClipRegionView::ListenToMessage(int32_t message, void*)
{
    if (message == HIClipWatcherAttachment::kClipChangedMessage)
        VerifyCoordinates();
}

void HIClipRegionView::BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after)
{
    TViewPlus::BoundsChanged(attributes, before, after);
    VerifyCoordinates();
}

void HIClipRegionView::VerifyCoordinates()
{
    const CHIView self = GetCHIView();
    // A view of its own, not placed in a window, has no place to clip to.
    if (GetOwner() == nullptr || GetView()->isWindow()) {
        // This path returns before the comparison below, so the client is told on each call, even
        // when both rectangles were already empty.
        fContentRect = TRect();
        fVisibleRect = TRect();
        if (fClient != nullptr)
            fClient->ClipChanged(this);
        return;
    }
    CGRect content = Bounds();
    UHIView::ConvertToContentView(&content, self);
    const TRect visible = self.GetVisibleBounds();
    if (TRect(content) == fContentRect && visible == fVisibleRect)
        return;
    fContentRect = content;
    fVisibleRect = visible;
    if (fClient != nullptr)
        fClient->ClipChanged(this);
}

void HIClipRegionView::Draw(const QRegion&, CGContext* context)
{
    VerifyCoordinates();
    if (fClient != nullptr)
        fClient->Draw(QRegion(fVisibleRect.ToQRectF().toAlignedRect()), context, Bounds(), this);
}

OSStatus HIClipRegionView::GetRegion(int16_t part, QRegion& region)
{
    // The standard answer is taken first, so region starts out with it when the client is asked; a
    // client status other than eventNotHandledErr wins, errors included.
    const OSStatus standard = TViewPlus::GetRegion(part, region);
    if (fClient == nullptr)
        return standard;
    const OSStatus status = fClient->GetRegion(part, region);
    return status == eventNotHandledErr ? standard : status;
}
