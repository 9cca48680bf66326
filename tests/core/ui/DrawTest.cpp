/*
 * Tests text drawing: merging of font styles, measuring and truncating, and the pixels that
 * result. Drawing is judged by painting on a white image and scanning it for ink, so the checks
 * use positions and gray levels with some room, not exact glyphs. A context either carries its own
 * painter or draws through the current port, which also keeps a pen position.
 */
#include "core/ui/CFDraw.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <gmock/gmock.h>

namespace {

// The columns of the image that hold ink darker than the background, and the darkest ink.
struct Ink {
    // Both columns stay -1 when there is no ink, which tells an empty image from ink in column 0.
    int left = -1;
    int right = -1;
    int darkest = 255;
};

// Columns are scanned from left to right, so the first hit fixes left and every later one moves
// right along.
Ink InkOf(const QImage& image)
{
    Ink ink;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const int gray = qGray(image.pixel(x, y));
            // Slightly below white, so that the faintest edge smoothing does not count as ink.
            if (gray < 250) {
                if (ink.left < 0)
                    ink.left = x;
                ink.right = x;
                ink.darkest = std::min(ink.darkest, gray);
            }
        }
    }
    return ink;
}

QImage Blank()
{
    QImage image(300, 40, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, which would count as ink.
    image.fill(Qt::white);
    return image;
}

}  // namespace

TEST(Draw, FontStylesMergeAsTheirFlagsSay)
{
    ControlFontStyleRec style;
    style.flags = ControlFontStyleRec::kFontIsThemeFont | ControlFontStyleRec::kAddToThemeFont;
    style.font = kThemeSmallSystemFont;
    ControlFontStyleRec added;
    added.flags = ControlFontStyleRec::kFont | ControlFontStyleRec::kSize;
    added.font = 3;
    added.size = 14;
    added.style = 1;  // not flagged: not taken
    // Only flagged fields are taken over. The explicit font replaces the theme font, so both theme
    // flags disappear, and style stays 0 because it was not flagged.
    style |= added;
    EXPECT_EQ(style.flags, ControlFontStyleRec::kFont | ControlFontStyleRec::kSize);
    EXPECT_EQ(style.font, 3);
    EXPECT_EQ(style.size, 14);
    EXPECT_EQ(style.style, 0);

    const CFDrawContext plain(kThemeSmallSystemFont, kThemeStateActive);
    EXPECT_EQ(CFDraw::SetupFontForDrawing(plain, nullptr), kThemeSmallSystemFont);
    const CFDrawContext portFont(kThemeSmallSystemFont, kThemeStateActive, nullptr, &added);
    // A context whose style names a font of its own answers with the port font in place of the
    // theme font it was given.
    EXPECT_EQ(CFDraw::SetupFontForDrawing(portFont, nullptr), kThemeCurrentPortFont);
    EXPECT_LT(CFDraw::FontFor(plain).pointSizeF(), QApplication::font().pointSizeF());
}

TEST(Draw, MeasuringAndTruncating)
{
    const CFDrawContext context(kThemeSystemFont, kThemeStateActive);
    EXPECT_EQ(CFDraw::StringWidth("", context), 0);
    const TCFString text("/home/user/Movies/A very long folder name/And the file inside it.mp4");
    // Makes sure that the text is too wide for 150, or the truncations below would have nothing to
    // do.
    EXPECT_GT(CFDraw::StringWidth(text, context), 200);
    const TCFString middle = CFDraw::TruncateString(text, context, kTruncMiddle, 150);
    const TCFString end = CFDraw::TruncateString(text, context, kTruncEnd, 150);
    EXPECT_LE(CFDraw::StringWidth(middle, context), 150);
    // Cutting in the middle keeps the root and the file extension; cutting at the end keeps the
    // start and finishes with the ellipsis, U+2026. The ellipsis counts towards the 150.
    EXPECT_TRUE(middle.Ref().startsWith("/home") && middle.Ref().endsWith(".mp4")) << middle.UTF8();
    EXPECT_TRUE(middle.Ref().contains(QChar(0x2026)));
    EXPECT_TRUE(end.Ref().startsWith("/home") && end.Ref().endsWith(QChar(0x2026))) << end.UTF8();
    EXPECT_EQ(CFDraw::TruncateString("short", context, kTruncMiddle, 150).UTF8(), "short");
}

TEST(Draw, InactiveAndUnavailableTextIsGray)
{
    for (const uint32_t state :
         {kThemeStateActive, kThemeStateInactive, kThemeStateUnavailable, kThemeStateUnavailableInactive}) {
        QImage image = Blank();
        {
            // The painter lives in its own scope so that it has finished before the pixels are
            // read.
            QPainter painter(&image);
            const CFDrawContext context(kThemeSystemFont, state, &painter);
            CFDraw::DrawString("Burn", context, QRect(5, 5, 200, 30), false, kTruncEnd);
        }
        const Ink ink = InkOf(image);
        // Without this an image with nothing drawn would pass as gray, since darkest starts at
        // 255.
        ASSERT_GE(ink.left, 0);
        if (state == kThemeStateActive)
            EXPECT_LT(ink.darkest, 60);
        else
            EXPECT_GT(ink.darkest, 100) << state;
    }
}

TEST(Draw, AtAPositionTheBaselineIsVAndRightJustifiedTextEndsAtH)
{
    ControlFontStyleRec right;
    right.flags = ControlFontStyleRec::kJust;
    right.just = -1;
    QImage image = Blank();
    {
        QPainter painter(&image);
        // Makes the painter the current port. The contexts below carry no painter and draw through
        // it.
        const StCFDrawPort port(painter);
        StCFDrawPort::MoveTo(0, 0);
        const CFDrawContext context(kThemeSystemFont, kThemeStateActive, nullptr, &right);
        CFDraw::DrawString("Copy", context, 150, 25, 0, kTruncMiddle);
        // Right-justified text ends at h, and the pen stays there, at 150. The left-justified text
        // below leaves the pen after its last character, at 160 plus its width.
        EXPECT_EQ(StCFDrawPort::PenH(), 150);
        EXPECT_EQ(StCFDrawPort::PenV(), 25);
        const CFDrawContext left(kThemeSystemFont, kThemeStateActive);
        CFDraw::DrawString("Copy", left, 160, 25, 0, kTruncMiddle);
        EXPECT_EQ(StCFDrawPort::PenH(), 160 + CFDraw::StringWidth("Copy", left));
    }
    const Ink ink = InkOf(image);
    // Ink well to the left of 150 shows that the first text grew leftwards from its position; ink
    // from 160 on belongs to the second.
    EXPECT_LT(ink.left, 150 - 10);
    EXPECT_GE(ink.right, 160);
}
