/*
 * Raises the container while a drag is over it and lowers it from SpendTime once idling runs.
 * fRaised ties the two together, so the view is moved once for each change of state.
 */
#include "views/dnd/TDropContainerView.h"

#include "views/dnd/CDropArea.h"

TDropContainerView::TDropContainerView(QWidget* view, bool dragAndDrop) : TContainerView(view, dragAndDrop) {}

OSStatus TDropContainerView::Register()
{
    return TViewRegistrar<TDropContainerView>::RegisterClass();
}

bool TDropContainerView::DragEnter(const DragRef& drag)
{
    if (!fRaised) {
        GetCHIView().MoveToFront();
        StartIdling();
        fRaised = true;
    }
    return TContainerView::DragEnter(drag);
}

bool TDropContainerView::DragWithin(const DragRef& drag)
{
    // Brings the view forward again if an idle pass lowered it while the drag was still over it.
    // No idling is started here, so it then stays in front until DragLeave or DragReceive.
    if (!fRaised) {
        GetCHIView().MoveToFront();
        fRaised = true;
    }
    return TContainerView::DragWithin(drag);
}

bool TDropContainerView::DragLeave(const DragRef& drag)
{
    StartIdling();
    return TContainerView::DragLeave(drag);
}

OSStatus TDropContainerView::DragReceive(const DragRef& drag)
{
    StartIdling();
    return TContainerView::DragReceive(drag);
}

void TDropContainerView::SpendTime(const EventRecord& /*event*/)
{
    if (fRaised) {
        GetCHIView().MoveToBack();
        fRaised = false;
    }
    StopIdling();
}

bool TDropContainerView::DragIsAcceptable(const DragRef& drag)
{
    if (!TContainerView::DragIsAcceptable(drag))
        return false;
    if (fFilter == nullptr)
        return true;
    // The filter judges data built just for this test, which is discarded when the function
    // returns.
    const std::unique_ptr<CDropData> data = CreateDropData(drag);
    return fFilter->DropContainerDropFilter(data.get());
}
