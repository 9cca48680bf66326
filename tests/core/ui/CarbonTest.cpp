#include "core/LException.h"
#include "core/ui/UCarbon.h"
#include "platform/Errors.h"
#include "support/Shell.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>
#include <gmock/gmock.h>

TEST(Carbon, TheSystemVersionIsTheKernelRelease)
{
    unsigned major = 0;
    unsigned minor = 0;
    ASSERT_EQ(std::sscanf(ShellOutput("uname -r").c_str(), "%u.%u", &major, &minor), 2);
    EXPECT_EQ(UCarbon::GetSystemVersion() >> 4, int32_t((std::min(major, 255u) << 4) | std::min(minor, 15u)));
}

TEST(Carbon, ShakingMovesTheWindowBackToWhereItWas)
{
    struct Case {
        bool vertical;
        bool horizontal;
        size_t moves;
    };
    for (const Case& c :
         {Case{true, false, 8}, Case{false, true, 8}, Case{true, true, 20}, Case{false, false, 0}}) {
        const auto moves = UCarbon::ShakeMoves(c.vertical, c.horizontal);
        EXPECT_EQ(moves.size(), c.moves);
        int dv = 0;
        int dh = 0;
        for (const auto& move : moves) {
            dv += move[0];
            dh += move[1];
            EXPECT_TRUE(c.vertical || move[0] == 0);
            EXPECT_TRUE(c.horizontal || move[1] == 0);
        }
        EXPECT_EQ(dv, 0);
        EXPECT_EQ(dh, 0);
    }
    QWidget window;
    window.move(100, 120);
    const QPoint before = window.pos();
    UCarbon::ShakeWindow(&window, true, true);
    EXPECT_EQ(window.pos(), before);
}

TEST(Carbon, MenusGrowAndShrinkToACount)
{
    QMenu menu;
    menu.addAction("One");
    UCarbon::AdjustMacMenuItemCount(&menu, 3);
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[2]->text(), " ");
    UCarbon::SetMenuItemVisible(&menu, 2, false);
    EXPECT_FALSE(menu.actions()[1]->isVisible());
    UCarbon::AdjustMacMenuItemCount(&menu, 1);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), "One");
}

TEST(Carbon, TheBusyCursorSpinsUntilStopped)
{
    EXPECT_FALSE(CACurs::IsSpinning());
    gACurs.StartSpinning(0);
    EXPECT_TRUE(CACurs::IsSpinning());
    QApplication::processEvents();
    CACurs::StopSpinning();
    EXPECT_FALSE(CACurs::IsSpinning());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(Carbon, AMissingPictureIsAnErrorOnlyWhenAskedFor)
{
    StPICTResource picture;
    EXPECT_FALSE(picture.LoadPicture(31999, false, false, false));
    EXPECT_EQ(StPICTResource::PictureWidth(picture), 0);
    try {
        StPICTResource missing(31999, true);
        ADD_FAILURE() << "a missing picture loaded";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrResourceNotFound);
    }
}

TEST(Carbon, LauncherProgressGoesToTheInstalledSink)
{
    struct Sink : ILauncherProgress {
        void SetLauncherProgress(double progress, bool visible) override
        {
            calls.emplace_back(progress, visible);
        }
        int32_t SetLauncherMenuText(const TCFString&) override { return 0; }
        std::vector<std::pair<double, bool>> calls;
    } sink;
    ILauncherProgress* const before = SetLauncherProgressSink(&sink);
    {
        DockProgressBar bar("progress");
        bar.Create(0.25);
        bar.Update(1.5);
    }
    SetLauncherProgressSink(before);
    EXPECT_EQ(sink.calls, (std::vector<std::pair<double, bool>>{{0.25, true}, {1.0, true}, {0.0, false}}));
}

TEST(Carbon, ACancelKeyWaitingInTheQueueIsFoundOnce)
{
    QWidget window;
    EXPECT_FALSE(UEvents::AbortInQueue());
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Escape, Qt::NoModifier}, std::pair{Qt::Key_Period, Qt::ControlModifier}}) {
        QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, key, modifiers));
        EXPECT_TRUE(UEvents::AbortInQueue()) << key;
        EXPECT_FALSE(UEvents::AbortInQueue()) << key;
    }
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier));
    EXPECT_FALSE(UEvents::AbortInQueue());
}
