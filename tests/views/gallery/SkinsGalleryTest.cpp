// The skinned views, indicators, captions, segments and wells in their states, in one window, at 100%
// and 200% on light and dark palettes. The pictures go to QUILVAR_GALLERY_DIR when it is set.
#include "support/ui/GallerySupport.h"
#include "views/skins/TCaption.h"
#include "views/skins/TSegmentView.h"
#include "views/skins/USkinImages.h"
#include "views/skins/V6Button.h"
#include "views/skins/V6DrawerTitle.h"
#include "views/skins/V6FillIndicator.h"
#include "views/skins/V6Picture.h"
#include "views/skins/V6TimeDisplay.h"
#include "views/wells/TCustomIconView.h"
#include "views/wells/TCustomImageView.h"

#include <QTest>
#include <gmock/gmock.h>

namespace {

template <class T>
T* Place(QWidget& window, float x, float y, float width, float height, const char* title = nullptr)
{
    const TRect frame(x, y, width, height);
    T* view = CreateTViewPlus<T>(&frame, &window);
    if (title != nullptr)
        view->GetCHIView().SetDescriptor(TCFString(title));
    return view;
}

// The view drew something of its own: the page differs over it when the view is hidden.
int DrawnPixels(QWidget& window, QWidget* view, const QImage& page, qreal ratio)
{
    view->hide();
    const QImage without = gallery::Snapshot(window, ratio);
    view->show();
    const QRect area(view->mapTo(&window, QPoint(0, 0)) * ratio, view->size() * ratio);
    int differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            differing += page.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
    return differing;
}

TEST(SkinsGallery, EverySkinnedViewDrawsInItsStates)
{
    for (const bool darkMode : {false, true}) {
        QWidget window;
        window.setPalette(gallery::Palette(darkMode));
        window.setAutoFillBackground(true);
        window.resize(540, 430);
        std::vector<QWidget*> checks;
        const auto check = [&](TViewPlus* view) { checks.push_back(view->GetView()); };

        // Buttons: normal, pressed, disabled, and a sticky one left pressed.
        float x = 16;
        for (const char* skin : {"SkinPlay", "SkinRewind"}) {
            for (int state = 0; state < 3; ++state) {
                auto* button = Place<V6Button>(window, x, 16, 44, 36, skin);
                if (state == 1)
                    button->GetCHIView().Hilite(V6Button::kButtonPart);
                if (state == 2)
                    button->GetCHIView().Disable();
                check(button);
                x += 56;
            }
        }
        auto* caption = Place<TCaption>(window, 360, 24, 160, 20, "Network recorder");
        ControlFontStyleRec right;
        right.flags = ControlFontStyleRec::kJust;
        right.just = -1;
        caption->GetCHIView().SetFontStyle(right);
        auto* captionIcon = Place<V6Picture>(window, 0, 26, 16, 16, "V8FOptionsIcon");
        caption->SetTruncatedTextIcon(captionIcon->GetCHIView());
        check(caption);
        check(captionIcon);

        // Pictures: a plain badge, one with a shadow, a fitted picture letterboxed, a strip across and
        // one down.
        check(Place<V6Picture>(window, 16, 72, 40, 40, "SkinBadge"));
        auto* shadowed = Place<V6Picture>(window, 68, 72, 48, 48, "SkinBadge");
        shadowed->SetDrawShadow(true);
        check(shadowed);
        auto* fitted = Place<V6Picture>(window, 128, 72, 90, 70, "SkinArt");
        fitted->SetBlackBackground(true);
        check(fitted);
        check(Place<V6Picture>(window, 230, 72, 180, 22, "SkinBar"));
        check(Place<V6Picture>(window, 424, 72, 22, 120, "SkinColumn"));

        // Indicators: the track readout, the fill gauge at half, spread over two discs, and over one.
        auto* time = Place<V6TimeDisplay>(window, 230, 108, 140, 20);
        time->UpdateDisplay(3, -15375);
        check(time);
        float gaugeX = 16;
        for (const std::array<int32_t, 3>& sizes :
             {std::array<int32_t, 3>{50, 100, 1}, {150, 100, 2}, {110, 100, 1}}) {
            auto* gauge = Place<V6FillIndicator>(window, gaugeX, 156, 64, 64);
            gauge->SetSizes(sizes[0], sizes[1], sizes[2]);
            check(gauge);
            gaugeX += 76;
        }
        // Drawer titles, each folded away on a panel of its own: normal, pressed, disabled.
        for (int state = 0; state < 3; ++state) {
            auto* panel = Place<TContainerViewClass>(window, 250, 150 + 26 * float(state), 170, 20);
            const TRect titleFrame(0, 0, 170, 20);
            auto* title = CreateTViewPlus<V6DrawerTitle>(&titleFrame, panel->GetView());
            title->SetOptionsShouldBeVisible(false, false);
            title->SetFullOptionsHeight(state == 2 ? 0 : 100, false);
            if (state == 1)
                title->GetCHIView().Hilite(10);
            check(title);
        }

        // Segments: texts with the second selected, icons with the first pressed, the view switch.
        auto* texts = Place<TSegmentView>(window, 16, 240, 260, 26);
        texts->GetCHIView().SetMaximum(3);
        texts->GetCHIView().SetValue(2);
        SegmentContent words;
        words.strings = {TCFString("Data"), TCFString("Video"), TCFString("Audio")};
        texts->SetContent(cd::kSegmentStrings, words);
        check(texts);
        auto* icons = Place<TSegmentView>(window, 290, 240, 120, 26);
        icons->GetCHIView().SetMaximum(3);
        icons->GetCHIView().SetValue(3);
        SegmentContent pictures;
        for (const char* name : {"V8ThumbnailsIcon.active.png", "V8ListIcon.active.png", "SkinBadge.png"})
            pictures.icons.push_back(USkinImages::GetImage(TCFString(name)));
        icons->SetContent(cd::kSegmentIcons, pictures);
        icons->GetCHIView().Hilite(1);
        check(icons);
        auto* toggle = Place<V8SegmentView>(window, 430, 240, 60, 26);
        toggle->GetCHIView().SetMaximum(2);
        toggle->GetCHIView().SetValue(2);
        SegmentContent two;
        two.icons = {TCGImage(), TCGImage()};
        toggle->SetContent(cd::kSegmentIcons, two);
        check(toggle);

        // Wells: an empty image well, one with a picture and the focus, an icon well with the focus.
        auto* empty = Place<TCustomImageView>(window, 16, 290, 150, 110);
        check(empty);
        auto* full = Place<TCustomImageView>(window, 180, 290, 150, 110);
        full->SetDefaultImage(USkinImages::GetImage(TCFString("SkinWellDefault.fscaled.png")));
        full->SetCustomImage(USkinImages::GetImage(TCFString("SkinArt.fscaled.png")), TFSSpec());
        check(full);
        auto* icon = Place<TCustomIconView>(window, 350, 300, 96, 96);
        icon->SetDefaultIcon(TIconRef(TCFString("128.svg"), TCFString("icons")));
        check(icon);

        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The focused looks, whichever well Qt gave the keyboard to.
        int16_t part = 0;
        empty->SetFocusPart(0, false, &part);
        full->SetFocusPart(10, false, &part);
        icon->SetFocusPart(129, false, &part);

        for (const qreal ratio : {1.0, 2.0}) {
            const QImage picture = gallery::Snapshot(window, ratio);
            for (QWidget* view : checks)
                EXPECT_GT(DrawnPixels(window, view, picture, ratio), 20 * ratio * ratio)
                    << "the view at " << view->x() << "," << view->y();
            gallery::Keep(picture, QStringLiteral("skins"), darkMode, ratio);
        }
    }
}

}  // namespace
