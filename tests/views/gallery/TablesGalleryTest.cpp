// The scrolling views and tables in one window: a scrolled table with a selection while a drag of
// files waits over it with its drop mark, an empty table with its watermark inside a list-box
// border, and a scrolling view with a watermark and a border of its own.
#include "../tables/TableFixture.h"
#include "support/ui/GallerySupport.h"
#include "views/scroll/HIScrollView.h"
#include "views/scroll/TScrollContainerView.h"

#include <QDir>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <gmock/gmock.h>

#include <fstream>

namespace {

using namespace tablefixture;

// Builds one window with a filled table, an empty one and a bordered scrolling view, and checks
// pixels that prove each decoration was drawn. The twelve titles fill the left table, whose host
// is only about eight rows high, so that it can scroll. After the window is exposed the table is
// scrolled and selected, and a drag is entered and moved by direct calls on its scroll container.
// The drag stays open while both snapshots are taken and is left afterwards. Watermark supplies
// the background pictures of the other two views.
const QStringList kTitles = {"Title 1  Main feature", "Title 2  Trailer",        "Title 3  Making of",
                             "Title 4  Interviews",   "Title 5  Deleted scenes", "Title 6  Gallery",
                             "Title 7  Credits",      "Title 8  Commentary",     "Title 9  Bloopers",
                             "Title 10  Storyboard",  "Title 11  Music video",   "Title 12  Teaser"};

// A disc drawn as the watermark, at twice its size for sharp high-density screens.
TCGImage Watermark(const QColor& ink)
{
    constexpr int kSide = 96;
    constexpr qreal kScale = 2;
    QImage image(int(kSide * kScale), int(kSide * kScale), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is drawn on it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are in units of the 96-wide disc, while the image has 192 pixels a
    // side.
    painter.scale(kScale, kScale);
    painter.setPen(QPen(ink, 3));
    painter.setBrush(Qt::NoBrush);
    // The circle's top lies at y 6 and its pen of 3 covers 4.5 to 7.5; the watermark check below
    // aims at y 7 and depends on this.
    painter.drawEllipse(QRectF(6, 6, kSide - 12, kSide - 12));
    painter.drawEllipse(QRectF(kSide / 2.0 - 10, kSide / 2.0 - 10, 20, 20));
    painter.setPen(QPen(ink, 2));
    // Qt counts arc angles in sixteenths of a degree, so this starts at 30 degrees and spans 60.
    painter.drawArc(QRectF(20, 20, kSide - 40, kSide - 40), 30 * 16, 60 * 16);
    // Painting ends before the image is copied into the shared one; the scale passed with it makes
    // 192 pixels count as 96 units.
    painter.end();
    return TCGImage(std::make_shared<const QImage>(image), kScale);
}

class Page : public TScrollingView {
public:
    static constexpr const char* kClassID = "com.quilvar.test.GalleryPage";
    static constexpr ControlKind kControlKind{Sig("Test"), Sig("GPag")};
    static constexpr bool kDragFlag = false;
    using TScrollingView::TScrollingView;
};

TEST(TablesGallery, TablesAndScrollingViewsDrawAtBothScalesOnBothPalettes)
{
    const std::string file = QDir::temp().filePath(QStringLiteral("tables-gallery.txt")).toStdString();
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // on disk before the drag names it.
    std::ofstream(file) << "a dragged file";
    for (const bool darkMode : {false, true}) {
        QWidget window;
        window.setPalette(gallery::Palette(darkMode));
        window.resize(520, 230);

        auto* left = new QWidget(&window);
        left->setGeometry(12, 12, 240, 8 * int(kRowHeight) + 8);
        NameTable* table = MakeTable(left, kTitles);
        // The table has to take files for the DragEnter below to succeed.
        table->AcceptFlavors({flavors::kFiles});

        // The empty table sits in a list-box border laid out around its scroll area.
        const TRect borderFrame(264, 12, 244, 96);
        CHIView border = CreateTView<TScrollViewBorder>(&borderFrame, &window);
        auto* right = new QWidget(&window);
        // Two units inside the border's frame on each side, so the border stays visible around the
        // table.
        right->setGeometry(266, 14, 240, 92);
        NameTable* empty = MakeTable(right, {});
        empty->SetBackgroundImage(Watermark(window.palette().color(QPalette::Mid)));

        auto* below = new QWidget(&window);
        below->setGeometry(264, 120, 244, 98);
        Page* page =
            TScrollingView::CreateScrollingView<Page>(CHIView(below), THIViewID{Sig("GPag"), 1}, false);
        page->SetHasBorder(true);
        page->SetBackgroundImage(Watermark(window.palette().color(QPalette::Highlight)));
        page->SetBackgroundImageAlpha(0.5f);
        const TRect pageFrame = page->Frame();
        // Keeps the width and makes the content 400 high in a host of 98, which gives the view
        // something to scroll.
        page->SetFrame(TRect(0, 0, pageFrame.Width(), 400));

        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        // Scrolled down two rows, with rows 4 and 5 selected and a drag of a file waiting between
        // rows 6 and 7.
        table->ScrollTo(CGPoint{0, 2 * kRowHeight});
        table->SelectCell(4, false, false);
        table->SelectCell(5, true, false);
        // The drag context keeps a plain pointer to this object, so it must live until the drag
        // has left; both belong to one pass of the loop.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
        auto drag = std::make_shared<DragContext>();
        drag->data = &mime;
        // The drag takes a global position. Three units above the lower edge of row 6 is nearest
        // the gap before row 7, hence the insertion index of 7 expected below.
        drag->globalMouse = ToCGPoint(table->GetView()->mapToGlobal(QPointF(60, 6 * kRowHeight - 3)));
        TScrollContainerView* container = table->GetScrollContainerView(true);
        ASSERT_TRUE(container->DragEnter(drag));
        container->DragWithin(drag);
        ASSERT_EQ(table->GetInsertionIndex(), 7);

        for (const qreal ratio : {1.0, 2.0}) {
            const QImage picture = gallery::Snapshot(window, ratio);
            const auto pixel = [&](QWidget* view, QPoint at) {
                // Takes a point in the view's own units, so the checks on the table hold wherever
                // it is scrolled to.
                return picture.pixelColor(view->mapTo(&window, at) * ratio);
            };
            const QPalette palette = window.palette();
            // Rows count from 1, so row 4 spans 3 to 4 row heights and 3.5 is its middle; x 200 is
            // meant to lie clear of the title's text.
            EXPECT_EQ(pixel(table->GetView(), QPoint(200, int(3.5 * kRowHeight))),
                      palette.color(QPalette::Highlight))
                << "the selection";
            // Row 6 ends at 6 row heights, which is where the mark for index 7 is drawn.
            EXPECT_EQ(pixel(table->GetView(), QPoint(200, int(6 * kRowHeight))),
                      palette.color(QPalette::WindowText))
                << "the drop mark";
            EXPECT_NE(pixel(container->GetView(), QPoint(1, 40)), pixel(container->GetView(), QPoint(30, 40)))
                << "the hilite around the visible rows";
            const QWidget* emptyArea = empty->GetScrollContainerView(true)->GetView();
            const QPoint middle = emptyArea->rect().center();
            // Half of the 96-unit watermark less 7 goes up from the centre, 41 units, and lands on
            // the top of the outer circle.
            EXPECT_NE(pixel(const_cast<QWidget*>(emptyArea), middle - QPoint(0, 48 - 7)),
                      palette.color(QPalette::Base))
                << "the watermark of the empty table";
            EXPECT_NE(pixel(border.Get(), QPoint(0, 40)), palette.color(QPalette::Window))
                << "the list-box border";
            gallery::Keep(picture, QStringLiteral("tables"), darkMode, ratio);
        }
        // Ends the drag while its data still exists, and must take the hilite off the container
        // again.
        container->DragLeave(drag);
        EXPECT_FALSE(container->HasContainerHilite());
    }
    std::remove(file.c_str());
}

}  // namespace
