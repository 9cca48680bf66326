// A menu of tick boxes stays up while the user ticks several of them, by keys and by clicks; an item
// that does something else closes it; and each time it opens, its highlight starts on the first item.
#include "views/controls/CTogglingMenu.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives a real popup menu with simulated keys and clicks and watches its visibility, ticks and
// highlight. Each test gets a fresh menu of a disabled heading, three tick items and one plain
// item, and opens it through Open before sending input.
class TogglingMenu : public testing::Test {
protected:
    void SetUp() override
    {
        // Attached while the menu is still empty, so it has to cope with items that are added
        // later.
        new CTogglingMenu(&menu);
        heading = menu.addAction(QStringLiteral("Tracks"));
        // Being disabled, the heading must be passed over when the highlight is placed on opening.
        heading->setEnabled(false);
        for (const char* name : {"1. English", "2. Deutsch", "3. Français"}) {
            QAction* track = menu.addAction(QString::fromUtf8(name));
            track->setCheckable(true);
            tracks.push_back(track);
        }
        menu.addSeparator();
        all = menu.addAction(QStringLiteral("Every track"));
    }
    void Open()
    {
        // popup returns at once, whereas exec would block the test until the menu closed.
        menu.popup(QPoint(40, 40));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    }
    QMenu menu;
    QAction* heading = nullptr;
    std::vector<QAction*> tracks;
    QAction* all = nullptr;
};

TEST_F(TogglingMenu, TicksByKeysAndClicksLeaveItOpenAndAnotherItemClosesIt)
{
    Open();
    EXPECT_EQ(menu.activeAction(), tracks[0]) << "the first item that can be chosen";
    // Return ticks the first track and Space the second, so both keys are tried.
    QTest::keyClick(&menu, Qt::Key_Return);
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Space);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(tracks[0]->isChecked());
    EXPECT_TRUE(tracks[1]->isChecked());
    QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(tracks[2]).center());
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(tracks[2]->isChecked());
    QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(tracks[0]).center());
    EXPECT_FALSE(tracks[0]->isChecked()) << "a second tick takes it off";
    EXPECT_TRUE(menu.isVisible());

    bool everyTrack = false;
    QObject::connect(all, &QAction::triggered, &menu, [&] { everyTrack = true; });
    QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(all).center());
    EXPECT_TRUE(everyTrack);
    // The menu may take a moment to go, so its closing is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu.isVisible(); }, 5000));
}

TEST_F(TogglingMenu, EachOpeningStartsOnTheFirstItemWhereverItWasLeft)
{
    for (int opening = 0; opening < 2; ++opening) {
        Open();
        // The second round is the telling one, since the first left the highlight on the third
        // track.
        EXPECT_EQ(menu.activeAction(), tracks[0]) << "opening " << opening;
        QTest::keyClick(&menu, Qt::Key_Down);
        QTest::keyClick(&menu, Qt::Key_Down);
        EXPECT_EQ(menu.activeAction(), tracks[2]);
        QTest::keyClick(&menu, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !menu.isVisible(); }, 5000));
    }
}

}  // namespace
