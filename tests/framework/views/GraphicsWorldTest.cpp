/*
 * Checks CGraphicsWorld and CScreenBuffer mostly by reading pixels back after drawing, copying and
 * resizing. Drawing goes through GetPort(), which gives the world's painter between BeginDrawing
 * and EndDrawing or between SetWorld and RestoreWorld, so the fills sit inside such a pair. Copies
 * go to or from the port that StGrafPortSaver makes current for its scope. Rect lists top, left,
 * bottom, right, while QRect takes x, y, width, height.
 */
#include "core/LException.h"
#include "framework/views/CGraphicsWorld.h"

#include <QImage>
#include <gmock/gmock.h>

#include <thread>

TEST(GraphicsWorldThread, AWorldIsDrawnOnAWorkerAndCopiedOut)
{
    CGraphicsWorld world;
    std::thread worker([&world] {
        world.IGraphicsWorld(100, 50, 32);
        world.BeginDrawing();
        GetPort()->fillRect(QRect(10, 10, 20, 20), Qt::blue);
        world.EndDrawing();
    });
    // The join orders the worker's writes before the reads below, which use the world on this
    // thread without a lock.
    worker.join();
    // Depth 32 takes 4 bytes a pixel: 100 * 4 = 400 bytes a row, for 50 rows.
    EXPECT_EQ(world.GetBufSize(), 400 * 50);
    EXPECT_EQ(world.GetImage().pixelColor(15, 15), QColor(Qt::blue));
    EXPECT_EQ(world.GetImage().pixelColor(50, 40), QColor(Qt::white));

    QImage screen(60, 60, QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::black);
    {
        QPainter painter(&screen);
        StGrafPortSaver current(&painter);
        const Rect from{10, 10, 30, 30};
        const Rect to{0, 0, 20, 20};
        // Moves the square by (-10, -10): screen pixel (5, 5) comes from (15, 15) in the world,
        // while (25, 25) lies outside the target and stays black.
        world.CopyFrom(&from, &to);
    }
    EXPECT_EQ(screen.pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(screen.pixelColor(25, 25), QColor(Qt::black));

    // Bottom 80 and right 120 make a world 120 wide and 80 high; what was drawn before must
    // survive the resize.
    const Rect larger{0, 0, 80, 120};
    world.ResizeWorld(&larger);
    EXPECT_EQ(world.GetImage().size(), QSize(120, 80));
    EXPECT_EQ(world.GetImage().pixelColor(15, 15), QColor(Qt::blue));

    CGraphicsWorld bad;
    EXPECT_ANY_THROW(bad.IGraphicsWorld(0, 10, 32));
    EXPECT_ANY_THROW(bad.IGraphicsWorld(10, 10, 24));
}

TEST(GraphicsWorld, MasksLimitCopiesAndTheWorldIsCurrentBetweenItsCalls)
{
    CGraphicsWorld world;
    world.IGraphicsWorld(40, 40, 32);
    QPainter* before = GetPort();
    world.SetWorld();
    EXPECT_NE(GetPort(), before);
    // SetWorld makes the world current without locking its pixels; BeginDrawing does both.
    EXPECT_FALSE(world.PixelsLocked());
    GetPort()->fillRect(QRect(0, 0, 40, 40), Qt::green);
    world.RestoreWorld();
    EXPECT_EQ(GetPort(), before);
    EXPECT_THROW(
        {
            world.BeginDrawing();
            EXPECT_TRUE(world.PixelsLocked());
            world.SetWorld();  // already current
        },
        LException);
    // The exception leaves the drawing begun above open, so it is closed here before the lock is
    // checked again.
    world.EndDrawing();
    EXPECT_FALSE(world.PixelsLocked());
    EXPECT_FALSE(world.KeepLocal(true));
    EXPECT_TRUE(world.KeepLocal(false));
    EXPECT_EQ(world.GetPixBase(), world.GetImage().constBits());

    // Only the pixels inside the mask change, in the port and in the world.
    QImage screen(40, 40, QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::black);
    const Rect all{0, 0, 40, 40};
    const QRegion left(QRect(0, 0, 20, 40));
    {
        QPainter painter(&screen);
        StGrafPortSaver current(&painter);
        world.CopyFrom(&all, &all, &left);
    }
    EXPECT_EQ(screen.pixelColor(10, 10), QColor(Qt::green));
    EXPECT_EQ(screen.pixelColor(30, 10), QColor(Qt::black));
    screen.fill(Qt::red);
    {
        QPainter painter(&screen);
        StGrafPortSaver current(&painter);
        const Rect corner{0, 0, 10, 10};
        const Rect placed{30, 30, 40, 40};
        // The mask is in the world's coordinates, where the copy lands: columns 30 to 34 take red,
        // while column 37 is inside the target but outside the mask and stays green.
        const QRegion inside(QRect(30, 30, 5, 10));
        world.CopyTo(&corner, &placed, &inside);
    }
    EXPECT_EQ(world.GetImage().pixelColor(32, 35), QColor(Qt::red));
    EXPECT_EQ(world.GetImage().pixelColor(37, 35), QColor(Qt::green));
    EXPECT_EQ(world.GetImage().pixelColor(10, 10), QColor(Qt::green));
}

TEST(GraphicsWorld, AScreenBufferHasTheSizeOfItsRectangle)
{
    CScreenBuffer buffer;
    const Rect global{100, 200, 150, 280};
    buffer.IScreenBuffer(&global);
    Rect bounds;
    buffer.GetBounds(&bounds);
    // The buffer's bounds start at zero: 150 - 100 = 50 high and 280 - 200 = 80 wide.
    EXPECT_EQ(bounds, (Rect{0, 0, 50, 80}));
    EXPECT_EQ(buffer.GetGlobalRect(), global);
}
