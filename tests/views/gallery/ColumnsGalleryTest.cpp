// The multi-column views in one window: an outline with its header sorted by name, folder and
// document icons, open and closed triangles, names shortened in the middle and a selected row; and the
// compare table with its side markers, kind colours, a border and an elastic name column.
#include "../tables/ColumnFixture.h"
#include "support/ui/GallerySupport.h"
#include "views/tables/TCompareTableView.h"
#include "views/tables/TTableAutoColumnResizer.h"

#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>

#include <fstream>

namespace {

using namespace columnfixture;

// Whether some pixel of the rectangle (in the view's coordinates) differs from `background`.
bool Inked(const QImage& picture, QWidget* window, QWidget* view, QRect rect, const QColor& background,
           qreal ratio)
{
    // Both the corner and the size are scaled, because the rectangle is in view points and the
    // picture is read in device pixels: 40 by 12 at ratio 2 covers 80 by 24 pixels. Keep the
    // rectangle inside the picture, as a pixel outside it gives an invalid colour, which would
    // count as ink.
    const QRect area(view->mapTo(window, rect.topLeft()) * ratio, rect.size() * ratio);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (picture.pixelColor(x, y) != background)
                return true;
    return false;
}

// Whether some pixel is clearly coloured and less than 25 degrees from `hue`. The distance does
// not wrap at 360, so hue 0 matches 0 to 24 and hue 120 matches 96 to 144.
bool HasHue(const QImage& picture, QWidget* window, QWidget* view, QRect rect, int hue, qreal ratio)
{
    const QRect area(view->mapTo(window, rect.topLeft()) * ratio, rect.size() * ratio);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            // The saturation test keeps greys out: Qt gives them the hue -1, which would otherwise
            // pass for red at 0.
            if (colour.hsvSaturation() > 120 && std::abs(colour.hsvHue() - hue) < 25)
                return true;
        }
    return false;
}

// Two palettes at two ratios give four pictures. The window and its tables are built anew for each
// palette, while both ratios are taken from the same window.
TEST(ColumnsGallery, AnOutlineWithAHeaderAndTheCompareTableDrawAtBothScalesOnBothPalettes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto file = [&](const QString& name) {
        const QString path = QDir(folder.path()).filePath(name);
        // The temporary stream closes at the end of this statement, so the one-byte file is on
        // disk before its spec is made.
        std::ofstream(path.toStdString()) << "x";
        return TFSSpec(path.toUtf8().constData());
    };
    // The order counts: the checks below look up rows 1 and 6 of the compare table by position,
    // for a red and a green kind.
    std::vector<tMismatch> mismatches = {{11, 0, file("VTS_01_1.VOB"), 1},
                                         {12, 2, file("VTS_01_2.VOB"), 1},
                                         {7, -43, file("VIDEO_TS.BUP"), 0},
                                         {8, 0, file("Thumbs.db"), 0},
                                         {1, 0, file("a very long name of a file that is shortened.txt"), 2},
                                         {3, 0, file("VTS_02_0.IFO"), 1}};
    // The compare table is handed the addresses of this mutex and of the list, so both live
    // outside the loop and outlast the window of either pass.
    std::mutex listMutex;

    for (const bool darkMode : {false, true}) {
        QWidget window;
        window.setPalette(gallery::Palette(darkMode));
        window.resize(820, 220);

        auto* left = new QWidget(&window);
        left->setGeometry(12, 12, 420, 196);
        ItemTable* outline = MakeItemTable(left, SampleItems());
        outline->SetSortColumnID(kNameColumn);
        outline->closed = {1};
        outline->SelectCell(2, false, false);

        auto* right = new QWidget(&window);
        right->setGeometry(448, 14, 360, 192);
        auto* compare = TScrollingView::CreateScrollingView<TCompareTableView>(
            CHIView(right), THIViewID{Sig("CmpT"), 1}, false);
        // The widths add up to 20 + 200 + 140 = 360, the width of the pane. With them the kind
        // column starts at x = 220, inside the band from 200 to 320 that the hue checks search.
        compare->AddColumn(CColumnDescriptor(TCompareTableView::kSideColumn, CColumnDescriptor::kKindText, 20,
                                             false, false, TCFString(), 20));
        compare->AddColumn(CColumnDescriptor(TCompareTableView::kNameColumn, CColumnDescriptor::kKindText,
                                             200, true, false, TCFString("Name"), 40));
        compare->AddColumn(CColumnDescriptor(TCompareTableView::kKindColumn, CColumnDescriptor::kKindText,
                                             140, true, false, TCFString("Difference"), 40));
        compare->SetListOwner(&listMutex);
        compare->SetMismatchListing(&mismatches);
        compare->SetTableStorage(new CountStorage(compare, int32_t(mismatches.size())), true);
        compare->CreateHeader();
        auto* resizer = new TTableAutoColumnResizer(compare->GetCHIView(), TCompareTableView::kNameColumn);
        resizer->RecalculateWidth();
        HIViewBorderAttachment::SetBorder(CHIView(right), HIViewBorderAttachment::kBorderListBox);
        compare->SelectCell(4, false, false);

        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Layout and paint events may still be queued once the window is exposed; running the
        // event loop a little longer lets them finish before the pictures.
        QTest::qWait(50);

        QWidget* header = CHIView(left).FindSubview(TMultiColumnTableView::kHeaderID, true).Get();
        const QPalette palette = window.palette();
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage picture = gallery::Snapshot(window, ratio);
            // This point has to stay clear of text and icons, as its colour stands for the empty
            // row background in the triangle check.
            const QColor base =
                picture.pixelColor(outline->GetView()->mapTo(&window, QPoint(300, 190)) * ratio);
            // Titles are looked for from y = 4 down, and the colour to compare with is sampled
            // above them at y = 2, in the header itself, since its background need not match that
            // of the rows.
            EXPECT_TRUE(Inked(picture, &window, header, QRect(8, 4, 40, 12),
                              picture.pixelColor(header->mapTo(&window, QPoint(60, 2)) * ratio), ratio))
                << "the header's titles";
            QWidget* firstRow = outline->GetCell(1)->GetView();
            EXPECT_TRUE(Inked(picture, &window, firstRow, QRect(8, 4, 14, 12), base, ratio)) << "a triangle";
            // Row 2 is the selected one, so the highlight's hue in row 1 comes from the icon and
            // not from a selection background.
            EXPECT_TRUE(HasHue(picture, &window, firstRow, QRect(30, 2, 18, 16),
                               palette.color(QPalette::Highlight).hsvHue(), ratio))
                << "an icon";
            // This is an exact comparison, so it samples the top edge near the right end of the
            // row, away from the name and icon.
            EXPECT_EQ(
                picture.pixelColor(outline->GetCell(2)->GetView()->mapTo(&window, QPoint(370, 2)) * ratio),
                palette.color(QPalette::Highlight))
                << "the selected row";
            QWidget* redRow = compare->GetCell(1)->GetView();
            EXPECT_TRUE(HasHue(picture, &window, redRow, QRect(200, 2, 120, 16), 0, ratio)) << "a red kind";
            EXPECT_TRUE(
                HasHue(picture, &window, compare->GetCell(6)->GetView(), QRect(200, 2, 120, 16), 120, ratio))
                << "a green kind";
            // The border lies outside the pane, hence the negative x: -3 and -2 are 445 and 446 in
            // the window, just left of the pane's edge at 448.
            EXPECT_TRUE(
                Inked(picture, &window, right, QRect(-3, 40, 2, 10), palette.color(QPalette::Window), ratio))
                << "the border";
            gallery::Keep(picture, QStringLiteral("columns"), darkMode, ratio);
        }
    }
}

}  // namespace
