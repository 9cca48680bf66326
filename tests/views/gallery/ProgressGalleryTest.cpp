// The burn-progress animation at several points of a write, at 100% and 200% on light and dark
// palettes. The pictures go to QUILVAR_GALLERY_DIR when it is set.
#include "support/ui/GallerySupport.h"
#include "views/compositions/TZivaProgressView.h"
#include "views/images/UCGImagePool.h"

#include <gmock/gmock.h>

namespace {

// Shows four moments of a disc write as progress views stacked in one window, then checks chosen
// pixels of a snapshot. Each stage holds the values that Prepare passes to one view as named
// inputs before it lays out the buttons and renders. The test creates the views in the order of
// the stages and finds them again by index, in the pixel checks too. A pause switch backed by a
// local variable is installed for the whole run and replaced at the end.
struct Stage {
    const char* status;
    double done;
    double total;
    double currentSpeed;
    double averageSpeed;
    bool verifying;
    bool turbo;
};

// The order matters: the checks below take index 2 as the write at 60% and index 3 as the
// verifying stage, so a stage added before them shifts what they look at.
constexpr Stage kStages[] = {
    {"Preparing the disc", 0, 0, 0, 0, false, false},
    {"Copying title 1 of 3: 25%", 25, 100, 0, 0, false, true},
    {"Writing track 1: 60%", 60, 100, 8, 7.6, false, false},
    {"Verifying the written data", 100, 100, 0, 0, true, false},
};
// The frames, the button layout and the bar checks share this width; the trough is taken to run
// from 16 to 444, which is 428 units.
constexpr int kWidth = 460;
constexpr int kHeight = 186;

// Must return void, because ASSERT_TRUE leaves the function with a plain return. A failed load
// therefore ends only this call, and the test goes on with the next stage.
void Prepare(TZivaProgressView* view, const Stage& stage)
{
    const auto text = [&](const TCFString& value, const char* key) {
        view->SetStringValueForInputKey(value, TCFString(key));
    };
    const auto number = [&](double value, const char* key) {
        view->SetNumberValueForInputKey(TCFNumber(value), TCFString(key));
    };
    ASSERT_TRUE(view->LoadCompositionResource(QStringLiteral("ZivaProgress.qtz")));
    text(TCFString(TZivaProgressView::kProgressStrings, TZivaProgressView::kCaptionText), "Caption");
    text(TCFString(TZivaProgressView::kProgressStrings, TZivaProgressView::kPauseText), "pause_Caption");
    view->SetCGImageValueForInputKey(UCGImagePool::GetImage(TCFString("QuilvarProgressLogo.png")),
                                     TCFString("Logo"));
    text(TCFString(8162, 1), "completed");
    text(TCFString(8162, 2), "remaining");
    text(TCFString(8162, 4), "avgSpeed");
    text(TCFString(8162, 5), "curSpeed");
    text(TCFString("DVD copy: Holiday 2026"), "discInfo");
    text(TCFString(stage.status), "currentString");
    // Only a stage with a total that is not verifying gets a time: the copy and the write show
    // 03:12, while preparing, with a total of 0, and verifying get a default string.
    text(stage.total > 0 && !stage.verifying ? TCFString("03:12") : TCFString(), "remainingString");
    number(stage.done, "elapsed");
    number(stage.total, "total");
    number(stage.currentSpeed, "currentWriteSpeed");
    number(stage.averageSpeed, "averageWriteSpeed");
    // The verifying flag has no input of its own; it reaches the view through this number, the
    // missing time and the pause button deactivated below.
    number(stage.verifying ? 4 : 0, "currentItem");
    number(stage.turbo ? 1 : 0, "Turbo");
    number(stage.turbo ? 1 : 0, "turbo_blobs_Enable");
    view->InitializeButtons(kWidth);
    if (stage.verifying)
        view->DeactivatePauseEncodeButton();
    // Rendering comes last, so that the picture holds all the inputs and the state of the buttons.
    view->RenderAndDraw();
}

TEST(Gallery, TheBurnProgressAnimationAtSeveralPointsOfAWrite)
{
    bool paused = false;
    // Both functions hold a reference to the local above, so they must not stay installed once the
    // test returns.
    UEncoderPauseSwitch::Install({[&] { return paused; }, [&](bool to) { paused = to; }});
    for (const bool darkMode : {false, true}) {
        QWidget window;
        window.setPalette(gallery::Palette(darkMode));
        window.setAutoFillBackground(true);
        // Four views of 186 with a gap of 10 after each and 10 on top make a height of 794.
        window.resize(kWidth + 20, int(std::size(kStages)) * (kHeight + 10) + 10);
        std::vector<TZivaProgressView*> views;
        for (size_t index = 0; index < std::size(kStages); ++index) {
            const TRect frame(10, 10 + float(index) * (kHeight + 10), kWidth, kHeight);
            views.push_back(CreateTViewPlus<TZivaProgressView>(&frame, &window));
        }
        window.show();
        for (size_t index = 0; index < views.size(); ++index)
            Prepare(views[index], kStages[index]);

        for (const qreal ratio : {1.0, 2.0}) {
            const QImage picture = gallery::Snapshot(window, ratio);
            // Takes a point inside the view at an index: y 66 in view 2 is 10 + 2 * 196 + 66 = 468
            // in the window, and 936 in the picture at 200%.
            const auto at = [&](size_t index, int x, int y) {
                return picture.pixelColor(int((10 + x) * ratio),
                                          int((10 + int(index) * (kHeight + 10) + y) * ratio));
            };
            const QColor accent = window.palette().color(QPalette::Highlight);
            for (size_t index = 0; index < views.size(); ++index) {
                // The card is not the window's plain colour, and the cancel button stands out of it.
                const Rect cancel = views[index]->CancelRect();
                // The two points compared next share this column, one at y 104 on the button and
                // one at y 96 on the card above it.
                const int middle = (cancel.left + cancel.right) / 2;
                EXPECT_NE(at(index, middle, 104), at(index, middle, 96)) << index;
                EXPECT_NE(at(index, 5, 5), window.palette().color(QPalette::Window)) << index;
            }
            // The bar is filled to its progress: 60% of the trough's width.
            const QColor filled = at(2, 16 + int(0.5 * (kWidth - 32)), 66);
            // With 60% done the fill ends near x 272, so the sample at 50%, x 230, is filled and
            // this one at 70%, x 315, is not.
            const QColor empty = at(2, 16 + int(0.7 * (kWidth - 32)), 66);
            // The fill may be shaded, so red and blue together may stray from the accent by up to
            // 89; an exact match would be too strict.
            EXPECT_LT(std::abs(filled.blue() - accent.blue()) + std::abs(filled.red() - accent.red()), 90);
            EXPECT_NE(filled, empty);
            // Verifying fills it in green.
            const QColor verified = at(3, 100, 66);
            EXPECT_GT(verified.green(), verified.red());
            gallery::Keep(picture, QStringLiteral("progress"), darkMode, ratio);
        }
    }
    // Replaces the functions that refer to the local variable before it goes out of scope.
    UEncoderPauseSwitch::Install({});
}

}  // namespace
