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
    worker.join();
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
        world.CopyFrom(&from, &to);
    }
    EXPECT_EQ(screen.pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(screen.pixelColor(25, 25), QColor(Qt::black));

    const Rect larger{0, 0, 80, 120};
    world.ResizeWorld(&larger);
    EXPECT_EQ(world.GetImage().size(), QSize(120, 80));
    EXPECT_EQ(world.GetImage().pixelColor(15, 15), QColor(Qt::blue));

    CGraphicsWorld bad;
    EXPECT_ANY_THROW(bad.IGraphicsWorld(0, 10, 32));
    EXPECT_ANY_THROW(bad.IGraphicsWorld(10, 10, 24));
}
