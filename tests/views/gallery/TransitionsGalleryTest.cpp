// The cross-fade of a window transition at its start, middle and end, a tab control that shows only
// its selected pane, and a disability cover over a button, at 100% and 200% on light and dark
// palettes. The pictures go to QUILVAR_GALLERY_DIR when it is set.
#include "PageWindow.h"
#include "views/attachments/CHITabsView.h"
#include "views/skins/USkinImages.h"
#include "views/skins/V6DisabilityView.h"
#include "views/transitions/UWindowTransitions.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <gmock/gmock.h>

namespace {

using UWindowTransitions::TTransitionView;

constexpr int kFadeSide = 120;
constexpr float kAlphas[] = {0.0f, 0.5f, 1.0f};

int Distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

TEST(TransitionsGallery, ACrossFadeTabsAndADisabilityCoverDrawAtBothScalesOnBothPalettes)
{
    const TCGImage from = USkinImages::GetImage(TCFString("SkinArt.fscaled.png"));
    const TCGImage to = USkinImages::GetImage(TCFString("SkinWellDefault.fscaled.png"));
    ASSERT_TRUE(from);
    ASSERT_TRUE(to);
    for (const bool darkMode : {false, true}) {
        const auto window = gallery::PageWindow(darkMode, 3 * (kFadeSide + 12) + 12, 330);
        for (size_t index = 0; index < std::size(kAlphas); ++index) {
            const TRect frame(12 + float(index) * (kFadeSide + 12), 12, kFadeSide, kFadeSide);
            auto* fade = CreateTViewPlus<TTransitionView>(&frame, window.get());
            fade->SetImages(from, frame, to, frame);
            fade->SetToAlpha(kAlphas[index]);
        }

        auto* tabs = new QTabWidget(window.get());
        tabs->setGeometry(12, 150, 250, 160);
        for (int tab = 1; tab <= 3; ++tab) {
            auto* pane = new QWidget;
            CHIView(pane).SetHIViewID(THIViewID{CHITabsViewAttachment::kPaneSignature, tab});
            auto* label = new QLabel(QStringLiteral("Settings of page %1").arg(tab), pane);
            label->setGeometry(12, 12, 200, 24);
            tabs->addTab(pane, QString());
        }
        CHITabsView wrapped{CHIView(tabs)};
        wrapped.SetTabName(1, TCFString("Video"), 0);
        wrapped.SetTabName(2, TCFString("Audio"), 0);
        wrapped.SetTabName(3, TCFString("Menus"), 0);
        wrapped.SetTabEnabled(3, false);
        CHIView(tabs).SetValue(2);

        auto* button = new QPushButton(QStringLiteral("Burn"), window.get());
        button->setGeometry(290, 200, 100, 32);
        const TRect coverFrame(280, 190, 120, 52);
        CreateTViewPlus<V6DisabilityView>(&coverFrame, window.get());
        window->show();

        for (const qreal ratio : {1.0, 2.0}) {
            const QImage picture = gallery::Snapshot(*window, ratio);
            const auto at = [&](int x, int y) { return picture.pixelColor(int(x * ratio), int(y * ratio)); };
            const QColor background = window->palette().color(QPalette::Window);
            // The start shows the from picture, the end the to picture, the middle something of both
            // (taken where both pictures are flat: the ground of one, the margin of the other).
            const int x = 6, y = kFadeSide - 8;
            const QColor start = at(12 + x, 12 + y);
            const QColor middle = at(24 + kFadeSide + x, 12 + y);
            const QColor end = at(36 + 2 * kFadeSide + x, 12 + y);
            EXPECT_GT(Distance(start, end), 150);
            EXPECT_GT(Distance(middle, start), 40);
            EXPECT_GT(Distance(middle, end), 40);
            EXPECT_NE(start, background);
            // Only the selected pane is shown and usable.
            EXPECT_EQ(tabs->currentIndex(), 1);
            EXPECT_TRUE(tabs->widget(1)->isEnabled());
            EXPECT_FALSE(tabs->widget(0)->isEnabled());
            EXPECT_FALSE(tabs->isTabEnabled(2));
            // The cover is transparent: the button's title below it still shows.
            bool titleShows = false;
            for (int tx = 300; tx < 380 && !titleShows; ++tx)
                for (int ty = 206; ty < 226 && !titleShows; ++ty)
                    titleShows = Distance(at(tx, ty), background) > 150;
            EXPECT_TRUE(titleShows);
            gallery::Keep(picture, QStringLiteral("transitions"), darkMode, ratio);
        }
    }
}

}  // namespace
