// The drop container comes in front of its siblings for a drag and goes behind them at the next idle
// moment after it; its filter has the last word on what it takes.
#include "views/dnd/TDropContainerView.h"

#include "core/threads/EventRecord.h"
#include "views/dnd/CDropArea.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <gmock/gmock.h>

namespace {

class CountingFilter : public TDropContainerView::AcceptFilterClass {
public:
    bool DropContainerDropFilter(CDropData* data) override
    {
        ++fAsked;
        fSawData = data != nullptr;
        return fAccept;
    }
    bool fAccept = false;
    bool fSawData = false;
    int fAsked = 0;
};

void IdlePass()
{
    LPeriodical::DevoteTimeToIdlers(EventRecord());
}

TEST(DropContainer, ADragThatPassesOverRaisesItAndTheNextIdlePassPutsItBack)
{
    QWidget window;
    const TRect frame(0, 0, 100, 100);
    CHIView container = CreateTView<TDropContainerView>(&frame, &window);
    auto* view = GetTViewFromControl<TDropContainerView>(container, true);
    auto* sibling = new QWidget(&window);  // made later, so in front
    const CHIView root(&window);
    ASSERT_EQ(root.GetFirstSubview().Get(), sibling);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/tmp/VIDEO_TS")});
    auto drag = std::make_shared<DragContext>();
    drag->data = &mime;
    view->DragEnter(drag);
    EXPECT_TRUE(view->IsRaised());
    EXPECT_EQ(root.GetFirstSubview(), container);
    view->DragWithin(drag);
    EXPECT_EQ(root.GetFirstSubview(), container);
    view->DragLeave(drag);
    EXPECT_TRUE(view->IsRaised());  // until the idle pass
    IdlePass();
    EXPECT_FALSE(view->IsRaised());
    EXPECT_EQ(root.GetFirstSubview().Get(), sibling);
    EXPECT_FALSE(view->IsIdling());

    // Within a drag that began elsewhere it rises too, and a drop puts it back as well.
    view->DragWithin(drag);
    EXPECT_EQ(root.GetFirstSubview(), container);
    view->DragReceive(drag);
    IdlePass();
    EXPECT_EQ(root.GetFirstSubview().Get(), sibling);
    container.Release();
}

TEST(DropContainer, TheFilterDecidesAboutDropsTheViewWouldTake)
{
    QWidget window;
    const TRect frame(0, 0, 100, 100);
    CHIView container = CreateTView<TDropContainerView>(&frame, &window);
    auto* view = GetTViewFromControl<TDropContainerView>(container, true);
    view->AcceptFlavors({flavors::kFiles});
    QTemporaryDir folder;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(folder.path())});
    auto drag = std::make_shared<DragContext>();
    drag->data = &mime;
    const bool unfiltered = view->DragIsAcceptable(drag);
    ASSERT_TRUE(unfiltered);
    CountingFilter filter;
    view->SetAcceptFilterClass(&filter);
    EXPECT_FALSE(view->DragIsAcceptable(drag));
    filter.fAccept = true;
    EXPECT_TRUE(view->DragIsAcceptable(drag));
    EXPECT_EQ(filter.fAsked, 2);
    EXPECT_TRUE(filter.fSawData);
    container.Release();
}

}  // namespace
