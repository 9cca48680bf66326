// Framework panes hosted in a pane view, and a label renamed in place, at 100% and 200% on light and dark
// palettes. The pictures go to QUILVAR_GALLERY_DIR when it is set.
#include "PageWindow.h"
#include "framework/controls/CStaticTextControl.h"
#include "framework/views/CPane.h"
#include "views/edit/CInlineEdit.h"
#include "views/panes/TPaneView.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gmock/gmock.h>

namespace {

// A framework pane that draws a well: a framed box in the palette's base colour with a mark inside.
class WellPane : public CPane {
public:
    // The pane keeps its place from the top and stretches sideways with its enclosure; width and
    // height come before the position, so the test's 276, 40, 12, 38 puts a 276 by 40 well at 12,
    // 38.
    WellPane(CView* enclosure, int16_t width, int16_t height, int16_t h, int16_t v)
        : CPane(enclosure, nullptr, width, height, h, v, kSizingStretch, kSizingKeepTop)
    {
        Show();
    }
    void Draw(Rect*) override
    {
        QPainter* painter = CurrentPainter();
        // Without a current painter there is no surface to draw on, so the call leaves nothing
        // behind.
        if (painter == nullptr)
            return;
        const QPalette palette = GetWidget()->palette();
        // The half unit puts the one-unit pen on whole pixels: at a width of 276 the outline runs
        // from 0.5 to 275.5 and its stroke covers 0 to 276. Whole coordinates would smear the
        // antialiased line over two pixels.
        const QRectF box(0.5, 0.5, fWidth - 1, fHeight - 1);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(palette.color(QPalette::Mid), 1));
        painter->setBrush(palette.color(QPalette::Base));
        painter->drawRoundedRect(box, 4, 4);
        // In a pane 40 high the mark covers y 18 to 22, and x 12 to 264 at a width of 276. The
        // pixel checks below rely on these numbers.
        painter->fillRect(QRectF(12, fHeight / 2.0 - 2, fWidth - 24, 4), palette.color(QPalette::Highlight));
    }
};

class Renamer : public CInlineEditClient {
public:
    double GetInlineEditDelay() const override { return 0; }
};

TEST(EditingGallery, HostedPanesAndAnOpenRenameDrawAtBothScalesOnBothPalettes)
{
    for (const bool darkMode : {false, true}) {
        const std::unique_ptr<QWidget> page = gallery::PageWindow(darkMode, 320, 170);
        QWidget& window = *page;

        const TRect frame(10, 10, 300, 90);
        auto* host = CreateTViewPlus<TPaneView>(&frame, &window);
        auto* caption = new CStaticTextControl;
        caption->IStaticTextControl(host->GetHIViewPane(), nullptr, 276, 20, 12, 8,
                                    TCFString("Hosted framework panes"), 0, 0, 0, 0, nullptr, nullptr, false);
        caption->Show();
        new WellPane(host->GetHIViewPane(), 276, 40, 12, 38);

        auto* label = new QLabel(QStringLiteral("Summer holiday"), &window);
        label->setGeometry(16, 120, 200, 26);
        Renamer renamer;
        SInlineParams params;
        params.client = &renamer;
        // The params point at the renamer, so the renamer is declared first and, as locals go in
        // reverse order, is destroyed last.
        CInlineText equip(CHIView(label), params, true);
        window.show();
        // Even with a delay of 0 the edit may need the event loop to open, so this polls in steps
        // of 10 ms, 20 at most, and stops as soon as it is open.
        for (int i = 0; i < 20 && !renamer.IsInlineEditing(); ++i)
            QTest::qWait(10);
        ASSERT_TRUE(renamer.IsInlineEditing());

        for (const qreal ratio : {1.0, 2.0}) {
            const QImage picture = gallery::Snapshot(window, ratio);
            // Positions are given in window units and scaled to the picture: 52, 68 reads pixel
            // 104, 136 at 200%.
            const auto at = [&](int x, int y) { return picture.pixelColor(int(x * ratio), int(y * ratio)); };
            const QColor background = window.palette().color(QPalette::Window);
            // Each sum is the host's origin, the pane's origin and a point in the well. The point
            // 30, 20 lies on the mark; 6, 8 in the next check lies left of it and above it, on the
            // plain base colour.
            EXPECT_EQ(at(10 + 12 + 30, 10 + 38 + 20), window.palette().color(QPalette::Highlight));
            EXPECT_EQ(at(10 + 12 + 6, 10 + 38 + 8), window.palette().color(QPalette::Base));
            // One pixel that differs is enough, as the exact shape of the glyphs depends on the
            // font.
            bool captionInked = false;
            for (int x = 24; x < 200 && !captionInked; ++x)
                for (int y = 20; y < 36 && !captionInked; ++y)
                    captionInked = at(x, y) != background;
            EXPECT_TRUE(captionInked);
            EXPECT_NE(at(18, 122), background);  // the field's frame over the label
            gallery::Keep(picture, QStringLiteral("editing"), darkMode, ratio);
        }
        // The rename ends while the label, its client and the window still exist; all of them go
        // at the end of this pass.
        renamer.CancelInlineEdit();
    }
}

}  // namespace
