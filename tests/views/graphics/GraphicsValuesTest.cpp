/*
 * Checks the value types and drawing helpers for graphics: rectangles, colours, shared images,
 * shade masks, scoped drawing states and icons. Plain values are compared directly; drawing is
 * judged by the pixels it leaves. Where a QPainter works on a local QImage, the painter, its
 * CGContext and any scoped helper live in an inner block, so that they have ended before the
 * pixels are read. Failures that throw are turned into codes by ErrorOf and compared with
 * constants such as kErrParam.
 */
#include "core/LException.h"
#include "core/graphics/TCGImage.h"
#include "framework/controls/TIconRef.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "views/graphics/CGContext.h"
#include "views/graphics/Colors.h"
#include "views/graphics/Geometry.h"
#include "views/graphics/UCoreGraphics.h"

#include <QBuffer>

#include <QPainter>
#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

namespace {

TEST(TRect, ConvertsQuickDrawRectanglesBothWaysTruncatingTowardZero)
{
    // Rect lists top, left, bottom, right: the origin is x 20, y 10, the width 60 - 20 = 40 and
    // the height 30 - 10 = 20.
    const TRect rect(Rect{10, 20, 30, 60});
    EXPECT_EQ(rect.Origin(), (CGPoint{20, 10}));
    EXPECT_EQ(rect.Size(), (CGSize{40, 20}));
    EXPECT_EQ(Rect(rect), (Rect{10, 20, 30, 60}));
    // The four edges are truncated, not the size: left -0.5 to 0, top 1.7 to 1, right 9.5 to 9,
    // bottom 11.7 to 11. The result is 9 wide, although the width was 10.
    EXPECT_EQ(Rect(TRect(-0.5f, 1.7f, 10, 10)), (Rect{1, 0, 11, 9}));
}

TEST(TRect, ContainsTheMinimumEdgesButNotTheMaximumOnes)
{
    const TRect rect(0, 0, 10, 20);
    EXPECT_TRUE(rect.Contains(CGPoint{0, 0}));
    EXPECT_FALSE(rect.Contains(CGPoint{10, 5}));
    EXPECT_FALSE(rect.Contains(CGPoint{5, 20}));
    // Read the other way round, x would be 19 and outside the width of 10.
    EXPECT_TRUE(rect.Contains(Point{19, 9}));  // v, h
}

TEST(TRect, InsetsStandardisesAndAnInsetPastNothingIsNull)
{
    TRect rect(10, 10, -10, 20);  // from x 0 to 10
    // The negative width is turned round first, giving x 0 and width 10. Each side then moves in:
    // x 0 + 2, y 10 + 3, width 10 - 2 * 2 = 6, height 20 - 2 * 3 = 14.
    rect.Inset(2, 3);
    EXPECT_EQ(rect, TRect(2, 13, 6, 14));
    TRect tooSmall(0, 0, 4, 4);
    // 4 - 2 * 3 is below zero, so the rectangle itself becomes null and from then on contains no
    // point, not even its old corner.
    EXPECT_TRUE(tooSmall.Inset(3, 0).IsNull());
    EXPECT_FALSE(tooSmall.Contains(CGPoint{0, 0}));
}

TEST(TRect, MoveByMovesTheMinimumCornerAndKeepsANegativeWidth)
{
    TRect rect(10, 0, -4, 5);
    rect.MoveBy(1, 1);
    // The rectangle spans x 6 to 10, so the minimum corner moves from 6 to 7. Origin() reports
    // that corner, while Width() keeps its sign.
    EXPECT_EQ(rect.Origin(), (CGPoint{7, 1}));
    EXPECT_EQ(rect.Width(), -4);
}

TEST(TRGBColor, UnpacksARGBAndTheFixedColours)
{
    // The highest byte is alpha (0x80 = 128 of 255), followed by red, green and blue.
    const TRGBColor packed(0x80FF0000u);
    EXPECT_FLOAT_EQ(packed.red, 1);
    EXPECT_FLOAT_EQ(packed.alpha, 128.0f / 255);
    // Colour 1 has an alpha of its own, 0.7, and ignores the 0.2 passed in; colour 8 takes the
    // alpha it is given.
    EXPECT_FLOAT_EQ(TRGBColor::IndexColor(1, 0.2f).alpha, 0.7f);
    EXPECT_EQ(TRGBColor::IndexColor(8, 0.5f), TRGBColor(1.0f, 0.0f, 1.0f, 0.5f));
    EXPECT_EQ(ErrorOf([] { TRGBColor::IndexColor(9, 1); }), kErrParam);
    EXPECT_EQ(ErrorOf([] { TRGBColor::IndexColor(-1, 1); }), kErrParam);
}

TEST(TCGImage, WidthFollowsTheScaleAndHeightDoesNot)
{
    TCGImage image(QImage(30, 20, QImage::Format_ARGB32));
    EXPECT_EQ(image.Width(), 30u);
    image.SetScale(2);
    EXPECT_EQ(image.Width(), 15u);
    EXPECT_EQ(image.Height(), 20u);
    // A scale of zero gives a width of 0 instead of a division by zero.
    image.SetScale(0);
    EXPECT_EQ(image.Width(), 0u);
    EXPECT_EQ(TCGImage().Width(), 0u);
    EXPECT_EQ(TCGImage().RetainCount(), 0);
}

TEST(TCGImage, AssigningTheSameImageKeepsTheScaleAndCountsAreShared)
{
    TCGImage first(QImage(4, 4, QImage::Format_ARGB32));
    // Both objects now share one image, so the count is 2, but each keeps a scale of its own.
    TCGImage second(first.Retain(), 2.0);
    EXPECT_EQ(first.RetainCount(), 2);
    // The image is already the same, so nothing is taken over and the scale stays 1.0, not 2.0.
    first = second;
    EXPECT_EQ(first.Scale(), 1.0);
    TCGImage other(QImage(2, 2, QImage::Format_ARGB32));
    // A different image makes the first object give up its share of the old one, which leaves the
    // second as sole owner.
    first = other;
    EXPECT_EQ(first.Get(), other.Get());
    EXPECT_EQ(second.RetainCount(), 1);
}

TEST(UCoreGraphics, RoundedRectRadiusIsHeldToHalfTheShorterSide)
{
    const TRect rect(0, 0, 100, 20);
    struct Case {
        float asked, used;
    };
    // The shorter side is 20, so the limit is 10. 0.5 and 0.25 are taken as fractions of that side
    // (10 and 5), 15 is cut to 10, 5 is used as it is, and a negative radius becomes 0.
    for (const Case& c : {Case{0.5f, 10}, Case{15, 10}, Case{5, 5}, Case{0.25f, 5}, Case{-3, 0}})
        EXPECT_FLOAT_EQ(UCoreGraphics::EffectiveRadius(rect, c.asked), c.used) << c.asked;
}

TEST(UCoreGraphics, RoundedRectPathFillsTheRectangleButNotItsCorners)
{
    QImage image(100, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        CGContext context(painter);
        UCoreGraphics::RoundedRectPath(&context, TRect(0, 0, 100, 40), 15);
        EXPECT_EQ(context.Path().boundingRect(), QRectF(0, 0, 100, 40));
        context.FillPath(Qt::black);
    }
    EXPECT_EQ(image.pixelColor(50, 20), QColor(Qt::black));
    // The centre of the pixel at (1, 1) is about 19 away from the arc's centre at (15, 15), beyond
    // the radius of 15, so it stays white.
    for (const QPoint corner : {QPoint(1, 1), QPoint(98, 1), QPoint(1, 38), QPoint(98, 38)})
        EXPECT_EQ(image.pixelColor(corner), QColor(Qt::white)) << corner.x() << "," << corner.y();
    EXPECT_EQ(image.pixelColor(50, 1), QColor(Qt::black));
}

TEST(UCoreGraphics, ShadeMaskIsSolidThenFallsToTransparent)
{
    // Solid up to x = 4, then a ramp over the 6 pixels to x = 10. Each step takes off 255 / 6 =
    // 42.5, so the value at 5 is 212.5, stored as 212.
    const TCGImage mask = UCoreGraphics::CreateShadeMaskImage({0, 0}, {4, 0}, {10, 0}, {});
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask.Width(), 10u);
    EXPECT_EQ(mask.Height(), 1u);
    const uchar* alpha = mask.Get()->constScanLine(0);
    EXPECT_EQ(alpha[3], 255);
    EXPECT_EQ(alpha[4], 255);
    EXPECT_EQ(alpha[5], uint8_t(255.0f - 255.0f / 6));
    EXPECT_LT(alpha[9], alpha[8]);

    // The points differ in y alone; the missing extent in x still gives an image one pixel wide.
    const TCGImage vertical = UCoreGraphics::CreateShadeMaskImage({0, 0}, {0, 0}, {0, 8}, {});
    EXPECT_EQ(vertical.Width(), 1u);
    EXPECT_EQ(vertical.Get()->constScanLine(0)[0], 255);  // no solid part: the ramp starts at 255
    // The solid part reaches the end here, so the ramp has no length and the last pixel is still
    // 255.
    const TCGImage solid = UCoreGraphics::CreateShadeMaskImage({0, 0}, {6, 0}, {6, 0}, {});
    EXPECT_EQ(solid.Get()->constScanLine(0)[5], 255);
    // Without any extent there is no mask, and the result is an empty image.
    EXPECT_FALSE(UCoreGraphics::CreateShadeMaskImage({3, 3}, {3, 3}, {3, 3}, {}));
}

TEST(CWindowFunctions, BlackmanIsOneAtTheCentreAndZeroAtAndBeyondPi)
{
    EXPECT_DOUBLE_EQ(CWindowFunctions::BlackmanWindow(0), 1.0);
    // At pi the terms 0.42 - 0.5 + 0.08 cancel out up to rounding, hence the tolerance. Beyond pi
    // the function returns exactly 0.
    EXPECT_NEAR(CWindowFunctions::BlackmanWindow(std::numbers::pi), 0, 1e-12);
    EXPECT_NEAR(CWindowFunctions::BlackmanWindow(-std::numbers::pi), 0, 1e-12);
    EXPECT_EQ(CWindowFunctions::BlackmanWindow(3.2), 0.0);
}

TEST(StCGBitmapContext, StartsTransparentAndHandsItsPixelsOver)
{
    StCGBitmapContext bitmap(8, 4);
    EXPECT_EQ(bitmap.Data()[0], 0);
    bitmap.Context()->Painter().fillRect(QRect(0, 0, 8, 4), Qt::red);
    // With false the image is a copy: it stays red when the bitmap is painted blue below.
    const TCGImage copy = bitmap.GetCGImage(false);
    ASSERT_NE(bitmap.Context(), nullptr);  // drawing goes on after a copy
    bitmap.Context()->Painter().fillRect(QRect(0, 0, 8, 4), Qt::blue);
    // With true the pixels leave the bitmap, and Context() and Data() are null afterwards, so any
    // drawing has to come before this call.
    const TCGImage handed = bitmap.GetCGImage(true);
    EXPECT_EQ(bitmap.Context(), nullptr);
    EXPECT_EQ(bitmap.Data(), nullptr);
    EXPECT_EQ(copy.Get()->pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(handed.Get()->pixelColor(1, 1), QColor(Qt::blue));
    // 8 pixels of 4 bytes, with no padding at the end of the row.
    EXPECT_EQ(handed.Get()->bytesPerLine(), 32);
}

TEST(StCGContextTwister, MirrorsTheRectangleTopToBottom)
{
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        CGContext context(painter);
        // Needs a name: a temporary would end at once, before the drawing it is meant to turn.
        // Rows 0 and 1 land on rows 9 and 8.
        const StCGContextTwister twist(&context, CGRect{{0, 0}, {10, 10}});
        painter.fillRect(QRect(0, 0, 10, 2), Qt::black);  // the top, drawn upside down
    }
    EXPECT_EQ(image.pixelColor(5, 9), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(5, 0), QColor(Qt::white));
}

TEST(StDrawWithShadow, DrawingCastsAShadowAtTheOffset)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        CGContext context(painter);
        // The square covers 5 to 14 and its shadow 11 to 20. (18, 18) is therefore in the shadow
        // but outside the square, and (30, 30) is outside both.
        const StDrawWithShadow shadow(&context, CGSize{6, 6}, 0, TCGColor(TRGBColor(0.0f, 0.0f, 1.0f, 1.0f)));
        context.Painter().fillRect(QRect(5, 5, 10, 10), Qt::red);
    }
    EXPECT_EQ(image.pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(18, 18), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::white));
    // A negative blur is replaced by one taken from the offset, here 7 for {3, 7}. A null context
    // is accepted.
    EXPECT_EQ(StDrawWithShadow(nullptr, CGSize{3, 7}, -1, TCGColor()).Blur(), 7);
}

}  // namespace

namespace {

TEST(TIconRef, IconsFromDataAndResourcesOrNone)
{
    // A missing resource gives a null icon without an exception, whereas data that is no picture
    // throws, as the last check shows.
    EXPECT_TRUE(TIconRef(TCFString("Missing.svg"), TCFString("skins")).IsNull());
    EXPECT_FALSE(TIconRef(TCFString("GaugeFill.png"), TCFString("skins")).IsNull());
    QByteArray png;
    {
        // The picture is encoded in memory, so the test needs no file; the block closes the buffer
        // before the bytes are used.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(4, 4, QImage::Format_ARGB32).save(&buffer, "PNG");
    }
    const TIconRef fromData(png);
    EXPECT_FALSE(fromData.IsNull());
    EXPECT_EQ(fromData.Label(), 0);
    EXPECT_EQ(ErrorOf([] { TIconRef(QByteArray("not a picture")); }), kErrResourceNotFound);
}

}  // namespace
