#include "media/convert/CMediaConverter.h"
#include "media/convert/UMediaConverter.h"

#include <gmock/gmock.h>

namespace {

Rect R(int left, int top, int right, int bottom)
{
    return Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

struct Corrected {
    Rect source;
    int32_t width;
    int32_t height;
    Rect expected;
};

TEST(UMediaDisplayGeometry, SourcesLandWhereTheDiscPictureShowsThem)
{
    const Corrected cases[] = {
        {R(0, 0, 720, 480), 352, 240, R(-4, 0, 356, 240)},  // D1 into half D1: crop the edges
        {R(0, 0, 720, 480), 704, 480, R(-8, 0, 712, 480)},
        {R(0, 0, 720, 480), 720, 576, R(0, 0, 720, 576)},
        {R(0, 0, 352, 288), 720, 576, R(8, 0, 712, 576)},    // SIF into D1: border
        {R(0, 0, 640, 480), 720, 480, R(0, 0, 720, 480)},    // square pixels fill 4:3
        {R(0, 0, 1280, 720), 720, 480, R(0, 60, 720, 420)},  // wide: letter-boxed
        {R(0, 0, 480, 576), 720, 576, R(0, 0, 720, 576)},
        {R(0, 0, 360, 480), 720, 480, R(0, 0, 720, 480)},    // a multiple
        {R(0, 0, 300, 400), 720, 480, R(157, 0, 562, 480)},  // narrow: pillar-boxed
        // An empty picture or target has no shape to keep; nothing divides by its size.
        {R(0, 0, 0, 480), 720, 480, R(0, 0, 720, 480)},
        {R(0, 0, 720, 0), 720, 480, R(0, 0, 720, 480)},
        {R(0, 0, 720, 480), 0, 0, R(0, 0, 0, 0)},
        {R(10, 10, 10, 10), 352, 240, R(0, 0, 352, 240)},
    };
    for (const Corrected& c : cases)
        EXPECT_EQ(UMediaConverter::GetCorrectedMediaRect(c.source, c.width, c.height), c.expected)
            << c.source.right - c.source.left << "x" << c.source.bottom - c.source.top << " in " << c.width
            << "x" << c.height;
}

TEST(UMediaDisplayGeometry, TheDisplayAreaShrinksToItsCentredFourByThreePart)
{
    Rect tall = R(0, 0, 400, 400);
    const Rect inTall = UMediaConverter::GetMediaDisplayRect43(R(0, 0, 720, 576), tall, 720, 576);
    EXPECT_EQ(tall, R(0, 50, 400, 350));
    EXPECT_EQ(inTall, R(0, 50, 400, 350));

    Rect wide = R(0, 0, 800, 300);
    const Rect inWide = UMediaConverter::GetMediaDisplayRect43(R(0, 0, 1280, 720), wide, 720, 480);
    EXPECT_EQ(wide, R(200, 0, 600, 300));
    // The letter box of the wide source, scaled into the area.
    EXPECT_EQ(inWide, R(200, 37, 600, 262));

    Rect empty = R(5, 5, 5, 5);
    EXPECT_NO_FATAL_FAILURE(UMediaConverter::GetMediaDisplayRect43(R(0, 0, 720, 480), empty, 0, 0));
}

struct Box {
    int32_t width;
    int32_t height;
    double target;
    double source;
    int32_t sourceWidth;
    int32_t sourceHeight;
    Rect expected;
};

TEST(UMediaDisplayGeometry, AMovieIsBoxedForTheTargetAspect)
{
    const Box cases[] = {
        {720, 480, 16.0 / 9, 4.0 / 3, 640, 480, R(90, 0, 630, 480)},    // 4:3 under 16:9: pillar box
        {720, 480, 4.0 / 3, 4.0 / 3, 704, 480, R(8, 0, 712, 480)},      // nearly the size: kept, centred
        {720, 576, 4.0 / 3, 16.0 / 9, 1920, 1080, R(0, 72, 720, 504)},  // wide under 4:3: letter box
        {720, 576, 4.0 / 3, 4.0 / 3, 320, 240, R(0, 0, 720, 576)},      // far from the size: scaled
        {0, 0, 4.0 / 3, 4.0 / 3, 320, 240, R(0, 0, 0, 0)},
    };
    for (const Box& c : cases)
        EXPECT_EQ(ComputeMovieBox(c.width, c.height, c.target, c.source, c.sourceWidth, c.sourceHeight),
                  c.expected)
            << c.sourceWidth << "x" << c.sourceHeight;
}

}  // namespace
