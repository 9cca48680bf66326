/*
 * Runs the tests with a PrivateHome told whether this is a death-test child.
 */
#include "support/TestFiles.h"

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    const PrivateHome home(!GTEST_FLAG_GET(internal_run_death_test).empty());
    return RUN_ALL_TESTS();
}
