/*
 * Draws one title and one longer text into transparent off-screen images and judges the result by
 * the alpha of the pixels. A drawing context built on a canvas paints; one built on a null
 * graphics context only measures. Measured widths and line heights are fed back into the
 * rectangles and the expected column ranges, so the checks follow whichever system font is
 * installed. Pixels are read after Done(), which ends the painting.
 */
#include "views/text/CATSUDraw.h"

#include "core/LException.h"
#include "core/ui/CFDraw.h"

#include <QApplication>
#include <QImage>
#include <gmock/gmock.h>

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 80;

// A transparent picture and a context on it.
struct Canvas {
    // Declaration order matters: members are destroyed in reverse, so the context goes before the
    // painter it refers to, and the painter before the image it paints on.
    QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
    std::unique_ptr<QPainter> painter;
    std::unique_ptr<CGContext> context;
    Canvas()
    {
        image.fill(Qt::transparent);
        painter = std::make_unique<QPainter>(&image);
        context = std::make_unique<CGContext>(*painter);
    }
    // Tears down in dependency order, and destroying the painter ends painting on the image. Both
    // pointers are null afterwards, so a canvas can be drawn on only before this call.
    QImage Done()
    {
        context.reset();
        painter.reset();
        return image;
    }
};

// Sums alpha over the full height of columns from up to but not including to. The canvas starts
// transparent, so 0 means nothing was drawn there. Both bounds must lie within the image, because
// pixel() has no valid answer outside it.
int InkInColumns(const QImage& image, int from, int to)
{
    int ink = 0;
    for (int x = from; x < to; ++x)
        for (int y = 0; y < image.height(); ++y)
            ink += qAlpha(image.pixel(x, y));
    return ink;
}

// Counts pixels whose alpha differs by more than 64, which lets slight antialiasing differences
// pass: 200 against 136 is not counted, 200 against 135 is. Colour is ignored, and b must be at
// least as large as a.
int Differences(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 64;
    return count;
}

const TCFString kTitle("Summer holiday in the mountains");

// A zero width wins over everything, even noSquish. With a width and a known selector the result
// carries 8 whichever way noSquish is set; with an unknown selector the flag alone decides.
TEST(CATSUDraw, TruncationNeedsAWidthAndASelector)
{
    struct Case {
        int32_t width;
        int16_t where;
        bool noSquish;
        uint32_t control;
    } cases[] = {
        {0, kTruncEnd, true, kTruncNone}, {0, kTruncMiddle, false, kTruncNone},
        {80, kTruncEnd, false, 2 | 8},    {80, kTruncMiddle, true, 3 | 8},
        {80, 0x1234, false, kTruncNone},  {80, 0x1234, true, kTruncNoSquishing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CATSUDraw::TruncationFor(c.width, c.where, c.noSquish), c.control)
            << c.width << " " << c.where;

    const CATSUDrawContext context(kThemeSystemFont, nullptr, false, false);
    // Width 0 means no limit, so the selector must not influence the measured width.
    const int16_t whole = CATSUDraw::StringWidth(kTitle, context, 0, kTruncMiddle, nullptr, true);
    EXPECT_EQ(CATSUDraw::StringWidth(kTitle, context, 0, kTruncEnd, nullptr, true), whole);
    int16_t height = 0;
    const int16_t cut = CATSUDraw::StringWidth(kTitle, context, 90, kTruncMiddle, &height, true);
    EXPECT_LE(cut, 90);
    EXPECT_GT(cut, 20);
    EXPECT_GT(height, 8);
    // Builds the layout directly to see the shortened string itself: a cut in the middle keeps the
    // first and last letters of the title around the ellipsis.
    const auto middle = CATSULayout::Create(kTitle, *context.Style(), 90, kTruncMiddleMode, 0, 0, nullptr);
    EXPECT_TRUE(middle->Unicode().contains(QChar(0x2026)));
    EXPECT_TRUE(middle->Unicode().startsWith(u'S'));
    EXPECT_TRUE(middle->Unicode().endsWith(u's'));
}

TEST(CATSUDraw, TextStandsUprightWhicheverWayTheContextRuns)
{
    Canvas topDown;
    const CATSUDrawContext down(kThemeSystemFont, topDown.context.get(), false, false);
    CATSUDraw::DrawString(kTitle, down, 10, 40, 0, kTruncMiddle, true);
    const QImage a = topDown.Done();

    Canvas bottomUp;
    {
        // In the flipped context y counts from the bottom, so the same baseline is at 80 - 40. The
        // scope ends the flip before Done() destroys the context underneath it.
        const StCGContextTwister flipped(bottomUp.context.get(), CGRect{{0, 0}, {kWidth, kHeight}});
        const CATSUDrawContext up(kThemeSystemFont, bottomUp.context.get(), false, false);
        CATSUDraw::DrawString(kTitle, up, 10, kHeight - 40, 0, kTruncMiddle, true);
    }
    const QImage b = bottomUp.Done();
    // Without this check two empty pictures would pass as equal.
    EXPECT_GT(InkInColumns(a, 0, kWidth), 0);
    EXPECT_LT(Differences(a, b), 4);
}

TEST(CATSUDraw, AFadeThinsTheRightEndAndOnlyWhenTheTextDoesNotFit)
{
    const CATSUDrawContext measure(kThemeSystemFont, nullptr, false, false);
    // The unlimited width is the threshold for the cases below: 20 more fits, exactly this much
    // already fades.
    const int16_t width = CATSUDraw::StringWidth(kTitle, measure, 0, kTruncMiddle, nullptr, true);
    const auto draw = [&](float rectWidth, bool fade) {
        Canvas canvas;
        const CATSUDrawContext context(kThemeSystemFont, canvas.context.get(), false, false);
        const TRect rect(4, 40, rectWidth, 30);
        if (fade)
            CATSUDraw::DrawStringWithFade(kTitle, context, rect, 40);
        else
            CATSUDraw::DrawString(kTitle, context, rect, kTruncMiddle, true);
        return canvas.Done();
    };
    // Wider than the text: drawn as it is.
    EXPECT_LT(Differences(draw(width + 20, true), draw(width + 20, false)), 1);
    // Exactly as wide: faded, the last 40 points fading toward nothing.
    const QImage plain = draw(width + 20, false);
    const QImage faded = draw(width, true);
    const int right = 4 + width;
    // The rectangle starts at x = 4. For a text 200 wide, right is 204 and the fade covers columns
    // 164 to 204; everything left of 164 must match the plain picture exactly.
    EXPECT_LT(InkInColumns(faded, right - 10, right), InkInColumns(plain, right - 10, right) / 3);
    EXPECT_EQ(InkInColumns(faded, 4, right - 40), InkInColumns(plain, 4, right - 40));
    // Narrower: faded, not cut with an ellipsis, and nothing beyond the right edge.
    const QImage narrow = draw(100, true);
    EXPECT_EQ(InkInColumns(narrow, 104, kWidth), 0);
    // The right edge is 4 + 100 = 104 and the fade starts at 64, so columns up to 60 are still
    // untouched.
    EXPECT_EQ(InkInColumns(narrow, 4, 60), InkInColumns(plain, 4, 60));
}

TEST(CATSUDraw, TheRecordedTruncationDrawsNothingDifferent)
{
    // Puts a truncated and a faded string on one canvas, so a single exact image comparison covers
    // both drawing paths.
    const auto draw = [](uint32_t truncation) {
        Canvas canvas;
        CATSUDrawContext context(kThemeSystemFont, canvas.context.get(), false, false);
        context.SetTruncation(truncation);
        CATSUDraw::DrawString(kTitle, context, TRect(0, 40, 120, 20), kTruncEnd, false);
        CATSUDraw::DrawStringWithFade(kTitle, context, TRect(0, 70, 120, 20), 20);
        return canvas.Done();
    };
    EXPECT_EQ(draw(0), draw(CATSUDrawContext::kThemeTruncation));
}

TEST(CATSUDraw, WrappedTextFillsTheRectangleAndEndsWithAnEllipsis)
{
    const TCFString text("one two three four five six seven eight nine ten eleven twelve thirteen");
    const auto draw = [&](const TRect& rect, bool ellipsis, float* height) {
        Canvas canvas;
        const CATSUDrawContext context(kThemeSystemFont, canvas.context.get(), false, false);
        CATSUDraw::DrawMultilineString(text, context, rect, height, ellipsis);
        return canvas.Done();
    };
    const CATSUDrawContext measure(kThemeSystemFont, nullptr, false, false);
    int16_t lineHeight = 0;
    // Called only for the line height; the returned width is not needed.
    CATSUDraw::StringWidth(text, measure, 0, kTruncEnd, &lineHeight, false);

    float all = 0;
    const QImage tall = draw(TRect(0, 0, 110, kHeight), false, &all);
    // Rounded because the reported height need not be an exact multiple of the integer line
    // height. At least four lines are required so that the two-line rectangle below really cuts
    // text off.
    const int lines = int(std::lround(all / float(lineHeight)));
    ASSERT_GE(lines, 4);

    // Two lines fit: the third and later are not drawn, and the height counts them all.
    const TRect two(0, 0, 110, float(lineHeight) * 2.5f);
    float needed = 0;
    const QImage cut = draw(two, true, &needed);
    EXPECT_FLOAT_EQ(needed, all);
    EXPECT_EQ(InkInColumns(cut.copy(0, int(two.Height()), kWidth, kHeight - int(two.Height())), 0, kWidth),
              0);
    // The ellipsis changes the second line only.
    const QImage plainCut = draw(two, false, nullptr);
    EXPECT_EQ(plainCut.copy(0, 0, kWidth, lineHeight), cut.copy(0, 0, kWidth, lineHeight));
    EXPECT_NE(plainCut.copy(0, lineHeight, kWidth, lineHeight), cut.copy(0, lineHeight, kWidth, lineHeight));

    // Lower than one line: nothing at all, and the full height still reported.
    const QImage none = draw(TRect(0, 0, 110, float(lineHeight) / 2), true, &needed);
    EXPECT_EQ(InkInColumns(none, 0, kWidth), 0);
    EXPECT_FLOAT_EQ(needed, all);
    // Starts at a value other than 0 to prove that an empty text writes the height instead of
    // leaving it alone.
    float empty = 5;
    Canvas canvas;
    const CATSUDrawContext context(kThemeSystemFont, canvas.context.get(), false, false);
    CATSUDraw::DrawMultilineString(TCFString(), context, TRect(0, 0, 110, kHeight), &empty, true);
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(InkInColumns(canvas.Done(), 0, kWidth), 0);
}

TEST(CATSUDraw, StylesFallBackToAUsableFontAndFlippingStays)
{
    // An unknown family still gives a style, and the requested size and boldness survive the
    // substitution.
    auto missing = CATSUStyle::CreateWithTRGBColor(TCFString("No Such Family 42"), kStyleBold, 13,
                                                   TRGBColor(0.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->Font().family().isEmpty());
    EXPECT_NEAR(missing->Font().pointSizeF(), 13, 0.01);
    EXPECT_TRUE(missing->Font().bold());
    // The two failures differ: an unknown colour index gives an empty result, an unknown theme
    // font throws.
    EXPECT_FALSE(CATSUStyle::CreateWithColorIndex(uint16_t(999), TRGBColor::kBlack));
    EXPECT_THROW(missing->SetThemeFont(999), LException);

    Canvas canvas;
    {
        const CATSUDrawContext flipping(kThemeSystemFont, canvas.context.get(), true, false);
    }
    // A negative vertical scale means the painter is still flipped after the drawing context that
    // flipped it is gone.
    EXPECT_LT(canvas.painter->worldTransform().m22(), 0);
}

}  // namespace
