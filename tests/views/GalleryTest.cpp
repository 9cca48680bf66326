// The toolkit's views in one window, drawn at 100% and 200% on light and dark palettes. The pictures
// go to QUILVAR_GALLERY_DIR when it is set, for people to look at.
#include "support/ui/GallerySupport.h"
#include "views/attachments/HIViewBinder.h"
#include "views/graphics/UCoreGraphics.h"
#include "views/images/UCGImagePool.h"
#include "views/nib/UIBCarbonRuntime.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPalette>
#include <QStyle>
#include <QUrl>
#include <gmock/gmock.h>

namespace {

constexpr uint32_t Sig(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}

// A disc fill gauge: a rounded trough with a shadow, filled with the gauge skin to its value.
class GaugeView : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.quilvar.test.GaugeView";
    static constexpr ControlKind kControlKind{Sig("Test"), Sig("Gaug")};
    explicit GaugeView(QWidget* view) : TViewPlus(view, false) {}

    // Paints from back to front: the trough with its shadow, the skin up to the value, the
    // outline, and the text on top.
    void Draw(const QRegion&, CGContext* context) override
    {
        QPainter& painter = context->Painter();
        const QPalette palette = GetView()->palette();
        TRect trough = Bounds();
        // Leaves a margin inside the view for the shadow to fall in.
        trough.Inset(6, 6);
        {
            // The inner block ends the shadow's life after the trough is filled, so the skin,
            // outline and text are drawn without one.
            const StDrawWithShadow shadow(context, CGSize{0, 2}, 3,
                                          TCGColor(TRGBColor(0.0f, 0.0f, 0.0f, 0.35f)));
            UCoreGraphics::RoundedRectPath(context, trough, 0.5f);
            context->FillPath(palette.color(QPalette::Base));
        }
        // The share of the trough's width that is filled. The maximum counts as at least 1, so a
        // gauge with maximum 0 does not divide by zero.
        const float fill = trough.Width() * float(GetValue()) / float(std::max(1, GetMaximum()));
        const TCGImage skin = UCGImagePool::GetImage(TCFString("GaugeFill.png"));
        // Saved so that the clip set below ends at the restore; the outline and the text are drawn
        // unclipped.
        painter.save();
        UCoreGraphics::RoundedRectPath(context, trough, 0.5f);
        // The skin is drawn as a plain rectangle, and this clip gives it the trough's rounded
        // ends.
        painter.setClipPath(context->Path());
        // Drops the path once it has served as the clip, before the outline builds its own.
        context->BeginPath();
        // Without the image the gauge still draws its trough, outline and text.
        if (skin)
            painter.drawImage(QRectF(trough.MinX(), trough.MinY(), fill, trough.Height()), *skin.Get());
        painter.restore();
        UCoreGraphics::RoundedRectPath(context, trough, 0.5f);
        context->StrokePath(QPen(palette.color(QPalette::Mid), 1));
        painter.setPen(palette.color(QPalette::Text));
        painter.drawText(Bounds().ToQRectF(), Qt::AlignCenter,
                         QStringLiteral("%1 of %2 MB").arg(GetValue()).arg(GetMaximum()));
    }
};

// A drop well that shows its skin and, while a drag is over it, the drag hilite.
class WellView : public TContainerView {
public:
    static constexpr const char* kClassID = "com.quilvar.test.WellView";
    static constexpr ControlKind kControlKind{Sig("Test"), Sig("Well")};
    explicit WellView(QWidget* view) : TContainerView(view, true) {}
    // Draws just the skin, 48 units square around the centre, and nothing if the image is missing.
    // The drag hilite is not painted here.
    void Draw(const QRegion&, CGContext* context) override
    {
        const TCGImage skin = UCGImagePool::GetImage(TCFString("Gallery/Well.svg"));
        if (skin) {
            const TRect bounds = Bounds();
            const CGPoint centre = bounds.Center();
            context->Painter().drawImage(QRectF(centre.x - 24, centre.y - 24, 48, 48), *skin.Get());
        }
    }
};

TEST(Gallery, EveryCoreViewDrawsAtBothScalesOnBothPalettes)
{
    // Each palette gets a new window with new views, so no state carries over from the light pass
    // to the dark one.
    for (const bool darkMode : {false, true}) {
        QWidget window;
        window.setPalette(gallery::Palette(darkMode));
        window.setAutoFillBackground(true);
        window.resize(360, 300);

        CHIView panel = UIBCarbonRuntime::CreateContainerViewFromNib(TCFString("Gallery"), TCFString("Panel"),
                                                                     nullptr, 0);
        CHIView(&window).AddSubview(panel);
        panel.MoveTo(CGPoint{10, 10});
        panel.FindSubview(THIViewID{Sig("name"), 1}, true).SetDescriptor(TCFString("Holiday 2026"));

        const TRect gaugeFrame(16, 140, 328, 44);
        CHIView gauge = CreateTView<GaugeView>(&gaugeFrame, &window);
        gauge.SetMaximum(4482);
        // About 69 per cent of the maximum, which leaves room to sample a filled and an empty
        // point below.
        gauge.SetValue(3100);
        gauge.Bind(0, 2, CHIView::Null);

        const TRect wellFrame(16, 196, 328, 90);
        CHIView well = CreateTView<WellView>(&wellFrame, &window);
        auto* drop = GetTViewFromControl<WellView>(well, true);
        drop->AcceptFlavors({flavors::kFiles});
        drop->ActivateInterface(TView::kDragAndDrop);
        window.show();
        // A file dragged over the well: the hilite is drawn over its subviews.
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(QDir::tempPath())});
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &files, Qt::LeftButton, {});
        // The event is delivered within this call, so the hilite can be checked at once. No leave
        // event follows until both pictures are taken, which keeps the hilite in each.
        QCoreApplication::sendEvent(well.Get(), &enter);
        ASSERT_TRUE(drop->HasDragHilite());

        for (const qreal ratio : {1.0, 2.0}) {
            const QImage picture = gallery::Snapshot(window, ratio);
            // Checked first because the points sampled below are scaled by the same ratio and must
            // lie inside the picture.
            ASSERT_EQ(picture.width(), int(360 * ratio));
            // The gauge's skin shows in its filled part and the trough's base beyond it.
            const QColor filled = picture.pixelColor(int(40 * ratio), int(150 * ratio));
            // The trough starts at x 22 in the window and is 316 wide, so the fill ends near 22 +
            // 316 * 3100 / 4482, about 241. The point at 40 is therefore on the skin and this one
            // at 330 is past it. Both are at y 150, inside the trough's 146 to 178.
            const QColor empty = picture.pixelColor(int(330 * ratio), int(150 * ratio));
            EXPECT_GT(filled.blue(), filled.red());
            EXPECT_NE(filled, empty);
            const QColor hilite = window.palette().color(QPalette::Highlight);
            // One unit inside the well's left edge at 16 and about half way down, where the
            // hilite's border runs.
            const QColor edge = picture.pixelColor(int(17 * ratio), int(240 * ratio));
            // Red and blue may differ by less than 40 in total, so the edge need not match the
            // palette's colour exactly.
            EXPECT_LT(std::abs(edge.blue() - hilite.blue()) + std::abs(edge.red() - hilite.red()), 40);
            gallery::Keep(picture, QStringLiteral("core"), darkMode, ratio);
        }
        // Ends the drag that the enter event began, before the views are released.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(well.Get(), &leave);
        gauge.Release();
        well.Release();
        panel.Release();
    }
}

}  // namespace
