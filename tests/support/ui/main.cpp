/*
 * Runs the Google Test suite under an offscreen Qt application and returns its result.
 */
#include "support/TestFiles.h"

#include "platform/windowing/GraphicsDrivers.h"

#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    const PrivateHome home(!GTEST_FLAG_GET(internal_run_death_test).empty());
    // Must precede QApplication, which picks its platform plugin while it is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const QApplication application(argc, argv);
    const int result = RUN_ALL_TESTS();
    platform::KeepGraphicsDriversLoaded();
    return result;
}
