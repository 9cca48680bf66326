// The formats drawer, text drawn truncated, faded and wrapped, and the text view, in one window at 100%
// and 200% on light and dark palettes. The pictures go to QUILVAR_GALLERY_DIR when it is set.
#include "../formats/FakeFormats.h"
#include "PageWindow.h"
#include "views/text/TTextView.h"

#include <QApplication>
#include <gmock/gmock.h>

namespace {

using namespace formats_test;

// Draws a formats selector, four samples of fitted text and a scrolling text view side by side,
// and checks that each left ink where it belongs. The samples come from a small view of the test's
// own, whose class ID and control kind let it be created like the others; its kind is built from
// codes of exactly four characters. It takes its text colour from its widget's palette, so it
// follows the light or dark page. The checks look for pixels that differ from the background of
// each area, not for exact glyphs.
constexpr uint32_t Sig(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}

TRGBColor TextColour(const QWidget* view)
{
    const QColor colour = view->palette().color(QPalette::WindowText);
    return TRGBColor(float(colour.redF()), float(colour.greenF()), float(colour.blueF()), 1.0f);
}

// The ways a title is fitted to a width: cut at the end, in the middle, faded out, and wrapped.
class TextSamples : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.quilvar.test.TextSamples";
    static constexpr ControlKind kControlKind{Sig("Test"), Sig("TxtS")};
    explicit TextSamples(QWidget* view) : TViewPlus(view, false) {}

    // Has to be wider than the 200 units it is given below, or neither the cuts nor the fade would
    // show.
    static inline const TCFString kTitle{"A very long title of a summer holiday disc"};

    void Draw(const QRegion&, CGContext* context) override
    {
        CATSUDrawContext text(kThemeSystemFont, context, false, true);
        text.SetColor(TextColour(GetView()));
        // The y of a single line acts as its baseline: the test looks for this title's ink at 8 to
        // 20 in the view, above the 20 passed here. The next two follow 24 units apart.
        CATSUDraw::DrawString(kTitle, text, TRect(8, 20, 200, 20), kTruncEnd, true);
        CATSUDraw::DrawString(kTitle, text, TRect(8, 44, 200, 20), kTruncMiddle, true);
        CATSUDraw::DrawStringWithFade(kTitle, text, TRect(8, 68, 200, 20), 40);
        // Here the rectangle is a real box with its top at 80, and the test looks for ink between
        // 90 and 130 inside it.
        CATSUDraw::DrawMultilineString(
            TCFString(
                "Wrapped text breaks between words to the width of its box, and the last line that fits "
                "ends with an ellipsis when more is left over than the box can hold."),
            text, TRect(8, 80, 200, 52), nullptr, true);
    }
};

TEST(TextGallery, SelectorTextDrawingAndTextViewDrawAtBothScalesOnBothPalettes)
{
    // Declared outside the loop, so it is in place before the first selector is made and outlives
    // both pages.
    InstalledTable table;
    for (const bool darkMode : {false, true}) {
        const std::unique_ptr<QWidget> page = gallery::PageWindow(darkMode, 460, 260);
        QWidget& window = *page;

        const TRect selectorFrame(0, 8, 220, 100);
        auto* selector = CreateTViewPlus<TVeskoFormatsSelectorView>(&selectorFrame, &window);
        // The check below looks for the selected row's pill at y 8 + 36 + 21 + 10 = 75 in the
        // window, so another choice here would move it away from that point.
        selector->SetSelectedSubtype(1, false);
        const TRect samplesFrame(230, 8, 220, 140);
        CreateTViewPlus<TextSamples>(&samplesFrame, &window);
        TTextView* notes = TTextView::CreateScrollingTextView(&window, TRect(230, 154, 220, 96));
        notes->SetStringContents(TCFString(
            "Read me\n\nThe copy keeps the main title, its chapters and all audio tracks. Menus are "
            "left out to make room for the video."));
        window.show();
        // Lets Qt deliver the events that showing the window has queued before the first snapshot.
        QApplication::processEvents();

        for (const qreal ratio : {1.0, 2.0}) {
            const QImage picture = gallery::Snapshot(window, ratio);
            const auto at = [&](int x, int y) { return picture.pixelColor(int(x * ratio), int(y * ratio)); };
            const QColor background = window.palette().color(QPalette::Window);
            // The right and bottom limits are left out, and the search ends at the first pixel
            // that differs. The colour to compare with is passed in because the notes stand on the
            // base colour, not on the window's.
            const auto inked = [&](int x0, int y0, int x1, int y1, const QColor& against) {
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x)
                        if (at(x, y) != against)
                            return true;
                return false;
            };
            // The selected row's pill and the header's name; the samples' three lines; the notes.
            EXPECT_NE(at(100, 8 + 36 + 21 + 10), background);
            EXPECT_TRUE(inked(48, 8 + 12, 120, 8 + 30, background));
            // The lines start 24 apart like the samples, and each strip is 12 high, so ink from
            // one title cannot make up for another that is missing.
            for (const int line : {8 + 8, 8 + 32, 8 + 56})
                EXPECT_TRUE(inked(238, line, 400, line + 12, background)) << line;
            EXPECT_TRUE(inked(238, 8 + 90, 400, 8 + 130, background));
            // Starts 6 units inside the notes' frame at 230, 154, so that its edge is not taken
            // for text.
            EXPECT_TRUE(inked(236, 160, 440, 180, notes->GetView()->palette().color(QPalette::Base)));
            // EXPECT checks do not end the test, so the picture is handed over even when one of
            // them has failed.
            gallery::Keep(picture, QStringLiteral("text"), darkMode, ratio);
        }
    }
}

}  // namespace
